/*
 * Checks that a projectile's flight state survives its two transports, the binary record and
 * message 329, and that a snapshot takes over a live state only when the difference counts.
 * PrjStateInFlight supplies the filled state the tests start from; PrjStateMessage encodes it with
 * the state's own AppendTo, while PrjStateBrokenMessage lists the parameters by hand so that one
 * can be spoiled. Both put a long in front, which is why ApplyUpdate is called with 1 as its first
 * parameter.
 */
#include "objects/weapons/sim_projectile_state.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/maths/quaternion.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

TsBytes& PrjStateVector(TsBytes& b, float x, float y, float z) {
    return b.F32(x).F32(y).F32(z);
}

TsBytes& PrjStateMatrix(TsBytes& b, const float (&m)[9]) {
    for (float f : m) {
        b.F32(f);
    }
    return b;
}

// A flight in the middle of the air: everything of the current slot set.
SimProjectileState PrjStateInFlight() {
    SimProjectileState state;
    state.mTime = 2.5f;
    state.mRoomId = 3;
    KvRigidBody& body = state.mBody;
    body.mInverseMass = 2.5f;
    // 1500 is 3 / (2 · 0.05² · 0.4): a radius of 0.05 and the mass 0.4 that an inverse mass of 2.5
    // stands for.
    body.mInverseBodyInertia.Set(1500, 0, 0, 0, 1500, 0, 0, 0, 1500);
    body.mRestitution = 0.1f;
    body.mContactOffset = 0.05f;
    body.mExternalForce = KvVector3(10, 0, 0);
    KvRigidBodyState& s = body.Current();
    s.mPosition = KvVector3(1, 2, 3);
    s.mVelocity = KvVector3(4, 5, 6);
    s.mAngularMomentum = KvVector3(0.5f, 0, 0);
    s.mAngularVelocity = KvVector3(0, 0.25f, 0);
    // 0.4 · 9.8 = 3.92, the weight of that mass along negative z.
    s.mForce = KvVector3(0, 0, -3.92f);
    s.mTorque = KvVector3(0, 0, 0.125f);
    // A quarter turn about z, row by row.
    s.mRotation.Set(0, 1, 0, -1, 0, 0, 0, 0, 1);
    // The same factor on each axis, so the quarter turn leaves the world inertia equal to the
    // body's.
    s.mInverseWorldInertia.Set(1500, 0, 0, 0, 1500, 0, 0, 0, 1500);
    return state;
}

// Created with id 0: AppendTo is what gives the message its id 329. The long 40 takes index 0, the
// state's ten values follow at 1 to 10, and the caller has to release the message with RemoveRef.
KvGameMessage* PrjStateMessage(const SimProjectileState& state) {
    KvGameMessage* message = KvGameMessage::Create(0);
    message->AddLong(40);
    state.AppendTo(message);
    return message;
}

TEST(SimProjectileStateStream, TheTimeTheBodyAndTheRoomInOrderAndBack) {
    const SimProjectileState state = PrjStateInFlight();
    KvBinaryWriter out;
    state.Write(out);

    const float inertia[9] = {1500, 0, 0, 0, 1500, 0, 0, 0, 1500};
    const float quarter[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    TsBytes expected;
    // The expected bytes are written out by hand, so a field that moves in both Write and Read
    // still shows. The first 2.5 is the time, the second the inverse mass.
    expected.F32(2.5f).F32(2.5f);
    PrjStateMatrix(expected, inertia).F32(0.1f).F32(0.05f);
    PrjStateVector(expected, 10, 0, 0).U32(0).U32(0).U32(1);
    PrjStateVector(expected, 1, 2, 3);
    PrjStateMatrix(expected, quarter);
    PrjStateVector(expected, 4, 5, 6);
    PrjStateVector(expected, 0.5f, 0, 0);
    PrjStateVector(expected, 0, 0, -3.92f);
    PrjStateVector(expected, 0, 0, 0.125f);
    PrjStateMatrix(expected, inertia);
    PrjStateVector(expected, 0, 0.25f, 0).U32(0);
    expected.U16(3);
    EXPECT_EQ(out.Bytes(), expected.Bytes()) << "only the current slot of the body is written";

    // Reads the hand-made bytes, not the writer's own. Writing the result again compares the
    // streamed fields at once without listing them.
    KvBinaryReader in(expected.Data(), expected.Size(), "projectile state");
    SimProjectileState back;
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), expected.Bytes());
}

