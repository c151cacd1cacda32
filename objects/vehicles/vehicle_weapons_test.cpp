/*
 * These tests drive an armed vehicle through timed updates and check the messages, flashes and log
 * lines that its weapons produce. Armed builds the vehicle from a record with three weapons, and
 * Frame sets the clock and the trigger bit before it runs one update. The recorders and data come
 * from the fixture, so a test can alter the gun or its fire option after the vehicle exists. Most
 * times are chosen between two shots at 600 rounds a minute, so that rounding does not decide a
 * count.
 */
#include <cfloat>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/kit_firearm.h"
#include "foundation/memory/class_ids.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"

namespace {

class VehicleWeaponsTest : public SimVehicleTest {
protected:
    // Guns in slots 0 and 1, a thrown item in slot 2; the record's messages are cleared.
    SimVehicle& Armed() {
        // The record is filled before Make builds the vehicle from it, and the messages are
        // cleared last, so a test counts only what its own steps send.
        VehicleFile& record = mData.Record("apc.vcl", 6);
        for (const auto& [type, file] : {std::pair{0, "mg.gun"}, {0, "mg.gun"}, {1, "frag.prj"}}) {
            VehicleWeaponEntry weapon;
            weapon.mWeaponType = type;
            weapon.mWeaponFilename = KvString(file);
            record.mWeapons.Add(weapon);
        }
        SimVehicle& v = Make<SimVehicle>("apc.vcl");
        mMessages.Clear();
        return v;
    }
    // One update at `seconds` with the trigger as given.
    void Frame(SimVehicle& v, float seconds, bool trigger) {
        // The clock moves first because the update reads it for the burst and the frame time.
        SetTime(seconds);
        v.mCurrentState.mTurretFlags = trigger ? SimVehicle::kTriggerBit : 0;
        v.Update();
    }
    size_t Count(uint16_t id) const { return mMessages.Count(id); }
};

TEST_F(VehicleWeaponsTest, ABurstFlashesAtTheSelectedWeaponsPointUntilTheReleaseLetsItFinish) {
    // One helper point gives one effect record, the one for slot 0; the assertion below makes sure
    // of that before the record is used.
    mDisplay.mModel->mHelpers["WeaponFX0"] = KvVector3(1.0f, 0.0f, 1.5f);
    SimVehicle& v = Armed();
    ASSERT_EQ(v.mWeaponFx.GetCount(), 1);
    // Sets the time of the frame before, so the frame at 1.05 lasts 0.05 s and the burst is dated
    // to 1.0.
    SetTime(1.0f);
    Frame(v, 1.05f, true);
    ASSERT_EQ(mEffects.mFlashes.size(), 1u);
    EXPECT_EQ(mEffects.mFlashes[0].mNode, v.mWeaponFx[0].mHelperNode);
    EXPECT_NEAR(mEffects.mFlashes[0].mPeriod, 0.1f, 1e-6f) << "a flicker a shot at 600 a minute";
    EXPECT_EQ(mEffects.mFlashes[0].mCycles, 1000000u);
    EXPECT_EQ(mEffects.mFlashes[0].mPoint, v.mWeaponFx[0].mPosition);
    // Clears stops recorded before the release, so exactly one is expected from it.
    mEffects.mGentleStops.clear();
    Frame(v, 1.2f, false);
    ASSERT_EQ(mEffects.mGentleStops.size(), 1u);
    EXPECT_TRUE(mEffects.mGentleStops[0]);
    EXPECT_EQ(mEffects.mRemovedNodes.back(), v.mWeaponFx[0].mHelperNode);
}

TEST_F(VehicleWeaponsTest, AFullAutomaticBurstFiresAtItsRateAndStopsAtTheReleaseAfterTheShotsDue) {
    SimVehicle& v = Armed();
    SetTime(1.0f);
    // The gun has never fired: no interval to wait for.
    Frame(v, 1.05f, true);
    ASSERT_EQ(v.mCurrentState.mTrigger, 1);
    EXPECT_FLOAT_EQ(v.mCurrentState.mBurstTime, 1.0f) << "the burst counts from the frame before";
    EXPECT_EQ(Count(kMsgID_BeginFiring), 1u);
    EXPECT_EQ(Count(kMsgID_Shot), 0u);

    // The burst began at 1.0, so 0.35 s at 10 shots a second gives 3.5, and three whole shots are
    // due.
    Frame(v, 1.35f, true);
    EXPECT_EQ(Count(kMsgID_Shot), 3u) << "0.35 s into the burst at 600 a minute";
    EXPECT_EQ(Count(kMsgID_EndFiring), 0u);

    // 0.42 s gives 4.2: the release sends the fourth shot first, then EndFiring, which is why that
    // is the last message.
    Frame(v, 1.42f, false);
    EXPECT_EQ(Count(kMsgID_Shot), 4u) << "the shot due at the release still goes";
    EXPECT_EQ(Count(kMsgID_EndFiring), 1u);
    EXPECT_EQ(v.mCurrentState.mTrigger, 0);
    EXPECT_EQ(mMessages.Messages().back().message->GetId(), kMsgID_EndFiring);

    Frame(v, 1.6f, false);
    EXPECT_EQ(Count(kMsgID_Shot), 4u);
}

TEST_F(VehicleWeaponsTest, AThreeRoundBurstFiresExactlyThreeEvenWhenReleasedAfterTheFirst) {
    SimVehicle& v = Armed();
    // Changing the option after the vehicle is built works because the weapon code looks the
    // option up again at each step.
    mData.FireOption().mRoundsPerPull = 3;
    mData.FireOption().mFullAuto = 0;
    SetTime(1.0f);
    const struct {
        float time;
        bool trigger;
        size_t shots;
        size_t ends;
    } frames[] = {
        {1.05f, true, 0, 0},  {1.15f, true, 1, 0},  {1.22f, false, 2, 0},
        {1.32f, false, 3, 1}, {1.45f, false, 3, 1}, {1.8f, false, 3, 1},
    };
    // The burst starts at 1.0, so the frames have 0.5, 1.5, 2.2 and 3.2 shots due and send totals
    // of 0, 1, 2 and 3. The trigger is up from the third frame on. The last two frames show that
    // neither another shot nor a second EndFiring follows.
    for (const auto& f : frames) {
        Frame(v, f.time, f.trigger);
        EXPECT_EQ(Count(kMsgID_Shot), f.shots) << f.time;
        EXPECT_EQ(Count(kMsgID_EndFiring), f.ends) << f.time << ": the third shot ends the burst";
    }
    EXPECT_EQ(Count(kMsgID_BeginFiring), 1u);
}

TEST_F(VehicleWeaponsTest, ATriggerInTheUpdateThatChangesTheWeaponStartsNothing) {
    SimVehicle& v = Armed();
    SetTime(1.0f);
    // Writing the current state alone makes it differ from the previous one, which is how the
    // update sees a weapon change.
    v.mCurrentState.mWeapon = 1;
    Frame(v, 1.1f, true);
    // The trigger is still down from the frame before, so this is no new pull, and the burst
    // refused then must not start late.
    Frame(v, 1.3f, true);
    EXPECT_EQ(Count(kMsgID_BeginFiring), 0u);
    EXPECT_EQ(Count(kMsgID_Shot), 0u);
    // The next pull fires the new weapon.
    Frame(v, 1.4f, false);
    Frame(v, 1.5f, true);
    Frame(v, 1.7f, true);
    EXPECT_EQ(Count(kMsgID_BeginFiring), 1u);
    const auto shots = mMessages.WithId(kMsgID_Shot);
    ASSERT_FALSE(shots.empty());
    // Parameter 1 of a shot is the slot, here the second gun.
    EXPECT_EQ(shots[0]->Param(1)->GetChar(), 1);
}

TEST_F(VehicleWeaponsTest, ADestroyedVehicleMayStartABurstWithinItsGraceOnly) {
    SimVehicle& v = Armed();
    SetTime(2.0f);
    const struct {
        float sinceDestroyed;
        bool starts;
    } cases[] = {{0.0f, true}, {0.2f, true}, {0.35f, false}, {5.0f, false}};
    for (const auto& c : cases) {
        mMessages.Clear();
        // PullTrigger is called directly, without an update, so each case must undo the last one:
        // a raised trigger or a recent shot would refuse the pull before the grace is tested.
        v.mCurrentState.mTrigger = 0;
        v.mCurrentState.mLastShotTime = FLT_MAX;
        v.mCurrentState.mDestroyedTime = 2.0f - c.sinceDestroyed;
        EXPECT_TRUE(v.IsDead());
        v.PullTrigger();
        EXPECT_EQ(Count(kMsgID_BeginFiring), c.starts ? 1u : 0u) << c.sinceDestroyed;
    }
}

TEST_F(VehicleWeaponsTest, ShotBurstAndLaunchMessagesCarryTheirParametersToTheirRecipients) {
    SimVehicle& v = Armed();
    SetTime(1.0f);
    Frame(v, 1.05f, true);
    // 0.15 s into the burst one shot is due, and the release then ends it, so one message of each
    // kind is recorded.
    Frame(v, 1.15f, false);
    v.mCurrentState.mWeapon = 2;
    // A frame with the trigger up lets the change to slot 2 settle; the press at 1.25 then
    // launches, and the hold at 1.3 must not.
    Frame(v, 1.2f, false);
    Frame(v, 1.25f, true);
    Frame(v, 1.3f, true);

    const uint64_t server = mGroups.GetGroupMask(1, 2);
    for (uint16_t id : {kMsgID_BeginFiring, kMsgID_EndFiring}) {
        const auto sent = mMessages.WithId(id);
        ASSERT_EQ(sent.size(), 1u) << id;
        ASSERT_EQ(sent[0]->ParamCount(), 1) << id;
        EXPECT_EQ(sent[0]->ParamClassId(0), kClassId_KvLong);
        EXPECT_EQ(sent[0]->Param(0)->GetLong(), 50);
        EXPECT_EQ(sent[0]->recipients, server) << id;
    }
    const auto shots = mMessages.WithId(kMsgID_Shot);
    ASSERT_EQ(shots.size(), 1u);
    const TsRecordedMessage& shot = *shots[0];
    ASSERT_EQ(shot.ParamCount(), 4);
    const uint16_t shotLayout[] = {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3, kClassId_KvFloat3};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shot.ParamClassId(i), shotLayout[i]) << i;
    }
    EXPECT_EQ(shot.Param(1)->GetChar(), 0);
    EXPECT_FLOAT_EQ(shot.Param(2)->GetFloat3()[0], 5.0f) << "from the vehicle without a turret";
    EXPECT_FLOAT_EQ(shot.Param(2)->GetFloat3()[1], 5.0f);
    EXPECT_FLOAT_EQ(shot.Param(3)->GetFloat3()[0], 1.0f) << "along its direction";
    EXPECT_EQ(shot.recipients, KvSlotBit(0)) << "the local player only";

    // One launch per press, however long it is held.
    const auto launches = mMessages.WithId(kMsgID_ProjectileLaunch);
    ASSERT_EQ(launches.size(), 1u);
    const TsRecordedMessage& launch = *launches[0];
    ASSERT_EQ(launch.ParamCount(), 5);
    const uint16_t launchLayout[] = {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3, kClassId_KvFloat3,
                                     kClassId_KvFloat};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(launch.ParamClassId(i), launchLayout[i]) << i;
    }
    EXPECT_EQ(launch.Param(1)->GetChar(), 2);
    EXPECT_EQ(launch.Param(4)->GetFloat(), 0.0f);
    EXPECT_EQ(launch.recipients, server);
    // The slot began with 100, and one launch took one.
    EXPECT_EQ(v.mInventory.GetCount(2), 99);
}

