/*
 * Has one soldier throw a grenade or a flashbang at a doorway: he takes a place near the frame,
 * waits for an open door, throws, keeps back and returns to his firearm. One class serves both
 * items; the constructor arguments set the item, the wait and the form of the record.
 * UpdateSoldier first settles the door and the portal, then runs the step of mState, so the steps
 * may rely on mPortal being set. The timed states share mTimer, and walks run as children.
 */
#include "ai/behaviors/frag_room_behavior.h"

#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/open_specified_door_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/scenery/sim_door.h"
#include "world/rooms/sim_portal.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kRoomThrowStanding = 0;
constexpr int32_t kRoomThrowRunning = 2;
constexpr float kRoomThrowAtOnce = -0.01f;

float RoomThrowFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

float RoomThrowFlat2(const KvVector3& a, const KvVector3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float RoomThrowDistance2(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return KvVector3::Dot(d, d);
}

void RoomThrowWalkTo(AIBehaviorStack* stack, const KvVector3& point) {
    LocationBehavior* walk = LocationBehavior::Create();
    walk->SetLocation(point);
    stack->PushBack(walk);
}

} // namespace

AIRoomThrowBehavior::AIRoomThrowBehavior(int32_t item, float afterThrow, bool streamsDoorFront)
    : mItem(item), mAfterThrow(afterThrow), mStreamsDoorFront(streamsDoorFront) {}

FragRoomBehavior::FragRoomBehavior() : AIRoomThrowBehavior(AIWeaponChoice::kGrenade, kAfterThrowTime, false) {
    mType = kType;
}

FlashbangRoomBehavior::FlashbangRoomBehavior()
    : AIRoomThrowBehavior(AIWeaponChoice::kFlashbang, kAfterThrowTime, true) {
    mType = kType;
}

bool AIRoomThrowBehavior::IsFrag() const {
    return mItem == AIWeaponChoice::kGrenade;
}

// Pointer and name change together: the name is what the stream keeps, and without either the next
// update ends the behaviour.
void AIRoomThrowBehavior::SetPortal(KvSimPortal* portal) {
    mPortal = portal;
    mPortalName = portal ? portal->mName : KvString();
}

void AIRoomThrowBehavior::SkipToAfterThrow() {
    mState = kAfterThrow;
    mTimer = mAfterThrow;
}

void AIRoomThrowBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mState);
    WriteVector3(out, mThrowFrom);
    WriteVector3(out, mThrowAhead);
    out.WriteF32(mTimer);
    out.WriteI32(mDoorId);
    WriteKvString(out, mPortalName);
    WriteVector3(out, mTarget);
    WriteVector3(out, mDoorCentre);
    WriteVector3(out, mStackPoint);
    // Flashbang records carry 12 bytes more than grenade records, so Read must run on an object of
    // the kind that wrote them.
    if (mStreamsDoorFront) {
        WriteVector3(out, mDoorFront);
    }
}

void AIRoomThrowBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mState = in.ReadI32();
    ReadVector3(in, mThrowFrom);
    ReadVector3(in, mThrowAhead);
    mTimer = in.ReadF32();
    mDoorId = in.ReadI32();
    ReadKvString(in, mPortalName);
    ReadVector3(in, mTarget);
    ReadVector3(in, mDoorCentre);
    ReadVector3(in, mStackPoint);
    if (mStreamsDoorFront) {
        ReadVector3(in, mDoorFront);
    }
    // A record without the door front leaves it to be worked out again on approach; the door and
    // portal pointers are found again from id and name.
    mDoorFrontKnown = mStreamsDoorFront;
    mDoor = nullptr;
    mPortal = nullptr;
    EndRead(in);
}

