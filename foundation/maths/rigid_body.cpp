/*
 * Moves rigid bodies by explicit Euler, bounces them off contacts and streams them. A step has a
 * fixed order: ComputeRigidBodyForces fills the force and torque of the current slot,
 * IntegrateRigidBody reads that slot and writes the next one, and the owner swaps the two.
 * ApplyRigidBodyCollision instead rewrites the chosen slot in place. One process-wide settings
 * record steers the force computation; integration and collision don't read it.
 */
#include "foundation/maths/rigid_body.h"

namespace {
struct KvRigidBodySettings {
    KvVector3 mGravity{0.0f, 0.0f, -960.0f};
    bool mGravityOn = true;
    bool mCustomDamping = true;
    float mCustomLinear = 0.04f;
    float mCustomAngular = 0.02f;
};
constexpr float kBuiltInLinearDamping = 0.002f;
constexpr float kBuiltInAngularDamping = 0.001f;

KvRigidBodySettings gRigidBodySettings;

void RigidBodyWritePoints(KvBinaryWriter& out, const std::vector<KvVector3>& points) {
    out.WriteU32(static_cast<uint32_t>(points.size()));
    for (const KvVector3& p : points) {
        WriteVector3(out, p);
    }
}

bool RigidBodyReadPoints(KvBinaryReader& in, std::vector<KvVector3>& points) {
    const uint32_t count = in.ReadU32();
    // The count is checked before the resize, so a damaged one can't cause a huge allocation. 12
    // is the size of a point in bytes, three 32-bit floats.
    if (!in.CheckCount(count, 12, KvRigidBody::kMaxStreamPoints)) {
        return false;
    }
    points.resize(count);
    for (KvVector3& p : points) {
        ReadVector3(in, p);
    }
    return in.Ok();
}
} // namespace

void SetRigidBodyGravity(const KvVector3& gravity) {
    gRigidBodySettings.mGravity = gravity;
}
void EnableRigidBodyGravity(bool on) {
    gRigidBodySettings.mGravityOn = on;
}
void UseCustomRigidBodyDamping(bool on) {
    gRigidBodySettings.mCustomDamping = on;
}
void SetRigidBodyDamping(float linear, float angular) {
    gRigidBodySettings.mCustomLinear = linear;
    gRigidBodySettings.mCustomAngular = angular;
}
void ResetRigidBodySettings() {
    gRigidBodySettings = KvRigidBodySettings();
}

void ComputeRigidBodyForces(KvRigidBody& body, uint32_t stateIndex) {
    KvRigidBodyState& s = body.mStates[stateIndex];
    // Both sums start afresh, so a repeated call doesn't accumulate. The external force stays in
    // effect until the owner changes it.
    s.mTorque = kVector3Zero;
    s.mForce = body.mExternalForce;
    // An immovable body (inverse mass 0) would get an infinite weight, and NaN velocities after.
    if (gRigidBodySettings.mGravityOn && body.mInverseMass != 0.0f) {
        s.mForce += gRigidBodySettings.mGravity * (1.0f / body.mInverseMass);
    }
    const bool custom = gRigidBodySettings.mCustomDamping;
    const float kv = custom ? gRigidBodySettings.mCustomLinear : kBuiltInLinearDamping;
    const float kw = custom ? gRigidBodySettings.mCustomAngular : kBuiltInAngularDamping;
    // Damping is a force, so integration scales it by the inverse mass and a heavier body slows
    // less. The angular part acts on the momentum, whose decay rate is then independent of the
    // inertia.
    s.mForce -= s.mVelocity * kv;
    s.mTorque -= s.mAngularMomentum * kw;
}

void IntegrateRigidBody(KvRigidBody& body, float dt) {
    const KvRigidBodyState& c = body.mStates[body.mCurrentState];
    KvRigidBodyState& n = body.mStates[body.mNextState];
    // Moves with the old velocity, so this step's force shifts the position only from the
    // following step on.
    n.mPosition = c.mPosition + c.mVelocity * dt;

    const KvVector3& w = c.mAngularVelocity;
    // The cross product as a matrix: omega x v equals w x v. Multiplied by the rotation it gives
    // the rate of change of each body axis.
    const KvMatrix33 omega(0, -w.z, w.y, w.z, 0, -w.x, -w.y, w.x, 0);
    KvMatrix33 spin;
    Matrix33Multiply(spin, omega, c.mRotation);
    for (int i = 0; i < 9; ++i) {
        n.mRotation.m[i] = c.mRotation.m[i] + dt * spin.m[i];
    }
    // Adding a tangent lengthens the axes: a spin of 2 about z for 0.1 turns (1, 0, 0) into (1,
    // 0.2, 0), length about 1.02. This must come before the inertia below, where the transpose
    // serves as the inverse.
    n.mRotation.Orthonormalize();

    n.mVelocity = c.mVelocity + c.mForce * (dt * body.mInverseMass);
    n.mAngularMomentum = c.mAngularMomentum + c.mTorque * dt;

    KvMatrix33 transposed = n.mRotation;
    transposed.Transpose();
    KvMatrix33 partial;
    Matrix33Multiply(partial, n.mRotation, body.mInverseBodyInertia);
    Matrix33Multiply(n.mInverseWorldInertia, partial, transposed);
    // The angular velocity is derived from the momentum and the new orientation, so it can change
    // without torque when the body's inertia differs between axes.
    Matrix33TimesVector3(n.mAngularVelocity, n.mInverseWorldInertia, n.mAngularMomentum);
}

