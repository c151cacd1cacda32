/*
 * Checks the soldier state through its three ways out: the binary record, the update message and
 * the change test, along with the posture byte, the wound count and the plausibility test. Many
 * checks compare the bytes from Written instead of single members, so one comparison covers each
 * streamed field but none of the unstreamed ones. Sample supplies a filled state and Message327
 * wraps a state in a message with an object id in front. Only the change test needs the fixture,
 * because UpdateFrom reads the global clock.
 */
#include "objects/human/sim_human_state.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/objects/clock.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

// A game clock the test moves by hand.
class HumanStateTest : public ::testing::Test {
public:
    void SetUp() override {
        // The global clock is swapped for the test's own and put back in TearDown, so later tests
        // don't hold a pointer to a destroyed fixture.
        mPrevious = gKvClock;
        gKvClock = &mClock;
        mClock.Reset();
    }
    void TearDown() override { gKvClock = mPrevious; }
    // Moves time in steps of at most 100 ms and updates the clock after each one: 350 ms becomes
    // 100, 100, 100 and 50. With 0 the clock is not updated at all.
    void Advance(uint32_t ms) {
        while (ms > 0) {
            const uint32_t step = ms > 100 ? 100 : ms;
            mTime.AdvanceMs(step);
            mClock.Update();
            ms -= step;
        }
    }

    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    KvClock* mPrevious = nullptr;
};

// Neighbouring fields of the record get different values, so two that change places show up in the
// byte comparison. The angles are already in range and the style fits in three bits, so Read gives
// them back unchanged. The direction vectors are not set to match the angles here.
SimHumanState Sample() {
    SimHumanState s;
    s.mPositionTime = 12.5f;
    s.mPosition = KvVector3(1, 2, 3);
    s.mVelocity = KvVector3(0.5f, -0.5f, 0);
    s.mHeading = 0.25f;
    s.mLookYaw = 1.5f;
    s.mLookPitch = -0.2f;
    s.mFieldOfView = 0.9f;
    s.mDefaultFieldOfView = 1.2f;
    s.mActionFlags = 0x1234;
    s.mItemFlags = 0x56;
    s.mSelectedSlot = 3;
    // Count 2 in the top four bits and the bit of bone 7 below, as after two hits on the same
    // bone.
    s.mWoundBits = 0x20000080u;
    s.mFirstHitTime = 9.0f;
    s.mFlag345 = 1;
    s.mWeaponTimeA = 4.0f;
    s.mWeaponValue = 0xBEEF;
    s.mWeaponTimeB = 5.0f;
    s.mWeaponByte = 0x77;
    s.mSpare = 0x88;
    s.mLevelId = 0x0102;
    s.mMotionStyle = 5;
    s.mPostureA = 2;
    s.mPostureB = 1;
    s.mPostureFlag = 1;
    s.mLastSendTime = 11.0f;
    return s;
}

std::vector<uint8_t> Written(const SimHumanState& s) {
    KvBinaryWriter out;
    s.Write(out);
    return out.Bytes();
}

TEST(SimHumanState, BinaryFormIs84BytesInFieldOrder) {
    const SimHumanState s = Sample();
    const TsBytes expected = TsBytes()
                                 .F32(12.5f)
                                 .F32(1)
                                 .F32(2)
                                 .F32(3)
                                 .F32(0.5f)
                                 .F32(-0.5f)
                                 .F32(0)
                                 .F32(0.25f)
                                 .F32(1.5f)
                                 .F32(-0.2f)
                                 .F32(0.9f)
                                 .F32(1.2f)
                                 .U16(0x1234)
                                 .U8(0x56)
                                 .U8(3)
                                 .U32(0x20000080u)
                                 .F32(9.0f)
                                 .U8(1)
                                 .F32(4.0f)
                                 .U16(0xBEEF)
                                 .F32(5.0f)
                                 .U8(0x77)
                                 .U8(0x88)
                                 .U16(0x0102)
                                 .U32(5)
                                 .U8(0xD9) // flag, style 5, A 2, B 1
                                 .F32(11.0f);
    // Checks the hand-built bytes themselves: the time, two vectors and five floats make 48 bytes,
    // and the fields from the action flags to the end add 36.
    ASSERT_EQ(expected.Size(), SimHumanState::kStreamSize);
    EXPECT_EQ(Written(s), expected.Bytes());

    const std::vector<uint8_t> bytes = Written(s);
    KvBinaryReader in(bytes.data(), bytes.size());
    SimHumanState back;
    // The round trip is judged by writing again, which shows that Read took each field from the
    // place where Write had put it.
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(Written(back), bytes);
    // The directions follow the angles read.
    EXPECT_NEAR(back.mHeadingVector.x, std::cos(0.25f), 1e-6f);
    // Sample's pitch is -0.2 and z is the negated sine, so the expected value is positive.
    EXPECT_NEAR(back.mLookDirection.z, std::sin(0.2f), 1e-3f);
}