void AIRoomThrowBehavior::PlaceBesideFrame(AISoldier* soldier, AISoldier* reference, bool stack) {
    KvVector2 low;
    KvVector2 high;
    mPortal->GetBounds2D(low, high);
    const float z = mDoorCentre.z;
    const KvVector3 first(low.x, low.y, z);
    const KvVector3 second(high.x, high.y, z);
    // The corners are sorted by distance from the door if there is one, otherwise from the
    // soldier; the far one is the first choice for the stack point.
    const KvVector3 from = mDoor ? mDoor->GetPosition() : soldier->mPosition;
    const bool secondNearer = RoomThrowFlat2(second, from) < RoomThrowFlat2(first, from);
    const KvVector3& nearCorner = secondNearer ? second : first;
    const KvVector3& farCorner = secondNearer ? first : second;
    const KvVector3 n = AIPortalNormalFlat(*mPortal) * (mDoor ? kStackOffDoor : kStackOffOpening);
    const KvVector3 side = mDoor ? reference->mPosition : soldier->mPosition;
    // Picks the side of the wall nearer to the reference soldier, or to the thrower at an opening
    // without a door. With corners (4, 5) and (6, 5), a normal along y and that man at y = 2, the
    // points land on the lower-y side.
    const KvVector3 offset =
        RoomThrowDistance2(farCorner + n, side) < RoomThrowDistance2(farCorner - n, side) ? n : n * -1.0f;
    mDoorFront = mDoorCentre + offset;
    mDoorFrontKnown = true;
    if (!stack) {
        return;
    }
    mStackPoint = farCorner + offset;
    // A far corner outside the door's own room is given up for the near one, on the same side of
    // the wall.
    if (mDoor && gKvSimScene && gKvSimScene->FindRoomAt(mStackPoint) != mDoor->mRoom) {
        mStackPoint = nearCorner + offset;
    }
}

void AIRoomThrowBehavior::StepSetUp(AISoldier* soldier, AISoldier* reference) {
    // Must precede PlaceBesideFrame, which reads the centre for its height and for the door front.
    mDoorCentre = mPortal->mCentre;
    mTarget = mDoorCentre;
    if (mDoor) {
        mTarget = mDoor->GetPosition();
    }
    // A small team does not stack: the thrower goes straight for the door, and only the door
    // front of a second approach is worked out.
    AIFireTeam* team = soldier->mFireTeam;
    const bool stack = team && team->CountAbleMembers() >= kMinStackers;
    PlaceBesideFrame(soldier, reference, stack);
    if (stack) {
        mChildren->Clear();
        RoomThrowWalkTo(mChildren, mStackPoint);
    }
    mState = kApproach;
    soldier->mWeaponControl->mMode = mItem;
    mTarget.z += 0.3f;
}

void AIRoomThrowBehavior::StepApproach(AISoldier* soldier, AISoldier* reference, uint8_t* done) {
    if (!mChildren->IsEmpty()) {
        mChildren->UpdateSoldier(soldier);
        return;
    }
    AIWeaponChoice& weapon = *soldier->mWeaponControl;
    if (RoomThrowDistance2(soldier->mPosition, mDoorCentre) < kAtDoorSquared) {
        weapon.mMode = mItem;
        if (!weapon.mReady) {
            return;
        }
        // With a closed door he stays in this state and keeps aiming, and the door is looked at
        // again on the next update.
        if (!mDoor || mDoor->mOpen) {
            mState = kThrow;
        }
        soldier->AimAt(AIThrowAimPoint(soldier, mTarget), 1);
        return;
    }
    if (mMoveToFront) {
        // Already known after set-up; a grenade behaviour loaded from a stream during the approach
        // gets it here.
        if (!mDoorFrontKnown) {
            PlaceBesideFrame(soldier, reference, false);
        }
        RoomThrowWalkTo(mChildren, mDoorFront);
        mMoveToFront = 0;
        return;
    }
    if (IsFrag()) {
        weapon.mMode = AIWeaponChoice::kFirearm;
    }
    *done = 1;
}

