#include <algorithm>

#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "testsupport/objects/sim_gun_test_fixture.h"

namespace {

// Keeps the muzzle flashes the gun asks for.
class GunFlashEffects final : public OruDefaultEffectsMgr {
public:
    struct Flash {
        IKvNode* mNode;
        float mScale;
        float mPeriod;
        uint32_t mCycles;
        KvVector3 mPoint;
    };
    // Takes over the global effects manager and remembers the one it displaced, which the
    // destructor puts back. It has to be created before the call whose flashes are wanted, and two
    // of them must end in reverse order or the wrong manager is restored.
    GunFlashEffects() : mPrevious(gIOruEffectsMgr) { gIOruEffectsMgr = this; }
    ~GunFlashEffects() { gIOruEffectsMgr = mPrevious; }
    GunFlashEffects(const GunFlashEffects&) = delete;
    GunFlashEffects& operator=(const GunFlashEffects&) = delete;

    void ShowMuzzleFlash(IKvNode* weapon, float scale, float period, uint32_t cycles,
                         const KvVector3* position, const KvQuaternion*) override {
        // A null position is stored as (-1, -1, -1), a value that cannot be mistaken for the
        // muzzle point a test expects.
        mShown.push_back(
            {weapon, scale, period, cycles, position ? *position : KvVector3(-1.0f, -1.0f, -1.0f)});
    }
    void StopMuzzleFlash(IKvNode* weapon, bool gently) override { mStopped.push_back({weapon, gently}); }

    std::vector<Flash> mShown;
    std::vector<std::pair<IKvNode*, bool>> mStopped;

private:
    IOruEffectsMgr* mPrevious;
};

class SimGunFiringTest : public SimGunTest {
protected:
    // Clearing the messages here drops whatever building the gun posted, so a test may expect
    // exact counts.
    SimGun& Ready() {
        SimGun& gun = Make({5.0f, 5.0f, 1.0f}, {1.0f, 0.0f, 0.0f});
        mMessages.Clear();
        return gun;
    }
    // The heat the server keeps, frame by frame for `seconds`; the gun takes each 455 it posts.
    void HeatFrame(SimGun& gun, float seconds) {
        const float end = mClock.GetGameTime() + seconds;
        // The body runs once even for zero seconds, which lets a test process a heat value it has
        // just set without moving the clock.
        do {
            // Marks where this frame's messages begin, so that heat states from earlier frames are
            // not handed to the gun a second time.
            const size_t seen = mMessages.Messages().size();
            // Frames last 0.1 s at most and the last is cut to land on the end: 0.25 s would run
            // as 0.1, 0.1 and 0.05.
            SetTime(std::min(end, mClock.GetGameTime() + 0.1f));
            gun.Update();
            for (size_t i = seen; i < mMessages.Messages().size(); ++i) {
                if (mMessages.Messages()[i].message->GetId() == kMsgID_GunHeatState) {
                    gun.ProcessMessage(mMessages.Messages()[i].message);
                }
            }
        } while (mClock.GetGameTime() + 0.0005f < end);
    }
    // The posted states in order, taken from the second parameter; the first is the object id.
    std::vector<int> HeatStates() const {
        std::vector<int> states;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_GunHeatState)) {
            states.push_back(m->Param(1)->GetUChar());
        }
        return states;
    }
};

