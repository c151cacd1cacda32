#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/containers/array.h"
#include "foundation/maths/plane.h"
#include "foundation/maths/quaternion.h"
#include "world/primitives/collision_face.h"
#include "world/primitives/wall_segment.h"

// One edge of a wall polygon's ring, with its parametric form kept beside the end points.
struct KvWallEdge {
    void Set(const KvVector3& start, const KvVector3& end);
    void Transform(const KvQuaternion& rotation);
    // The edge's height over (x, y); x decides unless the edge runs (nearly) along y.
    float ZAt(float x, float y) const;
    // Whether the edge runs across the interval [y1, y2] shrunk by `margin` at either end.
    bool SpansInterval(float y1, float y2, float margin) const;

    KvVector3 mStart;
    KvVector3 mEnd;
    float mDx = 0.0f;
    float mX0 = 0.0f;
    float mDy = 0.0f;
    float mY0 = 0.0f;
    float mDz = 0.0f;
    float mZ0 = 0.0f;
    // The merge stamp current when the edge was found shared.
    uint32_t mMark = 0;
};

// Coplanar wall triangles merged into one outline.
class KvWallPolygon {
public:
    explicit KvWallPolygon(const KvCollisionFace* face);

    void AddEdge(const KvWallEdge& edge) { mEdges.Add(edge); }
    bool IsCoplanar(const KvWallPolygon& other) const;
    void ReplaceEdges(const KvArray<KvWallEdge>& edges) { mEdges = edges; }

    // n . p + d = 0.
    KvPlane mPlane{0.0f, 0.0f, 1.0f, 0.0f};
    KvArray<KvWallEdge> mEdges{3};
    uint32_t mMeshFlags = 0;
};

// One upright piece of a wall polygon between two neighbouring corner positions: c0 and c1 on
// its first side from low to high, c2 and c3 on its second from high to low.
struct KvWallStrip {
    KvPlane mPlane{0.0f, 0.0f, 1.0f, 0.0f};
    KvVector3 mCorners[4];
    uint32_t mMeshFlags = 0;
};

// Turns a room's steep triangles into few wall segments: triangles of one plane that touch are
// merged, and every merged outline is cut into upright strips at its corners. One builder
// serves one room's floor pass.
class KvWallPolygonBuilder {
public:
    // A face without a usable normal is ignored.
    void AddFace(const KvCollisionFace* face);
    void BuildStrips();
    void EmitWalls(KvArray<KvWallSegment>& walls) const;

    const std::vector<std::unique_ptr<KvWallPolygon>>& GetPolygons() const { return mPolygons; }
    const std::vector<KvWallStrip>& GetStrips() const { return mStrips; }

private:
    bool TryMerge(KvWallPolygon& polygon);
    bool MarkSharedEdges(KvWallPolygon& a, KvWallPolygon& b) const;
    // Splices b's ring into a's across their shared run; a keeps the result.
    bool Merge(KvWallPolygon& a, const KvWallPolygon& b) const;
    void Cascade(KvWallPolygon& target);
    void CleanRing(KvWallPolygon& polygon) const;
    void AddStrips(const KvWallPolygon& polygon);

    std::vector<std::unique_ptr<KvWallPolygon>> mPolygons;
    std::vector<KvWallStrip> mStrips;
    uint32_t mMergeStamp = 1;
};