TEST(SimHumanState, ReadBringsAnglesIntoRangeAndAShortRecordChangesNothing) {
    struct Case {
        float yaw;
        float pitch;
        float wantYaw;
        float wantPitch;
    };
    // The first two rows go one turn up or down: -0.1 becomes about 6.183 and 7.0 about 0.717,
    // while a pitch of ±2 stops at the limit of about 1.49. The 3e38 row takes its expected yaw
    // from WrapYaw itself, so for that row the range checks at the end of the loop carry the
    // weight.
    const Case cases[] = {
        {-0.1f, 2.0f, kTwoPi - 0.1f, SimHumanState::kPitchLimit},
        {7.0f, -2.0f, 7.0f - kTwoPi, -SimHumanState::kPitchLimit},
        // Broken or huge values end at once instead of stepping forever.
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
        {std::numeric_limits<float>::infinity(), 0.5f, 0.0f, 0.5f},
        {3e38f, 0.0f, SimHumanState::WrapYaw(3e38f), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        SimHumanState s = Sample();
        // Write stores angles as they are, so values out of range reach the stream and it is Read
        // that has to correct them.
        s.mLookYaw = c.yaw;
        s.mLookPitch = c.pitch;
        const std::vector<uint8_t> bytes = Written(s);
        KvBinaryReader in(bytes.data(), bytes.size());
        SimHumanState back;
        back.Read(in);
        ASSERT_TRUE(in.Ok());
        EXPECT_FLOAT_EQ(back.mLookYaw, c.wantYaw);
        EXPECT_FLOAT_EQ(back.mLookPitch, c.wantPitch);
        EXPECT_GE(back.mLookYaw, 0.0f);
        EXPECT_LT(back.mLookYaw, kTwoPi);
    }

    const std::vector<uint8_t> bytes = Written(Sample());
    // One byte less cuts into the final float, mLastSendTime. The fields before it are still
    // complete, so this proves that Read doesn't keep a partly read record.
    KvBinaryReader in(bytes.data(), bytes.size() - 1);
    SimHumanState back;
    back.Read(in);
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(Written(back), Written(SimHumanState()));
}

TEST(SimHumanState, PostureByteAndWoundCount) {
    SimHumanState s;
    // With each bit set, all four fields reach their largest value, and packing them has to give
    // the same byte back.
    s.UnpackPosture(0xFF);
    EXPECT_EQ(s.mPostureB, 3u);
    EXPECT_EQ(s.mPostureA, 3u);
    EXPECT_EQ(s.mMotionStyle, 7u);
    EXPECT_EQ(s.mPostureFlag, 1);
    EXPECT_EQ(s.PackPosture(), 0xFF);

    // Each wound counts once, up to 15; the bones stay marked.
    const uint32_t wantCounts[] = {1, 2, 3, 4};
    for (int32_t i = 0; i < 4; ++i) {
        s.MarkWoundedBone(7 + i);
        EXPECT_EQ(s.GetWoundCount(), wantCounts[i]);
    }
    // The count stands at 4, so twenty more hits would make 24 without the limit. They all strike
    // bone 14, which shows that repeated hits count while only one bit is added.
    for (int32_t i = 0; i < 20; ++i) {
        s.MarkWoundedBone(14);
    }
    EXPECT_EQ(s.GetWoundCount(), 15u);
    EXPECT_EQ(s.mWoundBits & 0x0FFFFFFFu, (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 14));
    // Both numbers lie just outside the range 0 to 21 and must not mark a bone.
    s.MarkWoundedBone(22);
    s.MarkWoundedBone(-1);
    EXPECT_EQ(s.mWoundBits & 0x0FFFFFFFu, (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 14));
}

// Puts the object id at index 0, so the state's parameters start at 1, the value the tests pass as
// first. AppendTo replaces the id 0 given to Create. The caller has to release the message with
// RemoveRef.
KvGameMessage* Message327(const SimHumanState& s, float time, int32_t objectId = 5) {
    KvGameMessage* message = KvGameMessage::Create(0);
    message->AddLong(objectId);
    s.AppendTo(message);
    message->SetTime(time);
    return message;
}

TEST(SimHumanState, Message327ParametersAndTheirReading) {
    SimHumanState s = Sample();
    s.SetNotDue(1);
    KvGameMessage* message = Message327(s, 3.0f);
    EXPECT_EQ(message->GetId(), 327);
    const uint16_t classes[] = {kClassId_KvLong,  kClassId_KvBool,  kClassId_KvFloat3, kClassId_KvFloat3,
                                kClassId_KvFloat, kClassId_KvFloat, kClassId_KvUShort, kClassId_KvUChar,
                                kClassId_KvChar,  kClassId_KvFloat, kClassId_KvUShort, kClassId_KvUChar};
    // The object id plus the eleven parameters from AppendTo. Indices here are therefore one
    // higher than the offsets from first in ApplyUpdate would be: the yaw, first + 3, sits at 4.
    ASSERT_EQ(message->GetParamCount(), 12);
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(message->GetParam(i)->GetClassId(), classes[i]) << i;
    }
    EXPECT_TRUE(message->GetParam(1)->GetBool());
    EXPECT_EQ(message->GetParam(2)->GetFloat3()[2], 3.0f);
    EXPECT_EQ(message->GetParam(4)->GetFloat(), 1.5f);
    EXPECT_EQ(message->GetParam(6)->GetUShort(), 0x1234);
    EXPECT_EQ(message->GetParam(8)->GetChar(), 3);
    EXPECT_EQ(message->GetParam(10)->GetUShort(), 0x0102);
    EXPECT_EQ(message->GetParam(11)->GetUChar(), 0xD9);

    SimHumanState got;
    ASSERT_TRUE(got.ApplyUpdate(*message, 1));
    EXPECT_EQ(got.mPosition.y, 2.0f);
    EXPECT_EQ(got.mVelocity.x, 0.5f);
    EXPECT_EQ(got.mLookYaw, 1.5f);
    EXPECT_EQ(got.mLookPitch, -0.2f);
    EXPECT_EQ(got.mActionFlags, 0x1234);
    EXPECT_EQ(got.mItemFlags, 0x56);
    EXPECT_EQ(got.mSelectedSlot, 3);
    EXPECT_EQ(got.mFieldOfView, 0.9f);
    EXPECT_EQ(got.mLevelId, 0x0102);
    EXPECT_EQ(got.mMotionStyle, 5u);
    EXPECT_EQ(got.GetMessageTime(), 3.0f);
    message->RemoveRef();

    // No slot in hand travels as -1 and comes back as 255.
    s.mSelectedSlot = SimHumanState::kNoSlot;
    // The time has to be later than the 3.0 already taken, or the message would be ignored and the
    // slot would stay 3.
    message = Message327(s, 4.0f);
    ASSERT_TRUE(got.ApplyUpdate(*message, 1));
    EXPECT_EQ(got.mSelectedSlot, SimHumanState::kNoSlot);
    message->RemoveRef();

    // An older (or as old) message changes nothing.
    s.mPosition = KvVector3(9, 9, 9);
    // 4.0 equals the last time taken and 2.0 lies before it. Both calls return true, so only the
    // unchanged y of 2 instead of 9 shows that nothing was applied.
    for (float time : {4.0f, 2.0f}) {
        message = Message327(s, time);
        EXPECT_TRUE(got.ApplyUpdate(*message, 1));
        EXPECT_EQ(got.mPosition.y, 2.0f) << time;
        message->RemoveRef();
    }
}

