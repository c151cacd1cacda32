/*
 * Checks the ground vehicle's terrain following, speed, steering, collisions, body sway, sounds,
 * gun effects and damage. The fixtures build small wheeled and tracked models node by node, set
 * the fields a case needs, and call the per-frame methods directly instead of running a whole
 * UpdateMovement. Results are read from the vehicle's public state and from the fake sounds,
 * effects and recorded messages. Damage takes two steps: a shot or blast posts casualty messages,
 * and Deliver then applies them to the vehicle. Many tables reuse one vehicle or one recorder, so
 * the clearing and the order of cases inside the loops matter.
 */
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/explosion_data.h"
#include "objects/human/sim_human.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"

namespace {

constexpr float kVehicleDegree = 3.14159265f / 180.0f;

// The soldiers and old models are members of this class and would be destroyed before the
// inherited vehicle list. The destructor body runs earlier still, which is why it empties that
// list by hand.
class GroundVehicleMotionTest : public SimVehicleTest {
protected:
    // The vehicles go before the models and soldiers they point at.
    ~GroundVehicleMotionTest() override { mVehicles.clear(); }

    // Two wheels a side on a body, wheel radius 0.4 and springs of 0.5, the record's masses set.
    SimGroundVehicle& Wheeled(const char* file = "jeep.vcl",
                              const KvVector3& at = KvVector3(5.0f, 5.0f, 0.0f)) {
        // Must come first: the nodes added below go into whichever model is current, and that
        // would otherwise be the previous vehicle's.
        NewModel();
        VehTestNode& body = mDisplay.mModel->Add("<body>", KvVector3(0.0f, 0.0f, 0.5f));
        // Left is +y and is added first, and wheel 0 of a side stands at x 1.5 with wheel 1 at
        // 0.5. The tests rely on this order: index 0 is the front left wheel and index 2 the front
        // right.
        for (const auto& [side, y] : {std::pair<const char*, float>{"left", 1.0f}, {"right", -1.0f}}) {
            for (int i = 0; i < 2; ++i) {
                const float x = 1.5f - static_cast<float>(i);
                char name[32];
                std::snprintf(name, sizeof(name), "<%swheel%d>", side, i);
                mDisplay.mModel->Add(name, KvVector3(x, y, 0.4f));
                std::snprintf(name, sizeof(name), "%swheel%danchor", side, i);
                // The anchor stands 0.5 above the wheel centre, which gives the spring its length.
                // The body's own copy says 0.4 because the body node is already 0.5 up, so both
                // name the same point.
                mDisplay.mModel->mHelpers[name] = KvVector3(x, y, 0.9f);
                body.mHelpers[name] = KvVector3(x, y, 0.4f);
            }
        }
        Masses(mData.Record(file, 0));
        return Make(file, at);
    }
    // Two tracks whose contacts lie `slope` off level along the track.
    SimGroundVehicle& Tracked(float slope = 0.0f, const char* file = "t72.vcl",
                              const KvVector3& at = KvVector3(5.0f, 5.0f, 0.0f)) {
        NewModel();
        VehTestNode& body = mDisplay.mModel->Add("<body>", KvVector3(0.0f, 0.0f, 0.5f));
        for (int i = 0; i < 4; ++i) {
            char name[32];
            // Anchors 0 and 1 are at the front, 2 and 3 at the rear; even ones lie at y -1 and odd
            // ones at y 1. The body anchor sits 0.3 above its track anchor.
            const KvVector3 corner(i < 2 ? 1.5f : -1.5f, i % 2 ? 1.0f : -1.0f, 0.0f);
            std::snprintf(name, sizeof(name), "bodyanchor%d", i);
            body.mHelpers[name] = corner + KvVector3(0.0f, 0.0f, 0.3f);
            std::snprintf(name, sizeof(name), "trackanchor%d", i);
            body.mHelpers[name] = corner;
        }
        // The contacts lie 2 ahead and 2 behind the middle, one raised and one lowered by this
        // much, so the line between them has exactly the slope asked for. At 20 degrees the rise
        // is about 0.73.
        const float rise = 2.0f * std::tan(slope);
        for (const auto& [name, y] :
             {std::pair<const char*, float>{"<lefttrack>", 1.2f}, {"<righttrack>", -1.2f}}) {
            VehTestNode& track = mDisplay.mModel->Add(name, KvVector3(0.0f, y, 0.3f));
            track.mHelpers["contactpoint0"] = KvVector3(2.0f, 0.0f, -0.3f + rise);
            track.mHelpers["contactpoint1"] = KvVector3(-2.0f, 0.0f, -0.3f - rise);
        }
        VehicleFile& record = mData.Record(file, 6);
        Masses(record);
        // A launcher in slot 0 is the main gun; the machine gun in slot 1 a plain gun.
        for (const auto& [type, weapon] : {std::pair{1, "frag.prj"}, {0, "mg.gun"}}) {
            if (mArmedTracks) {
                VehicleWeaponEntry entry;
                entry.mWeaponType = type;
                entry.mWeaponFilename = KvString(weapon);
                record.mWeapons.Add(entry);
            }
        }
        return Make(file, at);
    }
    // Each vehicle its own model; the earlier ones stay for the vehicles that show them.
    void NewModel() {
        // Moved and not destroyed, since vehicles made earlier still point into the old model.
        mOldModels.push_back(std::move(mDisplay.mModel));
        mDisplay.mModel = std::make_unique<VehTestNode>();
    }
    static void Masses(VehicleFile& record) {
        record.mBodyMass = 1000.0f;
        record.mWheelMass = 50.0f;
        record.mSuspensionStrength = 200.0f;
        record.mTopSpeed = 10.0f;
        record.mAcceleration = 2.0f;
        record.mDeceleration = 4.0f;
    }
    // Advances the clock from where it stands. Zero seconds gives a frame in which no time passes,
    // which the sway test needs.
    void Frame(float seconds) { SetTime(mClock.GetGameTime() + seconds); }
    // The cast is unchecked, so it holds just for sounds made by the test's fake sound system.
    TsFakeSoundObject* Sound(IOruSoundObject* sound) { return static_cast<TsFakeSoundObject*>(sound); }
    // The list of humans owns the soldier and the object table gets a bare pointer, so the
    // reference stays good for the rest of the test.
    SimHuman& Soldier(int32_t id, const KvVector3& at) {
        auto human = std::make_unique<SimHuman>(KvString("walker"));
        human->SetId(id);
        human->SetOwner(0);
        human->mState.mPosition = at;
        human->mWorldPosition = at;
        // Marks the world position written above as current, so that it is used as it stands.
        human->mTransformDirty = 0;
        human->mCylinder2DRadius = 0.3f;
        human->mCylinder2DHeight = 1.8f;
        mObjects.Add(id, human.get());
        mHumans.push_back(std::move(human));
        return *mHumans.back();
    }