void AIRoomThrowBehavior::StepThrow(AISoldier* soldier) {
    AIWeaponChoice& weapon = *soldier->mWeaponControl;
    weapon.mMode = mItem;
    if (!weapon.mReady) {
        return;
    }
    AIFireTeam* team = soldier->mFireTeam;
    if (team) {
        // Noted once the weapon control is ready but before HoldsThrownItem is asked, so the
        // kNotReady path has been noted with the team too.
        team->NoteGrenadeThrown();
    }
    const bool ready = soldier->HoldsThrownItem();
    soldier->AimAt(AIThrowAimPoint(soldier, mDoorCentre), 1);
    if (!ready) {
        mState = kNotReady;
        mTimer = kNotReadyWait;
        return;
    }
    if (team && !team->mAutonomous) {
        team->Say(kVoiceThrowing, soldier->mHumanObjectId, GetGlobalRandom().RangeFloat(0.0f, 0.5f));
    }
    mState = kHoldThrow;
    mTimer = kHoldTime;
    mThrowFrom = soldier->mPosition;
    const KvVector3 velocity = soldier->mHuman ? soldier->mHuman->mState.mVelocity : KvVector3();
    // Two seconds on at his present velocity: from (5, 5) with 1.5 along x the point is (8, 5).
    mThrowAhead = soldier->mPosition + velocity * 2.0f;
    soldier->PressFire();
}

void AIRoomThrowBehavior::StepAfterThrow(AISoldier* soldier, float dt) {
    mTimer -= dt;
    if (!soldier->mGaitLocked) {
        soldier->mGait = kRoomThrowRunning;
    }
    soldier->SetStance(kRoomThrowStanding, kRoomThrowAtOnce);
    if (mTimer < 0.0f) {
        mState = kEnd;
    } else if (mTimer < kWeaponBackAt) {
        soldier->mWeaponControl->mMode = AIWeaponChoice::kFirearm;
    } else if (soldier->FaceToward(mDoorCentre, 1, nullptr)) {
        // Back to the wall, eyes on the doorway.
        soldier->PressBackward();
    }
}

void AIRoomThrowBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    AIFireTeam* team = soldier->mFireTeam;
    // The leader's position decides which side of a door is used; without a leader the thrower's
    // own does.
    AISoldier* reference = team && team->mLeader ? team->mLeader : soldier;
    // Looked up anew from the id on each update, so a pointer from an earlier update is never
    // used.
    mDoor = nullptr;
    if (mDoorId != -1) {
        if (SimDoor* door = AIDoorOfId(mDoorId)) {
            mDoor = door;
            // Tested ahead of the state, so a lock ends the behaviour at whatever stage it is.
            if (AIIsDoorLocked(door)) {
                *done = 1;
                return;
            }
        } else {
            // From here on the doorway is treated as an opening without a door.
            mDoorId = -1;
        }
    }
    if (!mPortal) {
        if (mPortalName.IsEmpty()) {
            *done = 1;
            return;
        }
        // A name the scene does not know yet is asked for again next time.
        mPortal = AIFindPortal(mPortalName);
        if (!mPortal) {
            return;
        }
    }
    const float dt = RoomThrowFrameTime();
    switch (mState) {
    case kSetUp:
        StepSetUp(soldier, reference);
        return;
    case kApproach:
        StepApproach(soldier, reference, done);
        return;
    case kThrow:
        StepThrow(soldier);
        return;
    case kHoldThrow:
        mTimer -= dt;
        if (mTimer >= 0.0f) {
            soldier->PressFire();
        } else {
            mState = kAfterThrow;
            mTimer = mAfterThrow;
        }
        return;
    case kAfterThrow:
        StepAfterThrow(soldier, dt);
        return;
    case kNotReady:
        // A flashbang that was not ready is given up; a grenade waits for both the delay and the
        // aim, then presses fire once.
        if (!IsFrag()) {
            mState = kEnd;
            return;
        }
        mTimer -= dt;
        if (mTimer < 0.0f && soldier->IsFacingDesired()) {
            soldier->PressFire();
            mState = kEnd;
        }
        return;
    case kEnd:
        // The paths after a throw meet here and ask for the firearm before done is set.
        soldier->mWeaponControl->mMode = AIWeaponChoice::kFirearm;
        *done = 1;
        return;
    default:
        *done = 1;
        return;
    }
}
