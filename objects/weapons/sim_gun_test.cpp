#include <cmath>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/sim_gun_test_fixture.h"

namespace {

// Multiplying by this turns degrees into radians, and dividing by it turns a stored angle back
// into degrees for the expectations.
constexpr float kGunDeg = kPi / 180.0f;

// Headings run from +x towards +y: 0 gives (1, 0, 0) and 90 gives (0, 1, 0).
KvVector3 GunTestHeading(float degrees) {
    return {std::cos(degrees * kGunDeg), std::sin(degrees * kGunDeg), 0.0f};
}

// The caller holds a reference to the returned message and must call RemoveRef once it has been
// processed. The gun id goes in before the soldier id.
KvGameMessage* GunTestMan(int32_t gun, int32_t human, int8_t sender, bool network) {
    KvGameMessage* m = KvGameMessage::Create(kMsgID_ManGun);
    m->AddLong(gun);
    m->AddLong(human);
    m->SetSender(sender);
    m->SetFromNetwork(network);
    return m;
}

// The facing is deliberately two units long: the base heading must still come out as a quarter
// turn, and the distances to the muzzle and the manning point as 1 and 0.95.
TEST_F(SimGunTest, SetUpPlacesTheGunItsMuzzleAndTheManningPointBehindIt) {
    SimGun& gun = Make({5.0f, 5.0f, 0.5f}, {0.0f, 2.0f, 0.0f});
    EXPECT_EQ(mDisplay.mLoaded, std::vector<std::string>{"mg.kvm"});
    EXPECT_EQ(gun.mRoom, Room());
    EXPECT_NEAR(gun.mBaseHeading, kHalfPi, 1e-6f);
    EXPECT_NEAR(gun.mMuzzleWorldPoint.y, 6.0f, 1e-5f) << "the muzzle helper, turned onto the facing";
    // The manning point lies 0.95 behind the gun, so 5.0 - 0.95 = 4.05 for a gun facing +y.
    EXPECT_NEAR(gun.mManningPosition.y, 4.05f, 1e-5f);
    EXPECT_NEAR(gun.mManningPosition.z, 0.0f, 1e-5f) << "on the floor below";
    EXPECT_EQ(gun.GetKitItemDataId(0), 2);
    EXPECT_EQ(gun.GetFirearm()->GetMagazineCount(), 100);
    EXPECT_FALSE(gun.IsManned());
}

// A failed model load or a missing helper is logged but must not undo the placing of the gun.
// Missing gun data is the stronger failure, as that gun gets no room at all.
TEST_F(SimGunTest, AGunWithoutItsModelOrHelpersSaysSoAndStillStands) {
    mDisplay.mLoads = false;
    SimGun& bare = Make({5.0f, 5.0f, 0.5f}, {1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(mLog.Contains("SimGun: Couldn't load gun mg.kvm")) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("SimGun: Could not initialize models for gun index 2")) << mLog.Text();
    EXPECT_EQ(bare.mRoom, Room());
    EXPECT_NEAR(bare.GetPosition().x, 5.0f, 1e-6f);

    mDisplay.mLoads = true;
    mDisplay.mGunNode.mHelpers.clear();
    Make({5.0f, 5.0f, 0.5f}, {1.0f, 0.0f, 0.0f}, 10);
    EXPECT_TRUE(mLog.Contains("SimGun: Gun node mg_nest has no muzzle flash helper point.\n"));
    EXPECT_TRUE(mLog.Contains("SimGun: Gun node mg_nest has no camera offset helper point.\n"));

    Make({5.0f, 5.0f, 0.5f}, {1.0f, 0.0f, 0.0f}, 11, 7);
    EXPECT_EQ(mGuns.back()->mRoom, nullptr) << "no gun data: it stays out";
}

TEST_F(SimGunTest, ManningNeedsTheSoldierWithinReachBehindTheGunAndFacingIt) {
    SimGun& gun = Make({5.0f, 5.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    // inRange covers distance and the angle behind the gun; mans adds the soldier's own facing.
    // Keeping them apart shows which of the two checks turned a soldier away.
    struct Case {
        const char* name;
        KvVector3 position;
        KvVector3 facing;
        bool inRange;
        bool mans;
    };
    // Each limit is tried on both sides. The reach ends at 1.5, so x 3.5 passes and 3.49 fails.
    // The soldier at (5.03, 6.49) is about 1.49 away, within reach, and fails because he stands
    // about one degree forward of the gun's side. Facing 45.2 degrees off leaves him in range but
    // unable to man it.
    const Case cases[] = {
        {"1.5 behind, facing it", {3.5f, 5.0f, 0.0f}, GunTestHeading(0.0f), true, true},
        {"a little further", {3.49f, 5.0f, 0.0f}, GunTestHeading(0.0f), false, false},
        {"90 degrees off its back", {5.0f, 6.5f, 0.0f}, GunTestHeading(-90.0f), true, true},
        {"a little more than 90 degrees off", {5.03f, 6.49f, 0.0f}, GunTestHeading(-90.0f), false, false},
        {"facing it within 45 degrees", {3.5f, 5.0f, 0.0f}, GunTestHeading(44.99f), true, true},
        {"facing a little more than 45 degrees off", {3.5f, 5.0f, 0.0f}, GunTestHeading(45.2f), true, false},
        {"in front of it", {6.0f, 5.0f, 0.0f}, GunTestHeading(180.0f), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GunTestSoldier soldier(c.position, c.facing);
        EXPECT_EQ(gun.IsInManningRange(&soldier), c.inRange);
        EXPECT_EQ(gun.CanBeMannedBy(&soldier), c.mans);
    }
    GunTestSoldier behind({3.5f, 5.0f, 0.0f}, GunTestHeading(0.0f));
    // The gun remembers its soldier by id, so he needs one before he mans it.
    behind.SetId(5);
    gun.BeginManning(&behind);
    EXPECT_FALSE(gun.CanBeMannedBy(&behind)) << "a manned gun takes nobody else";
    EXPECT_FALSE(gun.CanBeMannedBy(&gun)) << "only a soldier mans it";
}

TEST_F(SimGunTest, TheAimTurnsWithinItsLimitsAndOnlyAStepChangePublishesIt) {
    // The heading is in world degrees and the pitch in radians, as passed to SetPitch; yaw and
    // expectedPitch are in degrees, with yaw counted from the gun's base heading.
    struct Case {
        const char* name;
        KvVector3 facing;
        float heading;
        float pitch;
        float yaw;
        float expectedPitch;
    };
    // The difference from the base is wrapped before it is clamped: facing 350 and aiming at 20
    // gives -330, which is 30. Facing 90 and aiming at -30 gives -120, which stops at -60. A pitch
    // of -1.2 radians is about -68.8 degrees and stops at -45. A NAN heading leaves the yaw at 0
    // while the pitch is still taken.
    const Case cases[] = {
        {"350 degrees from the base", GunTestHeading(0.0f), 350.0f, 0.0f, -10.0f, 0.0f},
        {"90 degrees off stops at 60", GunTestHeading(0.0f), 90.0f, 0.0f, 60.0f, 0.0f},
        {"the other way", GunTestHeading(90.0f), -30.0f, 0.0f, -60.0f, 0.0f},
        {"across north", GunTestHeading(350.0f), 20.0f, 0.0f, 30.0f, 0.0f},
        {"pitch beyond 45 stops there", GunTestHeading(0.0f), 0.0f, -1.2f, 0.0f, -45.0f},
        {"a heading that is no number", GunTestHeading(0.0f), NAN, 0.1f, 0.0f, 0.1f / kGunDeg},
    };
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new gun with its own id for each case keeps the aim of the previous case from leaking
        // into this one.
        SimGun& gun = Make({5.0f, 5.0f, 1.0f}, c.facing, ++id);
        gun.SetYaw(c.heading * kGunDeg);
        gun.SetPitch(c.pitch);
        EXPECT_NEAR(gun.mLiveState.mYaw / kGunDeg, c.yaw, 1e-3f);
        EXPECT_NEAR(gun.mLiveState.mPitch / kGunDeg, c.expectedPitch, 1e-3f);
    }

    SimGun& gun = Make({5.0f, 5.0f, 1.0f}, GunTestHeading(0.0f), 40);
    SetTime(3.0f);
    // This clears any update already due, so that what IsUpdateDue reports next comes from the aim
    // alone.
    gun.ScheduleNextUpdate();
    gun.SetYaw(7.0f * kGunDeg);
    EXPECT_FALSE(gun.IsUpdateDue(mClock.GetGameTime())) << "7 degrees is still the first step";
    gun.SetYaw(7.6f * kGunDeg);
    EXPECT_TRUE(gun.IsUpdateDue(mClock.GetGameTime()))
        << "a new step of 7.5 degrees publishes the aim at once";
    EXPECT_EQ(gun.mYawStep, 1);
    // Without scheduling again, the update made due by the yaw would still stand and hide what the
    // pitch does. Pitch steps are coarser than yaw steps: 39 degrees raises nothing, 41 does.
    gun.ScheduleNextUpdate();
    gun.SetPitch(39.0f * kGunDeg);
    EXPECT_FALSE(gun.IsUpdateDue(mClock.GetGameTime()));
    gun.SetPitch(41.0f * kGunDeg);
    EXPECT_TRUE(gun.IsUpdateDue(mClock.GetGameTime()));
}

TEST_F(SimGunTest, ABarrelThatWouldEnterAWallKeepsItsAim) {
    // Beside the east wall at x 10, facing north: turned east the muzzle would be through it.
    SimGun& gun = Make({9.3f, 5.0f, 1.0f}, GunTestHeading(90.0f));
    gun.SetYaw(120.0f * kGunDeg);
    EXPECT_NEAR(gun.mLiveState.mYaw / kGunDeg, 30.0f, 1e-3f);
    // A heading of 30 is a yaw of -60, just inside the limit, so the wall alone refuses it. With
    // the muzzle one unit out, x would be 9.3 + cos 30 = 10.17, past the wall at 10, and the yaw
    // of 30 from the call before must remain.
    gun.SetYaw(30.0f * kGunDeg);
    EXPECT_NEAR(gun.mLiveState.mYaw / kGunDeg, 30.0f, 1e-3f) << mLog.Text();
    EXPECT_LT(gun.mMuzzleWorldPoint.x, 10.0f);
}

TEST_F(SimGunTest, OnlyTheServersFirstManMessageMansTheGun) {
    SimGun& gun = Make({5.0f, 5.0f, 0.0f}, GunTestHeading(0.0f));
    // The gun is turned away from its base first, so that the later yaw of 0 proves a reset.
    gun.SetYaw(20.0f * kGunDeg);
    KvGameMessage* stranger = GunTestMan(9, 41, 3, true);
    gun.ProcessMessage(stranger);
    stranger->RemoveRef();
    EXPECT_FALSE(gun.IsManned());
    EXPECT_TRUE(mLog.Contains("which is not the server, dropped"));

    KvGameMessage* first = GunTestMan(9, 41, 0, true);
    gun.ProcessMessage(first);
    first->RemoveRef();
    EXPECT_EQ(gun.mMannerId, 41);
    EXPECT_EQ(gun.mLiveState.mYaw, 0.0f) << "a gun manned anew looks ahead";
    ASSERT_EQ(mMessages.Count(kMsgID_MountGun), 1u);
    // The mount message names the soldier first and the gun second, the reverse of the man
    // message.
    const TsRecordedMessage* mount = mMessages.Find(kMsgID_MountGun);
    EXPECT_EQ(mount->Param(0)->GetLong(), 41);
    EXPECT_EQ(mount->Param(1)->GetLong(), 9);

    // This one comes from slot 0 and not from the network, so it is the gun being manned, not the
    // sender check, that stops it.
    KvGameMessage* second = GunTestMan(9, 42, 0, false);
    gun.ProcessMessage(second);
    second->RemoveRef();
    EXPECT_EQ(gun.mMannerId, 41) << "a second soldier changes nothing";
    EXPECT_EQ(mMessages.Count(kMsgID_MountGun), 1u);
}

TEST_F(SimGunTest, ManningHandsTheGunToTheSoldiersSideAndOwnerAndLeavingHandsItBack) {
    struct Case {
        const char* name;
        bool localGame;
        int8_t soldierOwner;
        int8_t mannedOwner;
        // Activation follows the soldier's owner rather than the gun's: in the network case the
        // gun keeps the same owner slot throughout, yet goes to 2 while manned and back to 1
        // afterwards.
        int32_t mannedActivation;
        int8_t leftOwner;
    };
    const Case cases[] = {
        {"local game, own soldier", true, 0, 0, 1, 0},
        {"local game, another player's soldier", true, 3, 3, 2, 0},
        {"network game", false, 3, SimGun::kNetworkOwnerSlot, 2, SimGun::kNetworkOwnerSlot},
    };
    int32_t id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mNetwork.mLocal = c.localGame;
        SimGun& gun = Make({5.0f, 5.0f, 0.0f}, GunTestHeading(0.0f), ++id);
        GunTestSoldier soldier({3.5f, 5.0f, 0.0f}, GunTestHeading(0.0f));
        soldier.SetId(77);
        soldier.SetOwner(c.soldierOwner);
        soldier.mCompanyIndex = 2;
        // Messages recorded while the gun was being made are dropped, so the replication count
        // below belongs to BeginManning.
        mMessages.Clear();
        gun.BeginManning(&soldier);
        EXPECT_EQ(gun.mMannerId, 77);
        EXPECT_EQ(gun.GetCompanyIndex(), 2);
        EXPECT_EQ(gun.GetOwner(), c.mannedOwner);
        EXPECT_EQ(gun.GetActivationState(), c.mannedActivation);
        EXPECT_EQ(mMessages.Count(kMsgID_SetReplication), 1u);
        gun.EndManning();
        EXPECT_FALSE(gun.IsManned());
        EXPECT_EQ(gun.GetManner(), nullptr);
        EXPECT_EQ(gun.GetCompanyIndex(), -1);
        EXPECT_EQ(gun.GetOwner(), c.leftOwner);
        EXPECT_EQ(gun.GetActivationState(), 1) << "this machine is the server";
    }
}

// Giving the gun to owner 3 takes away local authority, so its aim comes from messages. The test
// then walks the clock from the message, through the turn, past the expected next message and on
// to a stale one.
TEST_F(SimGunTest, AGunOfAnotherMachineFollowsTheAimItIsSentAndSnapsOnceWhenUpdatesStop) {
    SimGun& gun = Make({5.0f, 5.0f, 1.0f}, GunTestHeading(0.0f));
    gun.SetOwner(3);
    ASSERT_FALSE(gun.IsLocalAuthority());
    SetTime(2.0f);
    gun.Update();
    KvGameMessage* aim = KvGameMessage::Create(kMsgID_GunAim);
    aim->SetTime(2.0f);
    aim->AddLong(9);
    aim->AddFloat(2.0f);
    aim->AddFloat(0.2f);
    gun.ProcessMessage(aim);
    aim->RemoveRef();
    EXPECT_FLOAT_EQ(gun.mTargetState.mYaw, SimGunState::kYawLimit) << "clamped before it is followed";
    // The refill runs from 1.25 to 2.0; shifting in the new time drops 1.25 and leaves 1.30 to
    // 2.0. That span of 0.70 over 15 gaps averages about 0.0467 s, so the next aim is expected
    // near 2.0467.
    EXPECT_NEAR(gun.mAverageInterval, 0.70f * 0.06666667f, 1e-6f)
        << "a history refilled with 16 times 0.05 s apart, then shifted";
    EXPECT_FLOAT_EQ(gun.mAimTimes[0], 2.0f - 0.70f);
    EXPECT_FLOAT_EQ(gun.mAimTimes[15], 2.0f);
    EXPECT_FLOAT_EQ(gun.mExpectedAimTime, 2.0f + gun.mAverageInterval);
    EXPECT_GT(gun.mLiveState.mYawRate, 0.0f);

    SetTime(2.02f);
    gun.Update();
    EXPECT_GT(gun.mLiveState.mYaw, 0.0f);
    EXPECT_LT(gun.mLiveState.mYaw, SimGunState::kYawLimit) << "on its way";
    // The expected time of about 2.0467 has now passed by some 0.15 s without a message, so the
    // gun jumps to its target and its turning rate drops to zero.
    SetTime(2.2f);
    gun.Update();
    EXPECT_EQ(gun.mSnapped, 1);
    EXPECT_FLOAT_EQ(gun.mLiveState.mYaw, SimGunState::kYawLimit);
    EXPECT_FLOAT_EQ(gun.mLiveState.mPitch, 0.2f);
    EXPECT_EQ(gun.mLiveState.mYawRate, 0.0f);
    SetTime(2.5f);
    gun.Update();
    EXPECT_FLOAT_EQ(gun.mLiveState.mYaw, SimGunState::kYawLimit) << "it stays until the next update";

    // Its time equals that of the aim already followed, which pins the rule that an equal time
    // counts as stale.
    KvGameMessage* stale = KvGameMessage::Create(kMsgID_GunAim);
    stale->SetTime(2.0f);
    stale->AddLong(9);
    stale->AddFloat(-0.5f);
    stale->AddFloat(0.0f);
    gun.ProcessMessage(stale);
    stale->RemoveRef();
    EXPECT_FLOAT_EQ(gun.mTargetState.mYaw, SimGunState::kYawLimit) << "no newer than the target";
    EXPECT_EQ(gun.mSnapped, 1);
}

// The gun's own fields after the controller's, as the save game holds them.
TsBytes GunTestSavedTail(const SimGun& gun, bool split) {
    TsBytes bytes;
    for (const SimGunState* state : {&gun.mLiveState, &gun.mCommittedState}) {
        bytes.F32(state->mAdvanceTime).F32(state->mYaw).F32(state->mPitch).F32(state->mBurstStartTime);
        bytes.U16(state->mShotsFired).F32(state->mLastShotTime).U8(state->mTriggerHeld);
    }
    bytes.U32(1).F32(42.5f).F32(0.0f);
    bytes.U32(7).Str("mg.gun").U8(0);
    // The firearm writes its own bytes here, so this pins its place in the save but not its inner
    // layout.
    KvBinaryWriter firearm;
    gun.mFirearm.Write(firearm);
    for (uint8_t b : firearm.Bytes()) {
        bytes.U8(b);
    }
    bytes.F32(0.0f).F32(1.0f).F32(0.0f);
    bytes.F32(5.0f).F32(5.0f).F32(0.5f);
    const KvQuaternion q(KvVector3(1.0f, 0.0f, 0.0f), KvVector3(0.0f, 1.0f, 0.0f));
    bytes.F32(q.x).F32(q.y).F32(q.z).F32(q.w);
    bytes.U8(split ? 1 : 0);
    if (split) {
        bytes.F32(1.0f).F32(0.0f).F32(0.0f).F32(-6.0f).F32(-0.5f).U16(gun.mSplitRoom->mId);
    }
    return bytes;
}

TEST_F(SimGunTest, TheSaveHoldsTheGunsFieldsWithTheSplitPlaneOnlyWhenItHasOne) {
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "split plane" : "no split plane");
        SimGun& gun = Make({5.0f, 5.0f, 0.5f}, {0.0f, 1.0f, 0.0f}, split ? 61 : 60);
        gun.mBarrelHeat = 42.5f;
        gun.SetHeatState(SimGun::kHeatSmoking);
        // Heading 100 on a gun facing 90 is a yaw of 10 degrees, so the saved aim differs from the
        // zero of a new gun.
        gun.SetYaw(100.0f * kGunDeg);
        gun.CommitAim();
        if (split) {
            gun.mHasSplitPlane = 1;
            gun.mSplitPlane = KvPlane(1.0f, 0.0f, 0.0f, -6.0f);
            gun.mGunSide = -0.5f;
            gun.mSplitRoom = Room();
        }
        // The qualified call writes just the base class part, which is put in front of the
        // hand-built tail.
        KvBinaryWriter controller;
        gun.OruSimController::Write(controller);
        KvBinaryWriter out;
        gun.Write(out);
        TsBytes expected;
        for (uint8_t b : controller.Bytes()) {
            expected.U8(b);
        }
        expected.Append(GunTestSavedTail(gun, split));
        EXPECT_EQ(out.Bytes(), expected.Bytes());

        // This gun is never set up, so what it holds after the load comes from the bytes.
        SimGun back;
        KvBinaryReader in(out.Data(), out.Size(), "gun.sav");
        back.Read(in);
        ASSERT_TRUE(in.Ok()) << mLog.Text();
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(back.mHeatState, SimGun::kHeatSmoking);
        EXPECT_FALSE(back.IsManned());
        // The manning point is not among the gun's own saved fields, so the load has to work it
        // out again from the place and facing.
        EXPECT_NEAR(back.mManningPosition.y, 4.05f, 1e-5f);
        KvBinaryWriter again;
        back.Write(again);
        EXPECT_EQ(again.Bytes(), out.Bytes()) << "a loaded gun saves the same bytes";
    }
}

TEST_F(SimGunTest, ADamagedOrShortSaveFailsTheLoadAndLeavesTheGunAsItWas) {
    SimGun& gun = Make({5.0f, 5.0f, 0.5f}, {0.0f, 1.0f, 0.0f});
    KvBinaryWriter out;
    gun.Write(out);
    std::vector<uint8_t> damaged = out.Bytes();
    // A save without a split plane ends with its flag byte, so changing the last byte hits exactly
    // that flag; 0 and 1 are the values the writer uses.
    damaged.back() = 2;
    SimGun flagged;
    KvBinaryReader in(damaged.data(), damaged.size(), "gun.sav");
    flagged.Read(in);
    EXPECT_FALSE(in.Ok());
    EXPECT_TRUE(mLog.Contains("has split-plane flag 2 at offset")) << mLog.Text();
    EXPECT_EQ(flagged.mGunData, nullptr);

    // One byte less loses the split flag. Twenty less removes the flag, the 16 bytes of the
    // quaternion and three bytes of the position's last float, so the data ends inside a value.
    // Thirty bytes keep just the beginning. In each case the gun must take over nothing, not even
    // the fields that were read whole.
    for (size_t cut : {out.Size() - 1, out.Size() - 20, size_t{30}}) {
        SCOPED_TRACE(cut);
        SimGun truncated;
        KvBinaryReader shortIn(out.Data(), cut, "gun.sav");
        truncated.Read(shortIn);
        EXPECT_FALSE(shortIn.Ok());
        EXPECT_EQ(truncated.mGunData, nullptr);
        EXPECT_EQ(truncated.mRoom, nullptr);
    }
}

} // namespace
