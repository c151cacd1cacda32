/*
 * Checks the rigid-body step, the collision response and the binary form against values worked out
 * by hand. Most step tests run forces, integration and swap through the fixture's helper, while
 * others stop before the swap to look at the next slot. The stream tests compare the written bytes
 * one by one, read them back, and then damage a good record in several ways to see that the body
 * is left alone.
 */
#include "foundation/maths/rigid_body.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

// The settings are process-wide, so they are reset before each test for a known start and after it
// so that no change reaches another test.
class RigidBodyTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRigidBodySettings(); }
    void TearDown() override { ResetRigidBodySettings(); }

    // Force, integrate, swap: one step of an owner that finds no contact.
    static void Step(KvRigidBody& body, float dt) {
        // Integration reads the force and torque of the current slot, so they must be filled
        // first. After the swap the result is what Current() returns.
        ComputeRigidBodyForces(body, body.mCurrentState);
        IntegrateRigidBody(body, dt);
        body.SwapStates();
    }
};

namespace {
void ExpectRigidVectorNear(const KvVector3& a, const KvVector3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Infinity fails here as well as NaN. Rotation, torque and the inverse world inertia are not
// looked at.
bool RigidStateIsFinite(const KvRigidBodyState& s) {
    for (const KvVector3& v : {s.mPosition, s.mVelocity, s.mAngularMomentum, s.mAngularVelocity, s.mForce}) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            return false;
        }
    }
    return true;
}
} // namespace

TEST_F(RigidBodyTest, BodyAtRestStaysAtRest) {
    // Without gravity each force term is zero, so the comparisons below can be exact.
    EnableRigidBodyGravity(false);
    KvRigidBody body;
    body.Current().mPosition = {1, 2, 3};
    for (int i = 0; i < 100; ++i) {
        Step(body, 0.02f);
    }
    const KvRigidBodyState& s = body.Current();
    EXPECT_EQ(s.mPosition, KvVector3(1, 2, 3));
    EXPECT_EQ(s.mVelocity, kVector3Zero);
    EXPECT_EQ(s.mAngularVelocity, kVector3Zero);
    // A default matrix is the identity, and a hundred rounds of orthonormalising must not make it
    // drift.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(s.mRotation.m[i], KvMatrix33().m[i]);
    }
}

TEST_F(RigidBodyTest, GravityAndDampingChangeTheVelocity) {
    struct Case {
        bool custom;
        float linear;
        float vz;
        // The second case moves downward, so damping pushes up: 0.02 * (-960 + 0.04 * 50) =
        // -19.16. The third turns custom damping off and expects the built-in linear coefficient,
        // 0.002.
        float dt;
    } cases[] = {{true, 0.04f, 0, 0.1f}, {true, 0.04f, -50, 0.02f}, {false, 0.002f, 30, 0.05f}};
    for (const Case& c : cases) {
        UseCustomRigidBodyDamping(c.custom);
        KvRigidBody body;
        body.Current().mVelocity = {2, 0, c.vz};
        ComputeRigidBodyForces(body, body.mCurrentState);
        IntegrateRigidBody(body, c.dt);
        // The default inverse mass is 1, so the acceleration equals the force.
        EXPECT_NEAR(body.Next().mVelocity.z - c.vz, c.dt * (-960 - c.linear * c.vz), 1e-3f);
        EXPECT_NEAR(body.Next().mVelocity.x, 2 - c.dt * c.linear * 2, 1e-6f);
        // The position advances with the velocity from before the step, so gravity doesn't show in
        // it yet.
        EXPECT_EQ(body.Next().mPosition, KvVector3(2 * c.dt, 0, c.vz * c.dt));
        // The next state's force and torque are not touched.
        EXPECT_EQ(body.Next().mForce, kVector3Zero);
    }
    // Mass scales gravity: the weight of a body of inverse mass 0.5 is twice its gravity.
    SetRigidBodyGravity({0, 0, -10});
    SetRigidBodyDamping(0, 0);
    KvRigidBody heavy;
    heavy.mInverseMass = 0.5f;
    heavy.mExternalForce = {1, 0, 0};
    // The body is at rest, so damping adds nothing. What remains is the external 1 along x and the
    // weight -10 * (1 / 0.5) = -20.
    ComputeRigidBodyForces(heavy, 0);
    EXPECT_EQ(heavy.mStates[0].mForce, KvVector3(1, 0, -20));
}

TEST_F(RigidBodyTest, ImmovableBodyStaysFinite) {
    KvRigidBody wall;
    wall.mInverseMass = 0.0f;
    wall.Current().mVelocity = {0, 0, -1};
    Step(wall, 0.1f);
    EXPECT_TRUE(RigidStateIsFinite(wall.Current()));
    // Gravity is skipped for this body. Damping still yields a small force, but the inverse mass
    // of 0 cancels it, so the velocity is exactly as before.
    EXPECT_EQ(wall.Current().mVelocity, KvVector3(0, 0, -1));
    KvRigidBodyContact contact;
    contact.mNormal = {0, 0, 1};
    // The contact lies straight below the centre, so the angular term is 0 and so is the inverse
    // mass. The impulse's divisor is therefore 0, the case the collision code handles apart.
    ApplyRigidBodyCollision(wall, wall.mCurrentState, contact);
    EXPECT_TRUE(RigidStateIsFinite(wall.Current()));
}