TEST_F(SimGunFiringTest, ABurstFiresAtTheRateOfFireWithOneShotMessagePerShot) {
    SimGun& gun = Ready();
    SetTime(1.0f);
    // Two steps are needed because the burst start checked below is the time of the frame before
    // the pull, here 1.05 s.
    SetTime(1.05f);
    // Puts the last shot at 1.0 s, so the pull at 1.05 s comes too early and the one at 1.1 s just
    // meets the 0.1 s interval.
    gun.mLiveState.mLastShotTime = 1.0f;
    gun.PullTrigger();
    EXPECT_EQ(gun.mLiveState.mTriggerHeld, 0) << "0.05 s after the last shot is within the 0.1 s interval";
    EXPECT_EQ(mMessages.Count(kMsgID_BeginFiring), 0u);

    SetTime(1.1f);
    gun.PullTrigger();
    ASSERT_EQ(gun.mLiveState.mTriggerHeld, 1) << "an interval after the last shot";
    EXPECT_FLOAT_EQ(gun.mLiveState.mBurstStartTime, 1.05f) << "the burst counts from the frame before";
    EXPECT_EQ(mMessages.Count(kMsgID_Shot), 0u);
    EXPECT_EQ(mMessages.Count(kMsgID_BeginFiring), 1u);

    // From the burst start at 1.05 s to 1.4 s is 3.5 intervals, of which three are complete.
    SetTime(1.4f);
    gun.FireDueShots();
    const auto shots = mMessages.WithId(kMsgID_Shot);
    ASSERT_EQ(shots.size(), 3u) << "a 0.3 s frame posts three";
    for (const TsRecordedMessage* shot : shots) {
        ASSERT_EQ(shot->ParamCount(), 4);
        EXPECT_EQ(shot->Param(0)->GetLong(), 9);
        EXPECT_EQ(shot->Param(1)->GetChar(), 0);
        EXPECT_FLOAT_EQ(shot->Param(2)->GetFloat3()[0], 6.0f) << "from the muzzle";
        EXPECT_FLOAT_EQ(shot->Param(3)->GetFloat3()[0], 1.0f) << "along the barrel";
        EXPECT_EQ(shot->message->GetRecipients(), KvSlotBit(0)) << "to the local player only";
    }
    EXPECT_EQ(gun.mLiveState.mShotsFired, 3);
    EXPECT_FLOAT_EQ(gun.mLiveState.mLastShotTime, 1.4f);

    // Now 1.0 s has passed since the burst start, ten intervals in all. The count includes the
    // three shots already posted, so this step adds seven.
    SetTime(2.05f);
    gun.FireDueShots();
    EXPECT_EQ(mMessages.Count(kMsgID_Shot), 10u) << "a burst held for 1.0 s posts 10";
    gun.ReleaseTrigger();
    EXPECT_EQ(gun.mLiveState.mTriggerHeld, 0);
    EXPECT_EQ(mMessages.Count(kMsgID_EndFiring), 1u);
    ASSERT_EQ(mSound.mCreated.size(), 1u);
    const TsFakeSoundObject& emitter = *mSound.mCreated[0];
    ASSERT_EQ(emitter.mPlayed.size(), 1u);
    EXPECT_EQ(emitter.mPlayed[0].mFile, "mg_shot.wav");
    EXPECT_EQ(emitter.mPlayed[0].mLoops, -1) << "the firing sound loops through the burst";
    EXPECT_EQ(emitter.mStopCount, 1);
    EXPECT_TRUE(mSound.mPlayedAt.empty()) << "the shooter's own release has cleared the trigger";

    // A machine that only watches the gun hears the burst end.
    gun.SetOwner(3);
    gun.BeginFiring();
    EXPECT_EQ(gun.mLiveState.mTriggerHeld, 1);
    gun.EndFiring();
    EXPECT_EQ(gun.mLiveState.mTriggerHeld, 0);
    ASSERT_EQ(mSound.mPlayedAt.size(), 1u);
    EXPECT_EQ(mSound.mPlayedAt[0].mFile, "mg_end.wav");
}

TEST_F(SimGunFiringTest, ABurstFlashesAtTheMuzzleUntilItEndsGently) {
    mData.mGun.mMuzzleFlashScale = 1.5f;
    SimGun& gun = Ready();
    // Must be in place before BeginFiring, which is where the flash is asked for.
    GunFlashEffects effects;
    gun.BeginFiring();
    ASSERT_EQ(effects.mShown.size(), 1u);
    const GunFlashEffects::Flash& flash = effects.mShown[0];
    EXPECT_EQ(flash.mNode, &mDisplay.mGunNode);
    EXPECT_EQ(flash.mScale, 1.5f);
    // 60 s divided by 600 rounds gives 0.1 s.
    EXPECT_NEAR(flash.mPeriod, 0.1f, 1e-6f) << "one flicker a shot at 600 rounds a minute";
    // A million cycles of 0.1 s is 100,000 s, so in practice the stop call ends the flash and not
    // the count.
    EXPECT_EQ(flash.mCycles, 1000000u);
    // The point is relative to the gun's node: the gun stands at x = 5, and the shot test finds
    // the same muzzle at x = 6 in the world.
    EXPECT_EQ(flash.mPoint, KvVector3(1.0f, 0.0f, 0.0f));
    gun.EndFiring();
    ASSERT_EQ(effects.mStopped.size(), 1u);
    EXPECT_EQ(effects.mStopped[0].first, &mDisplay.mGunNode);
    EXPECT_TRUE(effects.mStopped[0].second) << "the last flicker finishes";
}

