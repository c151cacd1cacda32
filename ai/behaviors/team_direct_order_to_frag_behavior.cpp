/*
 * Carries out a team's order to throw a grenade or flashbang through a portal. An update first
 * confirms the portal and the door, then finds the thrower and opener again by id if their
 * pointers are missing. LayOut picks both men and fills their stacks; after that mStarted holds
 * further updates to watching the thrower until his throw is over. Losing an able soldier or
 * finding the whole team idle clears mStarted, which leads back to LayOut.
 */
#include "ai/behaviors/team_direct_order_to_frag_behavior.h"

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/frag_room_behavior.h"
#include "ai/behaviors/open_specified_door_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human.h"
#include "objects/scenery/sim_door.h"
#include "world/rooms/sim_portal.h"

namespace {

// These are compared with what GetType returns for the thrower's front behaviour, so they must
// match the numbers those behaviours report.
constexpr int32_t kDirectFragTypeStuck = 7;
constexpr int32_t kDirectFragTypeCoverArea = 19;
constexpr int32_t kDirectFragTypeFlashbangRoom = 23;
constexpr int32_t kDirectFragTypeOpenDoor = 29;
// Equals 15 degrees.
constexpr float kDirectFragWatchArc = kPi / 12.0f;

// Squared, which is enough for comparing two distances and saves the root.
float DirectFragDistance2(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return KvVector3::Dot(d, d);
}

// An empty stack gives -1, which matches none of the type constants above.
int32_t DirectFragTopType(const AISoldier* soldier) {
    const AIBehavior* top = soldier->GetBehaviors()->GetTypedAt(0);
    return top ? top->GetType() : -1;
}

OpenSpecifiedDoorBehavior* DirectFragDoorWork(KvSimPortal* portal, int32_t doorId) {
    auto* work = new OpenSpecifiedDoorBehavior();
    work->SetPortal(portal);
    work->SetDoorId(doorId);
    work->SetTag(1);
    return work;
}

} // namespace

// The name is set along with the pointer because only the name is saved; a null portal empties it.
void TeamDirectOrderToFragBehavior::SetPortal(KvSimPortal* portal) {
    mPortal = portal;
    mPortalName = portal ? portal->mName : KvString();
}

void TeamDirectOrderToFragBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU8(mStarted ? 1 : 0);
    out.WriteI32(mDoorId);
    out.WriteI32(mGrenadeKind);
    out.WriteI32(mThrowerId);
    out.WriteI32(mOpenerId);
    out.WriteI32(mAbleAtStart);
    WriteKvString(out, mPortalName);
}

// Takes the fields in the order Write puts them out. The pointers are reset because they would
// refer to objects from before the load; the next update finds them again from the ids and the
// name.
void TeamDirectOrderToFragBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mStarted = in.ReadU8() != 0;
    mDoorId = in.ReadI32();
    mGrenadeKind = in.ReadI32();
    mThrowerId = in.ReadI32();
    mOpenerId = in.ReadI32();
    mAbleAtStart = in.ReadI32();
    ReadKvString(in, mPortalName);
    mThrower = nullptr;
    mOpener = nullptr;
    mPortal = nullptr;
    EndRead(in);
}

// Needs a valid mPortal, so UpdateFireTeam calls it after AIKeepPortal. A door id of -1 means
// there is nothing to open.
bool TeamDirectOrderToFragBehavior::CheckDoor(AIFireTeam* team, uint8_t* done) {
    if (mDoorId == -1) {
        return true;
    }
    IOruSimController* controller = AIFindController(mDoorId);
    auto* door = controller && controller->IsDoor() ? dynamic_cast<SimDoor*>(controller) : nullptr;
    if (!door) {
        IOruSimController* pointMan = team->mLeader ? team->mLeader->GetHuman() : nullptr;
        if (controller && pointMan) {
            const KvVector3 at = pointMan->GetPosition();
            // With the portal 5 m from the point man and the object 3 m, 25 > 9 ends the order; at
            // equal distance the id is merely dropped.
            if (DirectFragDistance2(at, mPortal->mCentre) >
                DirectFragDistance2(at, controller->GetPosition())) {
                *done = 1;
                return false;
            }
        }
        mDoorId = -1;
        return true;
    }
    if (AIIsDoorLocked(door)) {
        AIPostLockedDoor();
        *done = 1;
        return false;
    }
    if (!AIPortalHolds(mPortal, door)) {
        mDoorId = -1;
    }
    return true;
}

// The two kinds are judged in opposite ways: a grenade is over only when the thrower is covering,
// a flashbang as soon as he does anything but throw, open a door or be stuck.
bool TeamDirectOrderToFragBehavior::IsThrowOver(const AISoldier* thrower) const {
    const int32_t top = DirectFragTopType(thrower);
    if (mGrenadeKind == kFrag) {
        return top == kDirectFragTypeCoverArea;
    }
    return top != kDirectFragTypeFlashbangRoom && top != kDirectFragTypeOpenDoor &&
           top != kDirectFragTypeStuck;
}

void TeamDirectOrderToFragBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    // Fewer able soldiers than at the last layout means that one with a part in it may be down, so
    // the parts are dealt out again.
    if (team->CountAbleMembers() < mAbleAtStart) {
        mStarted = false;
    }
    *done = 0;
    if (team->AreAllMembersIdle()) {
        mStarted = false;
    }
    if (!AIKeepPortal(mPortal, mPortalName)) {
        *done = 1;
        return;
    }
    if (!CheckDoor(team, done)) {
        return;
    }
    if (!mThrower && mThrowerId > -1) {
        mThrower = AISoldierOfHumanId(mThrowerId);
    }
    if (!mOpener && mOpenerId > -1) {
        mOpener = AISoldierOfHumanId(mOpenerId);
    }
    if (mGrenadeKind != kFrag && mGrenadeKind != kFlashbang) {
        return;
    }
    if (mStarted && mThrower) {
        if (!mThrower->IsAble()) {
            mStarted = false;
        }
        AIBehaviorStack* stack = mThrower->GetBehaviors();
        // An empty stack means his work has run out. He is left watching the portal's centre,
        // looking along his present aim, or along his own facing if he has no human object.
        if (stack->IsEmpty()) {
            CoverAreaBehavior* watch =
                gOruAIMgr ? gOruAIMgr->GetCoverAreaBehavior() : new CoverAreaBehavior();
            watch->mPoint = mPortal->mCentre;
            IOruSimController* human = mThrower->GetHuman();
            watch->mCoverDir = human ? human->GetAimDirection() : mThrower->mFacing;
            watch->mConeAngle = kDirectFragWatchArc;
            stack->PushFront(watch);
            *done = 1;
            return;
        }
        if (IsThrowOver(mThrower)) {
            *done = 1;
            return;
        }
    }
    // The thrower is still busy, so the order waits without touching any stack.
    if (mStarted) {
        return;
    }
    LayOut(team, done);
}

void TeamDirectOrderToFragBehavior::LayOut(AIFireTeam* team, uint8_t* done) {
    mStarted = true;
    mAbleAtStart = team->CountAbleMembers();
    mThrower = nullptr;
    mOpener = nullptr;
    // The opener is the first one other than the thrower, before him in member order or after.
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* member = team->GetMember(i);
        if (member == team->mLeader || !member->IsAble()) {
            continue;
        }
        const int32_t carried =
            mGrenadeKind == kFrag ? member->CountFragRounds() : member->CountStunGrenades();
        // The first able carrier throws, and a second carrier can still become the opener. If the
        // first man has none and the next has one, the first opens and the next throws.
        if (!mThrower && carried > 0) {
            mThrower = member;
        } else if (!mOpener && member != mThrower) {
            mOpener = member;
        }
    }
    // Checked before any stack is cleared, so the soldiers keep what they were doing.
    if (!mThrower) {
        team->Say(kVoiceNoGrenade, -1, GetGlobalRandom().RangeFloat(0.0f, 1.0f));
        *done = 1;
        return;
    }
    mThrowerId = mThrower->mHumanObjectId;
    AIRoomThrowBehavior* throwing = nullptr;
    if (mGrenadeKind == kFrag) {
        throwing = new FragRoomBehavior();
    } else {
        throwing = new FlashbangRoomBehavior();
    }
    throwing->SetPortal(mPortal);
    AIBehaviorStack* throwerStack = mThrower->GetBehaviors();
    // Without a door to open the second man is not needed and keeps his present work.
    if (mOpener && mDoorId == -1) {
        throwerStack->Clear();
        throwerStack->PushFront(throwing);
    } else if (mOpener) {
        mOpenerId = mOpener->mHumanObjectId;
        mOpener->GetBehaviors()->Clear();
        mOpener->GetBehaviors()->PushFront(DirectFragDoorWork(mPortal, mDoorId));
        throwing->mDoorId = mDoorId;
        throwerStack->Clear();
        throwerStack->PushFront(throwing);
    } else {
        // Nobody else: he opens the door himself before he throws.
        throwing->mDoorId = mDoorId;
        throwerStack->Clear();
        throwerStack->PushFront(throwing);
        // Pushed after the throw so that it lies in front: the door is dealt with first and the
        // throw follows from beneath.
        throwerStack->PushFront(DirectFragDoorWork(mPortal, mDoorId));
    }
    team->Say(mGrenadeKind == kFrag ? kVoiceGrenade : kVoiceFlashbang, -1,
              GetGlobalRandom().RangeFloat(0.1f, 0.5f));
}
