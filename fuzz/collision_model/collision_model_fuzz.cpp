// A model file's collision section: the first byte chooses the section version (odd 7, even 8),
// the rest is the section, read over a render model of one mesh of two triangles. There is no
// writer; instead a model that reads must point every face into its own storage, and a clone
// must keep its geometry after the source is gone. A refused section fails its reader.
#include "foundation/streams/binary_reader.h"
#include "fuzz/fuzz_support.h"
#include "simulation/controllers/collision_model.h"
#include "testsupport/world/model_world.h"

namespace {

constexpr uint32_t kFzModelHandle = 1;

void FzFillWorld(TsModelWorld& world) {
    TsRenderModel model;
    model.mVertices = {{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}};
    TsRenderMesh mesh;
    mesh.mSurface = 0x20;
    mesh.mTriangles = {{0, 1, 2}, {0, 2, 3}};
    mesh.mPlanes = {KvPlane(-1, 0, 0, 2), KvPlane(-1, 0, 0, 2)};
    model.mMeshes.push_back(mesh);
    world.mModels[kFzModelHandle] = model;
}

// Reads every corner and plane, so a face pointing anywhere but live storage shows.
float FzTouchFaces(const KvCollisionModel& model) {
    float sum = 0.0f;
    for (const KvCollisionMesh& mesh : model.mMeshes) {
        for (const KvCollisionFace& face : mesh.mFaces) {
            FzCheck(face.mOwner == &model, "a face belongs to the model that holds it");
            FzCheck(face.mPlane && face.mVertices[0] && face.mVertices[1] && face.mVertices[2],
                    "every face of a read model has its corners and plane");
            FzCheck(face.GetMesh() == &mesh, "a face finds its own mesh");
            sum += face.mPlane->d + face.mVertices[0]->x + face.mVertices[1]->y + face.mVertices[2]->z;
        }
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    TsModelWorld world;
    FzFillWorld(world);
    const uint32_t version = (data[0] & 1) ? 7 : 8;
    KvBinaryReader in(data + 1, size - 1, "fuzz.mdl");
    std::unique_ptr<KvCollisionModel> model = KvCollisionModel::Read(in, "fuzz", version, kFzModelHandle);
    if (!model) {
        FzCheck(!in.Ok(), "a refused section fails its reader");
        return 0;
    }
    FzTouchFaces(*model);
    std::unique_ptr<KvCollisionModel> clone = model->Clone(kFzModelHandle + 1);
    model.reset();
    world.mModels.clear();
    FzTouchFaces(*clone);
    return 0;
}
