/*
 * Flies projectiles through a small test scene frame by frame and checks what they do from launch
 * to detonation. Launch puts a projectile into the fixture's mProjectiles and returns a reference
 * that dies when that list is cleared; Step advances one projectile, by kFrameSeconds unless told
 * otherwise. The world around it is played by the fixture's recorders for the log, messages,
 * effects, display and sound, which the tests set before a launch and read afterwards. They keep
 * what earlier steps left, so a test clears them before it looks for something new.
 */
#include <cmath>
#include <string>
#include <vector>

#include "testsupport/objects/sim_projectile_test_fixture.h"

namespace {

// Ids into the fixture's projectile data. As the tests below show, 0 falls with full gravity and
// waits for a fuse, 1 falls at a tenth of it and goes off on impact, and 2 is pushed by its launch
// vector instead of starting with it as velocity.
constexpr uint16_t kPrjFrag = 0;
constexpr uint16_t kPrjGrenade = 1;
constexpr uint16_t kPrjRocket = 2;

class SimProjectileFlightTest : public SimProjectileTest {};

TEST_F(SimProjectileFlightTest, ALaunchSetsUpTheBodyTheModelAndTheFlightEffects) {
    SimProjectile& round = Launch(kPrjGrenade, {1, 3, 1.5f}, {3, 4, 0});
    ASSERT_TRUE(round.IsInWorld()) << mLog.Text();
    EXPECT_EQ(round.GetClassId(), 61);
    EXPECT_EQ(round.GetState()->GetClassId(), 62);
    EXPECT_TRUE(round.IsProjectile());
    EXPECT_EQ(round.GetControllerName(), KvString("Projectile40"));
    EXPECT_EQ(mDisplay.mLoaded, std::vector<std::string>{"round.kvm"});
    EXPECT_EQ(round.mRoom, &mScene.Room(0));
    EXPECT_EQ(round.mCurrentState.mRoomId, 0);
    EXPECT_FLOAT_EQ(round.mCollisionRadius, 0.05f) << "half the middle extent of the box";
    EXPECT_EQ(round.mBounces, 0);
    EXPECT_EQ(round.mLauncherId, kLauncherId);
    EXPECT_FLOAT_EQ(round.mSpareLaunchValue, 0.7f);

    const KvRigidBody& body = round.mCurrentState.mBody;
    EXPECT_FLOAT_EQ(body.mInverseMass, 2.5f);
    EXPECT_FLOAT_EQ(body.mRestitution, 0.1f);
    EXPECT_FLOAT_EQ(body.mContactOffset, 0.05f);
    // 3 / (2 · 0.05² · 0.4) = 1500, the inverse of a thin spherical shell's ⅔·m·r² for radius 0.05
    // and mass 0.4, equal about the three axes.
    const float inertia = 3.0f / (2.0f * 0.05f * 0.05f * 0.4f);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(body.mInverseBodyInertia(axis, axis), inertia);
    }
    EXPECT_EQ(body.mStates[0].mVelocity, KvVector3(3, 4, 0));
    EXPECT_EQ(body.mStates[1].mPosition, KvVector3(1, 3, 1.5f)) << "the next slot starts as a copy";

    // The node faces along the launch: the forward axis turned onto (0.6, 0.8, 0).
    KvVector3 facing;
    mDisplay.mNodes[0]->mOrientation.RotateVector(facing, KvVector3(1, 0, 0));
    EXPECT_NEAR(facing.x, 0.6f, 1e-5f);
    EXPECT_NEAR(facing.y, 0.8f, 1e-5f);
    EXPECT_EQ(mDisplay.mNodes[0]->mPosition, KvVector3(1, 3, 1.5f));

