// A soldier's saved motion record and the character's animation state after it, read into a
// fresh controller whose character has the human skeleton and a fixed motion table: a refused
// input changes neither the record nor the character; an accepted one holds its ranges, writes
// what reads back whole and writes the same bytes again, and the character then plays on (a
// 700 s step among the frames), posed, anchored and bounded. Flags are read as set or clear and
// motions the table lacks are dropped, so the input itself is not always what comes back.
#include <cmath>
#include <memory>
#include <vector>

#include "animation/character/motion_manager.h"
#include "animation/human/human_motion.h"
#include "animation/motion/motion_table.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/motion/motion_names.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/animation/skeleton_builder.h"

namespace {

std::unique_ptr<MotionClip> FzHumanClip(const char* name, int32_t length, int32_t keyStep, bool loop) {
    auto clip = std::make_unique<MotionClip>(0, keyStep, loop ? 1 : 0);
    clip->AllocateKeys(length, 22);
    clip->name = name;
    for (int32_t f = 0; f < length; f += clip->keyStep) {
        clip->SetKeyRotation(f, 18, KvQuaternion(KvVector3(0, 1, 0), 0.05f * static_cast<float>(f)));
        clip->SetKeyPosition(f, {0.02f * static_cast<float>(f), 0, 0.9f});
    }
    return clip;
}

// Every character it makes has the human skeleton and plays from the same three motions.
class FzHumanCharacters final : public OruDefaultDisplayMgr {
public:
    FzHumanCharacters() {
        mMotions.Register(KvString("087_tum_w2"), FzHumanClip("087_tum_w2", 40, 1, true));
        mMotions.Register(KvString("002_tum_cyc_a"), FzHumanClip("002_tum_cyc_a", 60, 4, true));
        mMotions.Register(KvString("183_tue_snp_mag3"), FzHumanClip("183_tue_snp_mag3", 100, 2, false));
    }
    IMotionManager* CreateMotionManager() override {
        auto* character = new MotionManager(2, KvVector3(0.01f, 0.01f, 0.01f));
        character->SetMotionTable(&mMotions);
        TsSkeleton skeleton;
        TsSkeletonBuilder::Human().Build(skeleton);
        character->AdoptSkeleton(std::move(skeleton.root), skeleton.boneCount);
        return character;
    }

private:
    MotionTable mMotions;
};

std::vector<uint8_t> Saved(const HumanMotion& motion) {
    KvBinaryWriter out;
    motion.SaveState(out);
    return out.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    static FzHumanCharacters characters;
    IOruDisplayMgr* previous = gIOruDisplayMgr;
    gIOruDisplayMgr = &characters;
    {
        HumanMotion motion(nullptr);
        const std::vector<uint8_t> fresh = Saved(motion);
        KvBinaryReader in(data, size, "fuzz.motion");
        motion.RestoreState(in);
        if (!in.Ok()) {
            FzCheck(Saved(motion) == fresh, "a refused record changes nothing");
        } else {
            FzCheck(motion.mPosture >= 0 && motion.mPosture <= 3, "the posture is one the motions know");
            FzCheck(motion.mSpeedMode >= 1 && motion.mSpeedMode <= 3, "the speed mode is one of three");
            FzCheck(motion.mDrawMotion >= 0 && motion.mDrawMotion < kMotionNameCount,
                    "the draw motion is in the table");
            FzCheck(std::isfinite(motion.mAimOffset) && std::isfinite(motion.mUseEnd),
                    "the clocks are finite");
            const std::vector<uint8_t> once = Saved(motion);
            HumanMotion again(nullptr);
            KvBinaryReader back(once.data(), once.size(), "written.motion");
            again.RestoreState(back);
            FzCheck(back.Ok() && back.AtEnd(), "a written record reads back whole");
            FzCheck(Saved(again) == once, "a record writes back to the same bytes");

            IMotionManager* character = motion.GetCharacter();
            for (int frame = 0; frame < 4; ++frame) {
                character->AdvanceMotions(frame == 2 ? 700.0f : 1.0f / 60.0f);
                character->UpdatePose();
                character->UpdateAnchors(1.0f / 60.0f);
                character->UpdateBounds();
            }
        }
    }
    gIOruDisplayMgr = previous;
    return 0;
}
