/*
 * Tests the saved form of a ground vehicle: what Write puts into the stream, and what Read makes
 * of it in a fresh vehicle. The fixture builds a small model tree and a class record, makes a
 * vehicle from them, and edits its fields before saving. Loaded reads such bytes back, whole, cut
 * short or altered. Seats come back as object ids at first and are matched to soldiers in the
 * first Update, so the last test runs a frame after loading.
 */
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/files/file_exception.h"
#include "foundation/maths/matrix33.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"

namespace {

// Takes a callback instead of an object, so the same real writer can produce a whole vehicle, a
// base class's part or a single string. The expected streams are pieced together from such parts.
std::vector<uint8_t> SavedBytes(const std::function<void(KvBinaryWriter&)>& write) {
    KvBinaryWriter out;
    write(out);
    return out.Bytes();
}

// Where two streams first part, for the failure message.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t i = 0;
    // When one stream is a prefix of the other the result is the shorter length: {1, 2, 3} against
    // {1, 2} gives 2.
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return i;
}

class VehicleSaveTest : public SimVehicleTest {
protected:
    // A body with three seats and two wheels a side; the turret and its gun when asked.
    void Model(bool turret) {
        mDisplay.mModel = std::make_unique<VehTestNode>();
        VehTestNode& body = mDisplay.mModel->Add("<body>", KvVector3(0.0f, 0.0f, 0.5f));
        for (int seat = 0; seat < 3; ++seat) {
            char name[16];
            std::snprintf(name, sizeof(name), "seat%d", seat);
            body.mHelpers[name] = KvVector3(0.5f, static_cast<float>(seat), 1.0f);
            std::snprintf(name, sizeof(name), "eject%d", seat);
            body.mHelpers[name] = KvVector3(0.5f, static_cast<float>(seat), 0.0f);
        }
        for (int i = 0; i < 2; ++i) {
            // Thirty-two bytes, since "rightwheel0anchor" has 17 characters and would be cut off
            // in a buffer of 16 like the one for the seats.
            char name[32];
            for (const char* side : {"left", "right"}) {
                std::snprintf(name, sizeof(name), "<%swheel%d>", side, i);
                mDisplay.mModel->Add(name, KvVector3(1.0f - 2.0f * static_cast<float>(i), 0.0f, 0.4f));
                // The anchor goes in twice at one point: height 0.9 seen from the root is 0.4 seen
                // from the body, which sits 0.5 up.
                std::snprintf(name, sizeof(name), "%swheel%danchor", side, i);
                mDisplay.mModel->mHelpers[name] = KvVector3(1.0f - 2.0f * static_cast<float>(i), 0.0f, 0.9f);
                body.mHelpers[name] = KvVector3(1.0f - 2.0f * static_cast<float>(i), 0.0f, 0.4f);
            }
        }
        if (turret) {
            VehTestNode& top = mDisplay.mModel->Add("<turret>", KvVector3(0.0f, 0.0f, 2.0f));
            top.Add("<maingun>", KvVector3(1.0f, 0.0f, 0.0f));
        }
        VehicleFile& record = mData.Record("apc.vcl", 1);
        record.mBodyMass = 1000.0f;
        record.mWheelMass = 50.0f;
        record.mTopSpeed = 10.0f;
    }
    // A saved vehicle loads into a fresh one of its class, as the object manager makes it.
    std::unique_ptr<SimGroundVehicle> Loaded(const std::vector<uint8_t>& bytes, bool& ok) {
        auto loaded = std::make_unique<SimGroundVehicle>();
        KvBinaryReader in(bytes.data(), bytes.size(), "save");
        loaded->Read(in);
        // Both halves matter: a reader that stops early is still Ok() but leaves bytes over. The
        // vehicle is returned on failure too, so a test can look at what a failed read left in it.
        ok = in.Ok() && in.Remaining() == 0;
        return loaded;
    }
};

