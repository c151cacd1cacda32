/*
 * Holds one moment of a projectile's flight, its time, rigid body and room, and carries it between
 * the save stream, network messages and other states. Values from outside are checked before they
 * replace the held ones, because a single NaN would spread through the simulation. The body has
 * two slots; messages are written from the current one and applied to it. AppendTo and ApplyUpdate
 * share one parameter order, given by the layout table, and have to change together.
 */
#include "objects/weapons/sim_projectile_state.h"

#include <cmath>

#include "foundation/maths/quaternion.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "objects/state_params.h"
#include "world/scene/sim_scene.h"

namespace {

// The order in which AppendTo adds its parameters: time, angular momentum, angular velocity,
// force, position, velocity, inverse inertia, rotation, torque, room. ApplyUpdate reads them by
// their offsets in this table.
constexpr uint16_t kProjectileStateLayout[] = {
    kClassId_KvFloat,  kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvFloat3,
    kClassId_KvFloat3, kClassId_KvFloat4, kClassId_KvFloat4, kClassId_KvFloat3, kClassId_KvUShort,
};

bool ProjectileStateFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A quaternion that can be turned back into a matrix: finite and of some length.
bool ProjectileStateQuaternion(const KvGameMessage& message, int32_t index, KvQuaternion& out) {
    const float* q = message.GetParam(index)->GetFloat4();
    if (!q || !std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2]) || !std::isfinite(q[3])) {
        return false;
    }
    out = KvQuaternion(q[0], q[1], q[2], q[3]);
    // This is the squared length, so 1e-12 stands for a length of 1e-6. It can be infinite
    // although the four parts are finite: 1e30 squared is beyond the range of a float.
    const float length = KvQuaternion::Dot(out, out);
    return std::isfinite(length) && length > 1e-12f;
}

void ProjectileStateAddQuaternion(KvGameMessage* message, const KvMatrix33& m) {
    // Sends four floats in place of the matrix's nine; the receiver turns them back with
    // SetFromQuaternion.
    KvQuaternion q;
    q.SetFromMatrix(m);
    const float values[4] = {q.x, q.y, q.z, q.w};
    message->AddParam(KvFloat4::CreateFromVector(values));
}

void ProjectileStateAddVector(KvGameMessage* message, const KvVector3& v) {
    message->AddFloat3(v.x, v.y, v.z);
}

// A room of the loaded map, or none; with no map loaded there is nothing to check against.
bool ProjectileStateRoomIsKnown(uint16_t id) {
    if (id == SimProjectileState::kNoRoom || !gKvSimScene || gKvSimScene->mRooms.GetCount() == 0) {
        return true;
    }
    return gKvSimScene->FindRoomById(id) != nullptr;
}

} // namespace

SimProjectileState::SimProjectileState() {
    mBody.mInverseBodyInertia.SetIdentity();
    mBody.mExternalForce = KvVector3();
    mBody.mContactOffset = 0.0f;
    // The two indices must differ, since a step works out the next slot while the current one
    // still holds the old flight.
    mBody.mCurrentState = 0;
    mBody.mNextState = 1;
}

// Takes the snapshot id, update set, not-due mark and time stamp along with the flight, which
// UpdateFrom leaves alone.
void SimProjectileState::CopyFrom(const SimProjectileState& other) {
    SetSnapshotId(other.GetSnapshotId());
    SetUpdateSet(other.GetUpdateSet());
    SetNotDue(other.GetNotDue());
    SetTimeStamp(other.GetTimeStamp());
    mTime = other.mTime;
    mBody = other.mBody;
    mRoomId = other.mRoomId;
}

void SimProjectileState::Write(KvBinaryWriter& out) const {
    out.WriteF32(mTime);
    mBody.Write(out);
    out.WriteU16(mRoomId);
}

void SimProjectileState::Read(KvBinaryReader& in) {
    const float time = in.ReadF32();
    // Reading into a copy keeps the held body whole if the stream ends halfway through.
    KvRigidBody body = mBody;
    const bool bodyRead = in.Ok() && body.Read(in);
    const uint16_t room = in.ReadU16();
    if (!bodyRead || !in.Ok()) {
        in.SetFailed();
        return;
    }
    // Position and velocity of the current slot are what is checked; the other fields are taken as
    // read.
    const KvRigidBodyState& slot = body.Current();
    if (!std::isfinite(time) || !ProjectileStateFinite(slot.mPosition) ||
        !ProjectileStateFinite(slot.mVelocity)) {
        // A flight that is not a number would carry its NaN into every test it meets.
        in.ReportDamage("SimProjectileState");
        in.SetFailed();
        return;
    }
    mTime = time;
    mBody = std::move(body);
    mRoomId = room;
}

