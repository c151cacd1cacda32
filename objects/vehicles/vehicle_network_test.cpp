/*
 * Checks how a vehicle copy times, accepts and follows the state updates of another machine. Two
 * tests call the timing and the dead reckoning directly with chosen numbers, while the others send
 * whole messages through HandleStateUpdate as a client or as the server. The clock is set by hand
 * before a delivery, because the average interval, and with it the predicted speed, comes from the
 * arrival times. No test lets the vehicle update itself between deliveries, so a changed position
 * can only come from a snap.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "foundation/maths/maths.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"

namespace {

class VehicleNetworkTest : public SimVehicleTest {
protected:
    // A copy of a vehicle that player 1 drives.
    SimVehicle& Remote(const KvVector3& at = KvVector3(0.0f, 5.0f, 0.0f)) {
        mData.Record("truck.vcl", 3);
        SimVehicle& v = Make<SimVehicle>("truck.vcl", at);
        // Owned by slot 1, the default sender below, so an ordinary delivery comes from the
        // vehicle's own player.
        v.SetOwner(1);
        return v;
    }
    // Message 332 as the driving machine writes it, stamped `time`.
    static KvGameMessage* StateMessage(const SimVehicleState& state, float time, int8_t sender = 1) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_VehicleState);
        // The vehicle's id goes in ahead of the state, and 50 is also the id that the log lines
        // name.
        message->AddLong(50);
        state.AppendTo(message);
        message->SetTime(time);
        message->SetSender(sender);
        message->SetFromNetwork(true);
        return message;
    }
    // Arriving at game time `time`, stamped with it.
    void Deliver(SimVehicle& v, const SimVehicleState& state, float time, int8_t sender = 1) {
        // The clock is set before the handler runs, since the handler times the arrival by the
        // clock and not by the message's stamp.
        SetTime(time);
        KvGameMessage* message = StateMessage(state, time, sender);
        v.HandleStateUpdate(message);
        message->RemoveRef();
    }
};

TEST_F(VehicleNetworkTest, TheArrivalHistoryStartsAtZeroAndAveragesTheLastFifteenIntervals) {
    SimVehicle& v = Remote();
    // One arrival in an empty history is measured from zero: (30 - 0) / 15 = 2.
    v.RecordUpdateArrival(30.0f);
    EXPECT_FLOAT_EQ(v.mAverageInterval, 2.0f) << "30 s over 15";
    // Sixteen more arrivals push out the one at 30.0. The oldest left is 30.2 and the newest 33.2,
    // so the average is 3.0 / 15 = 0.2 and the next update is due at 33.4.
    for (int i = 1; i <= 16; ++i) {
        v.RecordUpdateArrival(30.0f + 0.2f * static_cast<float>(i));
    }
    EXPECT_NEAR(v.mAverageInterval, 0.2f, 1e-4f);
    EXPECT_NEAR(v.mExpectedUpdateTime, 33.2f + 0.2f, 1e-4f);
    EXPECT_EQ(v.mLate, 0);
}

TEST_F(VehicleNetworkTest, DeadReckoningAimsAtWhereTheSenderWillBeWhenItsNextUpdateIsDue) {
    SimVehicle& v = Remote(KvVector3(0.0f, 0.0f, 0.0f));
    v.mCurrentState.mPosition = KvVector3();
    // Set by hand, so the prediction does not depend on any arrival history: 10 + 5 * 0.5 = 12.5,
    // and covering 12.5 in 0.5 s takes a speed of 25.
    v.mAverageInterval = 0.5f;
    v.mReceivedState.mPosition = KvVector3(10.0f, 0.0f, 0.0f);
    v.mReceivedState.mVelocity = KvVector3(5.0f, 0.0f, 0.0f);
    v.mReceivedState.mAcceleration = KvVector3();
    v.mReceivedState.mFacing = 350.0f * kPi / 180.0f;
    v.mCurrentState.mFacing = 0.0f;
    v.mReceivedState.mThrottle = 1;
    v.mReceivedState.mAimPoint = KvVector3(1.0f, 2.0f, 3.0f);
    v.ApplyNetworkState(0);
    EXPECT_NEAR(v.mCurrentState.mVelocity.x, 25.0f, 1e-4f) << "to (12.5, 0, 0) in 0.5 s";
    EXPECT_EQ(v.mCurrentState.mPosition.x, 0.0f) << "it moves there, it does not jump";
    EXPECT_NEAR(v.mCurrentState.mTurnRate, (-10.0f * kPi / 180.0f) / 0.5f, 1e-4f) << "350 degrees is -10";
    EXPECT_EQ(v.mCurrentState.mThrottle, 1);
    EXPECT_EQ(v.mCurrentState.mAimPoint.y, 2.0f);

    // The same received state again, this time with a snap: position and velocity are copied as
    // sent, with no prediction, and the previous position follows.
    v.ApplyNetworkState(1);
    EXPECT_EQ(v.mCurrentState.mPosition.x, 10.0f) << "a snap takes the place";
    EXPECT_EQ(v.mCurrentState.mVelocity.x, 5.0f);
    EXPECT_EQ(v.mPreviousState.mPosition.x, 10.0f);

    v.mCurrentState.MarkDestroyed(1.0f);
    // Moved one unit on, so a vehicle that still reckoned would get a velocity other than zero.
    v.mReceivedState.mPosition = KvVector3(11.0f, 0.0f, 0.0f);
    v.ApplyNetworkState(0);
    EXPECT_EQ(v.mCurrentState.mVelocity.x, 0.0f) << "a destroyed vehicle stops";
    EXPECT_EQ(v.mCurrentState.mSpeed, 0.0f);
}

TEST_F(VehicleNetworkTest, AClientFollowsTheServersUpdatesAndSnapsOnlyFarAway) {
    mGroups.mServer = false;
    SimVehicle& v = Remote();
    SimVehicleState sent;
    sent.mPosition = KvVector3(2.0f, 5.0f, 0.0f);
    sent.mVelocity = KvVector3(1.0f, 0.0f, 0.0f);
    sent.mWeapon = 0;
    // Slot 4 does not own the vehicle, so its update is taken because it speaks as the server.
    Deliver(v, sent, 30.0f, 4);
    EXPECT_FLOAT_EQ(v.mAverageInterval, 2.0f);
    EXPECT_EQ(v.mCurrentState.mPosition.x, 0.0f) << "reckoned toward, not snapped";
    EXPECT_NEAR(v.mCurrentState.mVelocity.x, 2.0f, 1e-3f) << "(2 + 2 - 0) / 2";

    sent.mPosition = KvVector3(50.0f, 5.0f, 0.0f);
    // The copy still stands at x = 0, since nothing has moved it. The gap of 50 is over the limit,
    // although the first update was only 2 away and was reckoned.
    Deliver(v, sent, 30.2f, 4);
    EXPECT_EQ(v.mCurrentState.mPosition.x, 50.0f) << "more than 40 away snaps";
}

TEST_F(VehicleNetworkTest, TheServerRefusesAJumpAndTakesAPlausibleStep) {
    SimVehicle& v = Remote(KvVector3(2.0f, 5.0f, 0.0f));
    SimVehicleState sent;
    sent.mPosition = KvVector3(9.0f, 5.0f, 0.0f);
    // The first arrival at 10.0 makes the average 10 / 15, about 0.67 s, and a move of 7 is too
    // much for that interval.
    Deliver(v, sent, 10.0f);
    EXPECT_TRUE(v.IsPeriodicUpdate()) << "a jump of 7 goes back to its sender";
    EXPECT_EQ(v.mCurrentState.mPosition.x, 2.0f);
    EXPECT_EQ(v.mReceivedState.mPosition.x, 2.0f) << "the update changed nothing";

    sent.mPosition = KvVector3(3.0f, 5.0f, 0.0f);
    sent.mThrottle = 1;
    // Measured from x = 2, where the server kept the vehicle, this is a step of 1 in an average of
    // 0.68 s. It passes, which shows that a refusal does not block later updates.
    Deliver(v, sent, 10.2f);
    EXPECT_EQ(v.mReceivedState.mPosition.x, 3.0f);
    EXPECT_EQ(v.mCurrentState.mThrottle, 1);
}

TEST_F(VehicleNetworkTest, OnlyTheDriverOrTheServerSpeaksAndAWeaponOutsideTheInventoryIsIgnored) {
    mGroups.mServer = false;
    SimVehicle& v = Remote();
    SimVehicleState sent;
    sent.mPosition = KvVector3(1.0f, 5.0f, 0.0f);
    sent.mThrottle = 1;
    // Only the throttle can tell here: it would turn to 1 if the update were taken.
    Deliver(v, sent, 5.0f, 2);
    EXPECT_EQ(v.mCurrentState.mThrottle, 0) << "slot 2 neither drives it nor serves";

    sent.mWeapon = 9;
    // The owner sends the same state with a bad weapon slot: the throttle is taken and the weapon
    // is not.
    Deliver(v, sent, 5.2f, 1);
    EXPECT_EQ(v.mCurrentState.mThrottle, 1);
    EXPECT_EQ(v.mCurrentState.mWeapon, SimVehicle::kNoWeapon);
    EXPECT_TRUE(
        mLog.Contains("SimVehicle::HandleStateUpdate: vehicle 50 was sent weapon 9, which it does not "
                      "have; its weapon stays"))
        << mLog.Text();
}

} // namespace
