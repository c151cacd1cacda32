/*
 * Runs the destroy order through a ground vehicle's AI, frame by frame, and watches the trigger
 * bit, the order's state and the list of behaviours. One test measures the time between shots, one
 * goes through what can happen to target and vehicle, and one fixes the bytes of the saved record.
 * The truck's turret flags are set by hand, so the timing depends on the order and not on a
 * turning turret.
 */
#include "ai/behaviors/vehicle_destroy_target_behavior.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "ai/vehicle/ai_vehicle.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "testsupport/ai/destroy_target_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// A turret truck of Alpha Company's at the origin whose AI runs the step; its turret bears, is
// ready and on target unless a test says otherwise.
class VehicleDestroyTargetTest : public AIDestroyTargetTest {
protected:
    // The base fixture is set up first, since the truck is entered in its object table. Id 40 is
    // what links the driver to the truck.
    void SetUp() override {
        AIDestroyTargetTest::SetUp();
        mTruck = std::make_unique<SimGroundVehicle>(KvString("own_truck"));
        mTruck->SetId(40);
        mTruck->mCompanyIndex = 0;
        mTruck->mTurret = std::make_unique<SimTurret>();
        mTruck->mTurret->mAimed = 1;
        mTruck->mTurret->mWithinTolerance = 1;
        mObjects.Add(40, mTruck.get());
        mDriver.mObjectId = 40;
        mTarget.mAt = KvVector3(60.0f, 20.0f, 0.0f);
    }
    void TearDown() override {
        // The table holds a plain pointer, so the entry is emptied before the base is torn down,
        // while the truck still exists.
        mObjects.Add(40, nullptr);
        AIDestroyTargetTest::TearDown();
    }
    // The returned pointer is for looking only: the list has the order, and a test must not read
    // it once the step is done.
    VehicleDestroyTargetBehavior* Order(const char* name) {
        auto* order = new VehicleDestroyTargetBehavior();
        order->mTargetName = KvString(name);
        mDriver.GetBehaviors()->PushFront(order);
        return order;
    }
    // One frame of the AI: whether it pulled the trigger.
    bool Drive() {
        Advance(50);
        // Cleared before the update, so that a set trigger bit can only come from this frame.
        mTruck->mCurrentState.mTurretFlags = 0;
        mDriver.Update();
        return (mTruck->mCurrentState.mTurretFlags & AIVehicle::kTriggerBit) != 0;
    }

    std::unique_ptr<SimGroundVehicle> mTruck;
    AIGroundVehicle mDriver;
};

TEST_F(VehicleDestroyTargetTest, TheFirstShotWaitsTheAimTimeAndTheDrawnDelayAndLaterOnesTwoToFiveMore) {
    VehicleDestroyTargetBehavior* order = Order("enemy_truck");
    // Read before the first shot, because firing draws a new delay.
    const float delay = order->mFireDelay;
    EXPECT_GE(delay, 0.0f);
    EXPECT_LE(delay, 2.0f);
    std::vector<float> shots;
    float aimStart = -1.0f;
    // Four shots take about 47 seconds at most, 7.5 + 2 for the first and 7.5 + 5 for each of the
    // other three; the bound ends the loop if the gun never fires.
    for (int i = 0; i < 1200 && shots.size() < 4; ++i) {
        const float before = order->mStateTime;
        if (Drive()) {
            shots.push_back(Now());
        }
        // The state time starts at FLT_MAX, so its first change marks the update that laid the
        // gun. The negative start value keeps later changes from replacing it.
        if (aimStart < 0.0f && before != order->mStateTime) {
            aimStart = order->mStateTime;
        }
    }
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(order->mTargetId, 60);
    // The slack above the exact sum allows for the updates spent passing from aiming to firing.
    EXPECT_GE(shots[0] - aimStart, 7.5f + delay);
    EXPECT_LE(shots[0] - aimStart, 7.5f + delay + 0.15f);
    // Measured from shot to shot, so a gap also contains the update in which the gun is laid
    // again; hence the slightly larger slack.
    for (size_t i = 1; i < shots.size(); ++i) {
        EXPECT_GE(shots[i] - shots[i - 1], 7.5f + 2.0f) << i;
        EXPECT_LE(shots[i] - shots[i - 1], 7.5f + 5.0f + 0.2f) << i;
    }
    // The gun is laid on the point above the target its shell falls on.
    EXPECT_EQ(order->mAimPoint.x, 60.0f);
    EXPECT_EQ(order->mAimPoint.y, 20.0f);
    EXPECT_GT(order->mAimPoint.z, 0.0f);
    EXPECT_EQ(mTruck->mTurret->mTargetPoint, order->mAimPoint);
    EXPECT_NEAR(mTruck->mTurret->mTolerance, 3.14159265f / 90.0f, 1e-6f);
}