// The expected bytes are spelled out field by field, so a change of order or width shows even if
// Write and Read change together and still agree. Nested parts such as the inventory and the
// turret come from their own Write.
TEST_F(VehicleSaveTest, TheStreamHoldsEveryFieldInOrderAndReadsBackTheSame) {
    const struct {
        const char* name;
        bool turret;
        bool animating;
    } cases[] = {
        {"no turret, still", false, false},
        {"turret, animating", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model(c.turret);
        // PlayModelAnimation marks an animation as active only when its length is above zero, so
        // the second case needs this.
        mDisplay.mAnimationLength = 2.0f;
        SimGroundVehicle& v = Make("apc.vcl", KvVector3(5.0f, 5.0f, 0.0f));
        ASSERT_EQ(v.GetSeatCount(), 3);
        ASSERT_EQ(v.mWheels.GetCount(), 4);
        ASSERT_EQ(v.HasTurret(), c.turret);
        v.mHitPoints = 17.0f;
        v.mSeats[1].mOccupied = 1;
        v.mSeats[1].mOccupantId = 77;
        v.mWheels[2].mFlat = 1;
        v.mWheels[2].mRadius = 0.28f;
        v.mWheels[1].mLength = 0.45f;
        v.mMaterial14Hits = 4;
        static_cast<VehTestNode*>(v.mBodyNode)->mOrientation =
            KvQuaternion(KvVector3(1.0f, 0.0f, 0.0f), 0.1f);
        if (c.animating) {
            ASSERT_TRUE(v.PlayModelAnimation(KvString("hatch.anm")));
        }
        const std::vector<uint8_t> bytes = SavedBytes([&](KvBinaryWriter& out) { v.Write(out); });

        TsBytes expected;
        const auto add = [&](const std::function<void(KvBinaryWriter&)>& write) {
            for (uint8_t b : SavedBytes(write)) {
                expected.U8(b);
            }
        };
        add([&](KvBinaryWriter& out) { v.OruSimController::Write(out); });
        expected.U32(3).U8(0).U8(0);
        add([&](KvBinaryWriter& out) { WriteKvString(out, KvString("apc.vcl")); });
        expected.F32(17.0f).F32(v.mArmour);
        add([&](KvBinaryWriter& out) { v.mInventory.Write(out); });
        expected.U32(0);
        // A turret adds its bytes with no marker in front. Without one the next field follows at
        // once, so the reader has to know before it gets here whether a turret is due.
        if (c.turret) {
            add([&](KvBinaryWriter& out) { v.mTurret->Write(out); });
        }
        expected.U8(0).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f).F32(0.0f).F32(0.0f);
        add([&](KvBinaryWriter& out) { v.mCurrentState.Write(out); });
        add([&](KvBinaryWriter& out) { v.mPreviousState.Write(out); });
        expected.F32(5.0f).F32(5.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);
        // The name and start time are there only behind a flag of 1; the animation's length is not
        // stored next to them.
        if (c.animating) {
            expected.U8(1);
            add([&](KvBinaryWriter& out) { WriteKvString(out, KvString("hatch.anm")); });
            expected.F32(v.mAnimationStartTime);
        } else {
            expected.U8(0);
        }
        // Three seats, the one in seat 1 by his id: seven bytes.
        expected.U8(0).U8(1).U32(77).U8(0);
        // The ground vehicle's own part.
        expected.I32(4).U8(0);
        // No wheel count goes before the wheels; the 4 just written is mMaterial14Hits. Each wheel
        // takes seven floats, two single bytes and one word: 28 + 2 + 4 = 34 bytes.
        for (const VehicleWheel& w : v.mWheels) {
            expected.F32(w.mLength).F32(0.0f).F32(w.mRadius).F32(0.0f).F32(0.0f);
            expected.U8(w.mFlat).U8(0).F32(0.0f).F32(0.0f).U32(0);
        }
        expected.U8(0);
        KvMatrix33 body;
        body.SetFromQuaternion(v.mBodyNode->GetLocalOrientation());
        for (const float term : body.m) {
            expected.F32(term);
        }
        // Three floats, four words of 4 bytes and a flag: 12 + 16 + 1 = 29 bytes, the same tail
        // that groundPart counts in the damage test.
        expected.F32(0.0f).F32(0.0f).F32(0.0f).I32(0).F32(0.0f).I32(0).F32(-100.0f).U8(0);
        EXPECT_EQ(bytes, expected.Bytes())
            << "first difference at " << FirstDifference(bytes, expected.Bytes());

        bool ok = false;
        std::unique_ptr<SimGroundVehicle> loaded = Loaded(bytes, ok);
        ASSERT_TRUE(ok) << mLog.Text();
        EXPECT_EQ(loaded->mHitPoints, 17.0f) << "what it suffered stands";
        EXPECT_EQ(loaded->mRoom, v.mRoom);
        EXPECT_EQ(loaded->mSeatsPending, 1);
        EXPECT_EQ(loaded->mSeats[1].mOccupantId, 77u);
        EXPECT_EQ(loaded->mWheels[2].mFlat, 1);
        EXPECT_EQ(loaded->mWheels[1].mLength, 0.45f);
        EXPECT_EQ(loaded->mAnimationActive, c.animating ? 1 : 0);
        // Writing the loaded vehicle again covers the fields that have no check of their own
        // above.
        const std::vector<uint8_t> again = SavedBytes([&](KvBinaryWriter& out) { loaded->Write(out); });
        EXPECT_EQ(again, bytes) << "first difference at " << FirstDifference(again, bytes) << " of "
                                << bytes.size();
        // The next case replaces mDisplay.mModel, which frees this model's tree, so the vehicles
        // built on it go first.
        loaded.reset();
        mVehicles.clear();
    }
}