    std::vector<std::unique_ptr<SimHuman>> mHumans;
    std::vector<std::unique_ptr<VehTestNode>> mOldModels;
    // Tracked vehicles made while set carry a main gun and a machine gun.
    bool mArmedTracks = false;
};

TEST_F(GroundVehicleMotionTest, AWheeledVehicleAtRestOnFlatGroundSettlesOnEveryWheel) {
    SimGroundVehicle& jeep = Wheeled();
    ASSERT_TRUE(jeep.HasSuspension());
    bool settled = false;
    // Just the last of the five frames has to report settled; the earlier ones may still be moving
    // the springs.
    for (int frame = 0; frame < 5; ++frame) {
        Frame(0.05f);
        settled = jeep.FollowTerrainWheeled();
    }
    EXPECT_TRUE(settled);
    for (const VehicleWheel& wheel : jeep.mWheels) {
        EXPECT_NEAR(wheel.mLength, wheel.mRestLength, 1e-3f);
    }
    EXPECT_NEAR(jeep.mCurrentState.mPosition.z, 0.0f, 1e-4f);
    // Moving, the mean test does not run: no wheel counts settled.
    jeep.mCurrentState.mVelocity = KvVector3(1.0f, 0.0f, 0.0f);
    Frame(0.05f);
    EXPECT_FALSE(jeep.FollowTerrainWheeled());
}

TEST_F(GroundVehicleMotionTest, AFlatTyreTiltsTheHullTowardItsCorner) {
    SimGroundVehicle& jeep = Wheeled();
    VehicleWheel& frontLeft = jeep.mWheels[0];
    frontLeft.mFlat = 1;
    // The radius falls from 0.4 to 0.28, which leaves this corner 0.12 to sink.
    frontLeft.mRadius = 0.7f * frontLeft.mRestRadius;
    // Rolling, so that the springs work toward their rest length instead of settling.
    jeep.mCurrentState.mVelocity = KvVector3(1.0f, 0.0f, 0.0f);
    for (int frame = 0; frame < 20; ++frame) {
        Frame(0.05f);
        jeep.FollowTerrainWheeled();
    }
    KvVector3 up;
    jeep.mSceneNode->GetLocalOrientation().RotateVector(up, KvVector3(0.0f, 0.0f, 1.0f));
    // The front-left corner (+x, +y) sank, so the hull's up leans toward it.
    EXPECT_GT(up.x, 1e-4f);
    EXPECT_GT(up.y, 1e-4f);
}

TEST_F(GroundVehicleMotionTest, ATrackOnASteepSlopePitchesAtMostFiveDegreesAtTenASecond) {
    SimGroundVehicle& tank = Tracked(20.0f * kVehicleDegree);
    // The ground slopes 20 degrees, but a frame of 0.1 s at 10 degrees a second adds 1 degree, and
    // the pitch stops at 5. The two extra frames show that it stays there. The sign is left out
    // because the test is about the size.
    const float expected[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 5.0f, 5.0f};
    for (const float degrees : expected) {
        SCOPED_TRACE(degrees);
        Frame(0.1f);
        tank.FollowTerrainTracked();
        for (const VehicleTrack& track : tank.mTracks) {
            EXPECT_NEAR(std::fabs(track.mPitch), degrees * kVehicleDegree, 1e-4f);
        }
    }
    // On level contacts the track lies flat again at once.
    SimGroundVehicle& level = Tracked(0.0f, "t80.vcl");
    // About 2.9 degrees, more than the 1 degree a frame could take off at the climbing rate. An
    // exact zero after one frame therefore shows that the pitch is reset and not eased back.
    level.mTracks[0].mPitch = 0.05f;
    Frame(0.1f);
    level.FollowTerrainTracked();
    EXPECT_EQ(level.mTracks[0].mPitch, 0.0f);
}

TEST_F(GroundVehicleMotionTest, TheBodySwaysOnlyInFramesThatTakeTime) {
    SimGroundVehicle& tank = Tracked();
    ASSERT_NE(tank.mBodyNode, nullptr);
    tank.mBodyAngularVelocity = KvVector3(0.1f, 0.0f, 0.0f);
    tank.mCurrentState.mSpeed = 3.0f;
    const KvQuaternion before = tank.mBodyNode->GetLocalOrientation();
    // The spin and speed set above would move the body in a normal frame. With no time passed the
    // spin, the orientation and the sway state must all stay exactly as they were.
    Frame(0.0f);
    tank.UpdateBodySway();
    EXPECT_EQ(tank.mBodyAngularVelocity.x, 0.1f);
    EXPECT_EQ(tank.mBodyNode->GetLocalOrientation(), before);
    EXPECT_EQ(tank.mSwayState, 0);

    // Starting from rest: one start jolt, then 0.5 s of pushes, then 0.2 s more.
    tank.mBodyAngularVelocity = KvVector3();
    // The first pass of the loop sees the throttle go from 0 to 1 and the speed leave zero; later
    // passes see throttle 1 in both states. The speed goes on rising through all ten frames, yet
    // the state returns to 0 in the eighth and stays there, so acceleration alone doesn't start a
    // second sway.
    tank.mPreviousState.mThrottle = 0;
    const struct {
        float speed;
        int32_t state;
    } frames[] = {{0.1f, 1}, {0.2f, 1}, {0.3f, 1}, {0.4f, 1}, {0.5f, 1},
                  {0.6f, 2}, {0.7f, 2}, {0.8f, 0}, {0.9f, 0}, {1.0f, 0}};
    float previous = 0.0f;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.speed);
        Frame(0.1f);
        tank.mPreviousState.mSpeed = previous;
        tank.mCurrentState.mSpeed = f.speed;
        tank.mCurrentState.mThrottle = 1;
        tank.UpdateBodySway();
        // Set after the call, as the state of the frame just finished. Setting it before would
        // hide the change of throttle from the first frame.
        tank.mPreviousState.mThrottle = 1;
        previous = f.speed;
        EXPECT_EQ(tank.mSwayState, f.state);
        if (f.speed == 0.1f) {
            EXPECT_GT(tank.mBodyAngularVelocity.Length(), 0.0f) << "the start jolt";
        }
    }
}

