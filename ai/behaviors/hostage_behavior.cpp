/*
 * Runs a rescued prisoner's whole course, from guarded through waiting and following to the walk
 * to the extraction point, and holds the helpers he shares with the captive. A touch arrives
 * through OnContact, which only stores the toucher's object id; the next UpdateSoldier looks the
 * soldier up again and acts on it. Movement is left to one child behaviour, a follow or a walk,
 * which is updated after the state has been handled. The follow ending by itself, seen as an empty
 * child stack, is what sends him back to waiting.
 */
#include "ai/behaviors/hostage_behavior.h"

#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "objects/human/sim_human.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kHostageNothingInHand = 0;
constexpr int32_t kHostageFirearm = 1;
// A delay slightly below zero puts the stance time before the present moment, so the change is due
// at once.
constexpr float kHostageAtOnce = -0.01f;

bool HostageInPlay(const IOruSimController* c) {
    return c && !c->IsDead() && !c->IsRemoved();
}

// A human that is not active is steered by a person. A missing soldier or human counts as not
// steered.
bool HostageIsPersonSteered(const AISoldier* soldier) {
    const SimHuman* human = soldier ? soldier->GetSimHuman() : nullptr;
    return human && !human->IsActive();
}

} // namespace

// ---- shared with the captive ----

AISoldier* AIPrisonerSoldierOf(int32_t humanId) {
    // The id is looked up anew on every call, so a caller may keep it from one update to the next:
    // a human who has died or been removed since then gives null, not a stale pointer.
    IOruSimController* human = AIFindHuman(humanId);
    if (!HostageInPlay(human) || !gOruAIMgr) {
        return nullptr;
    }
    return gOruAIMgr->GetSoldierAIOfHuman(human);
}

MoveInFormationBehavior* AIPrisonerFollow(const AIBehaviorStack* children) {
    // Looks at the front child only, and gives null when that child is something other than a
    // follow, such as the walk to the extraction point.
    return dynamic_cast<MoveInFormationBehavior*>(children->GetTypedAt(0));
}

void AIPrisonerStartFollowing(AIBehaviorStack* children, int32_t leaderId) {
    MoveInFormationBehavior* follow =
        gOruAIMgr ? gOruAIMgr->GetMoveInFormationBehavior() : new MoveInFormationBehavior();
    follow->mFollowTrail = true;
    follow->mLeaderId = leaderId;
    // Only the id is given. The empty pointer makes the follow find its leader through that id,
    // the same way as after a load.
    follow->mLeader = nullptr;
    children->PushFront(follow);
}

bool AIPrisonerIsNewLeader(const AIBehaviorStack* children, const AISoldier* toucher) {
    MoveInFormationBehavior* follow = AIPrisonerFollow(children);
    return HostageIsPersonSteered(toucher) && follow && follow->FindLeader() != toucher;
}

// Needs a prisoner and a follow that are not null, while the toucher may be null, which keeps the
// present leader. The posture is copied on every call, not just when the leader changes, so a
// following prisoner keeps matching a leader who crouches or stands up.
AISoldier* AIPrisonerTakeLeader(AISoldier* prisoner, MoveInFormationBehavior* follow, AISoldier* toucher,
                                int32_t& rescuerId, bool standingTurn) {
    AISoldier* leader = follow->FindLeader();
    if (toucher && toucher != leader) {
        follow->SetLeader(toucher);
        SimHuman* human = prisoner->GetSimHuman();
        SimHuman* toucherHuman = toucher->GetSimHuman();
        if (human && toucherHuman && (!standingTurn || human->GetMotion().mPosture == 0)) {
            prisoner->AimAt(toucherHuman->GetViewPoint(), 0);
        }
        rescuerId = toucher->mHumanObjectId;
        leader = toucher;
    }
    SimHuman* leaderHuman = leader ? leader->GetSimHuman() : nullptr;
    if (leaderHuman) {
        prisoner->SetStance(leaderHuman->GetMotion().mPosture, GetGlobalRandom().RangeFloat(0.25f, 0.75f));
    }
    return leader;
}

// ---- the hostage ----

void HostageBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mState = in.ReadI32();
    mRescuerId = in.ReadI32();
    // The touch is not part of the stream, so one left over from before the load must not survive
    // it.
    mToucherId = -1;
    EndRead(in);
}

void HostageBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mState);
    out.WriteI32(mRescuerId);
}

AISoldier* HostageBehavior::GetToucher() const {
    return AIPrisonerSoldierOf(mToucherId);
}

// Records the touch and leaves the pick-up to the next update. A guarded hostage is freed at once,
// without looking for captors, and a later touch in the waiting state replaces an earlier one.
// While he follows, only a new leader steered by a person counts; during set-up and extraction a
// touch has no effect.
void HostageBehavior::OnContact(AISoldier* prisoner, AISoldier* toucher) {
    if (!toucher) {
        return;
    }
    if (mState == kStateGuarded || mState == kStateWaiting) {
        prisoner->StopSpecialIdle();
        if (SimHuman* human = prisoner->GetSimHuman()) {
            human->SetLoopingMotion(0);
            human->PostFlag345(false);
        }
        mState = kStateWaiting;
        mToucherId = toucher->mHumanObjectId;
    } else if (mState == kStateFollowing && AIPrisonerIsNewLeader(mChildren, toucher)) {
        mToucherId = toucher->mHumanObjectId;
    }
}

