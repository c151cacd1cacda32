/*
 * Turns a chain of joints, base first, so that the last joint's forward axis closes in on a
 * world-space target by one rate-limited step per call. InitializeJoints must run first, while the
 * nodes are at rest, because later poses build on the orientations it records. Aim and
 * ReturnToRest pick each joint's angle, and SettleJoint clamps and poses it. World transforms are
 * recomputed from the local poses, so a joint sees the turn its parent has just made.
 */
#include "objects/vehicles/sim_turret.h"

#include <cmath>

#include "foundation/maths/angles.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix33.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/objects/clock.h"
#include "world/render/world_object.h"

namespace {

constexpr float kTurretPi = 3.14159265f;
const KvVector3 kTurretForward{1.0f, 0.0f, 0.0f};

float TurretFrameDelta() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// Brings an angle whose magnitude reached pi back into (-pi, pi].
float TurretWrap(float angle) {
    // One turn at most is added or removed, so the input must lie within three pi of zero. In
    // degrees, 182 becomes -178.
    if (angle > kTurretPi) {
        return angle - 2.0f * kTurretPi;
    }
    if (angle <= -kTurretPi) {
        return angle + 2.0f * kTurretPi;
    }
    return angle;
}

// The frame the joint turns in: its parent's world rotation, or its own without a parent.
KvMatrix33 TurretFrame(const SimTurretJoint& joint) {
    KvVector3 position;
    KvQuaternion orientation;
    float scale = 1.0f;
    SimNodeWorldTransform(joint.mParentNode ? joint.mParentNode : joint.mNode, position, orientation, scale);
    KvMatrix33 frame;
    frame.SetFromQuaternion(orientation);
    for (float& term : frame.m) {
        term *= scale;
    }
    return frame;
}

} // namespace

// Climbs from the node to the root, lifting the result into each parent's space. A gun at (1, 0,
// 0) on a yaw node at (0, 0, 2) turned 90 degrees left starts as (1, 0, 0), turns to (0, 1, 0) and
// ends at (0, 1, 2). A null node gives the origin, no rotation and scale 1.
void SimNodeWorldTransform(const IKvNode* node, KvVector3& position, KvQuaternion& orientation,
                           float& scale) {
    position = KvVector3();
    orientation = KvQuaternion();
    scale = 1.0f;
    // A bounded walk: a node tree that loops back on itself must not hang the aim.
    for (int32_t depth = 0; node && depth < 64; ++depth, node = node->GetParentNode()) {
        KvVector3 lifted;
        node->GetLocalOrientation().RotateVector(lifted, position * node->GetLocalScale());
        position = node->GetLocalPosition() + lifted;
        KvQuaternion combined;
        QuaternionMultiply(combined, node->GetLocalOrientation(), orientation);
        orientation = combined;
        scale *= node->GetLocalScale();
    }
}

SimTurret::~SimTurret() {
    if (mSound) {
        gIOruSoundMgr->ReleaseSound(mSound);
        mSound = nullptr;
    }
}

// Takes each node's present orientation as angle 0, so a second call after aiming would make the
// turned pose the new base.
void SimTurret::InitializeJoints() {
    for (SimTurretJoint& joint : mJoints) {
        joint.mParentNode = joint.mNode ? joint.mNode->GetParentNode() : nullptr;
        joint.mBaseOrientation = joint.mNode ? joint.mNode->GetLocalOrientation() : KvQuaternion();
        joint.mAngle = 0.0f;
        KvVector3 f;
        joint.mBaseOrientation.RotateVector(f, kTurretForward);
        // The axis picks the two components Aim measures in: (0, 0, 1) falls through to index 0
        // with x and y, while (0, -1, 0) gives index 1 with x and z.
        if (std::fabs(joint.mAxis.x) >= 0.5f) {
            joint.mAxisIndex = 2;
            joint.mReference = KvVector2(f.y, f.z);
        } else if (std::fabs(joint.mAxis.y) >= 0.5f) {
            joint.mAxisIndex = 1;
            joint.mReference = KvVector2(f.x, f.z);
        } else {
            joint.mAxisIndex = 0;
            joint.mReference = KvVector2(f.x, f.y);
        }
    }
}

