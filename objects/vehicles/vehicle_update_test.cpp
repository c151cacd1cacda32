/*
 * Runs vehicles through frames with a clock moved by hand and checks what Update and its helpers
 * leave behind: speed, trigger messages, moving time, rooms, lights and shadow. Input is set
 * directly in mCurrentState, and Frames then advances time, clock and vehicle in that order. For
 * the lighting test, small substitutes for the effects and state managers record what is asked of
 * them; they replace the global pointers and are taken out again at the end.
 */
#include <cfloat>
#include <memory>

#include <gtest/gtest.h>

#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/options/options.h"
#include "objects/human/sim_human.h"
#include "state/default_state_mgr.h"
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

// What a vehicle's frame asks of the effects for its lighting and shadow.
class VehLightingEffects final : public OruDefaultEffectsMgr {
public:
    // Returns a fixed 0.25, so the test can tell that mVisibilityFactor was taken from this call.
    float GatherVehicleLights(IKvNode* model, bool active, bool, IKvNode*, int32_t, const KvVector3& point,
                              int32_t maxLights, bool refreshSun, uint8_t*) override {
        ++mGathers;
        mModel = model;
        mActive = active;
        mPoint = point;
        mMaxLights = maxLights;
        mRefreshSun = refreshSun;
        return 0.25f;
    }
    void QueueProjectedShadow(const KvVector3& centre, const KvQuaternion*, float width, float height,
                              KvRenderRoom*) override {
        ++mShadows;
        mCentre = centre;
        mWidth = width;
        mHeight = height;
    }
    int mGathers = 0;
    int mShadows = 0;
    IKvNode* mModel = nullptr;
    bool mActive = false;
    bool mRefreshSun = false;
    int32_t mMaxLights = 0;
    KvVector3 mPoint;
    KvVector3 mCentre;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
};

class VehLightingState final : public OruDefaultStateMgr {
public:
    // The interface hands out a changeable pointer from a const method. It points into this
    // object, so the test can switch options between frames.
    OruOptions* GetOruOptions() const override { return const_cast<OruOptions*>(&mOptions); }
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }
    OruOptions mOptions;
    uint32_t mFlags = 0;
};

class VehicleUpdateTest : public SimVehicleTest {
protected:
    // The clock has to take up the new time before the vehicle runs, or the frame would work with
    // the step before.
    void Frames(SimVehicle& v, int32_t count, uint64_t ms) {
        for (int32_t i = 0; i < count; ++i) {
            mTime.AdvanceMs(ms);
            mClock.Update();
            v.Update();
        }
    }
};

// UpdateSpeed is called on its own, so no other part of the frame touches the state. In five
// frames of 0.1 the first row gains 5 x 0.4 = 2, reverse gains 5 x 0.2 = 1, and braking loses 5 x
// 0.2, from 5 to 4. The third row goes 9.5, 9.9, 10; from its third frame on the target is no
// longer higher, so the rate is the 2 of mDeceleration.
TEST_F(VehicleUpdateTest, TheDriveBitsSpeedUpOrBrakeTowardTheDesiredSpeedAlongTheForwardVector) {
    VehicleFile& record = mData.Record("truck.vcl", 3);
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
    // Taken out so that the last check rests on the vehicle's own destruction, and because the
    // driver lives only as long as this test body.
    v.mDriver = nullptr;
    v.mCurrentState.MarkDestroyed(3.0f);
    EXPECT_TRUE(v.IsDead());
}

