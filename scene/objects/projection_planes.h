#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/plane.h"
#include "foundation/maths/vector.h"

class KvGeometryObject;
class KvProjectorLight;
class KvSubMesh;
struct KvMeshTriangle;

// Throws a projector's texture onto geometry: keeps the triangles of a geometry object that lie
// in the projector's volume and face it, gives their corners the projected texture coordinates,
// and hands them out as a new geometry object, an extra sub-mesh of the source, or vertex and
// index arrays of the caller. A triangle passes or fails whole; it is never cut.
//
// What a build collects lives in pools shared by every instance and reused by the next build, so
// each finishing step copies it out; builds are main-thread only and never nest.
class KvProjectionPlanes {
public:
    static constexpr uint32_t kVolumePlaneCount = 6;
    static constexpr uint32_t kSquarePlaneCount = 4;
    // The pools grow by blocks of this many.
    static constexpr uint32_t kPoolBlock = 64;
    static constexpr float kDefaultFacingThreshold = -0.05f;
    // The bytes of one vertex AppendVertices writes: position, packed colour, u and v.
    static constexpr uint32_t kVertexBytes = 24;
    // What 16-bit indices can reach.
    static constexpr uint32_t kMaxIndexedVertices = 65536;

    KvProjectionPlanes();

    // Kept triangles in one sub-mesh of a new object; null when none is kept. With pass flag 0
    // only sub-meshes whose texture has neither of its first two property flags set take part,
    // otherwise only those with the first set.
    std::unique_ptr<KvGeometryObject> BuildGeometryObject(KvGeometryObject& object, uint8_t passFlag);
    // Kept triangles in a new sub-mesh appended to the object, sharing its positions; null when
    // none is kept.
    KvSubMesh* AddSubMesh(KvGeometryObject& object);
    // Kept triangles appended to the caller's arrays as 24-byte vertices (corners 0, 2, 1) and
    // 16-bit indices; the arrays grow to exactly what they hold and the counts become the new
    // totals. Unchanged when none is kept.
    void AppendVertices(KvGeometryObject& object, std::vector<uint8_t>& vertices, uint32_t& vertexCount,
                        std::vector<uint16_t>& indices, uint32_t& indexCount);

    const KvPlane& GetVolumePlane(uint32_t i) const { return mVolumePlanes[i % kVolumePlaneCount]; }
    // Blocks the shared pools hold (triangles, corners, positions): a later build reuses them.
    static uint32_t GetPoolBlockCount();

    // Not owned; set before a build.
    KvProjectorLight* mProjector = nullptr;
    // Triangles bound for the volume test are dropped instead.
    uint8_t mSkip = 0;
    uint32_t mVolumePlaneCountUsed = 0;
    KvPlane mVolumePlanes[kVolumePlaneCount];
    uint32_t mSquarePlaneCountUsed = kSquarePlaneCount;
    // In the (u, v, 0) space of the texture.
    KvPlane mSquarePlanes[kSquarePlaneCount];
    // u and v of the current triangle's corners 0, 1 and 2.
    float mProjected[6] = {};

private:
    enum class Use { Build, AddSubMesh, Append };

    // Carries the projector into the object's space, rebuilds the volume planes and collects the
    // triangles that survive; the count collected.
    uint32_t Collect(KvGeometryObject& object, Use use, uint8_t passFlag);
    void ComputeVolumePlanes(float scale);
    bool KeepsSubMesh(const KvGeometryObject& object, const KvSubMesh& mesh, Use use, uint8_t passFlag) const;
    void ChooseTriangle(const KvGeometryObject& object, const KvMeshTriangle& triangle, float threshold);
    bool ClipToVolume(const KvVector3 corners[3]) const;
    void ProjectTriangle(const KvMeshTriangle& triangle, const KvVector3 corners[3]);
    bool ClipToTextureSquare() const;
    void CollectTriangle(const KvMeshTriangle& triangle);
};
