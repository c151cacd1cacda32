/*
 * Drives a soldier with hand-built state messages and direct calls, then reads his fields to see
 * what was taken over. Most cases make a soldier, advance mTime, update mClock and only then send,
 * because the handler stamps arrivals with the game clock. The message's own time is separate and
 * comes from mSentTime. The last tests need no messages: they teleport, turn or seat a soldier
 * owned by slot 0.
 */
#include <cmath>

#include "testsupport/objects/sim_human_test_fixture.h"
#include "world/rooms/sim_level.h"

namespace {

constexpr int8_t kPeer = 5;

// This machine is a client (the server is slot 1); soldier 21 belongs to the player of slot 5.
class SimHumanRemoteTest : public SimHumanTest {
protected:
    SimHumanRemoteTest() { mGroups.mServer = 1; }

    // The defaults describe a soldier standing at the place most tests use; level 0 is only a
    // filler, so a test passes the id of a real level.
    struct Sent {
        KvVector3 mPosition{3.0f, 5.0f, 0.0f};
        KvVector3 mVelocity;
        float mYaw = 0.0f;
        uint16_t mLevel = 0;
        int8_t mSender = kPeer;
    };

    static Sent S(KvVector3 position, uint16_t level, int8_t sender = kPeer, float yaw = 0.0f,
                  KvVector3 velocity = KvVector3()) {
        Sent sent;
        sent.mPosition = position;
        sent.mVelocity = velocity;
        sent.mYaw = yaw;
        sent.mLevel = level;
        sent.mSender = sender;
        return sent;
    }

    // Message 327 as the peer sends it, stamped a little after the last one.
    bool Send(const Sent& s) {
        // The stamp has to differ from the last one, or the handler takes the message for a repeat
        // and returns before it counts an arrival.
        mSentTime += 0.1f;
        KvGameMessage* message = KvGameMessage::Create(kMsgID_HumanState);
        message->AddLong(21);
        message->AddBool(false);
        message->AddFloat3(s.mPosition.x, s.mPosition.y, s.mPosition.z);
        message->AddFloat3(s.mVelocity.x, s.mVelocity.y, s.mVelocity.z);
        message->AddFloat(s.mYaw);
        message->AddFloat(0.0f);
        message->AddUShort(0);
        message->AddUChar(0);
        message->AddChar(0);
        message->AddFloat(kHalfPi);
        message->AddUShort(s.mLevel);
        message->AddUChar(0);
        message->SetTime(mSentTime);
        message->SetSender(s.mSender);
        message->SetFromNetwork(true);
        // True does not mean that the state was accepted: refused and damaged states in the tests
        // below are delivered as well.
        const bool delivered = mObjects.Deliver(message);
        message->RemoveRef();
        return delivered;
    }

    // Activation state 2 is what the handler checks to tell a remote copy from a soldier driven
    // here, so the helper makes sure of it before a test relies on blending.
    std::unique_ptr<SimHuman> Remote(const KvVector3& at) {
        HumanCreation creation;
        creation.mPosition = at;
        auto human = Make(21, kPeer, creation);
        EXPECT_EQ(human->GetActivationState(), 2);
        return human;
    }