// A captor is near when he is in the same building, at whatever distance, or within the horizontal
// range. Outdoors, or without a room, only the range counts.
bool HostageBehavior::IsCaptorNear(AISoldier* soldier, bool& posing) {
    posing = false;
    SimHuman* human = soldier->GetSimHuman();
    if (!human) {
        return false;
    }
    const KvSimRoom* room = human->mRoom;
    const KvSimStructure* structure =
        room && !room->IsOutdoor() && gKvSimScene ? gKvSimScene->FindStructureOfRoom(room->mId) : nullptr;
    const KvVector3 here = human->GetPosition();
    bool near = false;
    const OruSimController* tail = gIOruSimulationMgr->GetControllerListTail();
    OruSimController* head = gIOruSimulationMgr->GetControllerListHead();
    // The walk begins after the head and stops at the tail, so neither end of the list is examined
    // as a controller.
    for (OruSimController* c = head ? head->mNext : nullptr; c && c != tail; c = c->mNext) {
        if (c->IsRemoved() || !c->IsHuman() || c->IsDead() ||
            c->GetCompanyIndex() == human->GetCompanyIndex()) {
            continue;
        }
        auto* other = dynamic_cast<SimHuman*>(c);
        if (!other) {
            continue;
        }
        bool close =
            structure && other->mRoom && gKvSimScene->FindStructureOfRoom(other->mRoom->mId) == structure;
        if (!close) {
            const KvVector3 d = other->GetPosition() - here;
            // Height is left out, and the limit itself is outside: at 9 m the sum is 81 and he is
            // held, at 10 m it is 100 and he is not.
            close = d.x * d.x + d.y * d.y < kCaptorRangeSquared;
        }
        if (close) {
            near = true;
            // The loop goes on after the first near captor, because a later one may be the one who
            // poses.
            posing = posing || other->mLoopMotion != 0;
        }
    }
    return near;
}

void HostageBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)done, (void)push;
    SimHuman* human = soldier->GetSimHuman();
    // Comes before the check for a human, so the prisoner is disarmed and suspended even while he
    // has none.
    if (mState == kStateSetUp) {
        soldier->mWeaponControl->mMode = kHostageNothingInHand;
        soldier->mSuspended = 1;
    }
    if (!human) {
        return;
    }
    switch (mState) {
    case kStateSetUp:
        human->PostFlag345(true);
        // Without a team he stays in set-up and tries again on the next update.
        if (!soldier->mFireTeam) {
            return;
        }
        soldier->mFireTeam->mInvestigationAllowed = false;
        soldier->mFireTeam->mEngagementAllowed = false;
        mState = kStateGuarded;
        break;
    case kStateGuarded: {
        human->PostFlag345(true);
        bool posing = false;
        const bool near = IsCaptorNear(soldier, posing);
        // Once no near captor plays a looping motion, the hostage leaves his own pose for the
        // guarded idle.
        if (!posing && soldier->mSpecialIdle && human->mCreationCode == kPosingMotionKind) {
            soldier->StopSpecialIdle();
            human->SetLoopingMotion(kGuardedIdleMotion);
        }
        if (near) {
            break;
        }
        // The last captor has gone: the waiting state runs in this same update, so he is released
        // and told to stand without a frame's delay.
        mState = kStateWaiting;
        human->SetLoopingMotion(0);
        [[fallthrough]];
    }
    case kStateWaiting:
        human->PostFlag345(false);
        if (human->GetMotion().mPosture != 0) {
            soldier->SetStance(0, kHostageAtOnce);
        }
        // The posture is read again after the request, and he cannot be picked up until he really
        // stands.
        if (human->GetMotion().mPosture != 0) {
            break;
        }
        if (AISoldier* rescuer = GetToucher()) {
            SimHuman* rescuerHuman = rescuer->GetSimHuman();
            if (!rescuerHuman) {
                return;
            }
            rescuer->ReportPickUp();
            mState = kStateFollowing;
            AIPrisonerStartFollowing(mChildren, rescuerHuman->GetId());
            mRescuerId = rescuerHuman->GetId();
            // The touch has been used up; left in place, it would be handled again as a change of
            // leader.
            mToucherId = -1;
            soldier->mFormationSlot = kFollowerSlot;
            gIOruScriptMgr->CaptiveFollowing(human->GetId());
        }
        // Gives him his gun once he is free, with or without a rescuer. Clearing the suspension
        // makes this happen once.
        if (soldier->mSuspended && soldier->HasPrimaryGun()) {
            soldier->mWeaponControl->mMode = kHostageFirearm;
            soldier->mSuspended = 0;
        }
        break;
    case kStateFollowing: {
        human->PostFlag345(false);
        if (soldier->HasPrimaryGun()) {
            soldier->mWeaponControl->mMode = kHostageFirearm;
        }
        KvVector3 point;
        MoveInFormationBehavior* follow = nullptr;
        // The zone is tested before the empty stack, so a hostage who arrives as his follow ends
        // still counts as arrived.
        if (gIOruSimulationMgr->PickPointInExtractionZone(human->GetPosition(), point)) {
            mState = kStateExtracting;
            // The follow must go before the walk is pushed, or it would remain beneath it.
            mChildren->Clear();
            LocationBehavior* walk = LocationBehavior::Create();
            walk->SetLocation(point);
            mChildren->PushFront(walk);
            gIOruScriptMgr->HostageArrived(human->GetId());
        } else if (mChildren->IsEmpty()) {
            mState = kStateWaiting;
            gIOruScriptMgr->CaptiveStopped(human->GetId());
        } else if ((follow = AIPrisonerFollow(mChildren)) && follow->FindLeader()) {
            AIPrisonerTakeLeader(soldier, follow, GetToucher(), mRescuerId, true);
            mToucherId = -1;
        }
        break;
    }
    default:
        human->PostFlag345(false);
        break;
    }
    // Runs last, so a follow or walk started above already moves him in this update.
    if (!mChildren->IsEmpty()) {
        mChildren->UpdateSoldier(soldier);
    }
}
