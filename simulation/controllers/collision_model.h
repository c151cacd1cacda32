#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/strings/string.h"
#include "world/primitives/collision_face.h"

class KvBinaryReader;

// Finds the render material of a world mesh: (model handle, material index, world mesh index,
// out record, out surface word), true when there is one.
using KvCollisionMaterialLookup = bool (*)(uint32_t model, int32_t materialIndex, int32_t worldMesh,
                                           KvMaterialRecord& record, uint32_t& surface);

// Null: no mesh gets a material.
void SetCollisionMaterialLookup(KvCollisionMaterialLookup lookup);
KvCollisionMaterialLookup GetCollisionMaterialLookup();

// The triangles polygon-shaped controllers are tested against, for one render model. A mesh
// either carries its own triangles (a stream mesh, over the model's vertices and planes) or
// borrows those of a render mesh (a world mesh). Every face points only into storage of the
// model that holds it: borrowed corners and planes are copied in when the mesh is filled, so a
// model never refers to another model or to render geometry that may go before it.
class KvCollisionModel : public KvCollisionGeometry {
public:
    // Faces address vertices, planes and meshes with 16-bit indices; 0xFFFF is the face's
    // "no mesh".
    static constexpr uint32_t kMaxEntries = 65535;
    static constexpr int32_t kStreamMesh = -1;

    KvCollisionModel() = default;
    ~KvCollisionModel() override = default;
    KvCollisionModel(const KvCollisionModel&) = delete;
    KvCollisionModel& operator=(const KvCollisionModel&) = delete;

    // A collision section of a model file. Null, with one log line naming the model, when the
    // section is short or malformed: a count above 65535, more world meshes than meshes, or a
    // face whose corner or plane index is beyond what its mesh has.
    static std::unique_ptr<KvCollisionModel> Read(KvBinaryReader& in, const KvString& name, uint32_t version,
                                                  uint32_t modelHandle);

    // The meshes of a collision record as one model's stream meshes, each mesh's vertices and
    // planes gathered into the model's; null when they are more than its indices can name.
    static std::unique_ptr<KvCollisionModel> FromGeometry(const KvCollisionGeometry& geometry,
                                                          const KvString& name);

    // A new model with this one's geometry under the new handle.
    virtual std::unique_ptr<KvCollisionModel> Clone(uint32_t modelHandle) const;
    virtual void Clear();
    // Called when render mesh `removed` goes: the world meshes after it move down by one.
    virtual void RenumberMeshes(int32_t removed);

    // Copies the source's name and geometry; the handle stays this model's own.
    void Assign(const KvCollisionModel& source);

    // The render mesh a mesh borrows, or kStreamMesh.
    int32_t GetWorldMeshIndex(int32_t mesh) const;
    // The face's position in the mesh's face list; 0 when it is not there.
    static uint16_t FaceIndex(const KvCollisionMesh& mesh, const KvCollisionFace* face);

    KvString mName;
    uint32_t mModelHandle = 0;
    std::vector<KvVector3> mVertices;
    std::vector<KvPlane> mPlanes;

private:
    // Takes the render mesh's triangles, corners and planes and its material; false when the
    // render world gives a triangle it cannot place.
    bool FillFromWorldMesh(int32_t mesh, int32_t materialIndex);
    // Points every face at its corners and plane; false when an index is beyond what it names.
    bool ResolveFacePointers(int32_t mesh);

    // In step with mMeshes.
    std::vector<int32_t> mWorldMeshIndices;
    // The render model's vertices that world meshes name, by the same indices; world meshes'
    // planes are in the mesh's own plane list.
    std::vector<KvVector3> mRenderVertices;
};