void ApplyRigidBodyCollision(KvRigidBody& body, uint32_t stateIndex, const KvRigidBodyContact& contact) {
    KvRigidBodyState& s = body.mStates[stateIndex];
    const KvVector3& p = contact.mPoint;
    const KvVector3& n = contact.mNormal;
    s.mPosition = p + n * (body.mContactOffset + 0.001f);
    // Taken after the move, so r runs from the new centre to the contact, against the normal.
    const KvVector3 r = p - s.mPosition;

    const KvVector3 vp = s.mVelocity + KvVector3::Cross(s.mAngularVelocity, r);
    const float vn = KvVector3::Dot(n, vp);
    KvVector3 turn;
    Matrix33TimesVector3(turn, s.mInverseWorldInertia, KvVector3::Cross(r, n));
    // With r along n the angular term vanishes and the inverse mass remains. For inverse mass 1,
    // restitution 1 and vn = -4, j is 8 and the normal velocity becomes 4.
    const float den = KvVector3::Dot(n, KvVector3::Cross(turn, r)) + body.mInverseMass;
    // An immovable body takes no impulse; 0 / 0 would spread NaN through the state.
    const float j = den != 0.0f ? -(1.0f + body.mRestitution) * vn / den : 0.0f;
    const KvVector3 impulse = n * j;
    s.mVelocity += impulse * body.mInverseMass;

    // For a unit normal this is minus the tangential part of the velocity, so friction scales how
    // much of it is removed and the bounce along n is kept.
    const KvVector3 tangential = KvVector3::Cross(KvVector3::Cross(n, -s.mVelocity), n);
    s.mVelocity += tangential * contact.mFriction;

    // r lies along n, so the moment is zero and every bounce stops the spin.
    s.mAngularMomentum = KvVector3::Cross(r, impulse);
    Matrix33TimesVector3(s.mAngularVelocity, s.mInverseWorldInertia, s.mAngularMomentum);
}

void KvRigidBody::Write(KvBinaryWriter& out) const {
    // The field order is the stream format and must match Read. Of the two slots only the current
    // one is written, and neither owner word is.
    out.WriteF32(mInverseMass);
    WriteMatrix33(out, mInverseBodyInertia);
    out.WriteF32(mRestitution);
    out.WriteF32(mContactOffset);
    WriteVector3(out, mExternalForce);
    RigidBodyWritePoints(out, mBodyPoints);
    out.WriteU32(mCurrentState);
    out.WriteU32(mNextState);
    const KvRigidBodyState& s = mStates[mCurrentState];
    WriteVector3(out, s.mPosition);
    WriteMatrix33(out, s.mRotation);
    WriteVector3(out, s.mVelocity);
    WriteVector3(out, s.mAngularMomentum);
    WriteVector3(out, s.mForce);
    WriteVector3(out, s.mTorque);
    WriteMatrix33(out, s.mInverseWorldInertia);
    WriteVector3(out, s.mAngularVelocity);
    RigidBodyWritePoints(out, s.mPoints);
}

bool KvRigidBody::Read(KvBinaryReader& in) {
    // Everything goes into a scratch body first, so a failure at any field leaves this one
    // untouched.
    KvRigidBody read;
    read.mInverseMass = in.ReadF32();
    ReadMatrix33(in, read.mInverseBodyInertia);
    read.mRestitution = in.ReadF32();
    read.mContactOffset = in.ReadF32();
    ReadVector3(in, read.mExternalForce);
    bool ok = RigidBodyReadPoints(in, read.mBodyPoints);
    read.mCurrentState = in.ReadU32();
    read.mNextState = in.ReadU32();
    // The indices pick the slots; anything but 0 and 1, one each, would address past them.
    ok = ok && in.Ok() && read.mCurrentState < 2 && read.mNextState < 2 &&
         read.mCurrentState != read.mNextState;
    // Slot 0 of the scratch body is mere staging; the index from the record picks the real slot
    // below.
    KvRigidBodyState& s = read.mStates[0];
    if (ok) {
        ReadVector3(in, s.mPosition);
        ReadMatrix33(in, s.mRotation);
        ReadVector3(in, s.mVelocity);
        ReadVector3(in, s.mAngularMomentum);
        ReadVector3(in, s.mForce);
        ReadVector3(in, s.mTorque);
        ReadMatrix33(in, s.mInverseWorldInertia);
        ReadVector3(in, s.mAngularVelocity);
        ok = RigidBodyReadPoints(in, s.mPoints);
    }
    if (!ok) {
        in.ReportDamage("KvRigidBody");
        return false;
    }
    mInverseMass = read.mInverseMass;
    mInverseBodyInertia = read.mInverseBodyInertia;
    mRestitution = read.mRestitution;
    mContactOffset = read.mContactOffset;
    mExternalForce = read.mExternalForce;
    mBodyPoints = std::move(read.mBodyPoints);
    mCurrentState = read.mCurrentState;
    mNextState = read.mNextState;
    KvRigidBodyState& current = mStates[mCurrentState];
    // The owner word is not in the stream, and the move would overwrite it with the scratch value.
    const uint32_t ownerWord = current.mOwnerWord;
    current = std::move(s);
    current.mOwnerWord = ownerWord;
    return true;
}