    float mSentTime = 0.0f;
};

TEST_F(SimHumanRemoteTest, SixteenArrivalsATenthApartGiveAnIntervalOfATenth) {
    auto human = Remote({3.0f, 5.0f, 0.0f});
    const uint16_t level = human->mLevel->mId;
    // Sixteen sends fill the whole history, so no starting value is left in the average: 1.5
    // between first and last, over 15 gaps, is 0.1. The steps of 0.01 stay far below the distance
    // that makes him jump.
    for (int i = 0; i < 16; ++i) {
        mTime.AdvanceMs(100);
        mClock.Update();
        ASSERT_TRUE(Send(S({3.0f + 0.01f * static_cast<float>(i), 5.0f, 0.0f}, level)));
    }
    EXPECT_NEAR(human->mStateInterval, 0.1f, 1e-4f);
    EXPECT_NEAR(human->mNextStateTime, mClock.GetGameTime() + 0.1f, 1e-4f);
    // No frame is stepped after the last send, so that state is still waiting for its due time.
    EXPECT_EQ(human->mStateApplied, 0);
}

TEST_F(SimHumanRemoteTest, AReceivedAimYawTurnsTheShortWayAcrossZero) {
    auto human = Remote({3.0f, 5.0f, 0.0f});
    // From 6.2 to 0.1 the plain difference is -6.1; a full turn added makes it about 0.18, so the
    // rate must be positive.
    human->mState.mLookYaw = 6.2f;
    mTime.AdvanceMs(100);
    mClock.Update();
    Send(S({3.0f, 5.0f, 0.0f}, human->mLevel->mId, kPeer, 0.1f));
    EXPECT_GT(human->mState.mYawRate, 0.0f);
    // Rate times interval gives back the angle to turn, whatever interval the first arrival
    // produced.
    EXPECT_LT(human->mState.mYawRate * human->mStateInterval, 0.2f) << "0.18 of a turn, not 6.1";
}

TEST_F(SimHumanRemoteTest, TheServersViewOfTheSoldierPlayedHereLeavesHisAimWhereHisPlayerPutIt) {
    // Soldier 21 is this machine's own (slot 0); the server (slot 1) sends its view of him.
    HumanCreation creation;
    creation.mPosition = KvVector3(3.0f, 5.0f, 0.0f);
    auto human = Make(21, 0, creation);
    ASSERT_NE(human->GetActivationState(), 2);
    human->mState.mLookYaw = 1.0f;
    human->mState.mLookPitch = 0.2f;
    human->mState.UpdateLookDirection();
    mTime.AdvanceMs(100);
    mClock.Update();
    // The yaw of 2.5 is well away from his own 1.0, so any turn rate left over from this state
    // would show within the frames that follow.
    ASSERT_TRUE(Send(S({3.0f, 5.0f, 0.0f}, human->mLevel->mId, 1, 2.5f)));
    for (int frame = 0; frame < 20; ++frame) {
        Step(*human);
    }
    EXPECT_NEAR(human->mState.mLookYaw, 1.0f, 1e-5f);
    EXPECT_NEAR(human->mState.mLookPitch, 0.2f, 1e-5f);
}

TEST_F(SimHumanRemoteTest, ANearStateOnTheSameLevelBlendsAFarOneOrAnotherLevelPlacesTheSoldier) {
    // The wall along the south side gives the room its height.
    TsBuiltScene split(TsSplitLevelScene(0.0f, {TsWall({0, 0}, {10, 0}, {0, 1}, 0, 3)}), true);
    // The seam runs along x 5, so the west level lies below that x and the east level above it.
    split.Scene().AddTransitionLine("seam", KvVector3(5, 0, 1.0f), KvVector3(5, 10, 1.0f));
    KvSimLevel* west = split.Room(0).mLevels[0];
    KvSimLevel* east = split.Room(0).mLevels[1];
    struct Case {
        const char* what;
        KvVector3 to;
        KvSimLevel* level;
        bool placed;
    };
    // All three are measured from x 3: 1.5 squared is 2.25, under the limit of 4, while 2.5
    // squared is 6.25. The last is 2.005 away, about 4.02 squared, so it is placed by its distance
    // as well as by its level.
    const Case cases[] = {
        {"1.5 away, same level", {4.5f, 5.0f, 0.0f}, west, false},
        {"2.5 away, same level", {0.5f, 5.0f, 0.0f}, west, true},
        {"another level, on the line", {5.005f, 5.0f, 0.0f}, east, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a new soldier, so the message times start over with him.
        mSentTime = 0.0f;
        auto human = Remote({3.0f, 5.0f, 0.0f});
        ASSERT_EQ(human->mLevel, west);
        mTime.AdvanceMs(100);
        mClock.Update();
        ASSERT_TRUE(Send(S(c.to, c.level->mId)));
        if (!c.placed) {
            // Blending leaves the position to later steps, and none is run here, so x must be
            // exactly the starting value.
            EXPECT_EQ(human->GetPosition().x, 3.0f) << "only the velocity changes";
            EXPECT_GT(human->mState.mVelocity.x, 0.0f);
            continue;
        }
        const KvVector3 at = human->GetPosition();
        // The previous position has to jump along, or the placing would pass for movement.
        EXPECT_EQ(human->mPrevState.mPosition.x, at.x);
        if (c.level == east) {
            EXPECT_NEAR(at.x, 5.015f, 1e-5f) << "pushed 0.01 off the line, onto the east side";
            EXPECT_EQ(human->mLevel, east);
        } else {
            EXPECT_EQ(at.x, c.to.x);
            EXPECT_EQ(human->mLevel, west);
        }
        EXPECT_EQ(human->mState.mLevelId, human->mLevel->mId);
        EXPECT_EQ(human->mRoom, &split.Room(0));
    }
}

TEST_F(SimHumanRemoteTest, AStateFromAStrangerOrWithoutANumberOrALevelIsDroppedWithALogLine) {
    auto human = Remote({3.0f, 5.0f, 0.0f});
    const uint16_t level = human->mLevel->mId;
    struct Case {
        const char* what;
        Sent sent;
        const char* line;
    };
    // The text is only a part of the expected log line. The stranger is turned away by the sender
    // check, the other three when the update is applied.
    const Case cases[] = {
        {"a slot that does not own it", S({3.0f, 5.0f, 0.0f}, level, 7), "from slot 7 refused"},
        {"a position that is no number", S({NAN, 5.0f, 0.0f}, level), "dropped"},
        {"a velocity that is no number", S({3.0f, 5.0f, 0.0f}, level, kPeer, 0.0f, {0.0f, INFINITY, 0.0f}),
         "dropped"},
        {"a level the map does not have", S({3.0f, 5.0f, 0.0f}, 999), "dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.Clear();
        // The last arrival time and received position are kept from before the send, to show that
        // a dropped state changes neither the interval's history nor mNetState.
        const float arrival = human->mStateArrivalTimes[0];
        const KvVector3 received = human->mNetState.mPosition;
        mTime.AdvanceMs(100);
        mClock.Update();
        ASSERT_TRUE(Send(c.sent));
        EXPECT_TRUE(mLog.Contains(c.line)) << mLog.Text();
        EXPECT_EQ(human->mStateArrivalTimes[0], arrival);
        EXPECT_EQ(human->mNetState.mPosition.x, received.x);
        EXPECT_EQ(human->GetPosition().x, 3.0f);
    }
    // The server's own word is taken.
    mTime.AdvanceMs(100);
    mClock.Update();
    mLog.Clear();
    // Sent to the same soldier after all the drops, which also shows that they did not stop him
    // from taking a good state.
    ASSERT_TRUE(Send(S({3.5f, 5.0f, 0.0f}, level, 1)));
    EXPECT_EQ(human->mNetState.mPosition.x, 3.5f) << mLog.Text();
}

TEST_F(SimHumanRemoteTest, TeleportingOutsideEveryLevelFailsAndLeavesTheSoldier) {
    auto human = Make(21, 0);
    EXPECT_FALSE(human->TeleportTo(KvVector3(50.0f, 50.0f, 0.0f)));
    // Make without creation data puts him at x 5, so this is his untouched starting place.
    EXPECT_EQ(human->GetPosition().x, 5.0f);
    EXPECT_EQ(human->mRoom, &mScene.Room(0));
    EXPECT_TRUE(human->TeleportTo(KvVector3(2.0f, 3.0f, 0.0f)));
    EXPECT_EQ(human->GetPosition().x, 2.0f);
    EXPECT_EQ(human->GetPosition().y, 3.0f);
    EXPECT_EQ(human->mLevel, mScene.Room(0).mLevels[0]);
}

TEST_F(SimHumanRemoteTest, SetHeadingZeroFacesExactlyAlongTheWorldAxisAndHoldsTheHeading) {
    HumanCreation creation;
    // Starting from 1.0 makes the turn to zero a real change.
    creation.mHeading = 1.0f;
    auto human = Make(21, 0, creation);
    human->SetHeading(0.0f);
    // Compared exactly, not nearly: SetHeading writes the axis vector itself for a heading this
    // close to zero.
    EXPECT_EQ(human->mState.mHeadingVector.x, 1.0f);
    EXPECT_EQ(human->mState.mHeadingVector.y, 0.0f);
    EXPECT_EQ(human->mState.mLookPitch, 0.0f);
    EXPECT_EQ(human->mHeadingHold, 1);
}

TEST_F(SimHumanRemoteTest, ASeatedSoldierFollowsItsSeatWithoutFallingOrColliding) {
    auto human = Make(21, 0);
    human->mInVehicle = 1;
    // Steps once before the seat pose is given, so the pose below replaces a position that was
    // already in use.
    Step(*human, 100);
    // A seat 1.5 above the floor, moving towards the wall at x 10.
    human->SetSeatPose(KvVector3(9.9f, 5.0f, 1.5f), KvVector3(1.0f, 0.0f, 0.0f));
    Step(*human, 100);
    // From 9.9 at velocity 1 for a tenth of a second he reaches 10.0, right at the wall, and is
    // not held back from it.
    EXPECT_NEAR(human->GetPosition().x, 10.0f, 1e-5f);
    // The seat has no vertical velocity, so the height must stay exactly 1.5 although there is no
    // floor at that height.
    EXPECT_EQ(human->GetPosition().z, 1.5f);
    EXPECT_EQ(human->mState.mAirborne, 0);
    // He is given no movement of his own, so his speed is that of the seat alone.
    EXPECT_NEAR(human->mSpeed, 1.0f, 1e-3f);
}

} // namespace
