// The chase and ghost cameras: free flight with the movement keys, riding on an object, and
// circling an anchor on it.
#include <cfloat>
#include <cmath>

#include "framework/messages/game_message.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/oru_sim_controller.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The camera's own axes before mOrientation turns them: it faces +x, its left is +y and its right
// therefore -y.
const KvVector3 kFreeForward(1.0f, 0.0f, 0.0f);
const KvVector3 kFreeRight(0.0f, -1.0f, 0.0f);
const KvVector3 kFreeUp(0.0f, 0.0f, 1.0f);
constexpr float kFreeTiny = 1e-6f;

// Without a clock the frame time is 0, so held keys move nothing.
float FreeFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

KvVector3 FreeTurned(const KvQuaternion& q, const KvVector3& v) {
    KvVector3 out;
    q.RotateVector(out, v);
    return out;
}

// Compared axis by axis. Called with a zero vector it also tells whether a vector is long enough
// to be divided by its length.
bool FreeMoved(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) > kFreeTiny || std::fabs(a.y - b.y) > kFreeTiny ||
           std::fabs(a.z - b.z) > kFreeTiny;
}

// The object's place and turn, brought up to date first.
void FreeFrameOf(OruSimController& object, KvVector3& position, KvQuaternion& orientation) {
    if (object.mTransformDirty || object.mNodeDirty) {
        object.UpdateWorldTransform();
    }
    position = object.GetPosition();
    orientation = object.GetWorldOrientation();
}

// A vertical vector has no horizontal direction and gives zero, so callers have to be ready for a
// result that is not of unit length.
KvVector3 FreeHorizontal(const KvVector3& v) {
    KvVector3 h(v.x, v.y, 0.0f);
    const float length = h.Length();
    return length > kFreeTiny ? h * (1.0f / length) : KvVector3();
}

} // namespace

// Adds to what moved already holds, which lets the callers use it both for a step cleared each
// frame and for an anchor offset that builds up. The three pairs are independent, so forward and
// left together go about 1.41 steps.
void SimCamera::StepKeys(const KvVector3& forward, const KvVector3& right, const KvVector3& up, float step,
                         KvVector3& moved) const {
    // Of two opposite keys the first of the pair wins.
    if (mKeyForward) {
        moved = moved + forward * step;
    } else if (mKeyBackward) {
        moved = moved - forward * step;
    }
    if (mKeyLeft) {
        moved = moved - right * step;
    } else if (mKeyRight) {
        moved = moved + right * step;
    }
    if (mKeyUp) {
        moved = moved + up * step;
    } else if (mKeyDown) {
        moved = moved - up * step;
    }
}

// Needs the place before the move, since the ray runs from there to mPosition.
void SimCamera::TrackRoom(const KvVector3& from) {
    // Also keeps the division by the length below from dividing by zero.
    if (!FreeMoved(from, mPosition)) {
        return;
    }
    if (mRoom) {
        const KvVector3 d = mPosition - from;
        const float length = d.Length();
        KvRayHitInfo hit;
        mRoom->CastRay(KvRay(from, d * (1.0f / length)), hit, length, nullptr, 0, 0, 0);
        // Only the first portal is followed. If the camera went further than the room behind it,
        // the bounds test below notices and searches the scene.
        if (const KvSimPortal* portal = hit.mFirstPortal) {
            KvSimRoom* other = portal->mRoomA == mRoom ? portal->mRoomB : portal->mRoomA;
            mRoom = other ? other : mRoom;
        }
    }
    // The camera passes through walls: a room it left by any other way is found again.
    if ((!mRoom || !mRoom->mBounds.ContainsPoint(mPosition)) && gKvSimScene) {
        // When no room contains the place, the last known one is kept.
        if (KvSimRoom* found = gKvSimScene->FindRoomAt(mPosition)) {
            mRoom = found;
        }
    }
}

// Flies freely, or rides on an object while one is attached. On the object the lasting state is
// mAnchorOffset and mRelativeOrientation, from which the world position and orientation are worked
// out anew each frame, so the camera follows the object's moves and turns.
void SimCamera::UpdateChase() {
    mMoveStep = KvVector3();
    const KvVector3 start = mPosition;
    const float step = FreeFrameTime() * mSpeed;
    // Free flight also takes over when mAttached is set but GetAttachedTo gives no object.
    OruSimController* object = mAttached ? GetAttachedTo() : nullptr;
    if (!object) {
        mDirection = FreeTurned(mOrientation, kFreeForward);
        StepKeys(mDirection, FreeTurned(mOrientation, kFreeRight), FreeTurned(mOrientation, kFreeUp), step,
                 mMoveStep);
        mPosition = mPosition + mMoveStep;
        TrackRoom(start);
        return;
    }
    // The keys move the camera's place on the object, in the camera's own frame there.
    StepKeys(FreeTurned(mRelativeOrientation, kFreeForward), FreeTurned(mRelativeOrientation, kFreeRight),
             FreeTurned(mRelativeOrientation, kFreeUp), step, mAnchorOffset);
    KvVector3 at;
    KvQuaternion turn;
    FreeFrameOf(*object, at, turn);
    // The camera's own turn on the object is applied first and the object's turn over it; swapping
    // them would turn the view about the wrong axes.
    QuaternionMultiply(mOrientation, turn, mRelativeOrientation);
    mDirection = FreeTurned(mOrientation, kFreeForward);
    mPosition = at + FreeTurned(turn, mAnchorOffset);
    TrackRoom(start);
}