TEST_F(GroundVehicleMotionTest, AWheeledEngineFadesFromIdleToDriveWithSpeed) {
    SimGroundVehicle& jeep = Wheeled();
    // The speeds are rest, the record's top speed of 10, and half of it. The drive loop is loudest
    // at half speed and drops to 0.75 at the top, while the idle loop falls from 1 to 0.5 and then
    // 0.4 without ever stopping.
    const struct {
        float speed;
        float idle;
        float drive;
        bool drivePlaying;
    } cases[] = {
        {0.0f, 1.0f, 0.0f, false},
        {10.0f, 0.4f, 0.75f, true},
        {5.0f, 0.5f, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        jeep.mWheelsSettled = 0;
        jeep.mCurrentState.mVelocity = KvVector3(c.speed, 0.0f, 0.0f);
        // Equal velocities in both states make this a steady speed, so no case sees a change left
        // over from the one before.
        jeep.mPreviousState.mVelocity = jeep.mCurrentState.mVelocity;
        jeep.UpdateWheeledSounds();
        TsFakeSoundObject* idle = Sound(jeep.mIdleSound);
        TsFakeSoundObject* drive = Sound(jeep.mDriveSound);
        ASSERT_NE(idle, nullptr);
        ASSERT_NE(drive, nullptr);
        EXPECT_FLOAT_EQ(idle->mVolume, c.idle);
        EXPECT_FLOAT_EQ(drive->mVolume, c.drive);
        EXPECT_TRUE(idle->mPlaying);
        EXPECT_EQ(drive->mPlaying, c.drivePlaying);
    }
    // Destroyed, both loops go.
    jeep.mCurrentState.mDestroyedTime = 1.0f;
    jeep.UpdateWheeledSounds();
    EXPECT_EQ(jeep.mIdleSound, nullptr);
    EXPECT_EQ(jeep.mDriveSound, nullptr);
}

TEST_F(GroundVehicleMotionTest, ATanksEnginePitchRisesWithSpeedAndItsTrackMarksFollowTheMotion) {
    SimGroundVehicle& tank = Tracked();
    // Both pitches lie on straight lines from 12000. Idle gains 1500 for each unit of speed, so 2
    // gives 15000 and 4 gives 18000; drive gains 2512.5, giving 17025 and 22050. At rest the drive
    // frequency is 0 and not 12000, because that loop is not playing.
    const struct {
        float speed;
        int32_t drive;
        int32_t idle;
        bool marks;
    } cases[] = {
        {4.0f, 22050, 18000, true},
        {2.0f, 17025, 15000, true},
        {0.0f, 0, 12000, false},
    };
    float previous = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // The previous velocity comes from the case before, so the rows run as one drive that
        // slows from 4 to 2 to rest and can't be reordered freely.
        tank.mPreviousState.mVelocity = KvVector3(previous, 0.0f, 0.0f);
        tank.mCurrentState.mVelocity = KvVector3(c.speed, 0.0f, 0.0f);
        tank.mCurrentState.mThrottle = 1;
        tank.UpdateTrackedEffects();
        previous = c.speed;
        EXPECT_EQ(tank.mDriveFrequency, c.drive);
        EXPECT_EQ(tank.mIdleFrequency, c.idle);
        ASSERT_NE(tank.mIdleSound, nullptr);
        EXPECT_EQ(Sound(tank.mIdleSound)->mFrequency, c.idle);
        EXPECT_EQ(Sound(tank.mDriveSound)->mPlaying, c.speed > 0.0f);
        for (const VehicleTrack& track : tank.mTracks) {
            const VehTestEffects::Made* mark = mEffects.Find(track.mTrackMark);
            ASSERT_NE(mark, nullptr);
            EXPECT_EQ(mark->mEmission[0], c.marks ? 0.5f : 0.0f);
        }
    }
    // Turning on the spot keeps the drive loop silent.
    tank.mCurrentState.mHeading = 1.0f;
    tank.mPreviousState.mVelocity = KvVector3();
    tank.mCurrentState.mVelocity = KvVector3();
    tank.UpdateTrackedEffects();
    EXPECT_FALSE(Sound(tank.mDriveSound)->mPlaying);
}

