// A character text file read by the character loader, with or without its skeleton (first
// byte), in axis convention 0 to 3. A file that reads is assembled into sub-meshes whose corners
// stand on the model's own positions, then bound, posed and skinned; one that fails leaves no
// bone in the table and no model in the cache.
#include <sstream>
#include <string>

#include "animation/files/character_loader.h"
#include "fuzz/fuzz_support.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "testsupport/animation/skeleton_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    const bool readSkeleton = (data[0] & 1) != 0;
    KvModelCache models;
    TsSkeleton human;
    TsSkeletonBuilder::Human().Build(human, 1);
    SkeletonBoneTable fresh(KvString(""), nullptr, kSkeletonBoneTableSize);
    SkeletonBoneTable& table = readSkeleton ? fresh : human.table;

    CharacterLoader loader((data[0] >> 1) & 3);
    loader.modelCache = &models;
    loader.scale = {0.01f, 0.01f, 0.01f};
    if (!readSkeleton) {
        loader.rootBone = human.root.get();
    }
    std::istringstream text(std::string(FzText(data + 1, size - 1)));
    if (!loader.ReadCharacterText(text, KvString("data\\"), KvString("fuzz.poz"), &table, 0, 1,
                                  readSkeleton)) {
        if (readSkeleton) {
            for (int32_t i = 0; i < fresh.GetSize(); ++i) {
                FzCheck(fresh.GetKeyAt(i).IsEmpty(), "a refused file leaves no bone in the table");
            }
        }
        FzCheck(models.GetModelCount() == 0, "a refused file leaves no model");
        return 0;
    }
    KvGeometryObject* model = loader.TakeModel();
    FzCheck(model != nullptr, "a file that reads gives its model");
    for (const auto& mesh : model->mSubMeshes) {
        for (const KvMeshTriangle& triangle : mesh->mTriangles) {
            for (const KvMeshCorner* corner : triangle.mCorners) {
                FzCheck(corner && corner->mPosition == &model->mPositions[corner->mVertexIndex],
                        "every corner stands on one of the model's positions");
            }
        }
        mesh->BuildVertexBuffer();
    }
    std::unique_ptr<SkeletonBone> root = loader.TakeRootBone();
    SkeletonBone* skeleton = readSkeleton ? root.get() : human.root.get();
    if (skeleton) {
        skeleton->PoseTree(nullptr, nullptr, 1.0f, false, KvVector3(1, 1, 1));
        skeleton->SkinModel(0);
    }
    return 0;
}
