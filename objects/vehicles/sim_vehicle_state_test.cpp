/*
 * Pins down the save record, the state message, the change and plausibility tests and the time
 * step of SimVehicleState. Expected bytes and parameter values are spelled out by hand instead of
 * being taken from the code under test, so a change of order, width or scale shows up even if
 * writer and reader change together. SampleVehicle and SampleBytes describe the same vehicle and
 * have to be edited as a pair. Message332 builds the messages, with the object id at parameter 0
 * and the state from parameter 1.
 */
#include "objects/vehicles/sim_vehicle_state.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// The values are exact in a float, so comparing bytes needs no tolerance. The shot count has two
// different bytes, which would expose a swapped byte order.
SimVehicleState SampleVehicle() {
    SimVehicleState s;
    s.mLastUpdateTime = 7.5f;
    s.mPosition = KvVector3(100.5f, -20.25f, 3.0f);
    s.mVelocity = KvVector3(4.0f, -2.0f, 0.5f);
    s.mFacing = 1.0f;
    s.mHeading = 2.0f;
    s.mAimPoint = KvVector3(10, 20, 1);
    s.mDestroyedTime = 30.0f;
    s.mWeapon = 2;
    s.mLastShotTime = 6.0f;
    s.mShotCount = 0x1234;
    s.mBurstTime = 5.5f;
    s.mTrigger = 1;
    s.mTargetSpeed = 8.0f;
    s.mSpeed = 4.5f;
    s.mThrottle = 1;
    s.mTurretFlags = 6;
    s.mAcceleration = KvVector3(1.0f, 0.25f, -0.5f);
    return s;
}

// The record in stream order: 74 bytes, or 86 with the three floats of acceleration at the end.
TsBytes SampleBytes(bool withAcceleration) {
    TsBytes b = TsBytes()
                    .F32(7.5f)
                    .F32(100.5f)
                    .F32(-20.25f)
                    .F32(3.0f)
                    .F32(4.0f)
                    .F32(-2.0f)
                    .F32(0.5f)
                    .F32(1.0f)
                    .F32(2.0f)
                    .F32(10)
                    .F32(20)
                    .F32(1)
                    .F32(30.0f)
                    .I8(2)
                    .F32(6.0f)
                    .U16(0x1234)
                    .F32(5.5f)
                    .U8(1)
                    .F32(8.0f)
                    .F32(4.5f)
                    .U8(1)
                    .U8(6);
    if (withAcceleration) {
        b.F32(1.0f).F32(0.25f).F32(-0.5f);
    }
    return b;
}

// Doubles as a comparison of two states, but only of the saved fields: turn rate, directions and
// message time are not covered.
std::vector<uint8_t> Written(const SimVehicleState& s) {
    KvBinaryWriter out;
    s.Write(out);
    return out.Bytes();
}

TEST(SimVehicleState, SaveFormInBothVersions) {
    EXPECT_EQ(Written(SampleVehicle()), SampleBytes(true).Bytes());
    EXPECT_EQ(SampleBytes(true).Size(), SimVehicleState::kStreamSize);
    EXPECT_EQ(SampleBytes(false).Size(), SimVehicleState::kOldStreamSize);

    struct Case {
        float version;
        bool withAcceleration;
    };
    // 1.05 is the boundary case: the reader expects acceleration only above it.
    for (const Case c : {Case{1.06f, true}, Case{1.05f, false}, Case{1.0f, false}}) {
        SCOPED_TRACE(c.version);
        const TsBytes bytes = SampleBytes(c.withAcceleration);
        KvBinaryReader in(bytes.Data(), bytes.Size());
        SimVehicleState back;
        // A marker no record contains. After an old record it must still be there, after a new one
        // it must be gone.
        back.mAcceleration = KvVector3(9, 9, 9);
        back.ReadVersion(in, c.version);
        ASSERT_TRUE(in.Ok());
        // Nothing left over shows that the reader took exactly the fields of that version.
        EXPECT_EQ(in.Remaining(), 0u);
        SimVehicleState want = SampleVehicle();
        if (!c.withAcceleration) {
            want.mAcceleration = KvVector3(9, 9, 9);
        }
        EXPECT_EQ(Written(back), Written(want));
        // The directions are not in the record, so these hold only if the read rebuilt them from
        // the angles.
        EXPECT_NEAR(back.mFacingDir.x, std::cos(1.0f), 1e-6f);
        EXPECT_NEAR(back.mHeadingDir.y, std::sin(2.0f), 1e-6f);
    }

    // A short record fails the read and leaves the state alone.
    const TsBytes bytes = SampleBytes(true);
    // One byte short cuts into the last float, so every field before it has been read by the time
    // the reader fails. None of them may reach the state.
    KvBinaryReader in(bytes.Data(), bytes.Size() - 1);
    SimVehicleState back;
    back.ReadVersion(in, 1.06f);
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(Written(back), Written(SimVehicleState()));
}