// Unattached it flies like the chase camera. Attached, it circles the anchor: the up and down keys
// move it nearer or farther, the other four swing it round, and at the end it is turned to face
// the anchor. The swings come after the move, so they keep the new distance.
void SimCamera::UpdateGhost() {
    mMoveStep = KvVector3();
    const KvVector3 start = mPosition;
    const float dt = FreeFrameTime();
    OruSimController* object = mAttached ? GetAttachedTo() : nullptr;
    if (!object) {
        mDirection = FreeTurned(mOrientation, kFreeForward);
        StepKeys(mDirection, FreeTurned(mOrientation, kFreeRight), FreeTurned(mOrientation, kFreeUp),
                 dt * mSpeed, mMoveStep);
        mPosition = mPosition + mMoveStep;
        TrackRoom(start);
        return;
    }
    KvVector3 at;
    KvQuaternion turn;
    FreeFrameOf(*object, at, turn);
    if (mEditAnchor) {
        // The anchor walks over the ground plane at a steady pace; the camera stays.
        StepKeys(FreeHorizontal(FreeTurned(mOrientation, kFreeForward)),
                 FreeHorizontal(FreeTurned(mOrientation, kFreeRight)), kFreeUp, dt * kAnchorEditSpeed,
                 mAnchorOffset);
        TrackRoom(start);
        // Position, direction and orientation stay as they were while the anchor is being edited.
        return;
    }
    const KvVector3 anchor = at + FreeTurned(turn, mAnchorOffset);
    const KvVector3 toAnchor = anchor - mPosition;
    const float distance = toAnchor.Length();
    // At the anchor itself there is no direction towards it, so the way the camera faces stands
    // in.
    mDirection = distance > kFreeTiny ? toAnchor * (1.0f / distance) : FreeTurned(mOrientation, kFreeForward);
    if (mKeyUp) {
        mMoveStep = mMoveStep + mDirection * (dt * mSpeed);
    } else if (mKeyDown) {
        mMoveStep = mMoveStep - mDirection * (dt * mSpeed);
    }
    mPosition = mPosition + mMoveStep;
    const float turnStep = dt * mTurnSpeed;
    const float pitch = mKeyForward ? -turnStep : (mKeyBackward ? turnStep : 0.0f);
    if (pitch != 0.0f) {
        const KvQuaternion circle(FreeTurned(mOrientation, kFreeRight), pitch);
        // Only the offset from the anchor is rotated, so the distance to it does not change.
        mPosition = anchor + FreeTurned(circle, mPosition - anchor);
    }
    const float yaw = mKeyLeft ? -turnStep : (mKeyRight ? turnStep : 0.0f);
    if (yaw != 0.0f) {
        // Turning about the world's up rather than the camera's keeps the height above or below
        // the anchor.
        const KvQuaternion circle(kFreeUp, yaw);
        mPosition = anchor + FreeTurned(circle, mPosition - anchor);
    }
    // Taken again because the steps above have moved the camera since toAnchor was worked out.
    const KvVector3 look = anchor - mPosition;
    if (!FreeMoved(look, KvVector3())) {
        // At the anchor itself the camera keeps the way it faced.
        mDirection = FreeTurned(mOrientation, kFreeForward);
    } else {
        mDirection = look * (1.0f / look.Length());
        const KvVector3 level = FreeHorizontal(mDirection);
        // Straight above or below the anchor there is no bearing to turn to, so mOrientation keeps
        // its last value while mDirection still points at the anchor.
        if (FreeMoved(level, KvVector3())) {
            // Facing the anchor without roll: round to its bearing, then up or down to it.
            QuaternionMultiply(mOrientation, KvQuaternion(level, mDirection),
                               KvQuaternion(kFreeForward, level));
        }
    }
    TrackRoom(start);
}

// Switches between attached and free. A message whose first parameter is true is ignored, as is
// any message in a mode below kModeChase.
void SimCamera::HandleAttach(KvGameMessage* message) {
    if (!message || message->GetParamBool(0) || mMode < kModeChase) {
        return;
    }
    // Anchor editing ends on either switch, even when no object is found below.
    mEditAnchor = 0;
    if (mAttached) {
        mAttached = 0;
        SetAttachedTo(nullptr);
        // Offset and relative turn belong to the object being left, so they are cleared along with
        // it.
        mAnchorOffset = KvVector3();
        mRelativeOrientation = KvQuaternion();
        return;
    }
    if (!mRoom) {
        return;
    }
    KvRayHitInfo hit;
    // The object is picked by a ray along the view with no practical limit on its length. If it
    // meets nothing, or something that is not an OruSimController, the cast below gives null and
    // the camera stays free.
    mRoom->CastRay(KvRay(mPosition, mDirection), hit, FLT_MAX, nullptr, 0, 0, 0);
    auto* object = dynamic_cast<OruSimController*>(hit.mController);
    if (!object) {
        return;
    }
    mAttached = 1;
    SetAttachedTo(object);
    // The anchor starts at the object's own view offset, and keys or anchor editing move it from
    // there.
    mAnchorOffset = object->GetViewOffset();
    mRelativeOrientation = KvQuaternion();
}

// Puts the anchor back to the object's view offset without letting go of the object, undoing what
// the keys have changed. Does nothing when no object is attached.
void SimCamera::HandleReanchor(KvGameMessage* message) {
    OruSimController* object = mAttached ? GetAttachedTo() : nullptr;
    if (!message || message->GetParamBool(0) || !object) {
        return;
    }
    mAnchorOffset = object->GetViewOffset();
    mRelativeOrientation = KvQuaternion();
}
