/*
 * Pins down the byte layout of a saved human and the all-or-nothing way it is restored. A save is
 * a record of fixed size followed by the character's animation state, and the tests use both
 * halves: they compare a fresh save with bytes built by hand, send a filled one through a second
 * object, and damage copies of a good one. The patch offsets depend on that layout, so a field
 * added or moved in the record means changing them too. The rig tests repeat this with a loaded
 * character that is playing a walk, where the restored pose and bounds must match without any
 * further update.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/animation/clip_builder.h"
#include "testsupport/animation/human_motion_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// Saves into a fresh writer and returns the bytes. The tests also use this as their equality
// check: two humans count as equal when their saves match, which says nothing about fields that
// aren't streamed.
std::vector<uint8_t> Saved(const HumanMotion& motion) {
    KvBinaryWriter out;
    motion.SaveState(out);
    return out.Bytes();
}

TEST(HumanMotionState, AFreshRecordHoldsItsDefaultsInPlace) {
    HumanMotion motion(nullptr);
    TsBytes b;
    // Order and width are the format: I32 and F32 take four bytes, U8 takes one, and nothing is
    // padded. Posture is therefore at 0, the throw kind at 6 and the first throw clock at 12.
    b.I32(0).U8(0).U8(0).I32(0).U8(0).U8(0);           // posture .. throw pending
    b.F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).U8(0);   // throw clocks, arms busy
    // The speed mode starts at byte 29, after 12 bytes of posture and throw state, four clocks and
    // one flag.
    b.I32(1).U8(0).U8(0).U8(0).I32(0);                 // speed mode walking .. reload frames
    b.F32(0.0f).F32(0.0f).U8(0);                       // reload clocks, body set
    b.F32(0.0f).F32(0.0f).F32(0.0f).U8(0).U8(0).U8(0); // aim, weapon change flags
    b.I32(-1).I32(1).I32(0).I32(0);                    // reserved, first draw motion, frames
    b.F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).U8(0);   // weapon change clocks, binoculars
    b.U8(0).F32(0.0f).F32(0.0f).U8(0).U8(0);           // hand-held item
    b.U8(0).F32(0.0f).F32(0.0f).U8(0).U8(0).U8(0);     // sensor, reserved
    b.U8(0).U8(0).F32(0.0f).U8(0).I32(0).U8(0);        // alternative set .. reserved
    b.I32(-1).U8(0).I32(0).U8(0).U8(0).F32(0.0f);      // no indicator .. use end
    b.U8(0).U8(0).F32(0.0f).U8(0).I32(0).F32(0.0f).F32(0.0f).I32(0);
    // The last I32 starts at byte 166, so the record is 170 bytes long. What is appended after
    // this check belongs to the animation state.
    ASSERT_EQ(b.Bytes().size(), HumanMotion::kStateRecordBytes);
    // Without a character, the animation state of a root at rest.
    b.F32(0.0f).F32(0.0f).F32(0.0f);                                                   // its place
    // Two turns of four floats each, both 0, 0, 0, 1, which is no rotation.
    b.F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f); // turns
    // The first clock value is the reciprocal of the third, about 60. It is written as a division
    // so that the float has exactly the same bits as the saved one.
    b.U8(0).F32(1.0f / 0.016666f).F32(0.0f).F32(0.016666f);                            // no channel, clocks
    b.U8(0).F32(0.0f).F32(1.0f).U32(0).U32(0);                                         // weights, no lists
    EXPECT_EQ(TsHex(Saved(motion)), TsHex(b.Bytes()));
}

// Every streamed field set apart from its default, so a field read into the wrong place shows.
void FillStreamed(HumanMotion& m) {
    // The values must also lie in the ranges RestoreState accepts, or the round trip would be
    // refused: posture below 4, speed mode 1 to 3, draw motion below 619.
    m.mPosture = 2;
    m.mPostureTransition = 1;
    m.mThrowRequested = 1;
    m.mThrowKind = 1;
    m.mThrowActive = 1;
    m.mThrowPending = 1;
    m.mThrowTime = 0.5f;
    m.mThrowTimer = 0.75f;
    m.mThrowLength = 1.25f;
    m.mReleaseTime = 0.375f;
    m.mThrowArmsBusy = 1;
    m.mSpeedMode = 3;
    m.mReloadSoundPlayed = 1;
    m.mReloading = 1;
    // Frames and durations agree at 60 frames a second: 100 frames are 1.6666666 s, and further
    // down 45 are 0.75 s and 30 are 0.5 s.
    m.mReloadFrames = 100;
    m.mReloadTimer = 0.25f;
    m.mReloadDuration = 1.6666666f;
    m.mBodyMotionSet = 1;
    m.mAimOffset = -0.5f;
    m.mAimPitchHalf = 0.125f;
    m.mAimPitch = 0.25f;
    m.mSwitchingWeapon = 1;
    m.mHolstering = 1;
    m.mDrawing = 1;
    m.mDrawMotion = 336;
    m.mDrawFrames = 45;
    m.mHolsterFrames = 30;
    m.mDrawTimer = 0.1f;
    m.mHolsterTimer = 0.2f;
    m.mDrawDuration = 0.75f;
    m.mHolsterDuration = 0.5f;
    m.mBinocularsUp = 1;
    m.mHandItemActive = 1;
    m.mHandItemTimer = 0.3f;
    m.mHandItemDuration = 0.9f;
    m.mHandItemPlaying = 1;
    m.mHandItemDone = 1;
    m.mSensorActive = 1;
    m.mSensorTimer = 0.4f;
    m.mSensorDuration = 1.75f;
    m.mItemPlaced = 1;
    m.mSensorRequested = 1;
    m.mSecondMotionSet = 1;
    m.mFirePoseHeld = 1;
    m.mFirePoseTime = 1.2f;
    m.mOneShotActive = 1;
    m.mProgressIndicator = 17;
    m.mHandsFree = 1;
    m.mUsePhase = 2;
    m.mUseRequested = 1;
    m.mUseActive = 1;
    m.mUseEnd = 12.5f;
    m.mUseUnlock = 1;
    m.mUseStartTime = 10.2f;
    m.mPeekActive = 1;
    m.mClimbState = 2;
    m.mClimbDuration = 1.5f;
    m.mClimbTimer = 0.6f;
    m.mUseIndicatorKind = 9;
}

TEST(HumanMotionState, ARoundTripKeepsTheRecordAndLeavesTheRestAlone) {
    HumanMotion first(nullptr);
    FillStreamed(first);
    const std::vector<uint8_t> bytes = Saved(first);
    // Guards the fixed indexes below, and shows that an animation state follows the record even
    // without a character.
    ASSERT_GT(bytes.size(), HumanMotion::kStateRecordBytes);
    // Integers are stored low byte first, so a small value can be read from the first of its four
    // bytes.
    EXPECT_EQ(bytes[29], 3) << "the speed mode at its place";
    EXPECT_EQ(bytes[166], 9) << "the indicator kind last";

    HumanMotion second(nullptr);
    // These three fields are not part of the stream. They get values of their own here, so that a
    // restore which reset them would be noticed.
    second.mSecondUseActive = 1;
    second.mDeathMotion = 551;
    second.mTimeSincePeek = 4.0f;
    KvBinaryReader in(bytes.data(), bytes.size());
    second.RestoreState(in);
    EXPECT_TRUE(in.Ok());
    // Ending exactly at the last byte shows that saving and restoring agree on the length as well
    // as on the order.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Saved(second), bytes);
    EXPECT_EQ(second.mSecondUseActive, 1);
    EXPECT_EQ(second.mDeathMotion, 551);
    EXPECT_EQ(second.mTimeSincePeek, 4.0f);
}

TEST(HumanMotionState, ADamagedOrShortRecordFailsTheReadAndChangesNothing) {
    HumanMotion source(nullptr);
    FillStreamed(source);
    const std::vector<uint8_t> good = Saved(source);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        size_t offset;
        // Chooses which of the next two members supplies the four patched bytes.
        bool isFloat;
        int32_t value;
        float real;
    };
    // Each case spoils a single field and leaves the rest of the save good, so the refusal can
    // only come from that field. The integers lie just outside the accepted range, the floats are
    // not finite.
    const Case cases[] = {
        {"a posture past seated", 0, false, 4, 0.0f},
        {"a negative posture", 0, false, -1, 0.0f},
        {"speed mode 0", 29, false, 0, 0.0f},
        {"speed mode 4", 29, false, 4, 0.0f},
        {"throw kind 2", 6, false, 2, 0.0f},
        {"a draw motion past the table", 68, false, 619, 0.0f},
        {"a negative draw motion", 68, false, -1, 0.0f},
        {"use phase 4", 137, false, 4, 0.0f},
        {"climb state 3", 154, false, 3, 0.0f},
        {"indicator kind 10", 166, false, 10, 0.0f},
        {"a throw time that is no number", 12, true, 0, nan},
        {"an endless aim heading", 49, true, 0, inf},
        {"an endless use start", 149, true, 0, -inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        uint32_t raw = static_cast<uint32_t>(c.value);
        if (c.isFloat) {
            // Copies the bit pattern; a conversion to an integer would be undefined for NaN and
            // the infinities.
            std::memcpy(&raw, &c.real, 4);
        }
        for (size_t i = 0; i < 4; ++i) {
            // Written low byte first, as the stream stores it: 619 is 0x26B and becomes 6B 02 00
            // 00, while -1 becomes four bytes of FF.
            bad[c.offset + i] = static_cast<uint8_t>(raw >> (8 * i));
        }
        HumanMotion target(nullptr);
        // Taken before the restore, so a field assigned ahead of the failing one would show as a
        // difference.
        const std::vector<uint8_t> before = Saved(target);
        KvBinaryReader in(bad.data(), bad.size());
        target.RestoreState(in);
        EXPECT_FALSE(in.Ok());
        EXPECT_EQ(Saved(target), before);
    }
    // The last size holds the complete, valid record and lacks just one byte of the animation
    // state. Even then nothing may change, so the record must not be applied until everything
    // behind it has been read.
    for (const size_t size : {size_t{0}, size_t{1}, good.size() - 1}) {
        SCOPED_TRACE(size);
        HumanMotion target(nullptr);
        const std::vector<uint8_t> before = Saved(target);
        KvBinaryReader in(good.data(), size);
        target.RestoreState(in);
        EXPECT_FALSE(in.Ok());
        EXPECT_EQ(Saved(target), before);
    }
}

// Two soldiers on the rig, the first one's base channel playing a walk whose root moves every
// frame.
class HumanMotionStateRigTest : public HumanMotionFixture {
protected:
    // The root moves 0.02 along x with each of the 40 frames, so a pose taken at the wrong time
    // puts the root in the wrong place. Both clips go into the rig's manager, where each human
    // loaded later finds them.
    HumanMotionStateRigTest() {
        TsClipBuilder walk(40, 22);
        for (int32_t f = 0; f < 40; ++f) {
            walk.RootPosition(f, KvVector3(0.02f * static_cast<float>(f), 0.01f, 0.9f));
        }
        mRig.mMotions.Register(KvString("087_tum_w2"), walk.Build("087_tum_w2"));
        mRig.AddClip("002_tum_cyc_a", 60);
    }
    std::unique_ptr<HumanMotion> LoadedHuman() {
        std::unique_ptr<HumanMotion> human = mRig.MakeHuman();
        ActorFile actor;
        actor.mModelNames.Add(KvString("soldier.kvm"));
        human->Load(actor);
        return human;
    }
    // The walk 0.2 s in, posed, with a magazine change under way.
    std::unique_ptr<HumanMotion> Walking() {
        std::unique_ptr<HumanMotion> human = LoadedHuman();
        IMotionManager* c = human->GetCharacter();
        c->PlayMotion(KvString("087_tum_w2"), true, false, 0.0f, KvString(), 0.0f, false, 0.0f);
        // The order matters: the clock moves first, the pose is built from it, and the bounds from
        // the pose. The tests compare the restored character with this finished state.
        c->AdvanceMotions(0.2f);
        c->UpdatePose();
        c->UpdateBounds();
        // Gives the record values that differ from a fresh human's, so a restore of the animation
        // state alone would not pass.
        human->mReloading = 1;
        human->mReloadTimer = 0.25f;
        return human;
    }
};

TEST_F(HumanMotionStateRigTest, TheCharacterComesBackPosedAsItWasSaved) {
    std::unique_ptr<HumanMotion> first = Walking();
    IMotionManager* saved = first->GetCharacter();
    const std::vector<uint8_t> bytes = Saved(*first);
    KvBinaryWriter state;
    saved->WriteAnimationState(state);
    // Splits the save at the end of the record; the rest must be byte for byte what the character
    // writes by itself.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + HumanMotion::kStateRecordBytes, bytes.end()),
              state.Bytes())
        << "the character's state follows the record";

    std::unique_ptr<HumanMotion> second = LoadedHuman();
    IMotionManager* loaded = second->GetCharacter();
    const KvString root;
    KvVector3 restPlace;
    KvQuaternion restTurn;
    // Remembers where the root is before the restore, for the check further down that it has
    // really moved.
    ASSERT_TRUE(loaded->GetBoneTransform(*loaded->GetBoneName(0), restPlace, restTurn));
    KvBinaryReader in(bytes.data(), bytes.size());
    second->RestoreState(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(second->mReloadTimer, 0.25f);
    EXPECT_EQ(loaded->GetChannelMotion(root), saved->GetChannelMotion(root));
    EXPECT_EQ(loaded->GetChannelTime(root), saved->GetChannelTime(root));

    // Posed and bounded already, with no step in between.
    ASSERT_EQ(loaded->GetBoneCount(), saved->GetBoneCount());
    // Compares the bones exactly, without a tolerance: the same clip at the same time has to give
    // the same floats.
    for (int32_t i = 0; i < saved->GetBoneCount(); ++i) {
        const KvString* name = saved->GetBoneName(i);
        ASSERT_NE(name, nullptr);
        SCOPED_TRACE(name->Chars());
        KvVector3 want;
        KvVector3 got;
        KvQuaternion wantTurn;
        KvQuaternion gotTurn;
        ASSERT_TRUE(saved->GetBoneTransform(*name, want, wantTurn));
        ASSERT_TRUE(loaded->GetBoneTransform(*name, got, gotTurn));
        EXPECT_EQ(got, want);
        EXPECT_EQ(gotTurn.x, wantTurn.x);
        EXPECT_EQ(gotTurn.y, wantTurn.y);
        EXPECT_EQ(gotTurn.z, wantTurn.z);
        EXPECT_EQ(gotTurn.w, wantTurn.w);
    }
    KvVector3 place;
    KvQuaternion turn;
    ASSERT_TRUE(loaded->GetBoneTransform(*loaded->GetBoneName(0), place, turn));
    // Without this the bone comparison would also pass if both characters had stayed in their rest
    // pose.
    EXPECT_NE(place, restPlace) << "the root stands where the walk has it";
    EXPECT_EQ(loaded->GetBoundingBox()->mMin, saved->GetBoundingBox()->mMin);
    EXPECT_EQ(loaded->GetBoundingBox()->mMax, saved->GetBoundingBox()->mMax);
    EXPECT_EQ(Saved(*second), bytes);
}

TEST_F(HumanMotionStateRigTest, ADamagedAnimationStateChangesNeitherTheRecordNorTheCharacter) {
    // Saved returns a copy of the bytes, so the walking human may go at the end of this statement.
    const std::vector<uint8_t> good = Saved(*Walking());
    // The root's place, turns, flags, clocks and weights come before its play list's count.
    const size_t playCount = HumanMotion::kStateRecordBytes + 12 + 32 + 1 + 12 + 1 + 8;
    const struct {
        const char* what;
        size_t size;
        size_t patchAt; // 0: no patch
    } cases[] = {
        {"no state after the record", HumanMotion::kStateRecordBytes, 0},
        {"a state cut short", good.size() - 3, 0},
        {"a play list longer than the bytes left", good.size(), playCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.size));
        if (c.patchAt) {
            for (size_t i = 0; i < 4; ++i) {
                // Four bytes of 0x7F make a count of 2139062143, far more entries than the
                // remaining bytes could hold.
                bad[c.patchAt + i] = 0x7F;
            }
        }
        std::unique_ptr<HumanMotion> target = LoadedHuman();
        // The target plays a different motion from the saved one, so a half-applied state would
        // differ from what it had before.
        target->GetCharacter()->PlayMotion(KvString("002_tum_cyc_a"), true, false, 0.0f, KvString(), 0.0f,
                                           false, 0.0f);
        target->GetCharacter()->AdvanceMotions(0.1f);
        const std::vector<uint8_t> before = Saved(*target);
        // Drops what loading logged, so the file name looked for below must come from the restore.
        // It reaches the message through the name given to the reader.
        mLog.Clear();
        KvBinaryReader in(bad.data(), bad.size(), "damaged.sav");
        target->RestoreState(in);
        EXPECT_FALSE(in.Ok());
        EXPECT_EQ(Saved(*target), before) << "the record and the idle that plays are kept";
        EXPECT_TRUE(mLog.Contains("damaged.sav")) << mLog.Text();
    }
}

} // namespace