// The id goes in first because AppendTo adds after it and reads it for its log line. The caller
// releases the message with RemoveRef.
KvGameMessage* Message332(const SimVehicleState& s, float time, int32_t objectId = 9) {
    KvGameMessage* message = KvGameMessage::Create(0);
    message->AddLong(objectId);
    s.AppendTo(message);
    message->SetTime(time);
    return message;
}

TEST(SimVehicleState, Message332Parameters) {
    // Most values sit just short of a whole step or of the range, where rounding would give a
    // different number: 100.999 * 64 = 6463.94 must become 6463, and -0.0009 * 1024 = -0.92 must
    // become 0, not -1.
    SimVehicleState s = SampleVehicle();
    s.mPosition = KvVector3(100.999f, -20.01f, 511.98f);
    s.mVelocity = KvVector3(1.5f, -0.0009f, 31.99f);
    s.mFacing = kTwoPi - 0.001f;
    s.mHeading = 0.0f;
    s.mAimPoint = KvVector3(-0.02f, 0.5f, -511.0f);
    s.mWeapon = -1;
    s.mAcceleration = KvVector3(15.99f, -1.0f / 4096.0f, 0.0f);
    s.SetNotDue(1);
    KvGameMessage* message = Message332(s, 2.0f);
    EXPECT_EQ(message->GetId(), 332);
    struct Param {
        uint16_t classId;
        int32_t value;
    };
    // Scaled and truncated toward zero.
    const Param want[] = {
        {kClassId_KvBool, 1},      {kClassId_KvShort, 6463},   {kClassId_KvShort, -1280},
        {kClassId_KvShort, 32766}, {kClassId_KvShort, 1536},   {kClassId_KvShort, 0},
        {kClassId_KvShort, 32757}, {kClassId_KvUChar, 254},    {kClassId_KvUChar, 0},
        {kClassId_KvUChar, 1},     {kClassId_KvUChar, 6},      {kClassId_KvShort, -1},
        {kClassId_KvShort, 32},    {kClassId_KvShort, -32704}, {kClassId_KvChar, -1},
        {kClassId_KvShort, 32747}, {kClassId_KvShort, 0},      {kClassId_KvShort, 0},
    };
    // The object id and the 18 state parameters; the table leaves out the id, hence i + 1 below.
    ASSERT_EQ(message->GetParamCount(), 19);
    for (int32_t i = 0; i < 18; ++i) {
        SCOPED_TRACE(i + 1);
        const KvObject* p = message->GetParam(i + 1);
        ASSERT_EQ(p->GetClassId(), want[i].classId);
        // The getter is picked by the parameter's own class, which the line above has already
        // matched to the table.
        const int32_t got = p->GetClassId() == kClassId_KvShort  ? p->GetShort()
                            : p->GetClassId() == kClassId_KvChar ? p->GetChar()
                            : p->GetClassId() == kClassId_KvBool ? (p->GetBool() ? 1 : 0)
                                                                 : p->GetUChar();
        EXPECT_EQ(got, want[i].value);
    }

    SimVehicleState back;
    ASSERT_TRUE(back.ApplyUpdate(*message, 1));
    EXPECT_NEAR(back.mFacing, 6.2585f, 1e-4f);
    EXPECT_EQ(back.mHeading, 0.0f);
    EXPECT_EQ(back.mPosition.x, 6463.0f / 64.0f);
    EXPECT_EQ(back.mVelocity.x, 1.5f);
    // Speed is not sent; it is the length of the unpacked velocity, here about 32.02.
    EXPECT_NEAR(back.mSpeed, std::sqrt(1.5f * 1.5f + 32757.0f / 1024.0f * (32757.0f / 1024.0f)), 0.05f);
    EXPECT_EQ(back.mAimPoint.z, -511.0f);
    EXPECT_EQ(back.mWeapon, -1);
    EXPECT_EQ(back.mThrottle, 1);
    EXPECT_EQ(back.mTurretFlags, 6);
    EXPECT_NEAR(back.mAcceleration.x, 15.99f, 1.0f / 2048.0f);
    EXPECT_NEAR(back.mFacingDir.x, std::cos(back.mFacing), 1e-6f);
    message->RemoveRef();

    // 255 is a whole turn: a peer that sends it gets facing 0, not 2 pi.
    message = Message332(s, 3.0f);
    // Parameter 8 is the facing: id, flag, three of position and three of velocity come before it.
    // It is overwritten by hand because AppendTo stops at 254.
    static_cast<KvUChar*>(message->GetParam(8))->mValue = 255;
    ASSERT_TRUE(back.ApplyUpdate(*message, 1));
    EXPECT_EQ(back.mFacing, 0.0f);
    message->RemoveRef();

    // An older 332 changes nothing.
    s.mPosition = KvVector3(1, 1, 1);
    message = Message332(s, 1.0f);
    // True although nothing is taken: time 1 is behind the 3 already applied, which is late but
    // not malformed.
    EXPECT_TRUE(back.ApplyUpdate(*message, 1));
    EXPECT_EQ(back.mPosition.x, 6463.0f / 64.0f);
    message->RemoveRef();
}