TEST(SimProjectileStateStream, AShortOrBrokenRecordFailsAndChangesNothing) {
    KvBinaryWriter out;
    PrjStateInFlight().Write(out);
    const std::vector<uint8_t> good = out.Bytes();
    std::vector<uint8_t> nanPosition = good;
    // The current slot's position starts after the time and the body's 64 bytes before its slots.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The body's head is 4 bytes of inverse mass, 36 of inertia, 8 of restitution and contact
    // offset, 12 of external force and 12 in three integers, 72 together; with the time's 4 in
    // front, byte 76 is the position's x.
    std::memcpy(&nanPosition[4 + 72], &nan, 4);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"only the time", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
        {"a position that is not a number", nanPosition},
    };
    // The record one byte short breaks off inside the room id, the last field, with the rest
    // complete in front of it. The defaults below therefore hold only if Read keeps its values
    // back until the whole record has passed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KvBinaryReader in(c.bytes.data(), c.bytes.size(), "projectile state");
        SimProjectileState untouched;
        untouched.Read(in);
        EXPECT_FALSE(in.Ok());
        EXPECT_EQ(untouched.mTime, 0.0f);
        EXPECT_EQ(untouched.mRoomId, SimProjectileState::kNoRoom);
        EXPECT_EQ(untouched.mBody.Current().mPosition.x, 0.0f);
    }
}

TEST(SimProjectileStateMessage, ThreeTwentyNineCarriesTheCurrentSlotInItsOrder) {
    SimProjectileState state = PrjStateInFlight();
    // A mark in the other slot: had AppendTo taken the wrong one, parameter 5 would hold 99s
    // instead of (1, 2, 3).
    state.mBody.Next().mPosition = KvVector3(99, 99, 99);
    KvGameMessage* message = PrjStateMessage(state);
    EXPECT_EQ(message->GetId(), kMsgID_ProjectileState);
    EXPECT_EQ(kMsgID_ProjectileState, 329);
    const uint16_t classes[] = {kClassId_KvLong,   kClassId_KvFloat,  kClassId_KvFloat3, kClassId_KvFloat3,
                                kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvFloat4,
                                kClassId_KvFloat4, kClassId_KvFloat3, kClassId_KvUShort};
    ASSERT_EQ(message->GetParamCount(), 11);
    for (int32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(message->GetParam(i)->GetClassId(), classes[i]) << i;
    }
    const struct {
        int32_t param;
        KvVector3 value;
    } vectors[] = {{2, {0.5f, 0, 0}}, {3, {0, 0.25f, 0}}, {4, {0, 0, -3.92f}},
                   {5, {1, 2, 3}},    {6, {4, 5, 6}},     {9, {0, 0, 0.125f}}};
    for (const auto& v : vectors) {
        const float* got = message->GetParam(v.param)->GetFloat3();
        EXPECT_EQ(KvVector3(got[0], got[1], got[2]), v.value) << v.param;
    }
    EXPECT_EQ(message->GetParam(1)->GetFloat(), 2.5f);
    EXPECT_EQ(message->GetParam(10)->GetUShort(), 3);
    KvQuaternion turn;
    turn.SetFromMatrix(state.Current().mRotation);
    const float* rotation = message->GetParam(8)->GetFloat4();
    EXPECT_EQ(rotation[0], turn.x);
    EXPECT_EQ(rotation[1], turn.y);
    EXPECT_EQ(rotation[2], turn.z);
    EXPECT_EQ(rotation[3], turn.w);
    // The half angle is 45 degrees and its sine √0.5, about 0.7071. The sign is dropped because a
    // quaternion and its negative are the same turn.
    EXPECT_NEAR(std::fabs(rotation[2]), std::sqrt(0.5f), 1e-6f) << "a quarter turn about z";
    message->RemoveRef();
}