TEST_F(VehicleSaveTest, AVehicleSavedOutOfTheWorldLoadsOutOfIt) {
    Model(false);
    SimGroundVehicle& v = Make("apc.vcl");
    v.HandleMessage336();
    ASSERT_EQ(v.mRoom, nullptr);
    bool ok = false;
    std::unique_ptr<SimGroundVehicle> loaded =
        Loaded(SavedBytes([&](KvBinaryWriter& out) { v.Write(out); }), ok);
    ASSERT_TRUE(ok) << mLog.Text();
    EXPECT_EQ(loaded->mRemoved, 1);
    EXPECT_EQ(loaded->mRoom, nullptr);
    EXPECT_FALSE(loaded->IsInSimulation());
}

TEST_F(VehicleSaveTest, ADamagedOrMisplacedRecordFailsAndLeavesNothingBehind) {
    Model(true);
    SimGroundVehicle& v = Make("apc.vcl");
    // An occupied seat gives a failed read something to undo: with the pending flag left up, a
    // later Update would look up an id from a damaged record.
    v.mSeats[0].mOccupied = 1;
    v.mSeats[0].mOccupantId = 9;
    const std::vector<uint8_t> whole = SavedBytes([&](KvBinaryWriter& out) { v.Write(out); });
    // The ground part: hits and settled, four wheels of 34 bytes, the engine flag, the body's
    // matrix, its sway, and the sway and lurch words.
    const size_t groundPart = 4 + 1 + 4 * 34 + 1 + 36 + 12 + 16 + 1;
    // Three cuts are counted back from the end. The seats take seven bytes here, so stopping 3
    // bytes before the ground part leaves the first flag and three of its four id bytes. Stopping
    // 20 bytes before the end cuts into the last of the three sway floats, as 17 bytes follow
    // them.
    const struct {
        const char* name;
        size_t keep;
    } cuts[] = {
        {"the controller only", 40},
        {"half the vehicle", whole.size() / 2},
        {"within the seats", whole.size() - groundPart - 3},
        {"within the ground part", whole.size() - 20},
        {"one byte short", whole.size() - 1},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.name);
        mLog.Clear();
        bool ok = true;
        std::unique_ptr<SimGroundVehicle> loaded;
        EXPECT_NO_THROW(loaded = Loaded(std::vector<uint8_t>(whole.begin(), whole.begin() + c.keep), ok));
        EXPECT_FALSE(ok);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->mRoom, nullptr);
        EXPECT_EQ(loaded->mSeatsPending, 0);
        EXPECT_EQ(loaded->GetOccupant(0), nullptr);
        EXPECT_TRUE(mLog.Contains("is damaged")) << mLog.Text();
    }

    // A light count beyond the bytes left is damage, not a loop or an allocation.
    std::vector<uint8_t> lights = whole;
    // Only the length of this is used: it holds everything before the light count, in the order
    // Write has it, so head.size() is the offset of the count.
    const std::vector<uint8_t> head = SavedBytes([&](KvBinaryWriter& out) {
        v.OruSimController::Write(out);
        out.WriteU32(3);
        out.WriteU8(0);
        out.WriteU8(0);
        WriteKvString(out, KvString("apc.vcl"));
        out.WriteF32(v.mHitPoints);
        out.WriteF32(v.mArmour);
        v.mInventory.Write(out);
    });
    for (size_t i = 0; i < 4; ++i) {
        lights[head.size() + i] = 0xFF;
    }
    mLog.Clear();
    bool ok = true;
    Loaded(lights, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(mLog.Contains("its light count is more than the record holds")) << mLog.Text();
}