TEST_F(VehicleUpdateTest, ADestroyedVehicleProcessesNoTriggerEdges) {
    VehicleFile& record = mData.Record("apc.vcl", 6);
    // The vehicle needs a weapon here: without one, counts of zero would say little about the
    // trigger.
    VehicleWeaponEntry gun;
    gun.mWeaponType = 0;
    gun.mWeaponFilename = KvString("mg.gun");
    record.mWeapons.Add(gun);
    SimVehicle& v = Make<SimVehicle>("apc.vcl");
    mMessages.Clear();
    // Two frames first put the first update behind it and leave the trigger up in mPreviousState,
    // so the bit set afterwards is a change from up to down.
    Frames(v, 2, 100);
    v.mCurrentState.MarkDestroyed(mClock.GetGameTime());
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
    // This point is the start of the ray itself, so RoomOfPoint returns before casting one; the
    // second point below does need a ray.
    KvVector3 raised = v.mCurrentState.mPosition;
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
    // Steps of 0.4 reach a speed of 2 after five frames. Over the second, such speeds cover about
    // 0.6 + 1.0 = 1.6, so from x = 2 the limit of 3 leaves some slack.
    Frames(v, 10, 100);
    EXPECT_NEAR(v.mCurrentState.mSpeed, 2.0f, 1e-4f);
    EXPECT_GT(v.mCurrentState.mPosition.x, 3.0f);
    EXPECT_GT(v.GetPosition().x, 3.0f) << "the body follows its state";
}

// Each frame a shown vehicle gathers its room's lights at half its height, keeps the light level
// they give, and queues its shadow under its box when vehicle shadows are on; a dedicated server
// or another shadow setting queue none.
TEST_F(VehicleUpdateTest, AVehiclesFrameLightsItAndQueuesItsShadowOnlyWhenAsked) {
    mData.Record("truck.vcl", 3);
    SimVehicle& v = Make<SimVehicle>("truck.vcl");
    VehLightingEffects effects;
    VehLightingState state;
    // The globals point at objects of this test body until the end, so they have to be restored
    // before it returns. EXPECT lets the test run on to that point after a failure; an ASSERT
    // would leave them dangling.
    IOruEffectsMgr* previousEffects = gIOruEffectsMgr;
    IOruStateMgr* previousState = gIOruStateMgr;
    gIOruEffectsMgr = &effects;
    gIOruStateMgr = &state;
    // The last row keeps the option that allows shadows, so the flag alone has to hold the shadow
    // back.
    const struct {
        const char* what;
        int32_t option;
        uint32_t flags;
        int shadows;
    } cases[] = {
        {"shadows on", 1, 0, 1},
        {"shadows off", 0, 0, 0},
        {"another setting", 2, 0, 0},
        {"a dedicated server", 1, kStateFlag_AutoServe, 0},
    };
    for (const auto& c : cases) {
        state.mOptions.mVehicleShadowDetail = c.option;
        state.mFlags = c.flags;
        effects.mShadows = 0;
        effects.mGathers = 0;
        // A frame of 20 ms is shorter than the sampling interval of 0.1 s, so one gathering per
        // round shows that being visible is enough, without a sample being due.
        Frames(v, 1, 20);
        EXPECT_EQ(effects.mShadows, c.shadows) << c.what;
        EXPECT_EQ(effects.mGathers, 1) << c.what << ": a shown vehicle is lit every frame";
        EXPECT_TRUE(effects.mActive) << c.what;
    }
    // Another frame with shadows on, because the last row queued none and the recorded figures
    // would be those of an earlier frame.
    state.mOptions.mVehicleShadowDetail = 1;
    state.mFlags = 0;
    Frames(v, 1, 20);
    EXPECT_EQ(effects.mModel, v.GetSceneNode());
    EXPECT_EQ(effects.mMaxLights, 2);
    EXPECT_FLOAT_EQ(v.mVisibilityFactor, 0.25f);
    const KvBoundingBox& box = v.mBox;
    EXPECT_NEAR(effects.mPoint.z, v.GetPosition().z + (box.mMax.z - box.mMin.z) * 0.5f, 1e-5f);
    EXPECT_NEAR(effects.mCentre.x, v.GetPosition().x + (box.mMin.x + box.mMax.x) * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(effects.mWidth, box.mMax.x - box.mMin.x);
    EXPECT_FLOAT_EQ(effects.mHeight, box.mMax.y - box.mMin.y);
    gIOruEffectsMgr = previousEffects;
    gIOruStateMgr = previousState;
}

} // namespace