TEST(SimProjectileStateMessage, TheReceiverRebuildsTheRotationAndTheNextStepItsInertia) {
    const SimProjectileState sent = PrjStateInFlight();
    KvGameMessage* message = PrjStateMessage(sent);
    SimProjectileState received;
    received.mBody.mInverseBodyInertia.Set(1500, 0, 0, 0, 1500, 0, 0, 0, 1500);
    received.mBody.mInverseMass = 2.5f;
    received.mBody.Next().mPosition = KvVector3(7, 7, 7);
    ASSERT_TRUE(received.ApplyUpdate(*message, 1));
    message->RemoveRef();

    const KvRigidBodyState& s = received.Current();
    EXPECT_EQ(s.mPosition, KvVector3(1, 2, 3));
    EXPECT_EQ(s.mVelocity, KvVector3(4, 5, 6));
    EXPECT_EQ(received.mRoomId, 3);
    EXPECT_EQ(received.mTime, 2.5f);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(s.mRotation.m[i], sent.Current().mRotation.m[i], 1e-6f) << i;
    }
    // With its scale the determinant would be 1500³; a value of 1 shows that only the rotation
    // arrived.
    EXPECT_NEAR(s.mInverseWorldInertia.Determinant(), 1.0f, 1e-5f)
        << "the inertia travels as a quaternion and arrives as a pure rotation";
    EXPECT_EQ(received.mBody.Next().mPosition, KvVector3(7, 7, 7)) << "the other slot stays";
    EXPECT_EQ(received.mBody.mExternalForce, KvVector3()) << "the mass properties stay";

    // The step works the world inertia out again from the body inertia set above, which the
    // message does not carry; that brings the 1500 back in the next slot.
    IntegrateRigidBody(received.mBody, 0.02f);
    const KvRigidBodyState& next = received.mBody.Next();
    EXPECT_NEAR(next.mInverseWorldInertia(0, 0), 1500.0f, 0.5f);
    EXPECT_NEAR(next.mInverseWorldInertia(1, 1), 1500.0f, 0.5f);
    EXPECT_NEAR(next.mInverseWorldInertia(0, 1), 0.0f, 0.5f);
}

// Message 329 of the state with parameter `broken` replaced as `kind` says: 0 a vector that is not
// a number, 1 a quaternion of no length, 2 an unknown room, 3 left out, 4 a value of another class.
KvGameMessage* PrjStateBrokenMessage(const SimProjectileState& state, int32_t broken, int kind) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const KvRigidBodyState& s = state.Current();
    const KvVector3 vectors[] = {s.mAngularMomentum, s.mAngularVelocity, s.mForce, s.mPosition, s.mVelocity};
    KvGameMessage* m = KvGameMessage::Create(kMsgID_ProjectileState);
    m->AddLong(40);
    // Returns true once the broken parameter has been dealt with, so the regular value is skipped.
    // Kind 3 adds nothing and still returns true, which leaves the parameter out; a `broken` of -1
    // matches no parameter and gives a whole message.
    auto replaced = [&](int32_t param) {
        if (param != broken) {
            return false;
        }
        const float zero[4] = {0, 0, 0, 0};
        if (kind == 0) {
            m->AddFloat3(nan, 0, 0);
        } else if (kind == 1) {
            m->AddParam(KvFloat4::CreateFromVector(zero));
        } else if (kind == 2) {
            m->AddUShort(77);
        } else if (kind == 4) {
            m->AddLong(2);
        }
        return true;
    };
    if (!replaced(1)) {
        m->AddFloat(state.mTime);
    }
    for (int32_t i = 0; i < 5; ++i) {
        if (!replaced(2 + i)) {
            m->AddFloat3(vectors[i].x, vectors[i].y, vectors[i].z);
        }
    }
    const float unit[4] = {0, 0, 0, 1};
    for (int32_t param : {7, 8}) {
        if (!replaced(param)) {
            m->AddParam(KvFloat4::CreateFromVector(unit));
        }
    }
    if (!replaced(9)) {
        m->AddFloat3(s.mTorque.x, s.mTorque.y, s.mTorque.z);
    }
    if (!replaced(10)) {
        m->AddUShort(state.mRoomId);
    }
    return m;
}