TEST(SimVehicleState, PositionsBeyondTheMessageRangeStopAtTheEdgeLoggedOnce) {
    TsLogCapture log;
    SimVehicleState s;
    // At 64 steps a unit a short ends just under 512, so all three are out of range: 600 gives
    // 38400 and -700 gives -44800. Velocity ends just under 32, and its NaN goes out as 0.
    s.mPosition = KvVector3(600.0f, -700.0f, 1e30f);
    s.mVelocity = KvVector3(std::numeric_limits<float>::quiet_NaN(), 40.0f, -40.0f);
    for (int32_t i = 0; i < 3; ++i) {
        KvGameMessage* message = Message332(s, 1.0f + static_cast<float>(i));
        EXPECT_EQ(message->GetParam(2)->GetShort(), 32767);
        EXPECT_EQ(message->GetParam(3)->GetShort(), -32768);
        EXPECT_EQ(message->GetParam(4)->GetShort(), 32767);
        EXPECT_EQ(message->GetParam(5)->GetShort(), 0);
        EXPECT_EQ(message->GetParam(6)->GetShort(), 32767);
        EXPECT_EQ(message->GetParam(7)->GetShort(), -32768);
        message->RemoveRef();
    }
    // Three messages, one log entry: the flag lives in the state, so the same s has to be used for
    // each pass.
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_TRUE(log.Contains("SimVehicleState: vehicle 9 is beyond the range of its state message"));
}