TEST_F(GroundVehicleMotionTest, WithoutADriverAWheeledVehicleStopsDeadAndATrackedOneKeepsItsSpeed) {
    SimGroundVehicle& jeep = Wheeled();
    SimGroundVehicle& tank = Tracked(0.0f, "t72.vcl", KvVector3(5.0f, 2.0f, 0.0f));
    for (SimGroundVehicle* v : {&jeep, &tank}) {
        v->mCurrentState.mSpeed = 3.0f;
        v->mCurrentState.mTargetSpeed = 3.0f;
        // The throttle bit is needed for the tank: without it UpdateSpeed would keep the speed but
        // give a zero velocity. Speed equals target, so neither accelerating nor braking applies
        // and 3 must come out unchanged.
        v->mCurrentState.mThrottle = 1;
    }
    Frame(0.1f);
    jeep.UpdateSpeed();
    tank.UpdateSpeed();
    EXPECT_EQ(jeep.mCurrentState.mSpeed, 0.0f);
    EXPECT_EQ(jeep.mCurrentState.mTargetSpeed, 0.0f);
    EXPECT_EQ(jeep.mCurrentState.mVelocity.Length(), 0.0f);
    EXPECT_EQ(tank.mCurrentState.mSpeed, 3.0f);
    EXPECT_NEAR(tank.mCurrentState.mVelocity.Length(), 3.0f, 1e-5f);
}

TEST_F(GroundVehicleMotionTest, TheSteeringTakesTheShortWayRoundWithinItsLock) {
    // In degrees. 355 less 5 is 350, which wraps to -10, and the mirrored case gives 10. 185 wraps
    // to -175 and is clamped to the lock at -40, so just past half a turn the wheels steer the
    // other way. 30 is inside the lock and passes through.
    const struct {
        float heading;
        float facing;
        float steer;
    } cases[] = {
        {355.0f, 5.0f, -10.0f},
        {5.0f, 355.0f, 10.0f},
        {185.0f, 0.0f, -40.0f},
        {30.0f, 0.0f, 30.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_NEAR(SimGroundVehicle::SteerAngle(c.heading * kVehicleDegree, c.facing * kVehicleDegree),
                    c.steer * kVehicleDegree, 1e-4f);
    }
}

TEST_F(GroundVehicleMotionTest, ASoldierIsRunOverOnlyAtTheFaceTheVehicleDrivesInto) {
    SimGroundVehicle& tank = Tracked();
    // The tank's box runs from -2 to 2 along x; with the soldier's 0.3 the faces stand at 2.3.
    const struct {
        const char* name;
        uint8_t throttle;
        float x;
        float speed;
        bool runOver;
    } cases[] = {
        {"reversing at the rear face", 2, 5.0f - 2.3f + 0.15f, 3.0f, true},
        {"reversing 0.3 inside the rear face", 2, 5.0f - 2.3f + 0.3f, 3.0f, false},
        {"reversing past the front", 2, 5.0f + 2.3f, 3.0f, false},
        {"forward at the front face", 1, 5.0f + 2.3f - 0.1f, 3.0f, true},
        {"forward too slow", 1, 5.0f + 2.3f - 0.1f, 0.5f, false},
        {"standing", 0, 5.0f + 2.3f, 3.0f, false},
    };
    // A fresh id for each soldier lets the message check tell whose casualty was posted, since the
    // earlier soldiers stay registered.
    int32_t id = 80;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mMessages.Clear();
        SimHuman& soldier = Soldier(++id, KvVector3(c.x, 5.0f, 0.0f));
        tank.mCurrentState.mThrottle = c.throttle;
        tank.mCurrentState.mSpeed = c.speed;
        // Seen from the tank at x 5, the first soldier is at -2.15, inside the rear band of -2.5
        // to -2.1, and the second at -2.0 is outside it. The forward cases stand at 2.2, inside
        // 2.1 to 2.5, so there the speed alone decides. With no throttle no face counts.
        tank.RunOverHuman(&soldier);
        const auto wounds = mMessages.WithId(kMsgID_SoldierCasualty);
        ASSERT_EQ(wounds.size(), c.runOver ? 1u : 0u);
        if (c.runOver) {
            // The message carries the soldier's id, then the bone and the wound kind that
            // RunOverHuman passes to PostWound.
            EXPECT_EQ(wounds[0]->Param(0)->GetLong(), id);
            EXPECT_EQ(wounds[0]->Param(1)->GetUChar(), 3);
            EXPECT_EQ(wounds[0]->Param(2)->GetUChar(), 0x11);
        }
    }
}

