// A character-geometry cache (".crp") read for a slot of a character with the tests' human
// skeleton; the first byte says whether the model cache already holds the model (then only the
// bindings are read). A cache that reads is skinned into the slot's model, which must stay
// inside its vertices (the address sanitizer watches every write); one that fails leaves the
// slot's bindings empty and no model behind.
#include "animation/character/motion_manager.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "testsupport/animation/known_model.h"
#include "testsupport/animation/skeleton_builder.h"
#include "testsupport/render/recording_renderer.h"

namespace {

bool SlotEmpty(const SkeletonBone* bone, int32_t slot) {
    for (; bone; bone = bone->nextSibling.get()) {
        if (slot < bone->bindingCount && !bone->bindings[static_cast<size_t>(slot)].vertexIndices.empty()) {
            return false;
        }
        if (!SlotEmpty(bone->firstChild.get(), slot)) {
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
    static TsRecordingRenderer* renderer = [] {
        auto* made = new TsRecordingRenderer();
        made->Create(nullptr, 0);
        return made;
    }();
    gKvRenderer = renderer;
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvModelCache& models = *renderer->GetModelCache();
    models.DestroyAllModels();
    if (data[0] & 1) {
        KvGeometryObject* cached = models.CreateGeometry();
        cached->mPositions = TsSpreadModel(64)->mPositions;
        cached->mName = "fuzz";
        models.RegisterModel(cached);
    }
    const uint32_t modelsBefore = models.GetModelCount();

    MotionManager character(2, KvVector3(0.01f, 0.01f, 0.01f));
    character.SetGeometrySlotCount(1);
    {
        TsSkeleton human;
        TsSkeletonBuilder::Human().Build(human, 1);
        character.AdoptSkeleton(std::move(human.root), human.boneCount);
    }
    KvBinaryReader in(data + 1, size - 1, "fuzz.crp");
    if (!character.ReadGeometryCache(in, KvString("data\\fuzz.crp"), 0)) {
        FzCheck(SlotEmpty(character.GetRootBone(), 0), "a refused cache leaves the slot unbound");
        FzCheck(models.GetModelCount() == modelsBefore, "a refused cache leaves no model behind");
        models.DestroyAllModels();
        return 0;
    }
    character.SetCurrentGeometry(0);
    FzCheck(character.GetCurrentModel() != nullptr, "a cache that reads gives the slot its model");
    character.UpdatePose();
    character.UpdateSkin();
    character.UpdateBounds();
    models.DestroyAllModels();
    return 0;
}