TEST_F(SimGunFiringTest, AnOptionThatFiresNoRoundsAPullFiresNothing) {
    mData.mGun.mSelectiveOptions[0].mRoundsPerPull = 0;
    SimGun& gun = Ready();
    SetTime(1.0f);
    gun.PullTrigger();
    // The pull was refused, so the held trigger and a burst start at 0 are forced. At the usual
    // 0.1 s interval two seconds would owe twenty shots, and FireDueShots must still post none.
    gun.mLiveState.mTriggerHeld = 1;
    gun.mLiveState.mBurstStartTime = 0.0f;
    SetTime(2.0f);
    gun.FireDueShots();
    EXPECT_EQ(mMessages.Count(kMsgID_Shot), 0u);
    EXPECT_EQ(mMessages.Count(kMsgID_BeginFiring), 0u);
}

TEST_F(SimGunFiringTest, TheServerStopsAnOverheatedGunAndCoolsItAfterThreeSeconds) {
    SimGun& gun = Ready();
    SetTime(1.0f);
    gun.PullTrigger();
    ASSERT_EQ(gun.mLiveState.mTriggerHeld, 1);
    // Sets the heat directly instead of firing up to it; the single frame that follows is enough
    // to post state 2 and have the gun take it.
    gun.mBarrelHeat = 50.0f;
    HeatFrame(gun, 0.0f);
    EXPECT_EQ(HeatStates(), std::vector<int>{2});
    const TsRecordedMessage* heat = mMessages.Find(kMsgID_GunHeatState);
    EXPECT_EQ(heat->Param(0)->GetLong(), 9);
    EXPECT_EQ(gun.mHeatState, SimGun::kHeatOverheated);
    EXPECT_FALSE(gun.CanFire());

    SetTime(1.2f);
    gun.FireDueShots();
    EXPECT_EQ(gun.mLiveState.mTriggerHeld, 0) << "the next step releases the trigger";
    EXPECT_EQ(mMessages.Count(kMsgID_Shot), 0u);
    EXPECT_EQ(mMessages.Count(kMsgID_EndFiring), 1u);
    // A fresh pull is refused as well, since the gun is still overheated.
    gun.PullTrigger();
    EXPECT_EQ(gun.mLiveState.mTriggerHeld, 0);

    mMessages.Clear();
    // The overheat began at 1.0 s and the clock stands at 1.2 s, so this ends at 3.7 s. The 0.3 s
    // after it reaches 4.0 s, three full seconds in.
    HeatFrame(gun, 2.5f);
    EXPECT_TRUE(HeatStates().empty()) << "2.7 s into the overheat";
    HeatFrame(gun, 0.3f);
    EXPECT_EQ(HeatStates(), std::vector<int>{0});
    EXPECT_EQ(gun.mHeatState, SimGun::kHeatCool);
    // Falling five a second from 50 would leave 35 after three seconds; 20 shows that an overheat
    // does not follow the ordinary fall.
    EXPECT_FLOAT_EQ(gun.mBarrelHeat, 20.0f);
}

TEST_F(SimGunFiringTest, TheHeatFallsFiveASecondThroughTheSmokingState) {
    SimGun& gun = Ready();
    gun.mBarrelHeat = 46.0f;
    // 0.2 s at five a second takes 46 to 45. The next second brings it to 40, still smoking, and a
    // further 0.1 s to 39.5, where the cool state is posted.
    HeatFrame(gun, 0.2f);
    EXPECT_EQ(HeatStates(), std::vector<int>{1});
    mMessages.Clear();
    HeatFrame(gun, 1.0f);
    EXPECT_FLOAT_EQ(gun.mBarrelHeat, 40.0f);
    EXPECT_TRUE(HeatStates().empty()) << "still smoking at 40";
    HeatFrame(gun, 0.1f);
    EXPECT_EQ(HeatStates(), std::vector<int>{0});

    mMessages.Clear();
    // Makes the local machine a client. A heat of 60 would overheat the gun on the server, but
    // here it neither changes nor posts anything.
    mGroups.mLocal = 4;
    gun.mBarrelHeat = 60.0f;
    HeatFrame(gun, 0.1f);
    EXPECT_TRUE(HeatStates().empty()) << "only the server keeps the heat";
    EXPECT_FLOAT_EQ(gun.mBarrelHeat, 60.0f);
}