TEST(SimVehicleState, ChangeTestAndPlausibility) {
    struct Change {
        const char* what;
        uint16_t notDue;
        void (*change)(SimVehicleState&);
        bool reported;
    };
    // The rows sit close to the limits: 1.8 squared is 3.24 and 1.7 squared is 2.89 against 3, and
    // 6 and 4 degrees lie either side of 5.
    const Change changes[] = {
        {"forced refresh", 0, [](SimVehicleState&) {}, true},
        {"nothing", 1, [](SimVehicleState&) {}, false},
        {"moved 1.8 m", 1, [](SimVehicleState& s) { s.mPosition.x += 1.8f; }, true},
        {"moved 1.7 m", 1, [](SimVehicleState& s) { s.mPosition.x += 1.7f; }, false},
        {"velocity only", 1, [](SimVehicleState& s) { s.mVelocity.x += 5.0f; }, false},
        {"facing 6 degrees", 1, [](SimVehicleState& s) { s.mFacing += 6.0f * kPi / 180.0f; }, true},
        {"heading 4 degrees", 1, [](SimVehicleState& s) { s.mHeading += 4.0f * kPi / 180.0f; }, false},
        {"aim point a hair", 1, [](SimVehicleState& s) { s.mAimPoint.x += 0.01f; }, true},
        {"weapon", 1, [](SimVehicleState& s) { s.mWeapon = 1; }, true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        SimVehicleState snapshot;
        snapshot.SetNotDue(c.notDue);
        SimVehicleState live;
        // Differs from the snapshot in every row, yet the row "nothing" must report no change; the
        // velocity is copied only along with another one.
        live.mVelocity = KvVector3(3, 4, 0);
        c.change(live);
        EXPECT_EQ(snapshot.UpdateFrom(live), c.reported);
        EXPECT_EQ(snapshot.mVelocity.x, c.reported ? live.mVelocity.x : 0.0f);
        if (c.reported) {
            EXPECT_NEAR(snapshot.mSpeed, live.mVelocity.Length(), 1e-4f);
        }
    }

    struct Plausible {
        const char* what;
        float distance;
        float t;
        float time;
        bool plausible;
    };
    // 5.5 squared is 30.25, just over the limit of 30. 5 units in 0.05 s is 100 a second, over the
    // limit of about 64.
    const Plausible cases[] = {
        {"close", 5.0f, 1.0f, 2.0f, true},
        {"distance² 30", 5.5f, 1.0f, 2.0f, false},
        {"too fast", 5.0f, 0.05f, 2.0f, false},
        {"span 0", 1.0f, 0.0f, 2.0f, false},
        {"span negative", 1.0f, -1.0f, 2.0f, false},
        {"span NaN", 1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f, false},
        {"stale", 1.0f, 1.0f, 1.0f, false},
    };
    for (const Plausible& c : cases) {
        SCOPED_TRACE(c.what);
        SimVehicleState s;
        KvGameMessage* first = Message332(s, 1.0f);
        // Puts s at the origin with message time 1, so the "stale" row, also at time 1, is not
        // newer.
        ASSERT_TRUE(s.ApplyUpdate(*first, 1));
        first->RemoveRef();
        SimVehicleState moved;
        moved.mPosition = KvVector3(c.distance, 0, 0);
        KvGameMessage* message = Message332(moved, c.time);
        EXPECT_EQ(s.IsPlausibleUpdate(*message, c.t), c.plausible);
        message->RemoveRef();
    }
}

TEST(SimVehicleState, IntegrationCapsTheStepAndEndsATurnAcrossZero) {
    SimVehicleState s;
    s.mVelocity = KvVector3(2, 0, 0);
    // Five seconds have passed since time 0, but the step is held at one: 2 units, not 10.
    s.Integrate(5.0f, 0.0f);
    EXPECT_EQ(s.mPosition.x, 2.0f);

    s.ClearVelocity();
    s.mFacing = 6.2f;
    s.mTurnRate = 1.0f;
    // 6.2 + 0.1 passes 2 pi and wraps to about 0.017, just beyond the target 0, so the turn ends
    // exactly on it.
    s.Integrate(5.1f, 0.0f);
    EXPECT_EQ(s.mTurnRate, 0.0f);
    EXPECT_EQ(s.mFacing, 0.0f);
    EXPECT_EQ(s.mFacingDir.x, 1.0f);

    s.MarkDestroyed(10.0f);
    // A later time must not replace the first.
    s.MarkDestroyed(12.0f);
    EXPECT_EQ(s.mDestroyedTime, 10.0f);
}

} // namespace