TEST_F(VehicleDestroyTargetTest, WhatTheStepDoesByItsTargetAndItsOwnVehicle) {
    struct Case {
        const char* name;
        const char* target;
        bool targetDestroyed;
        bool ownDestroyed;
        bool cannotBear;
        bool done;
        int32_t state;
    } const cases[] = {
        {"an empty name: the fixed point", "", false, false, false, false, 1},
        {"a name nothing has: it waits", "nobody_at_all", false, false, false, false, 0},
        {"the target destroyed: done", "enemy_truck", true, false, false, true, 0},
        {"its own vehicle destroyed: it stays and does nothing", "enemy_truck", false, true, false, false, 0},
        {"a turret that cannot bear lays the gun again", "enemy_truck", false, false, true, false, 0},
        {"the target taken out of the world: it waits", "enemy_truck", false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        // The target is taken out for good, as nothing in the loop puts it back, so this case has
        // to stay last.
        if (std::string(c.name).find("out of the world") != std::string::npos) {
            mAwareness.mSim->RemoveController(&mTarget);
        }
        mDriver.GetBehaviors()->Clear();
        mTarget.mDestroyed = c.targetDestroyed;
        // FLT_MAX stands for a vehicle that has not been destroyed.
        mTruck->mCurrentState.mDestroyedTime = c.ownDestroyed ? 1.0f : FLT_MAX;
        mTruck->mTurret->mWithinLimits = c.cannotBear ? 0 : 1;
        VehicleDestroyTargetBehavior* order = Order(c.target);
        // Two updates tell the cases apart: the first goes from kLay to kAiming, and the second
        // stays there or, with a turret out of its limits, falls back to kLay. A name without a
        // target never leaves kLay.
        Drive();
        Drive();
        EXPECT_EQ(mDriver.GetBehaviors()->IsEmpty(), c.done) << c.name;
        // A finished order has left the list, so its pointer is not read.
        if (!c.done) {
            EXPECT_EQ(order->mState, c.state) << c.name;
        }
        // Only x and y are compared with the fixed point, since the ballistic aim changes the
        // height.
        if (c.target[0] == '\0') {
            EXPECT_EQ(order->mTargetPos, KvVector3(-192.0f, -117.0f, 36.0f));
            EXPECT_EQ(order->mAimPoint.x, -192.0f);
            EXPECT_EQ(order->mAimPoint.y, -117.0f);
        }
    }
}

TEST_F(VehicleDestroyTargetTest, TheRecordIsPinnedAndItsUnknownPhaseLaysTheGunAgain) {
    VehicleDestroyTargetBehavior order;
    order.mTargetId = 60;
    order.mStateTime = 4.0f;
    order.mTargetName = KvString("tank");
    order.mState = 2;
    order.mAimPoint = KvVector3(1.0f, 2.0f, 3.0f);
    order.mTargetPos = KvVector3(4.0f, 5.0f, 6.0f);
    // The first four bytes belong to the base class. The name is stored with its length, 5, which
    // counts the closing zero.
    const TsBytes bytes = TsBytes()
                              .U16(0)
                              .U16(0)
                              .I32(60)
                              .F32(4.0f)
                              .U32(5)
                              .Str("tank")
                              .U8(0)
                              .I32(2)
                              .F32(1.0f)
                              .F32(2.0f)
                              .F32(3.0f)
                              .F32(4.0f)
                              .F32(5.0f)
                              .F32(6.0f)
                              .F32(0.0f)
                              .I32(0)
                              .I32(0);
    KvBinaryWriter out;
    order.Write(out);
    EXPECT_EQ(out.Bytes(), bytes.Bytes());
    VehicleDestroyTargetBehavior back;
    KvBinaryReader in(out.Data(), out.Size(), "order.sav");
    back.Read(in);
    // Reaching the end shows that Read takes exactly as many bytes as Write puts out.
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
    std::vector<uint8_t> odd = out.Bytes();
    // The base, the id and the time take 4 bytes each and the name 4 + 5, so offset 21 is the
    // first byte of the state.
    odd[4 + 4 + 4 + 9] = 7;
    VehicleDestroyTargetBehavior strange;
    KvBinaryReader oddIn(odd.data(), odd.size(), "odd.sav");
    strange.Read(oddIn);
    // An unknown state is replaced, not treated as a broken stream.
    EXPECT_TRUE(oddIn.Ok());
    EXPECT_EQ(strange.mState, VehicleDestroyTargetBehavior::kLay);
    // The record is 61 bytes long. The cuts run from 4, where only the base is left, to 60, where
    // a single byte is missing.
    for (size_t cut = 4; cut < bytes.Size(); cut += 7) {
        VehicleDestroyTargetBehavior partial;
        KvBinaryReader shortIn(bytes.Data(), cut, "short.sav");
        partial.Read(shortIn);
        EXPECT_FALSE(shortIn.Ok()) << cut;
    }
}

} // namespace
