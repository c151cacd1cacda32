/*
 * Checks how a ground vehicle is put together from a fake model and a record: its kind, wheels,
 * springs, sounds, trails, target points and seats. A test first fills mDisplay.mModel and mData,
 * then calls Make, because the vehicle reads both while it is being built. Expected numbers follow
 * from the helper and node positions that Model and TrackedModel place. Tests that loop over cases
 * with a new model destroy the vehicle at the end of the case, before the nodes it points to are
 * replaced.
 */
#include "objects/vehicles/sim_ground_vehicle.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/objects/sim_vehicle_test_fixture.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_room.h"

namespace {

// The render world as far as a vehicle's tracks ask it: the animation period of each node.
class GvTestWorld final : public IKvWorldInterface {
public:
    // Puts itself in place of the global world interface for as long as it lives. Construct it
    // before Make, since the periods are set while the vehicle is built. If two were nested, they
    // would have to end in reverse order for the right pointer to come back.
    GvTestWorld() : mPrevious(gKvWorldInterface) { gKvWorldInterface = this; }
    ~GvTestWorld() { gKvWorldInterface = mPrevious; }
    // A copy would put the previous interface back a second time when destroyed, possibly while
    // the first object is still meant to be in use.
    GvTestWorld(const GvTestWorld&) = delete;
    GvTestWorld& operator=(const GvTestWorld&) = delete;

    // Keeps the last period per node. A node that was not given one has no entry, so a test can
    // tell "not set" from a value.
    void SetNodeAnimationPeriod(IKvNode* node, float milliseconds) override { mPeriods[node] = milliseconds; }

    std::map<IKvNode*, float> mPeriods;

private:
    IKvWorldInterface* mPrevious;
};

// Adds model builders to the shared vehicle fixture. They replace mDisplay.mModel as a whole, so
// they belong before Make and after earlier vehicles are gone.
class SimGroundVehicleTest : public SimVehicleTest {
protected:
    // Two tracks, each with its two ground contacts.
    void TrackedModel() {
        mDisplay.mModel = std::make_unique<VehTestNode>();
        mDisplay.mModel->Add("<body>", KvVector3(0.0f, 0.0f, 0.5f));
        for (const auto& [name, y] :
             {std::pair<const char*, float>{"<lefttrack>", 1.2f}, {"<righttrack>", -1.2f}}) {
            // The nodes stand 0.3 up and their contact helpers 0.3 down, which puts the contacts
            // at z = 0 in model space.
            VehTestNode& track = mDisplay.mModel->Add(name, KvVector3(0.0f, y, 0.3f));
            track.mHelpers["contactpoint0"] = KvVector3(2.0f, 0.0f, -0.3f);
            track.mHelpers["contactpoint1"] = KvVector3(-2.0f, 0.0f, -0.3f);
        }
    }
    // The cast is unchecked, so it is meant for sounds that came from the fixture's fake sound
    // manager.
    TsFakeSoundObject* Sound(IOruSoundObject* sound) { return static_cast<TsFakeSoundObject*>(sound); }