TEST(SimHumanState, DamagedOrHostile327ChangesNothing) {
    struct Case {
        const char* what;
        int32_t param;
        KvObject* (*make)();
    };
    // The param numbers count the object id as 0. Slot 5 is the first one past kSlotCount, and -2
    // turns into 254, which is neither a slot nor kNoSlot. The last row has no replacement, so the
    // posture byte is left out and the message ends early.
    const Case cases[] = {
        {"position not finite", 2, [] { return static_cast<KvObject*>(KvFloat3::Create()); }},
        {"yaw not finite", 4, [] { return static_cast<KvObject*>(KvFloat::CreateWith(INFINITY)); }},
        {"pitch wrong class", 5, [] { return static_cast<KvObject*>(KvLong::CreateWith(1)); }},
        {"field of view NaN", 9, [] { return static_cast<KvObject*>(KvFloat::CreateWith(NAN)); }},
        {"slot 5", 8, [] { return static_cast<KvObject*>(KvChar::CreateWith(5)); }},
        {"slot -2", 8, [] { return static_cast<KvObject*>(KvChar::CreateWith(-2)); }},
        {"short", 11, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvGameMessage* good = Message327(Sample(), 3.0f);
        KvGameMessage* bad = KvGameMessage::Create(327);
        bad->SetTime(3.0f);
        for (int32_t i = 0; i < good->GetParamCount(); ++i) {
            if (i == c.param) {
                if (c.make) {
                    KvObject* replacement = c.make();
                    if (replacement->GetClassId() == kClassId_KvFloat3) {
                        // One bad component is enough to make the whole position invalid.
                        static_cast<KvFloat3*>(replacement)->mValue[1] = NAN;
                    }
                    bad->AddParam(replacement);
                }
                continue;
            }
            KvObject* param = good->GetParam(i);
            // The parameter will sit in both messages, and both are released at the end, so it
            // needs a second reference.
            param->AddRef();
            bad->AddParam(param);
        }
        SimHumanState got;
        EXPECT_FALSE(got.ApplyUpdate(*bad, 1));
        // A fresh state is the reference, so a single field written before the refusal would show.
        // The message time must stay 0 as well, or a later good message at 3.0 could be taken for
        // a late one.
        EXPECT_EQ(Written(got), Written(SimHumanState()));
        EXPECT_EQ(got.GetMessageTime(), 0.0f);
        good->RemoveRef();
        bad->RemoveRef();
    }
}

TEST_F(HumanStateTest, ChangeTestReportsWhatMattersAndHoldsSmallTurnsForAWhile) {
    struct Case {
        const char* what;
        uint16_t notDue;
        uint32_t sinceLastSendMs;
        void (*change)(SimHumanState&);
        bool reported;
    };
    // The rows sit on both sides of each tolerance. A move of 2.1 gives 4.41 against the squared
    // limit of 4, and 1.9 gives 3.61; 6 degrees exceeds the limit of 5, and 4 does not. The
    // velocity row is large enough, 1.0 against 0.5, but falls inside the 0.3 second hold.
    const Case cases[] = {
        {"forced refresh, nothing changed", 0, 0, [](SimHumanState&) {}, true},
        {"nothing changed", 1, 1000, [](SimHumanState&) {}, false},
        {"moved 2.1 m", 1, 0, [](SimHumanState& s) { s.mPosition.x += 2.1f; }, true},
        {"moved 1.9 m", 1, 1000, [](SimHumanState& s) { s.mPosition.x += 1.9f; }, false},
        {"6 degrees within 0.3 s", 1, 200, [](SimHumanState& s) { s.mLookYaw += 6.0f * kPi / 180.0f; },
         false},
        {"6 degrees after 0.3 s", 1, 350, [](SimHumanState& s) { s.mLookYaw += 6.0f * kPi / 180.0f; }, true},
        {"4 degrees after 0.3 s", 1, 1000, [](SimHumanState& s) { s.mLookPitch += 4.0f * kPi / 180.0f; },
         false},
        {"velocity within 0.3 s", 1, 100, [](SimHumanState& s) { s.mVelocity.x += 1.0f; }, false},
        {"action flag", 1, 0, [](SimHumanState& s) { s.mActionFlags ^= 1; }, true},
        {"slot", 1, 0, [](SimHumanState& s) { s.mSelectedSlot = 2; }, true},
        {"posture flag", 1, 0, [](SimHumanState& s) { s.mPostureFlag = 1; }, true},
        {"field of view by 0.0001", 1, 0, [](SimHumanState& s) { s.mFieldOfView += 0.0002f; }, true},
        {"field of view by 0.00005", 1, 0, [](SimHumanState& s) { s.mFieldOfView += 0.00005f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimHumanState snapshot;
        snapshot.SetNotDue(c.notDue);
        // The last send is set to now before the clock moves on, so the row's sinceLastSendMs is
        // the age UpdateFrom sees.
        snapshot.mLastSendTime = mClock.GetGameTime();
        Advance(c.sinceLastSendMs);
        SimHumanState live = snapshot;
        c.change(live);
        const float before = snapshot.mLastSendTime;
        const std::vector<uint8_t> original = Written(snapshot);
        EXPECT_EQ(snapshot.UpdateFrom(live), c.reported);
        if (c.reported) {
            // UpdateFrom never copies the other side's mLastSendTime, so the expected state
            // borrows the snapshot's. Streamed fields that it leaves out agree anyway, because
            // live began as a copy of the snapshot.
            EXPECT_EQ(Written(snapshot), Written([&] {
                          SimHumanState want = live;
                          want.mLastSendTime = snapshot.mLastSendTime;
                          return want;
                      }()));
        } else {
            EXPECT_EQ(Written(snapshot), original);
        }
        // Only a turn or speed change that counts moves the last send time.
        if (std::string(c.what).find("after 0.3 s") != std::string::npos && c.reported) {
            // Rows are picked by the words "after 0.3 s" in their name, so renaming a row can
            // change which check it gets.
            EXPECT_EQ(snapshot.mLastSendTime, mClock.GetGameTime());
        } else {
            EXPECT_EQ(snapshot.mLastSendTime, before);
        }
    }
}

TEST(SimHumanState, PlausibleUpdates) {
    struct Case {
        const char* what;
        float distance2;
        float dt;
        float messageTime;
        bool plausible;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Distances are squared, so 14.9 is a step of about 3.86. At 14.0 the step is about 3.74,
    // which in 0.05 seconds makes about 75 per second and breaks the speed limit alone. The stale
    // row repeats time 1, which has already been taken.
    const Case cases[] = {
        {"close", 4.0f, 0.5f, 2.0f, true},
        {"distance² 15.0", 15.0f, 1.0f, 2.0f, false},
        {"distance² 30.0", 30.0f, 1.0f, 2.0f, false},
        {"just under 15", 14.9f, 1.0f, 2.0f, true},
        {"too fast for the span", 14.0f, 0.05f, 2.0f, false},
        {"span 0", 1.0f, 0.0f, 2.0f, false},
        {"span negative", 1.0f, -0.1f, 2.0f, false},
        {"span NaN", 1.0f, nan, 2.0f, false},
        {"span infinite", 1.0f, INFINITY, 2.0f, false},
        {"stale", 1.0f, 1.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimHumanState s;
        // A new state stands at 1000 on each axis, so the origin is set by hand.
        s.mPosition = KvVector3(0, 0, 0);
        // Taken one message at time 1.
        SimHumanState first;
        first.mPosition = KvVector3(0, 0, 0);
        KvGameMessage* one = Message327(first, 1.0f);
        // Applying this message sets the private message time to 1, which the stale row is
        // measured against.
        ASSERT_TRUE(s.ApplyUpdate(*one, 1));
        one->RemoveRef();
        SimHumanState moved;
        // The whole step lies along x, so its squared length is the row's distance2 and the
        // per-axis speed is the full speed.
        moved.mPosition = KvVector3(std::sqrt(c.distance2), 0, 0);
        KvGameMessage* message = Message327(moved, c.messageTime);
        EXPECT_EQ(s.IsPlausibleUpdate(*message, c.dt), c.plausible);
        message->RemoveRef();
    }
}

} // namespace