TEST_F(RigidBodyTest, SpinAboutZKeepsTheZAxis) {
    EnableRigidBodyGravity(false);
    KvRigidBody body;
    body.Current().mAngularMomentum = {0, 0, 2};
    // Both are set because the step turns the rotation by the angular velocity but carries the
    // momentum forward. With identity inertia the two are equal.
    body.Current().mAngularVelocity = {0, 0, 2};
    IntegrateRigidBody(body, 0.1f);
    const KvMatrix33& r = body.Next().mRotation;
    // The spin axis has no tangent, so its column stays put.
    ExpectRigidVectorNear(r.Column(2), kVector3UnitZ, 1e-6f);
    // The x axis turns toward y by atan(0.2), then renormalised.
    const float angle = std::atan(0.2f);
    // The step adds a tangent of 2 * 0.1 = 0.2 to a unit axis. That turns it by atan(0.2), about
    // 0.1974, slightly less than the 0.2 of an exact rotation.
    ExpectRigidVectorNear(r.Column(0), {std::cos(angle), std::sin(angle), 0}, 1e-6f);
    ExpectRigidVectorNear(r.Column(1), {-std::sin(angle), std::cos(angle), 0}, 1e-6f);
    ExpectRigidVectorNear(body.Next().mAngularVelocity, {0, 0, 2}, 1e-6f);
}

TEST_F(RigidBodyTest, CollisionResponse) {
    // Inverse mass is 1 throughout. In the third case the normal velocity is -4, so the impulse is
    // 1.5 * 4 = 6 and z ends at 2. In the last, friction 0.25 takes a quarter of the tangential 4
    // and leaves 3.
    struct Case {
        float restitution, friction;
        KvVector3 velocity, expected;
    } cases[] = {
        {1, 0, {3, 0, -4}, {3, 0, 4}}, // elastic: normal part reversed, tangential kept
        {0, 0, {3, 0, -4}, {3, 0, 0}}, // no bounce
        {0.5f, 0, {0, -2, -4}, {0, -2, 2}},
        {1, 1, {3, 0, -4}, {0, 0, 4}}, // full friction removes the tangential part
        {0, 0.25f, {4, 0, -4}, {3, 0, 0}},
    };
    for (const Case& c : cases) {
        KvRigidBody body;
        body.mRestitution = c.restitution;
        body.mContactOffset = 0.5f;
        KvRigidBodyState& s = body.Current();
        s.mVelocity = c.velocity;
        // A spin to begin with shows that the bounce clears it. It doesn't alter the expected
        // velocities, since the point velocity it adds is perpendicular to the normal.
        s.mAngularMomentum = {1, 2, 3};
        s.mAngularVelocity = {1, 2, 3};
        KvRigidBodyContact contact;
        contact.mPoint = {10, 20, 0};
        contact.mNormal = {0, 0, 1};
        contact.mFriction = c.friction;
        ApplyRigidBodyCollision(body, body.mCurrentState, contact);
        // Placed on the normal through the contact, offset + 0.001 above it.
        ExpectRigidVectorNear(s.mPosition, {10, 20, 0.501f}, 1e-6f);
        ExpectRigidVectorNear(s.mVelocity, c.expected, 1e-5f);
        // Every bounce stops the spin.
        EXPECT_EQ(s.mAngularMomentum.LengthSquared(), 0.0f);
        EXPECT_EQ(s.mAngularVelocity.LengthSquared(), 0.0f);
    }
}

