/*
 * Sends one soldier to work a door and watches him until the work is finished. Each UpdateFireTeam
 * first checks that door and portal can still be used, then decides whether the present layout
 * stands; if not, it picks an opener and gives him an OpenSpecifiedDoorBehavior. The opener and
 * portal pointers are caches, restored after a load from mOpenerId and mPortalName.
 */
#include "ai/behaviors/team_handle_opening_door_behavior.h"

#include "ai/behaviors/open_specified_door_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/scenery/sim_door.h"
#include "world/rooms/sim_portal.h"

void TeamHandleOpeningDoorBehavior::SetPortal(KvSimPortal* portal) {
    // Pointer and name are set together, because only the name is written to the stream.
    mPortal = portal;
    mPortalName = portal ? portal->mName : KvString();
}

void TeamHandleOpeningDoorBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU8(mStarted ? 1 : 0);
    out.WriteI32(mDoorId);
    out.WriteI32(mDoorTag);
    out.WriteI32(mOpenerId);
    out.WriteI32(mAbleAtStart);
    WriteKvString(out, mPortalName);
}

void TeamHandleOpeningDoorBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mStarted = in.ReadU8() != 0;
    mDoorId = in.ReadI32();
    mDoorTag = in.ReadI32();
    mOpenerId = in.ReadI32();
    mAbleAtStart = in.ReadI32();
    ReadKvString(in, mPortalName);
    mOpener = nullptr;
    mPortal = nullptr;
    EndRead(in);
}

void TeamHandleOpeningDoorBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    // Fewer able soldiers than at the last layout calls for a new one: 3 then and 2 now clears
    // mStarted.
    if (team->CountAbleMembers() < mAbleAtStart) {
        mStarted = false;
    }
    *done = 0;
    if (mDoorId < 0) {
        *done = 1;
        return;
    }
    // After a load mPortal is null and the name is all there is to find it by.
    if (!AIKeepPortal(mPortal, mPortalName)) {
        *done = 1;
        return;
    }
    SimDoor* door = AIDoorOfId(mDoorId);
    if (!door) {
        *done = 1;
        return;
    }
    if (AIIsDoorLocked(door)) {
        AIPostLockedDoor();
        *done = 1;
        return;
    }
    if (!AIPortalHolds(mPortal, door)) {
        *done = 1;
        return;
    }
    if (team->AreAllMembersIdle()) {
        mStarted = false;
    }
    if (!mOpener && mOpenerId > -1) {
        mOpener = AISoldierOfHumanId(mOpenerId);
    }
    if (mStarted && mOpener) {
        if (!mOpener->IsAble()) {
            mStarted = false;
        }
        AIBehaviorStack* stack = mOpener->GetBehaviors();
        // Nothing left on his stack means that the door work is gone, so the order ends.
        if (stack->IsEmpty()) {
            *done = 1;
            return;
        }
        // Something pushed above the door work (he got stuck, say) is waited for, never taken for
        // the door work itself.
        auto* work = dynamic_cast<OpenSpecifiedDoorBehavior*>(stack->GetTypedAt(0));
        if (work && work->IsFinished()) {
            stack->Clear();
            *done = 1;
            return;
        }
    }
    if (mStarted) {
        return;
    }
    mStarted = true;
    mAbleAtStart = team->CountAbleMembers();
    mOpener = team->FindActiveLivingMember();
    if (!mOpener) {
        *done = 1;
        return;
    }
    mOpenerId = mOpener->mHumanObjectId;
    auto* work = new OpenSpecifiedDoorBehavior();
    work->SetDoorId(mDoorId);
    work->SetPortal(mPortal);
    work->SetTag(mDoorTag);
    // Asked only once door, portal and tag are set. If the door is already as wanted nobody is
    // sent, and the work, not yet on any stack, has to be released here.
    if (work->IsFinished()) {
        work->Release();
        *done = 1;
        return;
    }
    mOpener->GetBehaviors()->Clear();
    mOpener->GetBehaviors()->PushFront(work);
    if (mDoorTag == kTagOpen) {
        team->Say(kVoiceOpening, -1, GetGlobalRandom().RangeFloat(0.0f, 1.0f));
    }
}
