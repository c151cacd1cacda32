// A binary CHR character file, its model record in the tests' form, read by the character
// loader; the first byte picks whether the file builds the skeleton (or finds the bones of the
// tests' human skeleton), weighted links and the slot. A file that reads is bound, posed and
// skinned into its model, which must stay inside the model's vertices; one that fails leaves no
// bone in the table and no model in the cache.
#include "animation/files/character_loader.h"
#include "foundation/streams/binary_reader.h"
#include "fuzz/fuzz_support.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "testsupport/animation/chr_builder.h"
#include "testsupport/animation/skeleton_builder.h"

namespace {

bool BindingsInsideModel(const SkeletonBone* bone, int32_t slot, size_t vertices) {
    for (; bone; bone = bone->nextSibling.get()) {
        if (slot < bone->bindingCount) {
            for (int32_t index : bone->bindings[static_cast<size_t>(slot)].vertexIndices) {
                if (index < 0 || static_cast<size_t>(index) >= vertices) {
                    return false;
                }
            }
        }
        if (!BindingsInsideModel(bone->firstChild.get(), slot, vertices)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    SetCharacterModelReader(&TsReadTestModelRecord);
    const bool build = (data[0] & 1) == 0;
    const bool weighted = (data[0] & 2) != 0;
    const int32_t slot = (data[0] >> 2) & 1;
    KvModelCache models;
    TsSkeleton human;
    TsSkeletonBuilder::Human().Build(human, 2);
    SkeletonBoneTable fresh(KvString(""), nullptr, kSkeletonBoneTableSize);
    SkeletonBoneTable& table = build ? fresh : human.table;

    CharacterLoader loader(2);
    loader.modelCache = &models;
    loader.scale = {0.01f, 0.01f, 0.01f};
    KvBinaryReader in(data + 1, size - 1, "fuzz.chr");
    if (!loader.ReadCharacterCHR(in, KvString("fuzz.chr"), &table, slot, 2, build, weighted)) {
        if (build) {
            for (int32_t i = 0; i < fresh.GetSize(); ++i) {
                FzCheck(fresh.GetKeyAt(i).IsEmpty(), "a refused file leaves no bone in the table");
            }
        }
        FzCheck(models.GetModelCount() == 0, "a refused file leaves no model");
        SetCharacterModelReader(nullptr);
        return 0;
    }
    KvGeometryObject* model = loader.TakeModel();
    FzCheck(model != nullptr, "a file that reads gives its model");
    std::unique_ptr<SkeletonBone> root = build ? loader.TakeRootBone() : nullptr;
    SkeletonBone* skeleton = build ? root.get() : human.root.get();
    if (skeleton) {
        FzCheck(BindingsInsideModel(skeleton, slot, model->mPositions.size()),
                "every bound vertex lies inside the model");
        skeleton->PoseTree(nullptr, nullptr, 1.0f, false, KvVector3(1, 1, 1));
        skeleton->SkinModel(slot);
    }
    SetCharacterModelReader(nullptr);
    return 0;
}
