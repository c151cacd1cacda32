/*
 * Checks the motion channels and limb anchors of skeleton bones against values worked out by hand.
 * Small fixtures build a single bone, a body with a spine, or an arm. The channel tests start
 * motions, advance the clocks and read the play lists, clip times and weights. The anchor tests
 * pull the hand of a posed arm towards a point and read where the joints end up. The state tests
 * pin the saved bytes, load them back and try a missing clip and cut data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "animation/skeleton/skeleton_bone.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/animation/clip_builder.h"
#include "testsupport/animation/skeleton_builder.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

const KvVector3 kUnscaled(1, 1, 1);

// A bone whose clock runs one motion frame a second, so a step of n seconds is n frames.
struct Channel {
    Channel() { bone.SetFrameTime(1.0f); }
    void Advance(float frames, int times = 1) {
        for (int i = 0; i < times; ++i) {
            bone.AdvanceChannels(frames, nullptr);
        }
    }
    MotionClip* Clip(const char* name, int32_t frames) {
        return motions.Add(name, TsClipBuilder(frames, 1).Build(name));
    }
    SkeletonBone bone;
    TsMotionTable motions;
};

TEST(MotionChannel, AQueuedMotionStartsWithinItsBlendOfTheEnd) {
    Channel c;
    MotionClip* a = c.Clip("a", 30);
    MotionClip* b = c.Clip("b", 30);
    c.bone.StartMotionNow(a, false, false, 0, 0, false, 0);
    // The motion starts and moves in the same advance, so it is at frame 1 here and at 18 after 17
    // more.
    c.Advance(1);
    c.bone.StartMotion(b, false, 10, 0, 0);
    c.bone.StartMotion(b, false, 10, 0, 0);
    EXPECT_EQ(c.bone.playList.GetCount(), 2u) << "the same queued start twice is one record";
    c.Advance(1, 17);
    EXPECT_EQ(c.bone.GetNewestStarted()->clip, a) << "a at frame 18 has 11 frames left";
    EXPECT_EQ(c.bone.GetNewest()->clip, b);
    // The queued motion starts once 29 - 19 = 10 frames no longer exceed its blend of 10, and
    // takes its first step in that same advance: time 1 and weight 1/10.
    c.Advance(1);
    const MotionPlayInfo* newest = c.bone.GetNewestStarted();
    ASSERT_EQ(newest->clip, b) << "a at frame 19 has 10 left";
    EXPECT_EQ(newest->time, 1.0f);
    EXPECT_FLOAT_EQ(newest->weight, 0.1f);
    c.Advance(1, 8);
    EXPECT_EQ(c.bone.playList.GetCount(), 2u);
    EXPECT_EQ(c.bone.GetPreviousMotion(), nullptr);
    c.Advance(1);
    EXPECT_EQ(c.bone.playList.GetCount(), 1u) << "after ten frames of blend a is dropped";
    EXPECT_EQ(c.bone.GetPreviousMotion(), a);
    EXPECT_EQ(c.bone.GetOldestStarted()->clip, b);
    EXPECT_EQ(c.bone.GetOldestStarted()->weight, 1.0f);
}

TEST(MotionChannel, TimeWrapsOrHoldsAtTheEnd) {
    struct Case {
        const char* what;
        int32_t length;
        bool loop;
        float start;
        float step;
        float time;
    };
    // With 31 frames the last is 30, and wrapping takes off 30: 31.5 becomes 1.5 and 65 becomes 5,
    // while 60 stops on 30 rather than 0.
    const Case cases[] = {
        {"looping 31 frames, 29.5 + 2", 31, true, 29.5f, 2, 1.5f},
        {"looping, a step of many lengths", 31, true, 0, 65, 5.0f},
        {"looping onto the last frame", 31, true, 0, 60, 30.0f},
        {"not looping holds the last frame", 31, false, 29.5f, 2, 30.0f},
        {"not looping, far past the end", 31, false, 0, 1000, 30.0f},
        {"a looping clip of one frame", 1, true, 0, 5, 0.0f},
        {"a looping clip of no frames", 0, true, 0, 5, 0.0f},
    };
    for (const Case& k : cases) {
        Channel c;
        c.bone.StartMotionNow(c.Clip("m", k.length), k.loop, false, 0, k.start, false, 0);
        // A step of 0 starts the record at its start frame, so the next step measures wrapping
        // alone.
        c.Advance(0);
        c.Advance(k.step);
        EXPECT_EQ(c.bone.GetNewestStarted()->time, k.time) << k.what;
    }
    Channel held;
    MotionClip* clip = held.Clip("m", 31);
    held.bone.StartMotionNow(clip, false, false, 0, 0, false, 0);
    // Time 40 is held at 30; the key frame after it would lie outside the clip, so keyB is null.
    held.Advance(40);
    EXPECT_EQ(held.bone.GetNewestStarted()->keyA, clip->GetKeyFrame(30)) << "the last frame stays on";
    EXPECT_EQ(held.bone.GetNewestStarted()->keyB, nullptr);
}

TEST(MotionChannel, BlendZeroDropsTheOlderRecordsAtOnce) {
    Channel c;
    MotionClip* a = c.Clip("a", 30);
    MotionClip* b = c.Clip("b", 30);
    c.bone.StartMotionNow(a, true, false, 0, 0, false, 0);
    c.Advance(1, 3);
    c.bone.StartMotionNow(b, true, false, 0, 0, false, 0);
    // The second motion's blend of 0 is complete in the advance that starts it, so the first goes
    // at once and the weight is 1 without a division by 0.
    c.Advance(1);
    ASSERT_EQ(c.bone.playList.GetCount(), 1u);
    EXPECT_EQ(c.bone.GetOldestStarted()->clip, b);
    EXPECT_EQ(c.bone.GetOldestStarted()->weight, 1.0f);
    EXPECT_EQ(c.bone.GetPreviousMotion(), a);

    // Playing what already plays, with keep-if-playing, adds nothing.
    c.bone.StartMotionNow(b, true, false, 5, 0, true, 0);
    EXPECT_EQ(c.bone.playList.GetCount(), 1u);
}

TEST(MotionChannel, BlendOutlastingTheClipIsCut) {
    Channel c;
    c.bone.StartMotionNow(c.Clip("a", 20), false, false, 30, 4.5f, false, 0);
    // Read through GetNewest because the cut is made when the motion is requested, before an
    // advance has started the record.
    EXPECT_EQ(c.bone.GetNewest()->blendFrames, 14.0f) << "20 - ceil(4.5) - 1";
}

// A spine channel inside a body channel, both at one frame a second.
struct Body {
    Body() {
        TsSkeletonBuilder().Bone("Body", nullptr, {0, 0, 0}).Bone("Spine", "Body", {0, 0, 1}).Build(skeleton);
        skeleton.root->SetFrameTime(1.0f);
        // SetFrameTime does not reach the bones below, so the spine gets its own rate.
        spine()->SetFrameTime(1.0f);
    }
    SkeletonBone* spine() { return skeleton.Find("Spine"); }
    MotionClip* Clip(const char* name, int32_t frames) {
        return motions.Add(name, TsClipBuilder(frames, 2).Build(name));
    }
    void Advance(int times = 1) {
        for (int i = 0; i < times; ++i) {
            // The root passes its play list on as the spine's outer list, so advancing the root
            // moves both channels.
            skeleton.root->AdvanceChannels(1.0f, nullptr);
        }
    }
    TsSkeleton skeleton;
    TsMotionTable motions;
};

TEST(MotionChannel, AnInnerChannelFadesInOverTheOuterMotion) {
    Body body;
    // An outer motion of no blend would end the inner channel's fade-out at once.
    body.skeleton.root->StartMotionNow(body.Clip("walk", 100), true, false, 5, 0, false, 0);
    body.spine()->StartMotionNow(body.Clip("wave", 40), false, false, 12, 0, false, 6);
    EXPECT_EQ(body.spine()->outerWeight, 1.0f);
    body.Advance(6);
    EXPECT_NEAR(body.spine()->outerWeight, 0.5f, 1e-6f);
    body.Advance(6);
    EXPECT_NEAR(body.spine()->outerWeight, 0.0f, 1e-6f);
    // Twelve subtractions of 1/12 may leave a rounding remainder; one more goes below 0 and is
    // clamped to exactly 0.
    body.Advance();
    EXPECT_EQ(body.spine()->outerWeight, 0.0f);

    // The wave ends at frame 39: from 6 frames before, the outer motion comes back.
    body.Advance(19);
    EXPECT_FALSE(body.spine()->fadingOut) << "frame 32 has 7 frames left";
    // The wave moves from frame 32 to 33, where 39 - 33 = 6 frames are left. That equals its
    // fade-out length, so the first 1/6 is added in this same advance.
    body.Advance();
    EXPECT_TRUE(body.spine()->fadingOut);
    EXPECT_NEAR(body.spine()->outerWeight, 1.0f / 6, 1e-6f);
    body.Advance(5);
    EXPECT_FALSE(body.spine()->isChannel) << "fully faded out";
    EXPECT_EQ(body.spine()->playList.GetCount(), 0u);
    EXPECT_EQ(body.spine()->outerWeight, 0.0f);
}

TEST(MotionChannel, AnOuterTakeOverFadesTheInnerChannelOut) {
    struct Case {
        float outerBlend;
        int advancesToEnd;
    };
    // The spine's own fade-out of 4 frames sets the pace for an outer blend of 5, hence 4
    // advances; an outer blend of 0 ends the channel in the first.
    for (const Case& k : {Case{5, 4}, Case{0, 1}}) {
        Body body;
        body.skeleton.root->StartMotionNow(body.Clip("walk", 100), true, false, 0, 0, false, 0);
        body.spine()->StartMotionNow(body.Clip("aim", 100), true, false, 0, 0, false, 4);
        body.Advance(3);
        EXPECT_EQ(body.spine()->outerWeight, 0.0f);
        body.skeleton.root->StartMotionNow(body.Clip("dive", 100), false, true, k.outerBlend, 0, false, 0);
        int advances = 0;
        // The limit of 10 turns a channel that never ends into a failed count, not an endless
        // loop.
        while (body.spine()->isChannel && advances < 10) {
            body.Advance();
            ++advances;
            // The take-over flag lasts a single advance, so later rounds show that fadingOut stays
            // set by itself.
            EXPECT_TRUE(body.spine()->fadingOut || !body.spine()->isChannel)
                << "outer blend " << k.outerBlend;
        }
        EXPECT_EQ(advances, k.advancesToEnd) << "outer blend " << k.outerBlend;
    }
}

TEST(MotionChannel, TheInnerChannelShowsThroughByItsWeight) {
    Body body;
    const float h = std::sqrt(0.5f);
    body.skeleton.root->StartMotionNow(
        body.motions.Add("a", TsClipBuilder(50, 2).Rotation(1, {h, 0, 0, h}).Build("a")), true, false, 0, 0,
        false, 0);
    body.spine()->StartMotionNow(body.motions.Add("b", TsClipBuilder(50, 2).Build("b")), true, false, 2, 0,
                                 false, 0);
    // One frame of the two-frame fade-in leaves the outer weight at 0.5.
    body.Advance();
    body.skeleton.root->PoseTree(nullptr, nullptr, 1.0f, false, kUnscaled);
    // Half the outer quarter turn about x over the inner's identity: (h / 2, 0, 0, (1 + h) / 2).
    const KvQuaternion q = body.spine()->sampledRotation;
    // About 0.354 and 0.854: not of unit length, so the blend is linear and is not normalised.
    EXPECT_NEAR(q.x, h / 2, 1e-6f);
    EXPECT_NEAR(q.w, (1 + h) / 2, 1e-6f);
}

TEST(MotionChannel, FrameTimeAndLongSteps) {
    Channel c;
    // The clip is long enough that 600 frames stay within it and the cap on the step shows.
    c.bone.StartMotionNow(c.Clip("long", 100000), false, false, 0, 0, false, 0);
    c.Advance(0);
    c.bone.SetFrameTime(0.0f);
    EXPECT_EQ(c.bone.framesPerSecond, 0.0f);
    c.Advance(5);
    EXPECT_EQ(c.bone.GetNewestStarted()->time, 0.0f) << "a frame time of 0 stops the channel";
    c.bone.SetFrameTime(1.0f);
    c.Advance(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(c.bone.GetNewestStarted()->time, 0.0f) << "a NaN step counts as 0";
    c.Advance(601);
    EXPECT_EQ(c.bone.GetNewestStarted()->time, 600.0f) << "a step counts as 600 s at most";
    c.bone.ResetFrameTime();
    EXPECT_EQ(c.bone.frameTime, SkeletonBone::kDefaultFrameTime);
}

// The arm: shoulder, elbow and hand, each one unit long, standing in the plane z = 1.
struct Arm {
    // handLocal chooses a straight arm with {1, 0, 0} or an elbow bent at a right angle with {0,
    // 1, 0}.
    explicit Arm(const KvVector3& handLocal) {
        TsSkeletonBuilder()
            .Bone("Body", nullptr, {0, 0, 0})
            .Bone("Shoulder", "Body", {0, 0, 1})
            .Bone("Elbow", "Shoulder", {1, 0, 0})
            .Bone("Hand", "Elbow", handLocal)
            .Build(skeleton);
        skeleton.root->StartMotionNow(motions.Add("still", TsClipBuilder(10, 4).Build("still")), true, false,
                                      0, 0, false, 0);
        // A step of 0 starts the motion in place; posing then gives the world positions that
        // SolveLimb reads. The root's channel also supplies the list with which ApplyAim poses the
        // arm again.
        skeleton.root->AdvanceChannels(0.0f, nullptr);
        skeleton.root->PoseTree(nullptr, nullptr, 1.0f, false, kUnscaled);
    }
    void Reach(const KvVector3& point, float frames, float seconds) {
        hand()->SetAnchor(point, frames);
        // UpdateAnchors only works out the aim points; the bones turn in ApplyAims.
        skeleton.root->UpdateAnchors(seconds);
        skeleton.root->ApplyAims(false, kUnscaled);
    }
    SkeletonBone* hand() { return skeleton.Find("Hand"); }
    SkeletonBone* elbow() { return skeleton.Find("Elbow"); }
    SkeletonBone* shoulder() { return skeleton.Find("Shoulder"); }
    TsSkeleton skeleton;
    TsMotionTable motions;
};

void ExpectNear(const KvVector3& actual, const KvVector3& expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST(BoneAnchor, OutOfReachStraightensBothJoints) {
    Arm arm({1, 0, 0});
    // The shoulder at {0, 0, 1} is 5 units from the point and the arm reaches 2, so both bones aim
    // straight at it.
    arm.Reach({0, 5, 1}, 0, 0.0f);
    ExpectNear(arm.elbow()->worldPosition, {0, 1, 1}, 1e-5f, "the elbow points at the anchor");
    ExpectNear(arm.hand()->worldPosition, {0, 2, 1}, 1e-5f, "the hand in line");
}

TEST(BoneAnchor, InReachTheHandMeetsThePointAndTheArmKeepsItsPlane) {
    // The arm starts bent so that its joints span a plane. The point is about 1.118 from the
    // shoulder, which puts the elbow about 0.829 to the side of that line.
    Arm arm({0, 1, 0});
    const KvVector3 point(0.5f, 1.0f, 1.0f);
    arm.Reach(point, 0, 0.0f);
    ExpectNear(arm.hand()->worldPosition, point, 1e-4f, "the hand");
    EXPECT_NEAR((arm.elbow()->worldPosition - arm.shoulder()->worldPosition).Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(arm.elbow()->worldPosition.z, 1.0f, 1e-5f) << "the elbow bends in the arm's plane";
}

TEST(BoneAnchor, BlendsInReleasesAndDrops) {
    Arm arm({1, 0, 0});
    SkeletonBone* hand = arm.hand();
    // The anchor clock uses the hand's own rate although the hand is no channel.
    hand->framesPerSecond = 1.0f;
    hand->SetAnchor({0, 5, 1}, 10);
    hand->SetAnchor({0, 5, 1}, 8);
    ASSERT_EQ(hand->anchors.GetCount(), 1u) << "the same point moves no anchor";
    EXPECT_EQ(hand->anchors.GetTail()->duration, 8.0f);
    arm.skeleton.root->UpdateAnchors(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(hand->anchors.GetTail()->elapsed, 0.0f) << "a NaN step counts as 0";
    arm.skeleton.root->UpdateAnchors(4);
    EXPECT_EQ(hand->anchors.GetTail()->elapsed, 4.0f);

    hand->SetAnchor({3, 0, 1}, 2);
    ASSERT_EQ(hand->anchors.GetCount(), 2u);
    arm.skeleton.root->UpdateAnchors(2);
    EXPECT_EQ(hand->anchors.GetCount(), 1u) << "a new anchor fully in drops the ones before it";

    // The countdown starts at the 2 frames elapsed, not at the 3 given, so one frame leaves 1 and
    // the second removes the anchor.
    LimbAnchor* released = hand->ReleaseAnchor(3);
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(released->active, 0);
    arm.skeleton.root->UpdateAnchors(1);
    EXPECT_EQ(hand->anchors.GetCount(), 1u);
    arm.skeleton.root->UpdateAnchors(1);
    EXPECT_EQ(hand->anchors.GetCount(), 0u) << "blended out";
    EXPECT_EQ(hand->ReleaseAnchor(1), nullptr);

    // No frames of blend: full weight at once, and a release of none drops it at once.
    hand->SetAnchor({0, 5, 1}, 0);
    arm.skeleton.root->UpdateAnchors(0);
    EXPECT_EQ(hand->anchors.GetTail()->elapsed, 0.0f);
    // With duration 0 the share is set to 1; elapsed / duration would be 0 / 0 and reach the
    // elbow's aim point.
    EXPECT_FALSE(std::isnan(arm.elbow()->aimPoint.x));
    hand->ReleaseAnchor(0);
    arm.skeleton.root->UpdateAnchors(0);
    EXPECT_EQ(hand->anchors.GetCount(), 0u);
}

// State.

struct SavedState {
    SavedState() {
        clip = motions.Add("walk", TsClipBuilder(8, 1).Build("walk"));
        // Two frames a second from start frame 1 put the clip at frame 3 after one second.
        bone.SetFrameTime(0.5f);
        bone.StartMotionNow(clip, true, true, 0, 1, false, 3);
        bone.AdvanceChannels(1.0f, nullptr);
        bone.SetAnchor({1, 2, 3}, 4);
        bone.worldPosition = {7, 8, 9};
    }
    SkeletonBone bone;
    TsMotionTable motions;
    MotionClip* clip;
};

TEST(AnimationState, BytesArePinned) {
    SavedState saved;
    KvBinaryWriter out;
    saved.bone.WriteState(out);
    TsBytes expected;
    expected.F32(7).F32(8).F32(9);
    expected.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1);
    expected.U8(1).F32(2).F32(0.5f).F32(SkeletonBone::kDefaultFrameTime).U8(0).F32(0).F32(0);
    // One record: "walk", loop, immediate and take-over still set on the first advance, started.
    expected.U32(1).U32(5).Str("walk").U8(0).U8(1).U8(1).U8(1).U8(1);
    expected.F32(1).F32(3).U8(0).F32(0).F32(1).F32(3).F32(1);
    expected.U8(1).U32(4).U8(1).U32(3).F32(0);
    // The anchor has not been updated, so 0 frames of its 4 have elapsed.
    expected.U32(1).U8(1).F32(1).F32(2).F32(3).F32(0).F32(4);
    EXPECT_EQ(TsHex(out.Bytes()), TsHex(expected.Bytes()));

    SkeletonBone back;
    KvBinaryReader in(out.Data(), out.Size(), "state");
    ASSERT_TRUE(back.ReadState(in, saved.motions));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.GetNewest()->clip, saved.clip);
    EXPECT_EQ(back.GetNewest()->keyA, saved.clip->GetKeyFrame(3));
    // Writing the loaded bone again shows that what was saved came back unchanged, the clip found
    // by its name included.
    KvBinaryWriter again;
    back.WriteState(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST(AnimationState, AMissingClipLeavesNullsAndDamageReadsNothing) {
    TsLogCapture log;
    SavedState saved;
    KvBinaryWriter out;
    saved.bone.WriteState(out);

    TsMotionTable empty;
    SkeletonBone back;
    KvBinaryReader in(out.Data(), out.Size(), "state");
    // An unknown clip name is not damage: the record is kept without clip and key frames.
    ASSERT_TRUE(back.ReadState(in, empty));
    const MotionPlayInfo* record = back.GetNewest();
    EXPECT_EQ(record->clip, nullptr);
    EXPECT_EQ(record->keyA, nullptr);
    EXPECT_EQ(record->keyB, nullptr);
    // It plays nothing and moves nothing, but runs.
    back.AdvanceChannels(1.0f, nullptr);
    back.PoseTree(nullptr, nullptr, 1.0f, false, kUnscaled);
    EXPECT_EQ(back.worldPosition, KvVector3(7, 8, 9));

    // The three bytes cut off belong to the anchor at the end, so the play list had loaded whole
    // and is emptied as well.
    std::vector<uint8_t> cut(out.Bytes().begin(), out.Bytes().end() - 3);
    SkeletonBone damaged;
    KvBinaryReader cutIn(cut.data(), cut.size(), "cut.sav");
    EXPECT_FALSE(damaged.ReadState(cutIn, saved.motions));
    EXPECT_EQ(damaged.playList.GetCount(), 0u);
    EXPECT_EQ(damaged.anchors.GetCount(), 0u);
    EXPECT_FALSE(damaged.isChannel);
    EXPECT_TRUE(log.Contains("[cut.sav]"));
}

} // namespace