TEST_F(RigidBodyTest, BinaryFormHoldsTheBodyAndItsCurrentState) {
    KvRigidBody body;
    // The fields get mostly distinct values, so two of them written in the wrong order would show
    // in the byte comparison.
    body.mInverseMass = 2;
    body.mInverseBodyInertia = KvMatrix33(3, 0, 0, 0, 4, 0, 0, 0, 5);
    body.mRestitution = 0.25f;
    body.mContactOffset = 0.125f;
    body.mExternalForce = {1, 2, 3};
    body.mBodyPoints = {{1, 1, 1}};
    // Slot 1 is made current so that a writer which took slot 0 regardless would be caught.
    body.mCurrentState = 1;
    body.mNextState = 0;
    KvRigidBodyState& s = body.mStates[1];
    s.mPosition = {7, 8, 9};
    s.mVelocity = {-1, 0, 1};
    s.mAngularMomentum = {0, 0, 6};
    s.mForce = {0, 0, -9};
    s.mTorque = {0.5f, 0, 0};
    s.mAngularVelocity = {0, 0, 2};
    s.mPoints = {{1, 2, 3}, {4, 5, 6}};
    body.mStates[0].mPosition = {99, 99, 99}; // the next state is not written

    KvBinaryWriter out;
    body.Write(out);
    TsBytes identity;
    for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}) {
        identity.F32(f);
    }
    // clang-format off
    const TsBytes expected = TsBytes()
        .F32(2)                                                           // inverse mass
        .F32(3).F32(0).F32(0).F32(0).F32(4).F32(0).F32(0).F32(0).F32(5)   // inverse body inertia
        .F32(0.25f).F32(0.125f)                                           // restitution, offset
        .F32(1).F32(2).F32(3)                                             // external force
        .U32(1).F32(1).F32(1).F32(1)                                      // body points
        .U32(1).U32(0)                                                    // current, next
        .F32(7).F32(8).F32(9)                                             // position
        .Append(identity)                                                 // rotation
        .F32(-1).F32(0).F32(1)                                            // velocity
        .F32(0).F32(0).F32(6)                                             // angular momentum
        .F32(0).F32(0).F32(-9)                                            // force
        .F32(0.5f).F32(0).F32(0)                                          // torque
        .Append(identity)                                                 // inverse world inertia
        .F32(0).F32(0).F32(2)                                             // angular velocity
        .U32(2).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);                // state points
    // clang-format on
    ASSERT_EQ(out.Bytes(), expected.Bytes()) << TsHex(out.Bytes());

    KvRigidBody back;
    // Both slots hold something beforehand: slot 0 must survive the read, while the three points
    // in slot 1 must be replaced by two, not added to.
    back.mStates[0].mPosition = {5, 5, 5};
    back.mStates[1].mPoints = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    KvBinaryReader in(out.Data(), out.Size());
    ASSERT_TRUE(back.Read(in));
    // Read has to consume exactly the bytes that Write produced, or whatever follows in a stream
    // would be misread.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.mInverseMass, 2.0f);
    EXPECT_EQ(back.mInverseBodyInertia.m[8], 5.0f);
    EXPECT_EQ(back.mBodyPoints.size(), 1u);
    EXPECT_EQ(back.mCurrentState, 1u);
    EXPECT_EQ(back.mNextState, 0u);
    EXPECT_EQ(back.mStates[1].mPosition, KvVector3(7, 8, 9));
    EXPECT_EQ(back.mStates[1].mTorque, KvVector3(0.5f, 0, 0));
    ASSERT_EQ(back.mStates[1].mPoints.size(), 2u);
    EXPECT_EQ(back.mStates[1].mPoints[1], KvVector3(4, 5, 6));
    EXPECT_EQ(back.mStates[0].mPosition, KvVector3(5, 5, 5)); // the next state as it was
}

TEST_F(RigidBodyTest, DamagedRecordsAreRefusedAndLeaveTheBody) {
    KvRigidBody source;
    source.mBodyPoints = {{1, 2, 3}};
    KvBinaryWriter out;
    source.Write(out);
    const std::vector<uint8_t> good = out.Bytes();
    // Inverse mass 4, inertia 36, restitution and offset 8, external force 12: the count starts at
    // byte 60.
    const size_t countOffset = 4 + 36 + 8 + 12; // the body-point count
    // Skips the count and the single body point, giving byte 76. This holds only while the source
    // has exactly one body point.
    const size_t indexOffset = countOffset + 4 + 12;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The missing byte belongs to the state's point count, the last thing read, so every other
    // field has been read by the time this fails.
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    std::vector<uint8_t> hugeCount = good;
    hugeCount[countOffset + 3] = 0x7F;
    cases.push_back({"count beyond the bytes left", hugeCount});
    std::vector<uint8_t> badIndex = good;
    badIndex[indexOffset] = 7;
    cases.push_back({"state index out of range", badIndex});
    std::vector<uint8_t> sameIndex = good;
    // The next index in the good record is 1, so both now name the same slot.
    sameIndex[indexOffset] = 1;
    cases.push_back({"both indices alike", sameIndex});

    for (const Case& c : cases) {
        // A fresh capture for each case lets the message count below refer to one record.
        TsLogCapture log;
        KvRigidBody body;
        // Neither the defaults nor the record hold these values, so a partial overwrite would be
        // noticed.
        body.mInverseMass = 42;
        body.Current().mPosition = {3, 3, 3};
        KvBinaryReader in(c.bytes.data(), c.bytes.size(), "save.sav");
        EXPECT_FALSE(body.Read(in)) << c.name;
        // The reader must end up failed even when the bytes could be read and only their values
        // were refused, as with the indices.
        EXPECT_TRUE(in.Failed()) << c.name;
        EXPECT_EQ(body.mInverseMass, 42.0f) << c.name;
        EXPECT_EQ(body.mCurrentState, 0u) << c.name;
        EXPECT_EQ(body.Current().mPosition, KvVector3(3, 3, 3)) << c.name;
        ASSERT_EQ(log.Messages().size(), 1u) << c.name;
        EXPECT_TRUE(log.Contains("KvBinaryReader: damaged KvRigidBody in [save.sav] at offset "))
            << log.Text();
    }
}