TEST_F(VehicleWeaponsTest, AThrownItemAtNoneLeftIsNotLaunched) {
    SimVehicle& v = Armed();
    v.mInventory.SetCount(2, 0);
    v.mCurrentState.mWeapon = 2;
    // The weapon change needs this frame first; otherwise the press would be refused for the
    // change and not for the empty slot.
    Frame(v, 1.0f, false);
    Frame(v, 1.1f, true);
    EXPECT_EQ(Count(kMsgID_ProjectileLaunch), 0u);
    EXPECT_FALSE(v.CanLaunch(2));
}

TEST_F(VehicleWeaponsTest, AFireOptionWithNoRoundsAPullFiresNothingAndSaysSoOnce) {
    SimVehicle& v = Armed();
    mData.FireOption().mRoundsPerPull = 0;
    mData.FireOption().mFullAuto = 0;
    SetTime(1.0f);
    // Three separate pulls, each with its release, give the log line three chances to appear.
    for (float t : {1.1f, 1.2f, 1.3f}) {
        Frame(v, t, true);
        Frame(v, t + 0.05f, false);
    }
    EXPECT_EQ(Count(kMsgID_BeginFiring), 0u);
    EXPECT_EQ(Count(kMsgID_Shot), 0u);
    const std::string said = mLog.Text();
    const std::string line = "SimVehicle: Cargo Truck weapon 0 fires no rounds a pull, it does not fire";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "said once";
}