TEST_F(SimGunFiringTest, AHeatMessageFromAnyoneButTheServerIsDropped) {
    SimGun& gun = Ready();
    KvGameMessage* heat = KvGameMessage::Create(kMsgID_GunHeatState);
    heat->AddLong(9);
    heat->AddUChar(2);
    heat->SetFromNetwork(true);
    // The same message is sent twice with only the sender changed, so the sender alone explains
    // why the first is dropped and the second taken.
    heat->SetSender(3);
    gun.ProcessMessage(heat);
    EXPECT_EQ(gun.mHeatState, SimGun::kHeatCool);
    heat->SetSender(0);
    gun.ProcessMessage(heat);
    EXPECT_EQ(gun.mHeatState, SimGun::kHeatOverheated);
    heat->RemoveRef();
    EXPECT_TRUE(mLog.Contains("which is not the server, dropped"));
}

TEST_F(SimGunFiringTest, EachShotHeatsTheBarrelAndCountsForTheManningSoldier) {
    SimGun& gun = Ready();
    gun.OnShotFired(0, {1.0f, 0.0f, 0.0f});
    gun.OnShotFired(0, {1.0f, 0.0f, 0.0f});
    // Two shots give 2.0, one unit of heat for each.
    EXPECT_FLOAT_EQ(gun.mBarrelHeat, 2.0f);
    EXPECT_TRUE(gun.IsTracerRound(0));
    EXPECT_EQ(std::string(gun.GetStartSound(0).Chars()), "mg_shot.wav");
}

TEST_F(SimGunFiringTest, HitsOnTheGunAreOnlyRelayed) {
    SimGun& gun = Ready();
    // The saved bytes serve as the snapshot to compare. Only what Write streams is covered, so a
    // change to the turn rates, for example, would go unnoticed.
    KvBinaryWriter before;
    gun.Write(before);
    float energy = 300.0f;
    gun.ApplyShotHit(nullptr, 1, 0x0203, 5.0f, {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f},
                     {1.0f, 0.0f, 0.0f}, energy);
    EXPECT_EQ(energy, 0.0f) << "the gun stops the bullet";
    gun.RelayDamage8(10.0f, {4.0f, 5.0f, 6.0f}, {0.0f, 1.0f, 0.0f});
    const auto relays = mMessages.WithId(kMsgID_EmptyFourTwentyOne);
    ASSERT_EQ(relays.size(), 2u);
    EXPECT_EQ(relays[0]->Param(0)->GetLong(), 9);
    EXPECT_EQ(relays[0]->Param(1)->GetULong(), 0x0203u);
    EXPECT_EQ(relays[0]->Param(2)->GetUChar(), 2);
    EXPECT_FLOAT_EQ(relays[0]->Param(3)->GetFloat3()[1], 2.0f);
    EXPECT_FLOAT_EQ(relays[0]->Param(5)->GetFloat3()[0], 1.0f) << "the shot's direction";
    EXPECT_EQ(relays[1]->Param(2)->GetUChar(), 8);
    EXPECT_FLOAT_EQ(relays[1]->Param(5)->GetFloat3()[1], 1.0f);
    // Feeds each relay back in its parameter order, as a receiver would, so the final comparison
    // covers the receiving side too.
    for (const TsRecordedMessage* relay : relays) {
        gun.ApplyDestruction(relay->Param(1)->GetULong(), relay->Param(2)->GetUChar(),
                             relay->Param(3)->GetFloat3(), relay->Param(4)->GetFloat3(),
                             relay->Param(5)->GetFloat3());
    }
    KvBinaryWriter after;
    gun.Write(after);
    EXPECT_EQ(after.Bytes(), before.Bytes()) << "hits never change it";
}

TEST_F(SimGunFiringTest, WithoutABrassHelperCasingsLeaveAboveTheGunSideways) {
    SimGun& gun = Ready();
    KvVector3 point;
    KvVector3 direction;
    gun.GetBrassEjection(point, direction);
    // One unit above the gun, which stands at z = 1.
    EXPECT_FLOAT_EQ(point.z, 2.0f);
    // With the aim at (1, 0, 0) the cross product is (0, -1, 0).
    EXPECT_FLOAT_EQ(direction.y, -1.0f) << "(aim direction) x (0, 0, 1)";
}

} // namespace
