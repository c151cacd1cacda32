/*
 * Applies one change to a fire team or its soldiers in a single update, picked by mKind, with
 * mValue, mLock and mName as its arguments. Settings of the team are written directly, while those
 * of the soldiers go through ForEachChangedMember. Some kinds replace the soldiers' stacks with a
 * new behaviour instead of changing a setting. The step reports itself done whatever the kind, so
 * the plan moves on at the next opportunity.
 */
#include "ai/behaviors/team_state_change_behavior.h"

#include "ai/behaviors/captive_behavior.h"
#include "ai/behaviors/flee_behavior.h"
#include "ai/behaviors/ride_behavior.h"
#include "ai/behaviors/team_hold_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

// A stance asked for now rather than after the usual pause.
constexpr float kChangeStanceAtOnce = -0.01f;

// Calls each for the members in order, skipping null ones and, with usableOnly, those who are not
// able. Settings reach everyone, but fleeing, captivity and rides are given only to able soldiers.
template <typename Each> void ForEachChangedMember(AIFireTeam* team, bool usableOnly, Each each) {
    for (int32_t m = 0; m < team->GetMemberCount(); ++m) {
        AISoldier* member = team->GetMember(m);
        if (member && (!usableOnly || member->IsAble())) {
            each(member);
        }
    }
}

} // namespace

// The fields must be read in the order Write puts them: kind, value, lock, name.
void TeamStateChangeBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mKind = in.ReadI32();
    mValue = in.ReadI32();
    mLock = in.ReadU8();
    ReadKvString(in, mName);
    EndRead(in);
}

void TeamStateChangeBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mKind);
    out.WriteI32(mValue);
    out.WriteU8(mLock);
    WriteKvString(out, mName);
}

// Clearing the whole stack would free this step while its update still runs. When it is on top,
// the others are popped from the bottom until it alone is left, and the done flag then removes it.
// When it was applied from outside the stack, a plain clear is enough.
void TeamStateChangeBehavior::ClearTeamStack(AIFireTeam* team) {
    AIBehaviorStack* stack = team->GetBehaviors();
    if (stack->GetTop() != this) {
        stack->Clear();
        return;
    }
    while (stack->GetBottom() && stack->GetBottom() != this) {
        stack->PopBack();
    }
}

void TeamStateChangeBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    *done = 1;
    const uint8_t lock = mLock;
    const int32_t value = mValue;
    switch (mKind) {
    case kEngagementMode:
        team->mCombatROE = value;
        break;
    case kMovementOrder:
        // A hold is the team's own behaviour on top; pushed from here it must come after this
        // step has left the stack.
        if (value == kMovementROEHold) {
            // The order is stored directly and the hold handed back through push, so that
            // SetMovementROE does not touch the stack under the running step.
            team->mMovementROE = value;
            *push = new TeamHoldBehavior();
        } else {
            team->SetMovementROE(value);
        }
        break;
    case kMovementMode:
        ForEachChangedMember(team, false, [&](AISoldier* s) {
            s->mGaitLocked = 0;
            s->mGait = value;
            s->mGaitLocked = lock;
        });
        break;
    case kStance:
        ForEachChangedMember(team, false, [&](AISoldier* s) {
            // SetStance honours the lock, so an earlier lock has to be lifted first or the plan's
            // new stance would be refused.
            s->mStanceLocked = 0;
            s->SetStance(value, kChangeStanceAtOnce);
            s->mStanceLocked = lock;
        });
        break;
    case kAlertState:
        ForEachChangedMember(team, false, [&](AISoldier* s) {
            s->mAlertLocked = 0;
            s->SetAlertLevel(value);
            s->mAlertLocked = lock;
        });
        break;
    case kWeaponMode:
        ForEachChangedMember(team, false, [&](AISoldier* s) {
            s->mItemLocked = 0;
            // Only the low byte names the slot: 0x101 selects slot 1, and 0xFF becomes -1.
            s->SelectItemSlot(static_cast<int8_t>(value & 0xFF));
            s->mItemLocked = lock;
        });
        break;
    case kFormationKind:
        team->mFormationLocked = 0;
        team->SetFormation(value);
        team->mFormationLocked = lock;
        break;
    case kSuspended: {
        const uint8_t on = value != 0 ? 1 : 0;
        team->mSuspended = on;
        if (on) {
            // Resuming, with value 0, clears nothing and brings nothing back; the stacks emptied
            // by the suspension stay empty.
            ClearTeamStack(team);
        }
        ForEachChangedMember(team, false, [&](AISoldier* s) {
            s->mSuspended = on;
            if (on) {
                s->GetBehaviors()->Clear();
            }
        });
        break;
    }
    case kGrenades:
        // Only the value 1 allows grenades; any other forbids them.
        ForEachChangedMember(team, false, [&](AISoldier* s) { s->mGrenadesAllowed = value == 1 ? 1 : 0; });
        break;
    case kFlee: {
        // Values other than 1 and 2 fall back to the unannounced state.
        const int32_t state = value == 1   ? FleeBehavior::kStateSilent
                              : value == 2 ? FleeBehavior::kStateSurrendered
                                           : FleeBehavior::kStateUnannounced;
        ForEachChangedMember(team, true, [&](AISoldier* s) {
            s->GetBehaviors()->Clear();
            s->GetBehaviors()->PushFront(new FleeBehavior(state, lock));
        });
        break;
    }
    case kCaptive:
        ForEachChangedMember(team, true, [](AISoldier* s) {
            s->GetBehaviors()->Clear();
            s->GetBehaviors()->PushFront(new CaptiveBehavior());
        });
        break;
    case kRide: {
        bool first = true;
        ForEachChangedMember(team, true, [&](AISoldier* s) {
            s->GetBehaviors()->Clear();
            // Here the lock asks for a driver. The first able member gets the role, so if member 0
            // is not able, member 1 drives; with lock 0 all ride as passengers.
            s->GetBehaviors()->PushFront(new RideBehavior(mName, first && lock != 0));
            first = false;
        });
        break;
    }
    case kLeaveVehicle:
        ForEachChangedMember(team, false, [](AISoldier* s) {
            // A soldier whose ride behaviour is found leaves through it; one without it is taken
            // out of the vehicle directly.
            auto* ride = dynamic_cast<RideBehavior*>(s->GetBehaviors()->GetTypedAt(0));
            if (ride) {
                ride->Dismount(s);
            } else {
                s->LeaveVehicle();
            }
        });
        break;
    // An unknown kind, as a stream may hold, changes nothing, and the step still ends.
    default:
        break;
    }
}