TEST(SimProjectileStateMessage, AMessageThatCannotBeTakenChangesNothing) {
    // The room check needs a map: the receiver test above expects room 3 to be taken with no scene
    // built, while here 77 must be refused.
    TsBuiltScene scene(TsBoxRoomScene(), true);
    SimProjectileState sent = PrjStateInFlight();
    sent.mRoomId = 0;
    KvGameMessage* good = PrjStateBrokenMessage(sent, -1, 0);
    SimProjectileState taken;
    EXPECT_TRUE(taken.ApplyUpdate(*good, 1)) << "the scene's one room";
    good->RemoveRef();
    const struct {
        const char* what;
        int32_t param;
        int kind;
    } cases[] = {
        {"a position that is not a number", 5, 0}, {"a rotation of no length", 8, 1},
        {"a room the map does not have", 10, 2},   {"no room id", 10, 3},
        {"a time of another class", 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KvGameMessage* message = PrjStateBrokenMessage(sent, c.param, c.kind);
        SimProjectileState untouched;
        // The time sits at the front and the room at the end, so these checks would catch an
        // update that stored values before it had looked at all of them.
        EXPECT_FALSE(untouched.ApplyUpdate(*message, 1));
        EXPECT_EQ(untouched.Current().mPosition, KvVector3());
        EXPECT_EQ(untouched.mRoomId, SimProjectileState::kNoRoom);
        EXPECT_EQ(untouched.mTime, 0.0f);
        message->RemoveRef();
    }
}

TEST(SimProjectileStateChange, ASmallChangeIsNotAppliedWhileTheUpdateIsNotDue) {
    const struct {
        const char* what;
        uint16_t notDue;
        KvVector3 moved;
        KvVector3 dv;
        uint16_t room;
        bool applied;
    } cases[] = {
        {"within a metre, same velocity and room", 1, {0.6f, 0.8f, 0}, {0.0009f, -0.0009f, 0}, 3, false},
        {"exactly a metre away", 1, {0, 0, 1.0f}, {}, 3, false},
        {"past a metre", 1, {0, 0, 1.01f}, {}, 3, true},
        {"a velocity off by just over 0.001", 1, {}, {0, 0.0011f, 0}, 3, true},
        {"another room", 1, {}, {}, 4, true},
        {"due: the smallest change goes", 0, {}, {}, 3, true},
        {"due and never told: unset counts as not due",
         SimProjectileState::kUnset,
         {0.1f, 0, 0},
         {},
         3,
         false},
    };
    // Distance has to exceed the limit: 0.6² + 0.8² = 1 is not past 1.0, 1.01² = 1.0201 is.
    // Velocity is judged axis by axis: the first case is about 0.00127 off in length, but no axis
    // differs by more than 0.0009.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimProjectileState snapshot = PrjStateInFlight();
        // Only the snapshot's own value is set: the receiver of UpdateFrom decides whether the
        // update is due, not the state passed in.
        snapshot.SetNotDue(c.notDue);
        SimProjectileState live = PrjStateInFlight();
        live.Current().mPosition = live.Current().mPosition + c.moved;
        live.Current().mVelocity = live.Current().mVelocity + c.dv;
        live.mRoomId = c.room;
        // Differs in the refused cases too, so a change of force alone does not trigger an update;
        // where the state is taken, it shows that more than position and velocity was copied.
        live.mBody.mExternalForce = KvVector3(0, 0, 5);
        EXPECT_EQ(snapshot.UpdateFrom(live), c.applied);
        EXPECT_EQ(snapshot.mRoomId, c.applied ? c.room : 3);
        EXPECT_EQ(snapshot.mBody.mExternalForce, c.applied ? KvVector3(0, 0, 5) : KvVector3(10, 0, 0))
            << "an applied state copies the whole body";
    }
}

} // namespace