// The room is searched anew from the saved position. Unlike a damaged record, a position that lies
// in no room ends in an exception.
TEST_F(VehicleSaveTest, APlaceWithNoRoomThrowsWithItsLineAndLeavesNoRoom) {
    Model(false);
    SimGroundVehicle& v = Make("apc.vcl");
    v.mCurrentState.mPosition = KvVector3(50.0f, 50.0f, 0.0f);
    const std::vector<uint8_t> bytes = SavedBytes([&](KvBinaryWriter& out) { v.Write(out); });
    // Not through Loaded: the exception would take the vehicle with it, and its room has to be
    // checked afterwards.
    auto loaded = std::make_unique<SimGroundVehicle>();
    KvBinaryReader in(bytes.data(), bytes.size(), "save");
    EXPECT_THROW(loaded->Read(in), KvFileException);
    EXPECT_TRUE(mLog.Contains("SimVehicle: Cargo Truck: Could not find my room for location <50, 50, 0>\n"))
        << mLog.Text();
    EXPECT_EQ(loaded->mRoom, nullptr);
}

TEST_F(VehicleSaveTest, AnOccupantIdThatNamesNoSoldierLeavesTheSeatFree) {
    Model(false);
    SimGroundVehicle& v = Make("apc.vcl");
    v.mSeats[2].mOccupied = 1;
    v.mSeats[2].mOccupantId = 51;
    // Object 51 is another vehicle, not a soldier.
    SimGroundVehicle& other = Make("apc.vcl");
    other.SetId(51);
    // The id has to lead to a real object here: the lookup succeeds, and it is the cast to
    // SimHuman that fails.
    mObjects.Add(51, &other);
    bool ok = false;
    std::unique_ptr<SimGroundVehicle> loaded =
        Loaded(SavedBytes([&](KvBinaryWriter& out) { v.Write(out); }), ok);
    ASSERT_TRUE(ok) << mLog.Text();
    SetTime(mClock.GetGameTime() + 0.1f);
    loaded->Update();
    EXPECT_EQ(loaded->mSeats[2].mOccupied, 0);
    EXPECT_EQ(loaded->GetOccupant(2), nullptr);
    EXPECT_TRUE(
        mLog.Contains("SimVehicle: seat 2 of Cargo Truck names object id 51, which is no soldier; the seat "
                      "stays free\n"))
        << mLog.Text();
}

} // namespace
