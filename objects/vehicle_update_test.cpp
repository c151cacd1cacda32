/*
 * Drives vehicles made from message 331 through their frames by writing to the current state, as a
 * controller would, and checks what the update makes of it. The cases cover the speed step, death
 * through the driver, the trigger after destruction, the moving time, the room lookup and a ground
 * vehicle that really moves. Time comes from the fixture's clock, which has to be advanced before
 * each update.
 */
#include <cfloat>
#include <memory>

#include <gtest/gtest.h>

#include "objects/sim_human.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"

namespace {

// A driver as the vehicle sees him: alive or not.
class VehUpdateDriver final : public OruSimController {
public:
    VehUpdateDriver() : OruSimController(KvString("driver")) {}
    bool IsHuman() const override { return true; }
    bool IsDead() const override { return mDead; }
    bool mDead = false;
};

class VehicleUpdateTest : public SimVehicleTest {
protected:
    // Runs the whole Update once per step, with the clock moved first so that each frame sees its
    // own elapsed time.
    void Frames(SimVehicle& v, int32_t count, uint64_t ms) {
        for (int32_t i = 0; i < count; ++i) {
            mTime.AdvanceMs(ms);
            mClock.Update();
            v.Update();
        }
    }
};

TEST_F(VehicleUpdateTest, TheDriveBitsSpeedUpOrBrakeTowardTheDesiredSpeedAlongTheForwardVector) {
    VehicleFile& record = mData.Record("truck.vcl", 3);
    // Over the half second below, 4 per second adds 2 going forward. Reverse adds half of that to
    // the speed, 1, while the acceleration vector still shows the full rate, -4.
    record.mAcceleration = 4.0f;
    record.mDeceleration = 2.0f;
    const struct {
        const char* what;
        uint8_t drive;
        float speed;
        float target;
        float speedAfter;
        float velocityAfter;
        float accelerationAfter;
    } cases[] = {
        {"forward speeds up by Acceleration", 1, 0.0f, 10.0f, 2.0f, 2.0f, 4.0f},
        {"reverse at half the step", 2, 0.0f, 10.0f, 1.0f, -1.0f, -4.0f},
        // At the target the rate is no longer the one for speeding up.
        {"forward reaches the target and stops there", 1, 9.5f, 10.0f, 10.0f, 10.0f, 2.0f},
        {"forward brakes by Deacceleration", 1, 5.0f, 0.0f, 4.0f, 4.0f, 2.0f},
        {"no drive bit keeps the speed but stands", 0, 3.0f, 10.0f, 3.0f, 0.0f, 0.0f},
    };
    SimVehicle& v = Make<SimVehicle>("truck.vcl");
    for (const auto& c : cases) {
        // The rows share one vehicle, so each sets all three inputs afresh and does not inherit
        // the last row's speed.
        v.mCurrentState.mThrottle = c.drive;
        v.mCurrentState.mSpeed = c.speed;
        v.mCurrentState.mTargetSpeed = c.target;
        // Half a second in frames of a tenth.
        for (int i = 0; i < 5; ++i) {
            mTime.AdvanceMs(100);
            mClock.Update();
            v.UpdateSpeed();
        }
        EXPECT_NEAR(v.mCurrentState.mSpeed, c.speedAfter, 1e-5f) << c.what;
        EXPECT_NEAR(v.mCurrentState.mVelocity.x, c.velocityAfter, 1e-5f) << c.what;
        EXPECT_EQ(v.mCurrentState.mVelocity.y, 0.0f) << c.what;
        EXPECT_NEAR(v.mCurrentState.mAcceleration.x, c.accelerationAfter, 1e-5f) << c.what;
    }
}

TEST_F(VehicleUpdateTest, AVehicleIsDeadWhenDestroyedOrWhenItsDriverIsDead) {
    mData.Record("jeep.vcl", 0);
    SimVehicle& v = Make<SimVehicle>("jeep.vcl");
    VehUpdateDriver driver;
    EXPECT_FALSE(v.IsDead());
    v.mDriver = &driver;
    EXPECT_FALSE(v.IsDead());
    driver.mDead = true;
    EXPECT_TRUE(v.IsDead()) << "its own destruction time is unset";
    // Clearing the driver leaves destruction as the sole cause of death, and no pointer to the
    // local driver stays in a vehicle that outlives this function.
    v.mDriver = nullptr;
    v.mCurrentState.MarkDestroyed(3.0f);
    EXPECT_TRUE(v.IsDead());
}

TEST_F(VehicleUpdateTest, ADestroyedVehicleProcessesNoTriggerEdges) {
    VehicleFile& record = mData.Record("apc.vcl", 6);
    VehicleWeaponEntry gun;
    gun.mWeaponType = 0;
    gun.mWeaponFilename = KvString("mg.gun");
    record.mWeapons.Add(gun);
    SimVehicle& v = Make<SimVehicle>("apc.vcl");
    // Drops what was recorded while the vehicle was made, so the counts cover the frames alone.
    mMessages.Clear();
    Frames(v, 2, 100);
    v.mCurrentState.MarkDestroyed(mClock.GetGameTime());
    // A change of this bit between the previous and the current state is what ProcessTrigger acts
    // on, so an intact vehicle could fire here.
    v.mCurrentState.mTurretFlags = SimVehicle::kTriggerBit;
    Frames(v, 3, 100);
    EXPECT_EQ(mMessages.Count(kMsgID_BeginFiring), 0u);
    EXPECT_EQ(mMessages.Count(kMsgID_Shot), 0u);
}

TEST_F(VehicleUpdateTest, TheMovingTimeGrowsWhileItMovesAndRestartsWhenItStandsStill) {
    mData.Record("truck.vcl", 3);
    SimVehicle& v = Make<SimVehicle>("truck.vcl");
    v.mCurrentState.mVelocity = KvVector3(1.0f, 0.0f, 0.0f);
    Frames(v, 3, 100);
    EXPECT_NEAR(v.mMovingTime, 0.3f, 1e-4f);
    // Slow but not zero: standing still is judged against a threshold.
    v.mCurrentState.mVelocity = KvVector3(0.05f, 0.05f, 0.0f);
    Frames(v, 1, 100);
    EXPECT_EQ(v.mMovingTime, 0.0f) << "a squared speed of 0.005 stands still";
    // The update ends with the previous state a copy of the current one.
    EXPECT_EQ(v.mPreviousState.mVelocity.x, 0.05f);
    EXPECT_EQ(v.mPreviousState.mPosition.x, v.mCurrentState.mPosition.x);
}

TEST_F(VehicleUpdateTest, APointAtTheRaisedPositionLiesInTheCurrentRoom) {
    mData.Record("truck.vcl", 3);
    SimVehicle& v = Make<SimVehicle>("truck.vcl");
    ASSERT_NE(v.mRoom, nullptr);
    KvVector3 raised = v.mCurrentState.mPosition;
    // The lookup starts from the position raised by the same 2, so the way to this point has no
    // length.
    raised.z += 2.0f;
    EXPECT_EQ(v.RoomOfPoint(raised, 2.0f), v.mRoom);
    EXPECT_EQ(v.RoomOfPoint(KvVector3(6.0f, 5.0f, 1.0f), 2.0f), v.mRoom) << "no portal on the way";
}

TEST_F(VehicleUpdateTest, AGroundVehicleDrivenByItsStateMoves) {
    VehicleFile& record = mData.Record("truck.vcl", 3);
    record.mAcceleration = 4.0f;
    SimGroundVehicle& v = Make<SimGroundVehicle>("truck.vcl", KvVector3(2.0f, 5.0f, 0.0f));
    v.mCurrentState.mThrottle = 1;
    v.mCurrentState.mTargetSpeed = 2.0f;
    // Speeding up to 2 takes half a second and about 0.5 units, and the other half second adds 1,
    // so from x 2 the vehicle ends near 3.5, clear of the limit of 3.
    Frames(v, 10, 100);
    EXPECT_NEAR(v.mCurrentState.mSpeed, 2.0f, 1e-4f);
    EXPECT_GT(v.mCurrentState.mPosition.x, 3.0f);
    EXPECT_GT(v.GetPosition().x, 3.0f) << "the body follows its state";
}

} // namespace