TEST_F(GroundVehicleMotionTest, AVehicleAheadOrAWallStopsTheMoveAndAVehicleBesideDoesNot) {
    // At 4.5 the tank's front reaches 6.5, into the tank standing at 8 whose rear is at 6. The one
    // beside lies about 74 degrees off the facing, outside the 45 degree cone, so even an overlap
    // wouldn't block. Against the wall, 8.5 puts the front at 10.5 and 7.5 puts it at 9.5.
    const struct {
        const char* name;
        bool other;
        KvVector3 at;
        float to;
        bool blocked;
    } cases[] = {
        {"a vehicle ahead", true, {8.0f, 5.0f, 0.0f}, 4.5f, true},
        {"a vehicle beside", true, {5.0f, 6.8f, 0.0f}, 4.5f, false},
        // The room's east wall stands at x 10; the tank's box reaches 2 ahead of it.
        {"the east wall", false, {}, 8.5f, true},
        {"short of the east wall", false, {}, 7.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimGroundVehicle& tank = Tracked(0.0f, "t72.vcl", KvVector3(4.0f, 5.0f, 0.0f));
        if (c.other) {
            Tracked(0.0f, "t80.vcl", c.at).SetId(51);
        }
        KvVector3 position(c.to, 5.0f, 0.0f);
        EXPECT_EQ(tank.CheckMove(KvVector3(4.0f, 5.0f, 0.0f), position), c.blocked);
        // A blocked move gives back the start position, and a free one leaves the wanted position
        // untouched.
        EXPECT_EQ(position.x, c.blocked ? 4.0f : c.to);
        // Otherwise the next case's sweep could find the vehicles of this one.
        mVehicles.clear();
    }
}

// Splits damage into posting and applying. HitFlags reads the casualty messages that a hit has
// posted, and Deliver applies them and clears the recorder, so the flags have to be read before
// Deliver is called.
class GroundVehicleDamageTest : public GroundVehicleMotionTest {
protected:
    // Every shot of the test gun pierces with this much, before the armour.
    void Piercing(float power) {
        mData.mGun->mVelocityCoefficients[0] = 1.0f;
        mData.mGun->mKillCoefficients[0] = power;
    }
    void Shoot(SimGroundVehicle& v, uint32_t material, const KvVector3& at) {
        // Passed by reference: it goes in as 1 and must come back as 0. The material is packed
        // from bit 8 upward, so material 3 is handed over as 0x300.
        float energy = 1.0f;
        v.ApplyShotHit(nullptr, 2, material << 8, 10.0f, at, KvVector3(-1.0f, 0.0f, 0.0f),
                       at - KvVector3(10.0f, 0, 0), KvVector3(1.0f, 0.0f, 0.0f), energy);
        EXPECT_EQ(energy, 0.0f) << "the vehicle stops the bullet";
    }
    // Every 443 posted since the last call, applied as the server's handler applies it; the ids
    // of all messages posted, in order.
    std::vector<uint16_t> Deliver(SimGroundVehicle& v) {
        std::vector<uint16_t> ids;
        std::vector<KvGameMessage*> hits;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            ids.push_back(m.id);
            if (m.id == kMsgID_VehicleCasualty) {
                // Keeps the message alive after the recorder is cleared below; the matching
                // RemoveRef follows once it has been applied.
                m.message->AddRef();
                hits.push_back(m.message);
            }
        }
        // Cleared before applying, so that the second loop collects just what the applying itself
        // posts and no id is listed twice.
        mMessages.Clear();
        for (KvGameMessage* hit : hits) {
            v.ApplyVehicleDamage(hit->GetParam(1)->GetULong(), hit->GetParam(2)->GetUShort(),
                                 hit->GetParam(3)->GetFloat3(), hit->GetParam(4)->GetFloat3());
            hit->RemoveRef();
        }
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            ids.push_back(m.id);
        }
        mMessages.Clear();
        return ids;
    }
    static uint16_t LastFlags(const std::vector<uint16_t>& flags) { return flags.empty() ? 0 : flags.back(); }
    std::vector<uint16_t> HitFlags() const {
        std::vector<uint16_t> flags;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_VehicleCasualty)) {
            flags.push_back(m->Param(2)->GetUShort());
        }
        return flags;
    }
};

