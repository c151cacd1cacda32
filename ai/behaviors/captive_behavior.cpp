/*
 * Runs a captured soldier through three states: set-up, waiting and following. Set-up silences his
 * fire team and leads to waiting; a touch reported through OnContact starts a follow in the
 * sub-stack; when that sub-stack runs empty, UpdateSoldier puts him back to waiting. Touches by
 * others during a follow are only noted in mContactId and acted on by a later update. A countdown
 * beside the states makes him call out at random intervals.
 */
#include "ai/behaviors/captive_behavior.h"

#include "ai/behaviors/hostage_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"

namespace {

constexpr int32_t kCaptiveNothingInHand = 0;

} // namespace

// Reads in the order Write uses. The two unsaved fields are reset, and as only set-up starts the
// call timer, a captive loaded in a later state stays silent.
void CaptiveBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mState = in.ReadI32();
    mRescuerId = in.ReadI32();
    mContactId = -1;
    mChatterTime = kNoChatter;
    EndRead(in);
}

void CaptiveBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mState);
    out.WriteI32(mRescuerId);
}

int32_t CaptiveBehavior::ChatterLine(int32_t r) {
    if (r < 5) {
        return 16;
    }
    if (r < 10) {
        return 25;
    }
    if (r < 15) {
        return 17;
    }
    return r < 30 ? 22 : 24;
}

void CaptiveBehavior::OnContact(AISoldier* prisoner, AISoldier* toucher) {
    if (!toucher) {
        return;
    }
    // A touch during set-up matches neither branch and is ignored.
    if (mState == kStateWaiting) {
        SimHuman* toucherHuman = toucher->GetSimHuman();
        if (!toucherHuman) {
            return;
        }
        toucher->ReportCapture();
        mState = kStateFollowing;
        mRescuerId = toucherHuman->GetId();
        // The follow must be in the sub-stack before the next update, which takes an empty one as
        // a lost rescuer.
        AIPrisonerStartFollowing(mChildren, mRescuerId);
        mContactId = -1;
        prisoner->mFormationSlot = kFollowerSlot;
        gIOruScriptMgr->CaptiveFollowing(prisoner->mHumanObjectId);
    } else if (mState == kStateFollowing && AIPrisonerIsNewLeader(mChildren, toucher)) {
        // A later touch overwrites an earlier one not yet taken up.
        mContactId = toucher->mHumanObjectId;
    }
}

void CaptiveBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)done, (void)push;
    // Set on each update and ahead of the team check, so a captive without a team holds nothing
    // either.
    soldier->mWeaponControl->mMode = kCaptiveNothingInHand;
    AIFireTeam* team = soldier->mFireTeam;
    switch (mState) {
    case kStateSetUp:
        if (SimHuman* human = soldier->GetSimHuman()) {
            human->PostFlag345(true);
        }
        soldier->mSuspended = 1;
        mRescuerId = -1;
        // The state stays at set-up, so the steps above are repeated on each update until he has a
        // team.
        if (!team) {
            return;
        }
        team->mInvestigationAllowed = false;
        team->mEngagementAllowed = false;
        team->GetBehaviors()->Clear();
        mState = kStateWaiting;
        if (team->mChatter) {
            team->Say(kLineTaken, soldier->mHumanObjectId, 0.0f);
            mChatterTime = GetGlobalRandom().RangeFloat(20.0f, 40.0f);
        } else {
            mChatterTime = kNoChatter;
        }
        soldier->StopSpecialIdle();
        break;
    case kStateFollowing:
        // The follow has ended by itself, which means the rescuer is gone.
        if (mChildren->IsEmpty()) {
            mState = kStateWaiting;
            mRescuerId = -1;
            if (team) {
                team->Say(kLineLost, soldier->mHumanObjectId, 0.0f);
            }
            gIOruScriptMgr->CaptiveStopped(soldier->mHumanObjectId);
        } else if (MoveInFormationBehavior* follow = AIPrisonerFollow(mChildren)) {
            // The contact is kept until the change of leader succeeds, so a refused one is tried
            // again on the next update.
            if (AIPrisonerTakeLeader(soldier, follow, AIPrisonerSoldierOf(mContactId), mRescuerId, false)) {
                mContactId = -1;
            }
        }
        break;
    default:
        break;
    }
    // Runs after the switch, so a follow that ends here is noticed only on the next update.
    if (!mChildren->IsEmpty()) {
        mChildren->UpdateSoldier(soldier);
    }
    // kNoChatter is negative, so a silent captive never enters this block.
    if (mChatterTime > 0.0f) {
        if (!team) {
            mChatterTime = kNoChatter;
            return;
        }
        // Without a clock the countdown stands still.
        mChatterTime -= gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
        if (mChatterTime <= 0.0f) {
            team->Say(ChatterLine(GetGlobalRandom().RangeInt(1, 100)), soldier->mHumanObjectId, 0.0f);
            mChatterTime = GetGlobalRandom().RangeFloat(30.0f, 60.0f);
        }
    }
}