    // A model with a "<body>" carrying two seats, and `perSide` wheels a side with their anchors.
    void Model(int perSide, int right = -1) {
        mDisplay.mModel = std::make_unique<VehTestNode>();
        // The body is lifted by 0.5, so a body helper's height differs from its height in the
        // model. A mix-up of the two frames therefore shows in the expected values.
        VehTestNode& body = mDisplay.mModel->Add("<body>", KvVector3(0.0f, 0.0f, 0.5f));
        for (const char* h : {"seat0", "eject0", "seat1", "eject1"}) {
            body.mHelpers[h] = KvVector3(0.5f, 0.0f, 1.0f);
        }
        // A negative right count means as many wheels as on the left; giving it explicitly makes
        // uneven sides.
        const struct {
            const char* node;
            const char* anchor;
            float y;
            int count;
        } sides[] = {{"<leftwheel%d>", "leftwheel%danchor", 1.0f, perSide},
                     {"<rightwheel%d>", "rightwheel%danchor", -1.0f, right < 0 ? perSide : right}};
        for (const auto& side : sides) {
            for (int i = 0; i < side.count; ++i) {
                char name[32];
                std::snprintf(name, sizeof(name), side.node, i);
                // Wheels stand 1 apart from x = 1.5 backwards, so three a side are at 1.5, 0.5 and
                // -0.5. The hub height of 0.4 becomes the wheel's radius.
                mDisplay.mModel->Add(name, KvVector3(1.5f - 1.0f * static_cast<float>(i), side.y, 0.4f));
                std::snprintf(name, sizeof(name), side.anchor, i);
                mDisplay.mModel->mHelpers[name] =
                    KvVector3(1.5f - 1.0f * static_cast<float>(i), side.y, 0.9f);
                // The body carries a helper of the same name. At 0.4 in the body's frame plus the
                // lift of 0.5 it meets the model's own helper at 0.9.
                body.mHelpers[name] = KvVector3(1.5f - 1.0f * static_cast<float>(i), side.y, 0.4f);
            }
        }
    }
};

// Pins the precedence of the rules. The same name gives a truck with six wheels and a jeep with
// four, since the count goes before the words and "jeep" before "humvee". A wheeled "car" falls
// back to the tracked kind with 120 hit points but keeps kTrackedNone, because its name is not
// searched for tracked types. "howitzer" takes the lurch away whether the vehicle has wheels or
// tracks.
TEST_F(SimGroundVehicleTest, KindAndHitPointsComeFromTheWheelsAndTheWordsOfTheName) {
    const struct {
        const char* file;
        int32_t type;
        int perSide;
        int32_t kind;
        int32_t tracked;
        float hitPoints;
        uint8_t lurch;
    } cases[] = {
        {"jeep_humvee.vcl", 1, 3, kGroundVehicleTruck, kTrackedNone, 60.0f, 0},
        {"jeep_humvee.vcl", 0, 2, kGroundVehicleJeep, kTrackedNone, 30.0f, 0},
        {"humvee.vcl", 1, 2, kGroundVehicleHumvee, kTrackedNone, 40.0f, 0},
        {"pickup.vcl", 1, 2, kGroundVehiclePickup, kTrackedNone, 40.0f, 0},
        {"car.vcl", 1, 2, kGroundVehicleTracked, kTrackedNone, 120.0f, 1},
        {"car_howitzer.vcl", 1, 2, kGroundVehicleTracked, kTrackedNone, 120.0f, 0},
        {"t72.vcl", 6, 0, kGroundVehicleTracked, kTrackedT72, 120.0f, 1},
        {"mobile_howitzer.vcl", 6, 0, kGroundVehicleTracked, kTrackedMobileHowitzer, 120.0f, 0},
        {"tank_m1_t72.vcl", 6, 0, kGroundVehicleTracked, kTrackedTankM1, 120.0f, 1},
        {"brad_bmp.vcl", 2, 0, kGroundVehicleTracked, kTrackedBrad, 120.0f, 1},
        {"tractor.vcl", 6, 0, kGroundVehicleTracked, kTrackedOther, 120.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " type " + std::to_string(c.type));
        // With no wheels a side the model also has no track nodes, so the tracked cases show that
        // a vehicle is still built without them.
        Model(c.perSide);
        mData.Record(c.file, c.type);
        SimGroundVehicle& v = Make(c.file);
        EXPECT_EQ(v.IsWheeled(), c.type == 0 || c.type == 1);
        EXPECT_EQ(v.mWheels.GetCount(), v.IsWheeled() ? 2 * c.perSide : 0);
        EXPECT_EQ(v.mKind, c.kind);
        EXPECT_EQ(v.mTrackedType, c.tracked);
        EXPECT_EQ(v.mHitPoints, c.hitPoints);
        EXPECT_EQ(v.mRecoilLurch, c.lurch);
        // The two seats come from the body's helpers and do not depend on the kind.
        EXPECT_EQ(v.GetSeatCount(), 2);
        // Destroys the vehicle while its model still exists; the next case's Model call replaces
        // the nodes.
        mVehicles.clear();
    }
}

// Follows the numbers from nodes to springs for six wheels, of which indices 0 to 2 are the left
// side and 3 to 5 the right.
TEST_F(SimGroundVehicleTest, WheelsAndSpringsComeFromTheModelsNodesAndAnchors) {
    Model(3);
    mData.Record("truck.vcl", 1);
    SimGroundVehicle& v = Make("truck.vcl");
    ASSERT_EQ(v.mWheels.GetCount(), 6);
    // Left side first, then right.
    EXPECT_EQ(v.mWheels[0].mRestPosition.y, 1.0f);
    // Index 3 is the first right wheel, hence the negative y.
    EXPECT_EQ(v.mWheels[3].mRestPosition.y, -1.0f);
    EXPECT_EQ(v.mWheels[1].mRestRadius, 0.4f);
    // From the hub at 0.4 straight up to the model's anchor helper at 0.9.
    EXPECT_NEAR(v.mWheels[1].mRestLength, 0.5f, 1e-4f);
    ASSERT_TRUE(v.HasSuspension());
    ASSERT_EQ(v.mAnchors.GetCount(), 6);
    // The body point: the body's helper carried into model space by the body's 0.5 m lift.
    EXPECT_NEAR(v.mAnchors[4].mBodyPoint.z, 0.9f, 1e-6f);
    // Index 4 is right wheel 1, whose helper is "rightwheel1anchor". A y of 1 would mean that the
    // left side's helper had been read.
    EXPECT_EQ(v.mAnchors[4].mBodyPoint.y, -1.0f);
    EXPECT_NEAR(v.mAnchors[4].mRestLength, 0.5f, 1e-4f);
}

// Each refused case breaks one condition: fewer than two wheels on the left, unequal sides, or a
// zero in the record. The wheel mass is left as Record gives it, and the first case, which does
// get its springs, shows that this value is not zero.
TEST_F(SimGroundVehicleTest, SpringsThatCouldNotWorkAreNotBuiltAndTheLogSaysWhy) {
    const struct {
        const char* name;
        int left;
        int right;
        float bodyMass;
        float topSpeed;
        bool suspension;
        const char* log;
    } cases[] = {
        {"two a side", 2, 2, 1000.0f, 3.0f, true, nullptr},
        {"one a side", 1, 1, 1000.0f, 3.0f, false, "has 1 left and 1 right wheels, not two or more a side"},
        {"uneven sides", 3, 2, 1000.0f, 3.0f, false, "has 3 left and 2 right wheels"},
        {"no body mass", 2, 2, 0.0f, 3.0f, false, "(springy.vcl) has a TopSpeed, WheelMass or BodyMass of 0"},
        {"no top speed", 2, 2, 1000.0f, 0.0f, false,
         "has a TopSpeed, WheelMass or BodyMass of 0: no suspension"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a message from an earlier case could satisfy the search below.
        mLog.Clear();
        Model(c.left, c.right);
        // The record is changed through the reference before Make, as the masses and speed are
        // looked at during building.
        VehicleFile& record = mData.Record("springy.vcl", 1);
        record.mBodyMass = c.bodyMass;
        record.mTopSpeed = c.topSpeed;
        SimGroundVehicle& v = Make("springy.vcl");
        EXPECT_EQ(v.HasSuspension(), c.suspension);
        // A null text means that nothing is checked about the log, not that the log must be empty.
        if (c.log) {
            EXPECT_TRUE(mLog.Contains(c.log)) << mLog.Text();
        }
        mVehicles.clear();
    }
}

// Six a side make 12 wheels, two more than the hit code has bits for. All 12 stay in the list, and
// the excess is just reported.
TEST_F(SimGroundVehicleTest, MoreWheelsThanTheHitCodeHoldsAreLoggedOnce) {
    Model(6);
    mData.Record("centipede.vcl", 1);
    SimGroundVehicle& v = Make("centipede.vcl");
    EXPECT_EQ(v.mWheels.GetCount(), 12);
    const std::string text = mLog.Text();
    const std::string line = "has 12 wheels; hits reach only the first 10";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    // Searches again from one character past the first match; finding nothing proves that the line
    // was written once.
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
}

// Two wheels a side would pass the pair check, so it is the missing body that keeps the springs
// from being built. The seats are loaded from the body node and are missing for the same reason.
TEST_F(SimGroundVehicleTest, AModelWithoutABodyKeepsNoSeatsOrSprings) {
    mDisplay.mModel = std::make_unique<VehTestNode>();
    mDisplay.mModel->Add("<leftwheel0>");
    mDisplay.mModel->Add("<leftwheel1>");
    mDisplay.mModel->Add("<rightwheel0>");
    mDisplay.mModel->Add("<rightwheel1>");
    mData.Record("bare.vcl", 1);
    SimGroundVehicle& v = Make("bare.vcl");
    EXPECT_EQ(v.mBodyNode, nullptr);
    EXPECT_EQ(v.mWheels.GetCount(), 4);
    EXPECT_FALSE(v.HasSuspension());
    EXPECT_EQ(v.GetSeatCount(), 0);
}

// Each row gives the sound files, the drive sound's move threshold and the idle sound's first
// frequency, which is 12000 for tracked vehicles and 0 for wheeled ones. The wheeled "car" has the
// default kind but no tracked type, and gets no sounds at all.
TEST_F(SimGroundVehicleTest, TheEngineSoundsFollowTheKindAndTrackedType) {
    const struct {
        const char* file;
        int32_t type;
        int perSide;
        const char* idle;
        const char* drive;
        float driveThreshold;
        int32_t idleFrequency;
    } cases[] = {
        {"jeep.vcl", 0, 2, "v_car_idle.wav", "v_humvee_c.wav", 1.0f, 0},
        {"humvee.vcl", 1, 2, "v_humvee_id.wav", "v_humvee_g.wav", 1.0f, 0},
        {"pickup.vcl", 1, 2, "v_humvee_id.wav", "v_humvee_g.wav", 1.0f, 0},
        {"truck.vcl", 1, 3, "v_dieseltruck", "v_apc_g.wav", 1.0f, 0},
        {"mobile_howitzer.vcl", 6, 0, "v_bmp3.wav", "v_bmp_g.wav", 2.0f, 12000},
        {"brad.vcl", 6, 0, "v_brad_id.wav", "v_m1_c.wav", 2.0f, 12000},
        {"tank_m1.vcl", 6, 0, "v_m1_id.wav", "v_m1_c.wav", 2.0f, 12000},
        {"bmp.vcl", 6, 0, "v_bmp3.wav", "v_bmp3_g.wav", 2.0f, 12000},
        {"t72.vcl", 6, 0, "v_t72_id.wav", "v_t72_pav.wav", 2.0f, 12000},
        {"t80.vcl", 6, 0, "v_t72_id.wav", "v_t72_pav.wav", 2.0f, 12000},
        {"tractor.vcl", 6, 0, "v_bmp3.wav", "v_bmp_g.wav", 2.0f, 12000},
        {"car.vcl", 1, 2, nullptr, nullptr, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Model(c.perSide);
        mData.Record(c.file, c.type);
        SimGroundVehicle& v = Make(c.file);
        // Both the sounds and the idle file name must be null here. The vehicle is cleared before
        // moving on, as the end of the loop body is skipped.
        if (!c.idle) {
            EXPECT_EQ(v.mIdleSound, nullptr);
            EXPECT_EQ(v.mDriveSound, nullptr);
            EXPECT_EQ(v.GetIdleSoundFile(), nullptr);
            mVehicles.clear();
            continue;
        }
        ASSERT_NE(v.GetIdleSoundFile(), nullptr);
        // rfind with position 0 matches at the start alone, so this is a prefix test. It is needed
        // for the truck, whose idle sound may be one of two files.
        EXPECT_EQ(std::string(v.GetIdleSoundFile()).rfind(c.idle, 0), 0u) << v.GetIdleSoundFile();
        EXPECT_STREQ(v.GetDriveSoundFile(), c.drive);
        ASSERT_NE(v.mIdleSound, nullptr);
        ASSERT_NE(v.mDriveSound, nullptr);
        TsFakeSoundObject* idle = Sound(v.mIdleSound);
        TsFakeSoundObject* drive = Sound(v.mDriveSound);
        EXPECT_TRUE(idle->mLooping && drive->mLooping);
        EXPECT_EQ(idle->mParams.mOwner, &v);
        EXPECT_EQ(idle->mMoveThreshold, 1.0f);
        EXPECT_EQ(drive->mMoveThreshold, c.driveThreshold);
        EXPECT_EQ(idle->mFrequency, c.idleFrequency);
        // The frequency was put on the sound itself while it was made; the vehicle's own record of
        // a pitch stays at -1 until SetIdleFrequency is called.
        EXPECT_EQ(v.mIdleFrequency, -1);
        // Made, not started: the motion step starts them.
        EXPECT_FALSE(idle->mPlaying || drive->mPlaying);
        const std::string truckIdle = v.GetIdleSoundFile();
        if (c.perSide == 3) {
            EXPECT_TRUE(truckIdle == "v_dieseltruck1.wav" || truckIdle == "v_dieseltruck2.wav") << truckIdle;
        }
        // After this the idle and drive pointers serve just for comparison with the released list
        // and are not followed.
        mVehicles.clear();
        // Both loops go back to the sound manager with the vehicle.
        EXPECT_NE(std::find(mSound.mReleased.begin(), mSound.mReleased.end(), idle), mSound.mReleased.end());
        EXPECT_NE(std::find(mSound.mReleased.begin(), mSound.mReleased.end(), drive), mSound.mReleased.end());
    }
}

// Runs through the idle sound's life: pitched and started, left alone when the same pitch comes
// again, and given back by message 336.
TEST_F(SimGroundVehicleTest, TheIdlePitchIsSentOnlyWhenItChangesAndTheIdleGoesWithTheVehicleOutOfTheWorld) {
    TrackedModel();
    mData.Record("t72.vcl", 6);
    SimGroundVehicle& v = Make("t72.vcl");
    TsFakeSoundObject* idle = Sound(v.mIdleSound);
    ASSERT_NE(idle, nullptr);
    // Making the sound may already have set a frequency, so the test counts from here instead of
    // from zero.
    const int before = idle->mFrequencyCount;

    v.SetIdleFrequency(15000);
    v.SetIdleFrequency(15000);
    EXPECT_EQ(idle->mFrequencyCount, before + 1);
    EXPECT_EQ(idle->mFrequency, 15000);
    // Two calls with the same pitch start the loop once, not twice.
    ASSERT_EQ(idle->mPlayed.size(), 1u);
    EXPECT_EQ(idle->mPlayed[0].mFile, "v_t72_id.wav");
    EXPECT_EQ(idle->mPlayed[0].mLoops, -1);

    v.HandleMessage336();
    EXPECT_EQ(v.mIdleSound, nullptr);
    // 0 marks the sound as given back, as opposed to -1 for a pitch not yet set.
    EXPECT_EQ(v.mIdleFrequency, 0);
    EXPECT_NE(std::find(mSound.mReleased.begin(), mSound.mReleased.end(), idle), mSound.mReleased.end());
    EXPECT_NE(v.mDriveSound, nullptr) << "the drive loop stays";
    // Out of the world nothing makes it again.
    const size_t made = mSound.mCreated.size();
    // A new, non-zero pitch would otherwise be a reason to start the sound. Comparing the count of
    // created sounds also rules out one that was made and dropped again.
    v.SetIdleFrequency(16000);
    EXPECT_EQ(v.mIdleSound, nullptr);
    EXPECT_EQ(mSound.mCreated.size(), made);
}

TEST_F(SimGroundVehicleTest, TheEngineSoundsSitOnTheEngineBlockOrAboveTheVehicle) {
    for (const bool block : {true, false}) {
        SCOPED_TRACE(block ? "engine block" : "no engine block");
        Model(2);
        if (block) {
            // The part is added to the body before Make, because the engine block is looked for
            // while the vehicle is built.
            VehTestNode* body = static_cast<VehTestNode*>(mDisplay.mModel->FindNamedNode(KvString("<body>")));
            VehTestNode& engine = body->Add("staticengineblock", KvVector3(1.5f, 0.0f, 0.2f));
            engine.mBox = KvBoundingBox(KvVector3(-0.5f, -0.5f, 0.0f), KvVector3(0.5f, 0.5f, 1.0f));
        }
        mData.Record("jeep.vcl", 0);
        SimGroundVehicle& v = Make("jeep.vcl", KvVector3(5.0f, 5.0f, 0.0f));
        ASSERT_NE(v.mRoom, nullptr);
        v.PlaceEngineSounds();
        const KvEffectParams& at = Sound(v.mIdleSound)->mParams;
        EXPECT_EQ(v.mHasEngineBlock, block ? 1 : 0);
        EXPECT_EQ(v.mEngineHealth, block ? 9.0f : -1.0f);
        EXPECT_EQ(v.mEngineBurning, 0);
        // The block's centre (0, 0, 0.5) on its part, the part on the body, the body on the model.
        const KvVector3 expected = block ? KvVector3(6.5f, 5.0f, 1.2f) : KvVector3(5.0f, 5.0f, 1.5f);
        // With a block, x is 5 + 1.5 = 6.5 and z is 0.5 for the body, 0.2 for the part and 0.5 for
        // the box's centre, together 1.2. Losing one of the frames would change the z.
        EXPECT_NEAR(at.mSourcePosition.x, expected.x, 1e-5f);
        EXPECT_NEAR(at.mSourcePosition.y, expected.y, 1e-5f);
        EXPECT_NEAR(at.mSourcePosition.z, expected.z, 1e-5f);
        // With a block the room is left marked as not looked up; without one the sound takes the
        // vehicle's own room.
        EXPECT_EQ(at.mSourceRoomId, block ? kSoundRoomNotLookedUp : v.mRoom->mId);
        EXPECT_EQ(Sound(v.mDriveSound)->mParams.mSourcePosition.z, at.mSourcePosition.z);
        mVehicles.clear();
    }
}

TEST_F(SimGroundVehicleTest, EveryWheelButTheFirstOfASideAndEveryTrackLeavesATrailMadeSwitchedOff) {
    // Has to exist before the tank is made, since the track periods are set during building.
    GvTestWorld world;
    Model(3);
    mData.Record("truck.vcl", 1);
    SimGroundVehicle& truck = Make("truck.vcl");
    ASSERT_EQ(truck.mWheels.GetCount(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("wheel " + std::to_string(i));
        const VehicleWheel& wheel = truck.mWheels[i];
        // The first wheel of each side: index 0 on the left and 3 on the right, as there are three
        // a side.
        if (i == 0 || i == 3) {
            EXPECT_EQ(wheel.mTyreTrack, nullptr);
            continue;
        }
        const VehTestEffects::Made* trail = mEffects.Find(wheel.mTyreTrack);
        ASSERT_NE(trail, nullptr);
        EXPECT_EQ(trail->mKind, 20);
        EXPECT_EQ(trail->mPoint.x, wheel.mRestPosition.x);
        EXPECT_EQ(trail->mPoint.y, wheel.mRestPosition.y);
        // The trail lies on the ground below the hub, not at the hub's height of 0.4.
        EXPECT_EQ(trail->mPoint.z, 0.0f);
        EXPECT_EQ(trail->mDirection.z, 1.0f);
        EXPECT_EQ(trail->mNode, truck.mSceneNode);
        EXPECT_EQ(trail->mRoom, truck.mRoom->mRenderRoom);
        EXPECT_EQ(trail->mEmission[0], 0.0f);
        EXPECT_EQ(trail->mEmission[1], 0.0f);
    }
    // The rates the trail was made with are kept to switch it on again.
    EXPECT_EQ(truck.mTrailValues[0], 0.5f);
    EXPECT_EQ(truck.mTrailValues[1], 2.0f);
    // Kept as a key for the lookup after the vehicle is gone; the fake still holds its entry then
    // and marks it destroyed.
    const EffectInstance* kept = truck.mWheels[1].mTyreTrack;
    mVehicles.clear();
    EXPECT_TRUE(mEffects.Find(kept)->mDestroyed);

    // Follows the clear above, so the truck no longer points into the model that is replaced here.
    TrackedModel();
    mData.Record("t72.vcl", 6);
    SimGroundVehicle& tank = Make("t72.vcl");
    ASSERT_EQ(tank.mTracks.GetCount(), 2);
    for (const VehicleTrack& track : tank.mTracks) {
        ASSERT_NE(track.mNode, nullptr);
        EXPECT_EQ(track.mContactPoints[0].x, 2.0f);
        // Contacts on the ground in model space: the track node stands 0.3 up.
        EXPECT_NEAR(track.mContactPoints[1].z, 0.0f, 1e-6f);
        const VehTestEffects::Made* mark = mEffects.Find(track.mTrackMark);
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->mNode, track.mNode);
        // The contacts' midpoint, measured from the track node.
        EXPECT_NEAR(mark->mPoint.x, 0.0f, 1e-6f);
        EXPECT_NEAR(mark->mPoint.y, 0.0f, 1e-6f);
        // The midpoint of the contacts is at z = 0 in the model and the node is at 0.3, which
        // leaves -0.3 in the node's frame.
        EXPECT_NEAR(mark->mPoint.z, -0.3f, 1e-6f);
        EXPECT_EQ(mark->mEmission[0], 0.0f);
        // The track's texture holds still until the tank moves.
        ASSERT_EQ(world.mPeriods.count(track.mNode), 1u);
        EXPECT_EQ(world.mPeriods[track.mNode], 1e9f);
    }
}

// The box is 4 long, so the outer points lie 12 from the vehicle's origin: 5 + 12 = 17 and 5 - 12
// = -7. The centre's height is half of 2. Index 3 is out of range and gives plain zeros, without
// the vehicle's position of (5, 5, 0) added.
TEST_F(SimGroundVehicleTest, TheTargetPointsAreTheBoxCentreAndThreeLengthsAheadAndBehind) {
    Model(2);
    mData.Record("jeep.vcl", 0);
    SimGroundVehicle& v = Make("jeep.vcl", KvVector3(5.0f, 5.0f, 0.0f));
    ASSERT_EQ(v.GetPartCount(), 3u);
    // The model's box runs from -2 to 2 along x and from 0 to 2 up.
    const struct {
        uint32_t index;
        KvVector3 point;
    } cases[] = {
        {0, {5.0f, 5.0f, 1.0f}},
        {1, {17.0f, 5.0f, 1.0f}},
        {2, {-7.0f, 5.0f, 1.0f}},
        {3, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const KvVector3 p = v.GetPartPositionByIndex(c.index);
        EXPECT_NEAR(p.x, c.point.x, 1e-5f);
        EXPECT_NEAR(p.y, c.point.y, 1e-5f);
        EXPECT_NEAR(p.z, c.point.z, 1e-5f);
    }
}

// Level, seat 0 is the helper (0.5, 0.3, 1.0) plus the body's lift of 0.5 plus the vehicle's (5,
// 5, 0). Turned a quarter left, (0.5, 0.3) becomes (-0.3, 0.5), hence 4.7 and 5.5. The eject point
// (1, -1) becomes (1, 1) in the same way.
TEST_F(SimGroundVehicleTest, SeatsAndEjectPointsRideOnTheSwayingBody) {
    Model(2);
    VehTestNode* body = static_cast<VehTestNode*>(mDisplay.mModel->FindNamedNode(KvString("<body>")));
    // Set before Make, because the seats are read from the helpers once, during building. The y
    // values differ from zero so that the turn shows in both coordinates.
    body->mHelpers["seat0"] = KvVector3(0.5f, 0.3f, 1.0f);
    body->mHelpers["eject0"] = KvVector3(1.0f, -1.0f, 0.0f);
    mData.Record("jeep.vcl", 0);
    SimGroundVehicle& v = Make("jeep.vcl", KvVector3(5.0f, 5.0f, 0.0f));
    const struct {
        const char* name;
        KvQuaternion turn;
        KvVector3 seat;
        KvVector3 seatDirection;
        KvVector3 eject;
    } cases[] = {
        {"level body", KvQuaternion(), {5.5f, 5.3f, 1.5f}, {1.0f, 0.0f, 0.0f}, {6.0f, 4.0f, 0.5f}},
        // A quarter turn left about the up axis takes x to y and y to -x.
        {"turned body",
         KvQuaternion(KvVector3(0.0f, 0.0f, 1.0f), 3.14159265f / 2.0f),
         {4.7f, 5.5f, 1.5f},
         {0.0f, 1.0f, 0.0f},
         {6.0f, 6.0f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is turned after the vehicle was made: the pose has to be read anew on each call
        // for the second case to pass.
        body->mOrientation = c.turn;
        KvVector3 point;
        KvVector3 direction;
        ASSERT_TRUE(v.GetSeat(0, point, direction));
        EXPECT_NEAR(point.x, c.seat.x, 1e-5f);
        EXPECT_NEAR(point.y, c.seat.y, 1e-5f);
        EXPECT_NEAR(point.z, c.seat.z, 1e-5f);
        EXPECT_NEAR(direction.x, c.seatDirection.x, 1e-5f);
        EXPECT_NEAR(direction.y, c.seatDirection.y, 1e-5f);
        ASSERT_TRUE(v.GetEjectPoint(0, point, direction));
        EXPECT_NEAR(point.x, c.eject.x, 1e-5f);
        EXPECT_NEAR(point.y, c.eject.y, 1e-5f);
        EXPECT_NEAR(point.z, c.eject.z, 1e-5f);
    }
    KvVector3 point;
    KvVector3 direction;
    // There are two seats, so 2 is the first index past the end; -1 tests the lower bound.
    EXPECT_FALSE(v.GetSeat(2, point, direction));
    EXPECT_FALSE(v.GetEjectPoint(-1, point, direction));
}

// The intact pass comes first and shows that an update by itself leaves the wanted speed at 5, so
// the zero in the second pass is due to the destruction.
TEST_F(SimGroundVehicleTest, ADestroyedVehicleWantsNoSpeed) {
    // Tracked, so that the want of a driver does not stop it as well.
    TrackedModel();
    mData.Record("t72.vcl", 6);
    SimGroundVehicle& v = Make("t72.vcl");
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "intact");
        // A destroyed time of FLT_MAX stands for a vehicle that is still whole. The same vehicle
        // is used for both passes, so the state is written afresh each time.
        v.mCurrentState.mDestroyedTime = destroyed ? 1.0f : FLT_MAX;
        v.mCurrentState.mTargetSpeed = 5.0f;
        // Moves the clock on by 0.1 from its current value, so the two updates run at different
        // game times.
        SetTime(mClock.GetGameTime() + 0.1f);
        v.Update();
        EXPECT_EQ(v.mCurrentState.mTargetSpeed, destroyed ? 0.0f : 5.0f);
    }
}

} // namespace