TEST_F(GroundVehicleDamageTest, TheTenthHitOnTheWeakSpotDestroysTheVehicleWhateverItsArmourAndHitPoints) {
    SimGroundVehicle& tank = Tracked();
    ASSERT_EQ(tank.mArmour, 1000.0f);
    Piercing(1.0f);
    const KvVector3 hull(5.0f, 5.0f, 1.5f);
    // The hit is delivered in every round, so the vehicle is known to be intact before the next
    // shot. Armour 1000 against a power of 1 means the count of hits, and not the damage, brings
    // the end.
    for (int shot = 1; shot <= 10; ++shot) {
        SCOPED_TRACE(shot);
        mMessages.Clear();
        Shoot(tank, 14, hull);
        const std::vector<uint16_t> flags = HitFlags();
        ASSERT_EQ(flags.size(), 1u) << "armour this strong still reports every hit";
        // The tenth hit adds 0x01, the bit that comes with destruction throughout these tests, and
        // 0x20 to the plain part hit of 0x02.
        EXPECT_EQ(flags[0], shot < 10 ? 0x02 : 0x23);
        Deliver(tank);
        EXPECT_EQ(tank.IsIntact(), shot < 10);
    }
    EXPECT_EQ(tank.mHitPoints, 120.0f) << "never rolled";
    ASSERT_FALSE(mEffects.mAnimations.empty());
    EXPECT_EQ(mEffects.mAnimations.back(), "vehicle_modeld0.anm");
    EXPECT_EQ(mEffects.mHelperTags, std::vector<std::string>{"[d0]"});
    EXPECT_TRUE(tank.mAnimationActive || mDisplay.mAnimationLength == 0.0f);
}