    // The order is part of the check: the owner is registered before the effects are made, and
    // starting comes last.
    const std::vector<std::string> calls = {"AssignOwnerIds", "RegisterOwnerTree", "CreateParticleEffect",
                                            "CreateProjectileLight", "StartEffect 0"};
    EXPECT_EQ(mEffects.mCalls, calls);
    ASSERT_EQ(mEffects.mMade.size(), 2u);
    EXPECT_EQ(mEffects.mMade[0].mKind, 19);
    EXPECT_EQ(mEffects.mMade[0].mFirst, KvVector3());
    EXPECT_EQ(mEffects.mMade[0].mSecond, KvVector3(0, 0, 1));
    // Value A 1, no delay, 30 s, no fades, the flag set: the trail class's creation values.
    EXPECT_EQ(mEffects.mMade[0].mValues, (std::vector<float>{1, 0, 30000, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(mEffects.mMade[1].mKind, 0);
    EXPECT_EQ(mEffects.mMade[1].mValues, (std::vector<float>{0, 0, 0, 20, 20, 1, 100, 0, 0}));
    EXPECT_NE(round.GetFlightEffect(), nullptr);

    // Forgets the launch calls so that only the teardown is compared. Clearing the list destroys
    // the projectile, and `round` must not be used from here on.
    mEffects.mCalls.clear();
    mProjectiles.clear();
    const std::vector<std::string> gone = {"DestroyTreeInstances", "UnregisterOwnerTree", "DestroyEffect"};
    EXPECT_EQ(mEffects.mCalls, gone);
    EXPECT_EQ(mSound.mReleased.size(), 1u);

    mEffects.mCalls.clear();
    Launch(kPrjFrag, {1, 3, 1.5f}, {3, 4, 0});
    EXPECT_TRUE(mEffects.mCalls.empty()) << "an ordinary projectile has no flight effects";
}

TEST_F(SimProjectileFlightTest, ASetUpThatCannotBeMadeLeavesTheProjectileOutOfTheWorld) {
    const float nan = std::nanf("");
    const struct {
        const char* what;
        uint16_t dataId;
        KvVector3 position;
        uint16_t room;
        bool fails;
        float boxSize;
        const char* logged;
    } cases[] = {
        {"unknown data", 9, {1, 3, 1}, 0, false, 0.1f, "has no projectile data"},
        {"a launch that is not a number", kPrjGrenade, {nan, 3, 1}, 0, false, 0.1f, "is not a number"},
        {"a room the map does not have", kPrjGrenade, {1, 3, 1}, 77, false, 0.1f, "does not have"},
        {"a model that does not load",
         kPrjGrenade,
         {1, 3, 1},
         0,
         true,
         0.1f,
         "SimProjectile: Could not initialize models for projectile index 1\n"},
        {"a model of no size",
         kPrjFrag,
         {1, 3, 1},
         0,
         false,
         0.0f,
         "SimProjectile: Could not initialize models for projectile index 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.Clear();
        mMessages.Clear();
        mDisplay.mFail = c.fails;
        mDisplay.mBox = KvBoundingBox(KvVector3(), KvVector3(c.boxSize, c.boxSize, c.boxSize));
        SimProjectile& round = Launch(c.dataId, c.position, {5, 0, 0}, c.room);
        EXPECT_FALSE(round.IsInWorld());
        EXPECT_NE(mLog.Text().find(c.logged), std::string::npos) << mLog.Text();
        // Five seconds in all, longer than the 3 s fuse, so a frag still taking part would have
        // time to ask for its detonation.
        for (int frame = 0; frame < 5; ++frame) {
            Step(round, 1.0f);
        }
        EXPECT_EQ(round.mRoom, nullptr);
        EXPECT_TRUE(mMessages.Messages().empty()) << "it neither flies nor goes off";
    }
}

TEST_F(SimProjectileFlightTest, AMachineThatShowsNoModelsFliesTheRoundAsASmallSphere) {
    // Unlike a model that fails to load, this is no error: the projectile enters the world without
    // a scene node, and its radius is the constant instead of a measured one.
    mDisplay.mShows = false;
    SimProjectile& round = Launch(kPrjGrenade, {1, 3, 1.5f}, {5, 0, 0});
    ASSERT_TRUE(round.IsInWorld()) << mLog.Text();
    EXPECT_EQ(round.GetSceneNode(), nullptr);
    EXPECT_FLOAT_EQ(round.mCollisionRadius, SimProjectile::kModellessRadius);
    Step(round);
    EXPECT_NEAR(round.GetPosition().x, 1.1f, 1e-4f) << "it is placed where its body is";
}

TEST_F(SimProjectileFlightTest, EachTypeFallsUnderItsGravityAndARocketStartsAtRest) {
    const struct {
        uint16_t dataId;
        KvVector3 velocityAfterOneFrame;
        KvVector3 force;
    } cases[] = {
        {kPrjFrag, {2, 0, -9.8f * kFrameSeconds}, {}},
        {kPrjGrenade, {2, 0, -0.98f * kFrameSeconds}, {}},
        // The launch vector pushes 0.4 kg: 5 m/s² along x, and a tenth of gravity down.
        {kPrjRocket, {2.0f * 2.5f * kFrameSeconds, 0, -0.98f * kFrameSeconds}, {2, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataId);
        SimProjectile& round = Launch(c.dataId, {1, 3, 1.5f}, {2, 0, 0});
        // Copied before the step, because it is compared with the previous state afterwards. A
        // rocket has no speed yet: its launch vector has become the external force.
        const KvVector3 start = round.mCurrentState.Current().mVelocity;
        EXPECT_EQ(start, c.dataId == kPrjRocket ? KvVector3() : KvVector3(2, 0, 0));
        EXPECT_EQ(round.mCurrentState.mBody.mExternalForce, c.force);
        Step(round);
        const KvVector3 v = round.mCurrentState.Current().mVelocity;
        // For the rocket 2 · 2.5 · 0.02 = 0.1 m/s along x; for the frag the fall is 9.8 · 0.02 =
        // 0.196 m/s along negative z.
        EXPECT_NEAR(v.x, c.velocityAfterOneFrame.x, 1e-5f);
        EXPECT_NEAR(v.z, c.velocityAfterOneFrame.z, 1e-5f);
        EXPECT_EQ(round.mPreviousState.Current().mVelocity, start)
            << "the previous state is the frame before";
        mProjectiles.clear();
    }
}

TEST_F(SimProjectileFlightTest, TheTestRunsAfterATwentiethOfASecondOrHalfAMetreOfTravel) {
    // 1 m/s, 0.02 s a frame: tested at the third frame, 0.06 s in.
    SimProjectile& slow = Launch(kPrjGrenade, {1, 3, 1.5f}, {1, 0, 0});
    std::vector<float> checks;
    for (int frame = 0; frame < 6; ++frame) {
        Step(slow);
        checks.push_back(slow.mLastCheckTime);
    }
    // After 0.02 and 0.04 s nothing has been tested, so the stored time is still the launch's. The
    // count starts again at 0.06, which puts the second test at 0.12 s, when the round has come to
    // x = 1.12.
    EXPECT_NEAR(checks[0], 0.0f, 1e-6f);
    EXPECT_NEAR(checks[1], 0.0f, 1e-6f);
    EXPECT_NEAR(checks[2], 0.06f, 1e-4f);
    EXPECT_NEAR(checks[5], 0.12f, 1e-4f);
    EXPECT_NEAR(slow.mLastCheckPosition.x, 1.12f, 1e-4f) << "the next test starts where this one ended";

    // 30 m/s: 0.6 m a frame, tested every frame.
    SimProjectile& fast = Launch(kPrjGrenade, {0.5f, 3, 1.5f}, {30, 0, 0});
    // One frame is only 0.02 s, short of the twentieth of a second; it is the 0.6 m, more than
    // half a metre, that brings the test on.
    Step(fast);
    EXPECT_FLOAT_EQ(fast.mLastCheckTime, mClock.GetGameTime());
    Step(fast);
    EXPECT_FLOAT_EQ(fast.mLastCheckTime, mClock.GetGameTime());
}

TEST_F(SimProjectileFlightTest, TheTestSweepsFromTheLastTestedPointNotFromTheLastFrame) {
    // Past the wall at x 4 two frames before the test: only the sweep from 3.98 meets it.
    SimProjectile& creeping = Launch(kPrjGrenade, {3.98f, 3, 1.5f}, {1, 0, 0});
    Step(creeping);
    Step(creeping);
    // Two frames put it at 4.02, already behind the wall, with only 0.04 s gone and no test made
    // yet.
    EXPECT_GT(creeping.GetPosition().x, 4.0f);
    Step(creeping);
    // The third frame sweeps from 3.98 to about 4.04 and finds the wall; the round is set back to
    // 3.95. The wall has no object id to name, so the hit is reported as -1.
    EXPECT_NEAR(creeping.GetPosition().x, 4.0f - 0.05f, 1e-4f) << "stopped a radius before the wall";
    EXPECT_EQ(DetonationHits(), std::vector<int32_t>{-1});
}

TEST_F(SimProjectileFlightTest, AnImpactRoundNamesWhatItHitAndAFuseRoundNamesNothing) {
    SimGlass& pane = Pane(2.0f, 2.5f, 3.5f, 1.0f, 2.0f, 5.0f);
    // Slower than glass breaks: the grenade stops on the pane and names it, once it strikes.
    SimProjectile& grenade = Launch(kPrjGrenade, {1, 3, 1.5f}, {5, 0, 0});
    // 0.1 m a frame: after five it is at x 1.5, well short of the pane at 2.
    for (int frame = 0; frame < 5; ++frame) {
        Step(grenade);
    }
    EXPECT_TRUE(DetonationHits().empty()) << "no fuse: nothing before the impact";
    for (int frame = 0; frame < 10; ++frame) {
        Step(grenade);
    }
    ASSERT_FALSE(DetonationHits().empty()) << mLog.Text();
    EXPECT_EQ(DetonationHits()[0], pane.GetId());
    const TsRecordedMessage* first = mMessages.WithId(kMsgID_ProjectileDetonation)[0];
    EXPECT_EQ(first->Param(0)->GetLong(), grenade.GetId());
    EXPECT_EQ(first->Param(1)->GetLong(), kLauncherId);
    EXPECT_EQ(first->recipients, KvSlotBit(0)) << "to the local player";
    // The centre rests at 1.93: the pane's face lies 0.02 before x 2, and the round's radius is
    // another 0.05.
    EXPECT_NEAR(grenade.GetPosition().x, 2.0f - 0.02f - 0.05f, 1e-4f);
    EXPECT_EQ(grenade.GetImpactVector(), KvVector3(-1, 0, 0));

    // The fuse round bounces off the pane and lies still; it goes off at 3 s, naming nothing.
    mMessages.Clear();
    SimProjectile& frag = Launch(kPrjFrag, {1, 3, 1.5f}, {5, 0, 0});
    const float launched = mClock.GetGameTime();
    bool touched = false;
    // Stops just short of the 3 s fuse. The contact is gathered frame by frame, since it may be
    // over again by the time the loop ends.
    while (mClock.GetGameTime() - launched < 2.9f) {
        Step(frag);
        touched = touched || frag.mTouching != 0;
    }
    EXPECT_TRUE(touched);
    EXPECT_TRUE(DetonationHits().empty());
    for (int frame = 0; frame < 10; ++frame) {
        Step(frag);
    }
    ASSERT_FALSE(DetonationHits().empty());
    EXPECT_EQ(DetonationHits()[0], -1);
    EXPECT_GT(DetonationHits().size(), 1u) << "asked again every frame until the simulation removes it";
}

TEST_F(SimProjectileFlightTest, ARoundInNoRoomFindsTheRoomBelowItOrTheServerRetiresIt) {
    SimProjectile& lost = Launch(kPrjGrenade, {1, 3, 1.5f}, {0, 0, 0}, SimProjectileState::kNoRoom);
    EXPECT_TRUE(lost.mRoomPending);
    Step(lost);
    EXPECT_FALSE(lost.mRoomPending);
    EXPECT_EQ(lost.mRoom, &mScene.Room(0)) << "the floor under it is the office's";

    // Launched at rest far from the map, so only gravity could move it; the unchanged position
    // shows that a round without a room is not integrated.
    SimProjectile& outside = Launch(kPrjGrenade, {100, 100, 100}, {0, 0, 0}, SimProjectileState::kNoRoom);
    Step(outside);
    Step(outside);
    EXPECT_TRUE(outside.mRoomPending);
    EXPECT_EQ(outside.GetPosition(), KvVector3(100, 100, 100)) << "it waits without flying";
    const auto deletions = mMessages.WithId(kMsgID_DeleteGameObject);
    ASSERT_EQ(deletions.size(), 2u) << "asked for every frame it finds no room";
    EXPECT_EQ(deletions[0]->Param(0)->GetLong(), outside.GetId());
    EXPECT_EQ(deletions[0]->flush, 1);
}

TEST_F(SimProjectileFlightTest, OnlyTheServerAsksForTheDetonation) {
    mGroups.mServer = false;
    SimProjectile& frag = Launch(kPrjFrag, {1, 3, 0.5f}, {0, 0, 0});
    // Four seconds, past the 3 s fuse: on the server the request would have gone out by now.
    for (int frame = 0; frame < 4; ++frame) {
        Step(frag, 1.0f);
    }
    EXPECT_TRUE(DetonationHits().empty());
}

TEST_F(SimProjectileFlightTest, TheServersStateIsTakenAndAnyoneElsesRefused) {
    mGroups.mServer = false;
    SimProjectile& round = Launch(kPrjGrenade, {1, 3, 1.5f}, {5, 0, 0});
    SimProjectileState sent;
    // Starts from the round's own state, so mass and inertia stay as they were and only the time,
    // the position and the room differ.
    sent.CopyFrom(round.mCurrentState);
    sent.mTime = 4.0f;
    sent.Current().mPosition = KvVector3(6, 3, 1.5f);
    sent.mRoomId = 1;
    // The refused sender goes first. Both messages carry the same state, so the log line is what
    // shows that slot 5 was turned away, and the new position that slot 4 was heard.
    for (int8_t sender : {int8_t{5}, int8_t{4}}) {
        KvGameMessage* message = KvGameMessage::Create(0);
        message->AddLong(round.GetId());
        sent.AppendTo(message);
        message->SetFromNetwork(true);
        message->SetSender(sender);
        round.ProcessMessage(message);
        message->RemoveRef();
    }
    EXPECT_NE(mLog.Text().find(
                  "SimProjectile: state of projectile 40 from slot 5, which is not the server, dropped"),
              std::string::npos)
        << mLog.Text();
    EXPECT_EQ(round.mCurrentState.Current().mPosition, KvVector3(6, 3, 1.5f))
        << "the server's (slot 4) is taken";
    EXPECT_EQ(round.mPreviousState.Current().mPosition, KvVector3(1, 3, 1.5f));
    EXPECT_EQ(round.mRoom, &mScene.Room(1)) << "and moves it into the room it names";
}

} // namespace
