// The bone and binding records of the skeleton and character-geometry caches, chosen by the
// first byte. A bone tree that reads is written, read and written again (the writings must
// match), then bound, posed, skinned and ray-tested. Binding records are read into a fixed
// human skeleton and skinned into a model whose vertex count the second byte picks: skinning
// must stay inside the model (the address sanitizer watches every write).
#include <memory>

#include "animation/skeleton/skeleton_bone.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/animation/clip_builder.h"
#include "testsupport/animation/known_model.h"
#include "testsupport/animation/skeleton_builder.h"

namespace {

void PlayAndSkin(SkeletonBone& root, KvGeometryObject& model, const MotionClip* clip) {
    root.StartMotionNow(const_cast<MotionClip*>(clip), true, false, 0, 0, false, 0);
    root.AdvanceChannels(1.0f / 60.0f, nullptr);
    root.PoseTree(nullptr, nullptr, 1.0f, false, KvVector3(1, 1, 1));
    root.SkinModel(0);
    int32_t index = 0;
    float fraction = 0;
    KvVector3 point;
    root.IntersectRay(KvRay({0, 0, -5}, {0, 0, 1}), index, fraction, point, true, true);
    (void)model;
}

void FuzzTree(KvBinaryReader& in, uint8_t vertices) {
    SkeletonBoneTable table(KvString(""), nullptr, kSkeletonBoneTableSize);
    std::unique_ptr<SkeletonBone> root = SkeletonBone::ReadTree(in, table);
    if (!root) {
        for (int32_t slot = 0; slot < table.GetSize(); ++slot) {
            FzCheck(table.GetKeyAt(slot).Length() == 0, "a refused tree leaves the table empty");
        }
        return;
    }
    KvBinaryWriter out;
    root->WriteTree(out);
    SkeletonBoneTable other(KvString(""), nullptr, kSkeletonBoneTableSize);
    KvBinaryReader back(out.Data(), out.Size(), "written.skl");
    std::unique_ptr<SkeletonBone> again = SkeletonBone::ReadTree(back, other);
    FzCheck(again && back.AtEnd(), "a written tree reads back whole");
    KvBinaryWriter outAgain;
    again->WriteTree(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a tree writes back to the same bytes");

    auto model = TsSpreadModel(vertices);
    root->AllocateBindings(1);
    for (int32_t v = -1; v <= vertices; ++v) {
        root->AddBoundVertex(v, 0, true, 0.5f);
    }
    root->Bind(model.get(), 0, true);
    static const std::unique_ptr<MotionClip> clip = TsClipBuilder(4, 8).Build("walk");
    PlayAndSkin(*root, *model, clip.get());
}

void FuzzBindings(KvBinaryReader& in, uint8_t vertices) {
    static TsSkeleton* human = [] {
        auto* skeleton = new TsSkeleton;
        TsSkeletonBuilder::Human().Build(*skeleton);
        return skeleton;
    }();
    // Fresh bindings each time: what one input read must not reach the next.
    for (int32_t slot = 0; slot < human->table.GetSize(); ++slot) {
        if (SkeletonBone* bone = human->table.Get(human->table.GetKeyAt(slot))) {
            bone->bindings[0] = SkinBinding();
        }
    }
    if (!human->root->ReadBindings(in, 0)) {
        return;
    }
    KvBinaryWriter out;
    human->root->WriteBindings(out, 0);
    KvBinaryReader back(out.Data(), out.Size(), "written.crp");
    FzCheck(human->root->ReadBindings(back, 0) && back.AtEnd(), "written bindings read back whole");
    KvBinaryWriter outAgain;
    human->root->WriteBindings(outAgain, 0);
    FzCheck(outAgain.Bytes() == out.Bytes(), "bindings write back to the same bytes");

    auto model = TsSpreadModel(vertices);
    human->root->SetBindingModel(model.get(), 0);
    static const std::unique_ptr<MotionClip> clip = TsClipBuilder(4, 22).Build("walk");
    PlayAndSkin(*human->root, *model, clip.get());
    human->root->SetBindingModel(nullptr, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 2) {
        return 0;
    }
    KvBinaryReader in(data + 2, size - 2, "fuzz.skl");
    if (data[0] % 2 == 0) {
        FuzzTree(in, data[1]);
    } else {
        FuzzBindings(in, data[1]);
    }
    return 0;
}