TEST_F(VehicleWeaponsTest, ABurstEndsWithTheMagazineAndTracersFollowTheRoundsSpent) {
    SimVehicle& v = Armed();
    auto* firearm = dynamic_cast<KitFirearm*>(v.mInventory.GetItem(0));
    ASSERT_NE(firearm, nullptr);
    // With a frequency of 4 the tracer test holds at 0, 4 and 8 rounds spent, hence the 100, 96
    // and 92 expected below.
    mData.mGun->mTracerFrequency = 4;
    std::vector<int> tracers;
    // Using 98 of the 100 rounds also prepares the second half of the test, which needs a magazine
    // with two left.
    for (int i = 0; i < 98; ++i) {
        if (v.IsTracerDue(0)) {
            tracers.push_back(firearm->GetRounds(firearm->GetCurrentMagazine()));
        }
        firearm->UseRound();
    }
    EXPECT_EQ(tracers.front(), 100);
    EXPECT_EQ(tracers[1], 96);
    EXPECT_EQ(tracers[2], 92);
    SetTime(1.0f);
    Frame(v, 1.05f, true);
    // About six shots are due by now, but the magazine limits them to two and ends the burst while
    // the trigger is still held.
    Frame(v, 1.6f, true);
    EXPECT_EQ(Count(kMsgID_Shot), 2u) << "two rounds left";
    EXPECT_EQ(Count(kMsgID_EndFiring), 1u);
}

} // namespace
