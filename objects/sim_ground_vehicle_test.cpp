/*
 * Checks what SimGroundVehicle makes of a model and a vehicle record: its kind, tracked type, hit
 * points, wheels, springs and seats. Model() builds a node tree in mDisplay, mData.Record() enters
 * the record under a file name, and Make() then creates the vehicle that the expectations read.
 * Model and record have to be in place before Make(), because the finished vehicle is examined
 * straight after it. Tests that loop over cases drop their vehicles at the end of a pass, so the
 * next pass can put up a new model.
 */
#include "objects/sim_ground_vehicle.h"

#include <string>

#include <gtest/gtest.h>

#include "objects/sim_vehicle_test_fixture.h"

namespace {

class SimGroundVehicleTest : public SimVehicleTest {
protected:
    // A model with a "<body>" carrying two seats, and `perSide` wheels a side with their anchors.
    void Model(int perSide, int right = -1) {
        mDisplay.mModel = std::make_unique<VehTestNode>();
        // The body sits 0.5 above the model's origin, so a helper at z 0.4 on the body lies at 0.9
        // in model space.
        VehTestNode& body = mDisplay.mModel->Add("<body>", KvVector3(0.0f, 0.0f, 0.5f));
        for (const char* h : {"seat0", "eject0", "seat1", "eject1"}) {
            body.mHelpers[h] = KvVector3(0.5f, 0.0f, 1.0f);
        }
        const struct {
            const char* node;
            const char* anchor;
            float y;
            int count;
        } sides[] = {{"<leftwheel%d>", "leftwheel%danchor", 1.0f, perSide},
                     {"<rightwheel%d>", "rightwheel%danchor", -1.0f, right < 0 ? perSide : right}};
        // Wheel i stands at x 1.5 - i, so a third wheel is at -0.5. A negative `right` copies the
        // left count, while 0 or more sets the right side by itself.
        for (const auto& side : sides) {
            for (int i = 0; i < side.count; ++i) {
                char name[32];
                std::snprintf(name, sizeof(name), side.node, i);
                mDisplay.mModel->Add(name, KvVector3(1.5f - 1.0f * static_cast<float>(i), side.y, 0.4f));
                std::snprintf(name, sizeof(name), side.anchor, i);
                // The anchor name goes in twice: on the model root at z 0.9 and on the body at
                // local z 0.4. In model space both lie 0.5 above the wheel centre at 0.4, which
                // gives the rest length expected below.
                mDisplay.mModel->mHelpers[name] =
                    KvVector3(1.5f - 1.0f * static_cast<float>(i), side.y, 0.9f);
                body.mHelpers[name] = KvVector3(1.5f - 1.0f * static_cast<float>(i), side.y, 0.4f);
            }
        }
    }
};

// The pairs of words fix the order of the choice. Six wheels make jeep_humvee a truck, and with
// four wheels "jeep" wins over "humvee". "car" has wheels but no known word, so it keeps the
// default kind kGroundVehicleTracked although IsWheeled() is true. A howitzer in the name turns
// the recoil lurch off, even on wheels.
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
        Model(c.perSide);
        mData.Record(c.file, c.type);
        SimGroundVehicle& v = Make(c.file);
        EXPECT_EQ(v.IsWheeled(), c.type == 0 || c.type == 1);
        EXPECT_EQ(v.mWheels.GetCount(), v.IsWheeled() ? 2 * c.perSide : 0);
        EXPECT_EQ(v.mKind, c.kind);
        EXPECT_EQ(v.mTrackedType, c.tracked);
        EXPECT_EQ(v.mHitPoints, c.hitPoints);
        EXPECT_EQ(v.mRecoilLurch, c.lurch);
        EXPECT_EQ(v.GetSeatCount(), 2);
        // The vehicle's node pointers refer to the model tree, which the next Model() call
        // replaces, so the vehicle goes first. `v` must not be used after this.
        mVehicles.clear();
    }
}

TEST_F(SimGroundVehicleTest, WheelsAndSpringsComeFromTheModelsNodesAndAnchors) {
    Model(3);
    mData.Record("truck.vcl", 1);
    SimGroundVehicle& v = Make("truck.vcl");
    ASSERT_EQ(v.mWheels.GetCount(), 6);
    // Left side first, then right.
    EXPECT_EQ(v.mWheels[0].mRestPosition.y, 1.0f);
    // With three wheels a side, indexes 0 to 2 are the left ones and 3 to 5 the right ones.
    EXPECT_EQ(v.mWheels[3].mRestPosition.y, -1.0f);
    EXPECT_EQ(v.mWheels[1].mRestRadius, 0.4f);
    EXPECT_NEAR(v.mWheels[1].mRestLength, 0.5f, 1e-4f);
    ASSERT_TRUE(v.HasSuspension());
    ASSERT_EQ(v.mAnchors.GetCount(), 6);
    // The body point: the body's helper carried into model space by the body's 0.5 m lift.
    EXPECT_NEAR(v.mAnchors[4].mBodyPoint.z, 0.9f, 1e-6f);
    // Index 4 is the second right wheel, hence the negative y.
    EXPECT_EQ(v.mAnchors[4].mBodyPoint.y, -1.0f);
    EXPECT_NEAR(v.mAnchors[4].mRestLength, 0.5f, 1e-4f);
}

// Springs need two or more wheels a side, equal counts on both sides, and masses and top speed
// that are not zero. The case 3 against 2 passes the first rule and fails only the second. The two
// zero cases look for different ends of the same message, one for the file name and one for the
// outcome.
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
        // Without this, a message from an earlier case could satisfy the search of a later one.
        mLog.Clear();
        Model(c.left, c.right);
        VehicleFile& record = mData.Record("springy.vcl", 1);
        record.mBodyMass = c.bodyMass;
        record.mTopSpeed = c.topSpeed;
        SimGroundVehicle& v = Make("springy.vcl");
        EXPECT_EQ(v.HasSuspension(), c.suspension);
        if (c.log) {
            EXPECT_TRUE(mLog.Contains(c.log)) << mLog.Text();
        }
        mVehicles.clear();
    }
}

TEST_F(SimGroundVehicleTest, MoreWheelsThanTheHitCodeHoldsAreLoggedOnce) {
    Model(6);
    mData.Record("centipede.vcl", 1);
    SimGroundVehicle& v = Make("centipede.vcl");
    // The limit of 10 concerns the hit code, not the list: all 12 wheels are kept.
    EXPECT_EQ(v.mWheels.GetCount(), 12);
    const std::string text = mLog.Text();
    const std::string line = "has 12 wheels; hits reach only the first 10";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    // The second search starts one character past the first match, so npos proves that the line
    // appears once.
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
}

// Two wheels a side are enough for springs, so the wheel count is not what stops them here. The
// missing "<body>" does, and it also takes away the node that carries the seat helpers in Model().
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

} // namespace