void SimTurret::SettleJoint(SimTurretJoint& joint) {
    if (joint.mAngle < joint.mMinimum) {
        joint.mAngle = joint.mMinimum;
        mWithinLimits = 0;
    } else if (joint.mAngle > joint.mMaximum) {
        joint.mAngle = joint.mMaximum;
        mWithinLimits = 0;
    }
    if (!joint.mNode) {
        return;
    }
    // A zero axis turns nothing: the node keeps its base pose instead of a normalised zero.
    KvQuaternion pose = joint.mBaseOrientation;
    if (joint.mAxis.LengthSquared() > 1e-12f) {
        // Building on the base instead of the node's current pose keeps rounding errors from
        // adding up over many steps.
        QuaternionMultiply(pose, KvQuaternion(joint.mAxis, joint.mAngle), joint.mBaseOrientation);
    }
    joint.mNode->SetLocalTransform(joint.mNode->GetLocalPosition(), pose, joint.mNode->GetLocalScale());
    joint.mNode->UpdateWorldTransform();
}

void SimTurret::Aim(uint8_t enable) {
    if (!mActive) {
        return;
    }
    // The flags start as met, and one lagging joint is enough to clear them for the whole turret.
    mAimed = enable;
    mWithinTolerance = 1;
    mWithinLimits = 1;
    if (!enable) {
        return;
    }
    const float dt = TurretFrameDelta();
    for (SimTurretJoint& joint : mJoints) {
        const KvMatrix33 frame = TurretFrame(joint);
        // Left at zero for a frame that cannot be inverted; the local target is then zero too, and
        // the goal below stays at the current angle.
        KvMatrix33 inverse(0, 0, 0, 0, 0, 0, 0, 0, 0);
        const float det = frame.Determinant();
        if (std::fabs(det) > 1e-6f) {
            frame.GetAdjoint(inverse);
            for (float& term : inverse.m) {
                term /= det;
            }
        }
        KvVector3 nodePosition;
        KvQuaternion unusedOrientation;
        float unusedScale = 1.0f;
        SimNodeWorldTransform(joint.mNode, nodePosition, unusedOrientation, unusedScale);
        KvVector3 l;
        Vector3TimesMatrix33(l, mTargetPoint - nodePosition, inverse);
        float u = l.x;
        float v = l.y;
        // Index 0 measures a heading in the x-y plane. Otherwise horizontal distance is set
        // against height: 3 and 4 across with 5 up give u 5 and v 5, an elevation of 45 degrees.
        if (joint.mAxisIndex != 0) {
            u = FastSqrt(l.x * l.x + l.y * l.y);
            v = l.z;
        }
        const float length2 = u * u + v * v;
        const float c = joint.mAngle;
        // A target on the joint itself (or a degenerate frame) gives no direction to turn to.
        float g = c;
        if (length2 > 1e-12f) {
            const float inv = FastInvSqrt(length2);
            u *= inv;
            v *= inv;
            g = AngleBetweenUnitVectors2D(joint.mReference, KvVector2(u, v));
            // A negative 2D cross product means the target lies clockwise of the reference, so the
            // angle is negated.
            if (joint.mReference.x * v - joint.mReference.y * u < 0.0f) {
                g = -g;
            }
        }
        float s = dt * joint.mRate;
        float d = 0.0f;
        if (g * c >= 0.0f) {
            if (g < c) {
                s = -s;
            }
            d = std::fabs(c - g);
        } else {
            // The short way lies across the seam at +-pi.
            const float k = g >= 0.0f ? -kTurretPi : kTurretPi;
            if (k + g > c) {
                s = -s;
            }
            d = (kTurretPi - std::fabs(g)) + (kTurretPi - std::fabs(c));
        }
        // A step longer than the remaining distance lands on the goal instead of swinging past it:
        // with a step of 0.1, a goal 0.05 away is reached at once.
        joint.mAngle = std::fabs(s) > d ? g : TurretWrap(c + s);
        // d was measured before this step, so a joint arriving now from more than 2 degrees away
        // (pi / 90) counts as aimed on the next call.
        if (d > kAimedAngle) {
            mAimed = 0;
        }
        if (d > mTolerance) {
            mWithinTolerance = 0;
        }
        SettleJoint(joint);
    }
}