TEST_F(GroundVehicleDamageTest, EachOutcomeReachesEveryMachineAsOneSequenceOfMessages) {
    ExplosionData blast;
    blast.mCombatCoefficients[0][ExplosionData::kRowV0] = 1.0f;
    blast.mCombatCoefficients[0][ExplosionData::kRowK1] = 10.0f;
    // Messages lists the ids in the order Deliver saw them, with 443 for the casualty itself.
    // Flags holds what that casualty carried: 0x02 for a shot, 0x04 for a blast, and 0x01 added
    // when the vehicle is destroyed. The shot that doesn't pierce posts nothing at all. Of the two
    // ways to be destroyed, the blast alone plays the animation here.
    const struct {
        const char* name;
        bool tracked;
        float armour;
        float power;
        bool byBlast;
        std::vector<uint16_t> messages;
        std::vector<uint16_t> flags;
        bool destroyed;
        bool animation;
    } cases[] = {
        {"a shot to no hit points", false, 0.0f, 5.0f, false, {443, 387}, {0x03}, true, false},
        {"a blast to no hit points", false, 0.0f, 5.0f, true, {443}, {0x05}, true, true},
        {"a shot on strong armour", true, 1000.0f, 5.0f, false, {443}, {0x02}, false, false},
        {"a shot that does not pierce", false, 0.0f, 0.0f, false, {}, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The effects recorder keeps adding up, so without this a later case would see the
        // animation of an earlier one.
        mEffects.mAnimations.clear();
        mEffects.mHelperTags.clear();
        SimGroundVehicle& v = c.tracked ? Tracked(0.0f, "t80.vcl") : Wheeled();
        v.mArmour = c.armour;
        // One point left, so a single hit that gets through the armour is enough to destroy.
        v.mHitPoints = 1.0f;
        const float hitPoints = v.mHitPoints;
        Piercing(c.power);
        mMessages.Clear();
        if (c.byBlast) {
            v.ApplyBlastDamage(nullptr, blast, 0, false, false, true, true, nullptr, 1.0f,
                               KvVector3(5.0f, 8.0f, 0.0f), KvVector3(0.0f, 1.0f, 0.0f), true);
        } else {
            Shoot(v, 3, KvVector3(5.0f, 5.0f, 1.5f));
        }
        EXPECT_EQ(HitFlags(), c.flags);
        const std::vector<uint16_t> ids = Deliver(v);
        EXPECT_EQ(ids, c.messages);
        EXPECT_EQ(v.IsDestroyed(), c.destroyed);
        EXPECT_EQ(!mEffects.mAnimations.empty(), c.animation);
        EXPECT_EQ(mEffects.mHelperTags,
                  c.animation ? std::vector<std::string>{"[d0]"} : std::vector<std::string>{})
            << "the destroyed model's effects come with its animation";
        if (!c.destroyed) {
            EXPECT_EQ(v.mHitPoints, hitPoints);
        }
        // Each case starts with its own vehicle and none of the earlier ones left standing.
        mVehicles.clear();
    }
}

TEST_F(GroundVehicleDamageTest, TheMainGunFlashesLightsUpAndSoundsByTheVehiclesType) {
    // Has to be set before Tracked is called, because the weapons are added to the record while
    // the vehicle is being made.
    mArmedTracks = true;
    const struct {
        const char* file;
        std::vector<std::string> sounds;
        int32_t lurch;
    } cases[] = {
        {"t72.vcl", {"w_t72fire.wav"}, 1},
        {"t80.vcl", {"w_t80fire.wav"}, 1},
        {"tank_m1.vcl", {"w_abramfire.wav"}, 1},
        {"bmp.vcl", {}, 1},
        {"mobile_howitzer.vcl", {"w_howitzer_sf.wav", "w_midairtank.wav"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SimGroundVehicle& v = Tracked(0.0f, c.file);
        ASSERT_TRUE(v.mInventory.IsThrownItem(0));
        mSound.mPlayedAt.clear();
        // Fired twice so that the checks below catch a flash or light that piles up: one of each
        // may be alive, while the sounds are expected once per shot.
        v.Fire(0);
        v.Fire(0);
        // The second shot's flash and light are shown; the first shot's were given back.
        const std::vector<VehTestEffects::Made*> flashes = mEffects.Alive(52, false);
        const std::vector<VehTestEffects::Made*> lights = mEffects.Alive(0, true);
        ASSERT_EQ(flashes.size(), 1u);
        ASSERT_EQ(lights.size(), 1u);
        const KvVector3 muzzle = v.GetMuzzlePosition(0);
        EXPECT_EQ(flashes[0]->mPoint, muzzle);
        EXPECT_EQ(flashes[0]->mDirection, v.GetMuzzleDirection(0));
        EXPECT_EQ(lights[0]->mPoint, muzzle);
        const float light[9] = {0.0f, 0.0f, 0.0f, 20.0f, 20.0f, 0.1f, 25.0f, 0.0f, 0.0f};
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(lights[0]->mValues[i], light[i]) << i;
        }
        EXPECT_EQ(lights[0]->mDuration, 1.3f);

        std::vector<std::string> played;
        for (const auto& sound : mSound.mPlayedAt) {
            played.push_back(sound.mFile);
        }
        // The whole list repeats in firing order, so for two sounds the played list runs first,
        // second, first, second.
        std::vector<std::string> twice = c.sounds;
        twice.insert(twice.end(), c.sounds.begin(), c.sounds.end());
        EXPECT_EQ(played, twice);
        if (c.sounds.size() == 2) {
            // The shell in flight a quarter second on, 80 to 120 along the shot.
            const auto& flight = mSound.mPlayedAt[1];
            EXPECT_EQ(flight.mDelay, 0.25f);
            EXPECT_EQ(flight.mRoomId, 0xFFFF);
            const float along = (flight.mPosition - muzzle).Length();
            EXPECT_GE(along, 80.0f);
            EXPECT_LE(along, 120.0f);
        }
        // Fired along the hull, a tank rocks back first; the howitzer does not rock.
        EXPECT_EQ(v.mLurchState, c.lurch);
        EXPECT_EQ(v.mLurchForwardFirst, 0);

        // The machine gun beside it shows no flash of the main gun's.
        ASSERT_TRUE(v.mInventory.IsFirearm(1));
        v.Fire(1);
        EXPECT_EQ(mEffects.Alive(52, false).size(), 1u);
        // Destroying the vehicle must hand back both the flash and the light, or they would stay
        // in the effects system without an owner.
        mVehicles.clear();
        EXPECT_TRUE(mEffects.Alive(52, false).empty()) << "the vehicle gives its flash back";
        EXPECT_TRUE(mEffects.Alive(0, true).empty());
    }
}

TEST_F(GroundVehicleDamageTest, AHitShowsWhereItStruckAndTheEngineCatchesFireOnce) {
    SimGroundVehicle& tank = Tracked();
    const KvVector3 point(5.0f, 5.0f, 1.0f);
    const KvVector3 direction(0.0f, 1.0f, 0.0f);
    // For a blast the upper half of info gives the scorch kind: 2 shifted by 16 gives kind 2. Flag
    // 0x08 moves the mark 0.2 along the direction, here from y 5 to 5.2. Flag 0x10 is the engine.
    // None of the rows carries 0x01, so the tank has to stay intact throughout.
    const struct {
        const char* name;
        uint32_t info;
        uint16_t flags;
        bool scorched;
        KvVector3 at;
        int32_t kind;
        std::vector<std::string> fires;
    } cases[] = {
        {"a blast", 2u << 16, 0x04, true, point, 2, {}},
        {"a blast whose effect stands off the hull",
         1u << 16,
         0x04 | 0x08,
         true,
         point + direction * 0.2f,
         1,
         {}},
        {"a shot on a part", 0, 0x02, false, {}, 0, {}},
        {"a shot into the engine", 0, 0x02 | 0x10, false, {}, 0, {"[eb]"}},
        {"the burning engine shot again", 0, 0x02 | 0x10, false, {}, 0, {}},
    };
    // All rows hit the same tank, and the order counts: the fourth sets the engine burning, and
    // the fifth expects no second fire because of it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mEffects.mScorches.clear();
        mEffects.mHelperTags.clear();
        const float at[3] = {point.x, point.y, point.z};
        const float along[3] = {direction.x, direction.y, direction.z};
        tank.ApplyVehicleDamage(c.info, c.flags, at, along);
        ASSERT_EQ(mEffects.mScorches.size(), c.scorched ? 1u : 0u);
        if (c.scorched) {
            EXPECT_EQ(mEffects.mScorches[0].mNode, tank.mSceneNode);
            EXPECT_EQ(mEffects.mScorches[0].mPoint, c.at);
            EXPECT_EQ(mEffects.mScorches[0].mKind, c.kind);
        }
        EXPECT_EQ(mEffects.mHelperTags, c.fires);
        EXPECT_TRUE(tank.IsIntact());
    }
    EXPECT_EQ(tank.mEngineBurning, 1);
    // A blast that wrecks the engine sets it burning without the fire of a shot.
    SimGroundVehicle& other = Tracked(0.0f, "t80.vcl");
    mEffects.mHelperTags.clear();
    // Calls the result step directly with the blast and engine bits together, on a second tank
    // whose engine isn't burning yet.
    other.ApplyHitResult(0, 0x04 | 0x10, direction, point);
    EXPECT_EQ(other.mEngineBurning, 1);
    EXPECT_TRUE(mEffects.mHelperTags.empty());
}

TEST_F(GroundVehicleDamageTest, AHitOnAPartTheVehicleDoesNotHaveIsDroppedWithALine) {
    SimGroundVehicle& jeep = Wheeled();
    const float point[3] = {5.0f, 5.0f, 1.0f};
    const float direction[3] = {1.0f, 0.0f, 0.0f};
    // For a shot the first argument is the part's index. This jeep has no parts, so 7 is out of
    // range and the whole hit is dropped, its destroyed bit included: the vehicle stays intact,
    // nothing is posted, and one log line remains.
    jeep.ApplyVehicleDamage(7, SimGroundVehicle::kHitShotPart | SimGroundVehicle::kHitDestroyed, point,
                            direction);
    EXPECT_TRUE(jeep.IsIntact());
    EXPECT_TRUE(mMessages.Messages().empty());
    EXPECT_TRUE(mLog.Contains("SimGroundVehicle: Cargo Truck: a hit on part 7 of 0 is dropped\n"))
        << mLog.Text();
    // A blast names no part: the same value is its explosion's look, and it applies.
    jeep.ApplyVehicleDamage(7, SimGroundVehicle::kHitBlast | SimGroundVehicle::kHitDestroyed, point,
                            direction);
    EXPECT_FALSE(jeep.IsIntact());
}

TEST_F(GroundVehicleDamageTest, AStruckTyreGoesFlatAndDeflatesOverASecond) {
    SimGroundVehicle& jeep = Wheeled();
    Piercing(5.0f);
    // Far above the gun's power of 5, so what follows comes from the tyres and not from lost hit
    // points.
    jeep.mArmour = 1000.0f;
    // On the front-left tyre, whose centre stands at (6.5, 6, 0.4).
    Shoot(jeep, 3, KvVector3(6.5f, 6.0f, 0.5f));
    // The tyre bit is 0x40 shifted by the wheel's index, and index 0 leaves it at 0x40. The 0x02
    // beside it is the ordinary shot bit.
    ASSERT_EQ(HitFlags(), std::vector<uint16_t>{0x02 | 0x40});
    EXPECT_EQ(Deliver(jeep), std::vector<uint16_t>{443});
    VehicleWheel& tyre = jeep.mWheels[0];
    EXPECT_EQ(tyre.mFlat, 1);
    ASSERT_FALSE(mSound.mPlayedAt.empty());
    EXPECT_EQ(mSound.mPlayedAt.back().mFile, "e_tire.wav");
    const float rest = tyre.mRestRadius;
    // Half way through the second the radius is 1 - 0.5 * 0.3 = 0.85 of its rest value.
    Frame(0.5f);
    jeep.UpdateModelAnimation();
    EXPECT_NEAR(tyre.mRadius, 0.85f * rest, 1e-3f);
    // Now 1.1 s after the hit, past the end of the second, so the radius is set to exactly 0.7 of
    // rest and the deflating flag is cleared.
    Frame(0.6f);
    jeep.UpdateModelAnimation();
    EXPECT_NEAR(tyre.mRadius, 0.7f * rest, 1e-6f);
    EXPECT_EQ(tyre.mDeflating, 0);
    // The other front tyre as well: a wheeled vehicle with both gone is destroyed.
    mMessages.Clear();
    // The same x on the other side, at y 4: this is the front right tyre, wheel 2, because the two
    // left wheels come first.
    Shoot(jeep, 3, KvVector3(6.5f, 4.0f, 0.5f));
    // The bit for wheel 2 is 0x40 shifted by 2, or 0x100. The destroyed bit 0x01 is already in the
    // posted message, before anything is delivered, because the front left tyre was flat from the
    // earlier delivery.
    EXPECT_EQ(HitFlags(), std::vector<uint16_t>{0x02 | 0x01 | (0x40 << 2)});
}

} // namespace
