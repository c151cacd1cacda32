#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/maths/matrix33.h"

// Explicit-Euler rigid bodies for things that tumble and bounce. The 3x3 matrices here are used
// column-wise (M x v): a body-space vector u is R x u in world space. The owner finds contacts
// itself, calls the operations below in its own update and swaps the two state slots.

// One state slot.
struct KvRigidBodyState {
    KvVector3 mPosition;
    KvMatrix33 mRotation; // body to world; the columns are the body axes
    KvVector3 mVelocity;
    KvVector3 mAngularMomentum;
    KvVector3 mForce;
    KvVector3 mTorque;
    KvMatrix33 mInverseWorldInertia; // R x inverse body inertia x R^T
    KvVector3 mAngularVelocity;      // inverse world inertia x L
    std::vector<KvVector3> mPoints;  // kept for the owner
    uint32_t mOwnerWord = 0;         // not used here
};

// A surface contact: `mPoint` on the surface, `mNormal` the unit normal pointing away from it,
// `mFriction` from 0 (none) to 1 (all tangential velocity removed). The other fields are the
// finder's and are not read here.
struct KvRigidBodyContact {
    float mDistance = 0.0f;
    KvVector3 mPoint;
    int32_t mTag = -1;
    KvVector3 mNormal;
    float mPlaneConstant = 0.0f;
    float mFriction = 0.0f;
};

class KvRigidBody {
public:
    // The largest point list a stream may carry.
    static constexpr uint32_t kMaxStreamPoints = 65536;

    KvRigidBodyState& Current() { return mStates[mCurrentState]; }
    KvRigidBodyState& Next() { return mStates[mNextState]; }
    void SwapStates() { std::swap(mCurrentState, mNextState); }

    // Reads the body and its current state; the next state is left as it was. A damaged
    // record is logged once and leaves the body unchanged; returns false then.
    bool Read(KvBinaryReader& in);
    void Write(KvBinaryWriter& out) const;

    float mInverseMass = 1.0f; // 0 is an immovable body
    KvMatrix33 mInverseBodyInertia;
    float mRestitution = 0.0f;   // 0 no bounce, 1 fully elastic
    float mContactOffset = 0.0f; // height kept above a surface after a bounce (0.001 is added)
    KvVector3 mExternalForce;
    std::vector<KvVector3> mBodyPoints; // body coordinates, for the owner
    uint32_t mOwnerWord = 0;            // not used here
    KvRigidBodyState mStates[2];
    uint32_t mCurrentState = 0;
    uint32_t mNextState = 1;
};

// Process-wide settings shared by every body.
void SetRigidBodyGravity(const KvVector3& gravity);    // default (0, 0, -960)
void EnableRigidBodyGravity(bool on);                  // default on
void UseCustomRigidBodyDamping(bool on);               // default on; off uses (0.002, 0.001)
void SetRigidBodyDamping(float linear, float angular); // default (0.04, 0.02)
// Back to the defaults above.
void ResetRigidBodySettings();

// Fills the force and torque of state `stateIndex`: external force, gravity, damping.
void ComputeRigidBodyForces(KvRigidBody& body, uint32_t stateIndex);
// One explicit-Euler step from the current state into the next; the next state's force,
// torque and points are not touched.
void IntegrateRigidBody(KvRigidBody& body, float timeStep);
// Places the body on the contact's normal, applies the impulse with restitution and friction,
// and replaces the angular momentum by the impulse's moment.
void ApplyRigidBodyCollision(KvRigidBody& body, uint32_t stateIndex, const KvRigidBodyContact& contact);