void SimTurret::ReturnToRest(uint8_t enable) {
    if (!mActive) {
        return;
    }
    mAimed = enable;
    mWithinTolerance = 1;
    mWithinLimits = 1;
    if (!enable) {
        return;
    }
    const float dt = TurretFrameDelta();
    for (SimTurretJoint& joint : mJoints) {
        const float before = joint.mAngle;
        float s = dt * joint.mRate;
        if (before > 0.0f) {
            s = -s;
        }
        // Comparing sizes lets both signs snap to exactly 0 instead of stepping across it.
        joint.mAngle = std::fabs(before) < std::fabs(s) ? 0.0f : TurretWrap(before + s);
        if (std::fabs(before) > kAimedAngle) {
            mAimed = 0;
        }
        if (std::fabs(before) > mTolerance) {
            mWithinTolerance = 0;
        }
        SettleJoint(joint);
    }
}

void SimTurret::UpdateBarrelDirection() {
    if (mJoints.GetCount() == 0) {
        return;
    }
    KvVector3 position;
    KvQuaternion orientation;
    float scale = 1.0f;
    // Reads the nodes' local poses, so call this after a step to pick up the new angles.
    SimNodeWorldTransform(mJoints[mJoints.GetCount() - 1].mNode, position, orientation, scale);
    KvVector3 direction;
    orientation.RotateVector(direction, kTurretForward);
    if (direction.LengthSquared() > 1e-12f) {
        direction = direction * FastInvSqrt(direction.LengthSquared());
    }
    mBarrelDirection = direction;
    mBarrelDirectionCopy = direction;
}

void SimTurret::GetBasePosition(KvVector3& out) const {
    out = KvVector3();
    if (mJoints.GetCount() == 0) {
        return;
    }
    KvQuaternion orientation;
    float scale = 1.0f;
    SimNodeWorldTransform(mJoints[0].mNode, out, orientation, scale);
}

void SimTurret::Write(KvBinaryWriter& out) const {
    out.WriteF32(mTargetPoint.x);
    out.WriteF32(mTargetPoint.y);
    out.WriteF32(mTargetPoint.z);
    out.WriteU8(mAimed);
    out.WriteU8(mWithinLimits);
    out.WriteU8(mWithinTolerance);
    out.WriteF32(mTolerance);
    for (const SimTurretJoint& joint : mJoints) {
        out.WriteF32(joint.mAngle);
    }
}

void SimTurret::Read(KvBinaryReader& in) {
    // Values wait in locals until the whole stream has been read, because failure is checked once,
    // after the last angle.
    KvVector3 target;
    target.x = in.ReadF32();
    target.y = in.ReadF32();
    target.z = in.ReadF32();
    const uint8_t aimed = in.ReadU8();
    const uint8_t withinLimits = in.ReadU8();
    const uint8_t withinTolerance = in.ReadU8();
    const float tolerance = in.ReadF32();
    KvArray<float> angles(mJoints.GetCount() > 0 ? mJoints.GetCount() : 1);
    for (int32_t i = 0; i < mJoints.GetCount(); ++i) {
        angles.Add(in.ReadF32());
    }
    // A short stream changes nothing.
    if (in.Failed()) {
        return;
    }
    mTargetPoint = target;
    mAimed = aimed;
    mWithinLimits = withinLimits;
    mWithinTolerance = withinTolerance;
    mTolerance = tolerance;
    for (int32_t i = 0; i < mJoints.GetCount(); ++i) {
        // A NaN would pass both limit comparisons in SettleJoint and spread into the node's pose,
        // so a non-finite angle becomes 0.
        mJoints[i].mAngle = std::isfinite(angles[i]) ? angles[i] : 0.0f;
        SettleJoint(mJoints[i]);
    }
    // SettleJoint may have cleared the flag while clamping, so the saved value is put back last.
    mWithinLimits = withinLimits;
}
