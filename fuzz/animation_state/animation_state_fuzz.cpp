// A character's saved animation state over a fixed motion table: read into the root of a small
// skeleton, written, read and written again (the two writings must match), then played on for
// a few frames, posed, anchored and aimed, which must neither crash nor hang.
#include <memory>

#include "animation/motion/motion_clip.h"
#include "animation/skeleton/skeleton_bone.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"

namespace {

// Serves three fixed clips by name, so a state read from any input can refer only to walk, run or
// still. The pointers it gives out belong to the table, which must therefore outlive every
// skeleton that was read against it.
class FzMotionTable : public IMotionTable {
public:
    FzMotionTable() {
        Make(mWalk, "walk", 30);
        Make(mRun, "run", 7);
        Make(mStill, "still", 1);
    }
    // Compares the name with each clip in turn and gives null for a name that none of them has.
    MotionClip* FindMotion(const KvString& name) const override {
        for (MotionClip* clip : {&mWalk, &mRun, &mStill}) {
            if (name.EqualsString(clip->name)) {
                return clip;
            }
        }
        return nullptr;
    }

private:
    // The loop advances by the clip's own keyStep, which must be above zero or it would never end.
    // Both values grow with the frame: at frame 4 the angle and the height are each 0.4.
    static void Make(MotionClip& clip, const char* name, int32_t length) {
        clip.AllocateKeys(length, 3);
        clip.name = name;
        for (int32_t f = 0; f < length; f += clip.keyStep) {
            clip.SetKeyRotation(f, 1, KvQuaternion(KvVector3(0, 0, 1), 0.1f * static_cast<float>(f)));
            clip.SetKeyPosition(f, {0, 0.1f * static_cast<float>(f), 0});
        }
    }
    // Mutable because FindMotion is const yet hands out non-const pointers to these clips.
    mutable MotionClip mWalk{0, 1, 0};
    mutable MotionClip mRun{0, 4, 1};
    mutable MotionClip mStill{0, 1, 0};
};

// Root, arm and hand, so the anchor pass has a limb to solve.
std::unique_ptr<SkeletonBone> Limb() {
    // Each bone owns its first child, while parent is a plain back pointer. Returning root moves
    // only the owning pointer, so the bones stay where they are and the back pointers remain
    // valid.
    auto root = std::make_unique<SkeletonBone>();
    root->firstChild = std::make_unique<SkeletonBone>();
    SkeletonBone* arm = root->firstChild.get();
    arm->parent = root.get();
    arm->index = 1;
    arm->localPosition = {0, 1, 0};
    arm->firstChild = std::make_unique<SkeletonBone>();
    SkeletonBone* hand = arm->firstChild.get();
    hand->parent = arm;
    hand->index = 2;
    hand->localPosition = {0, 1, 0};
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    static const FzMotionTable table;
    std::unique_ptr<SkeletonBone> root = Limb();
    KvBinaryReader in(data, size, "fuzz.state");
    if (!root->ReadState(in, table)) {
        FzCheck(root->playList.GetCount() == 0 && root->anchors.GetCount() == 0 && !root->isChannel,
                "a damaged state leaves no records");
        return 0;
    }
    KvBinaryWriter out;
    root->WriteState(out);
    // A fresh limb, so that nothing left from the first read can make the two writings agree.
    std::unique_ptr<SkeletonBone> again = Limb();
    KvBinaryReader back(out.Data(), out.Size(), "written.state");
    FzCheck(again->ReadState(back, table) && back.AtEnd(), "a written state reads back whole");
    KvBinaryWriter outAgain;
    again->WriteState(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a state writes back to the same bytes");

    SkeletonBone* hand = root->firstChild->firstChild.get();
    // Set only after the writings are compared, so this anchor is in neither of them.
    hand->SetAnchor({1, 1, 0}, 3);
    const KvVector3 scale(1, 1, 1);
    for (int frame = 0; frame < 4; ++frame) {
        // Frame 2 advances by 700 where the others advance by 1/60, which puts one huge jump
        // between ordinary steps.
        root->AdvanceChannels(frame == 2 ? 700.0f : 1.0f / 60.0f, nullptr);
        root->PoseTree(nullptr, nullptr, 1.0f, frame % 2 == 1, scale);
        root->UpdateAnchors(1.0f / 60.0f);
        root->ApplyAims(false, scale);
        KvVector3 velocity;
        hand->GetVelocity(velocity);
    }
    return 0;
}