// Reads ten parameters from index first on. Wrong types, numbers that are not finite, an unusable
// quaternion or an unknown room return false with the flight unchanged.
bool SimProjectileState::ApplyUpdate(const KvGameMessage& message, int32_t first) {
    // Has to come first: the reads below fetch parameters by index and rely on their number and
    // types being right.
    if (!StateParamsMatch(message, first, kProjectileStateLayout)) {
        return false;
    }
    const float time = message.GetParam(first)->GetFloat();
    KvVector3 momentum, spin, force, position, velocity, torque;
    KvQuaternion inertia, rotation;
    if (!std::isfinite(time) || !StateParamVector(message, first + 1, momentum) ||
        !StateParamVector(message, first + 2, spin) || !StateParamVector(message, first + 3, force) ||
        !StateParamVector(message, first + 4, position) || !StateParamVector(message, first + 5, velocity) ||
        !ProjectileStateQuaternion(message, first + 6, inertia) ||
        !ProjectileStateQuaternion(message, first + 7, rotation) ||
        !StateParamVector(message, first + 8, torque)) {
        return false;
    }
    const uint16_t room = message.GetParam(first + 9)->GetUShort();
    // Checked before the first assignment, so a message naming a room the map lacks does not leave
    // a half-changed state.
    if (!ProjectileStateRoomIsKnown(room)) {
        return false;
    }
    mTime = time;
    // Overwrites the current slot, from which the next step starts; the next slot keeps its old
    // values until then.
    KvRigidBodyState& slot = mBody.Current();
    slot.mAngularMomentum = momentum;
    slot.mAngularVelocity = spin;
    slot.mForce = force;
    slot.mPosition = position;
    slot.mVelocity = velocity;
    // The next step rebuilds the inverse world inertia from the rotation.
    slot.mInverseWorldInertia.SetFromQuaternion(inertia);
    slot.mRotation.SetFromQuaternion(rotation);
    slot.mTorque = torque;
    mRoomId = room;
    // The base class gets the message last, once the flight's values have been accepted.
    return KvGameObjectState::ApplyUpdate(message, first);
}

// Sends the current slot, not the one being worked out, so a receiver gets a finished moment of
// the flight.
void SimProjectileState::AppendTo(KvGameMessage* message) const {
    message->SetId(kMsgID_ProjectileState);
    const KvRigidBodyState& slot = Current();
    message->AddFloat(mTime);
    ProjectileStateAddVector(message, slot.mAngularMomentum);
    ProjectileStateAddVector(message, slot.mAngularVelocity);
    ProjectileStateAddVector(message, slot.mForce);
    ProjectileStateAddVector(message, slot.mPosition);
    ProjectileStateAddVector(message, slot.mVelocity);
    ProjectileStateAddQuaternion(message, slot.mInverseWorldInertia);
    ProjectileStateAddQuaternion(message, slot.mRotation);
    ProjectileStateAddVector(message, slot.mTorque);
    message->AddUShort(mRoomId);
}

// Returns true when the other state was taken over, and false when it is of another class or too
// close to this one to matter.
bool SimProjectileState::UpdateFrom(const KvGameObjectState& other) {
    const auto* state = dynamic_cast<const SimProjectileState*>(&other);
    if (!state) {
        return false;
    }
    // With a not-due value of 0 the comparison is skipped and the other state is taken even if it
    // is identical.
    if (GetNotDue() != 0) {
        const KvRigidBodyState& mine = Current();
        const KvRigidBodyState& theirs = state->Current();
        const KvVector3 moved = mine.mPosition - theirs.mPosition;
        const KvVector3 dv = mine.mVelocity - theirs.mVelocity;
        // The distance limit itself still counts as unmoved, while a velocity difference equal to
        // its tolerance counts as a change. A change of room is enough alone; a change in rotation
        // or spin is not looked at.
        if (moved.LengthSquared() <= kMovedSquared && std::fabs(dv.x) < kVelocityTolerance &&
            std::fabs(dv.y) < kVelocityTolerance && std::fabs(dv.z) < kVelocityTolerance &&
            mRoomId == state->mRoomId) {
            return false;
        }
    }
    // Copies the whole body, both slots and their indices, so Current() here then picks the same
    // slot as in the other state.
    mTime = state->mTime;
    mBody = state->mBody;
    mRoomId = state->mRoomId;
    return true;
}
