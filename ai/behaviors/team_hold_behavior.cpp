#include "ai/behaviors/team_hold_behavior.h"

#include <cmath>

#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/open_specified_door_behavior.h"
#include "ai/behaviors/place_demo_charge_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/team_soldier_orders.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

// The x axis turned about the vertical by a random angle in [0, pi).
KvVector3 TeamHoldRandomFlat() {
    const float angle = AITeamRandom(0.0f, kPi);
    return KvVector3(std::cos(angle), std::sin(angle), 0.0f);
}

} // namespace

// ---- TeamHoldBehavior ----

void TeamHoldBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU8(mStarted ? 1 : 0);
    out.WriteU8(mTakeCover ? 1 : 0);
}

void TeamHoldBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mStarted = in.ReadU8() != 0;
    mTakeCover = in.ReadU8() != 0;
    EndRead(in);
}

bool TeamHoldBehavior::CanContinue(AIFireTeam* team) {
    return AITeamStaysWithPlayer(team);
}

void TeamHoldBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    if (team->mMovementROE == kMovementROEAdvanceAtAllCosts) {
        *done = 1;
    } else if (team->mMovementROE == kMovementROEAdvance) {
        *done = 1;
        for (const auto& member : team->mMembers) {
            member->GetBehaviors()->Clear();
        }
        return;
    }
    if (mStarted) {
        return;
    }
    mStarted = true;
    const ThreatRecord* latest = nullptr;
    AISoldier* suppressor = nullptr;
    if (!team->mAutonomous && team->mCombatROE == kCombatROESuppress && team->CountAbleMembers() > 1) {
        latest = team->FindNewestThreat();
        if (latest) {
            suppressor = team->FindSuppressor();
            // A fallen soldier may still answer to the suppressor's test.
            if (!suppressor || !suppressor->IsAble()) {
                suppressor = team->FindNearestMember(latest->mPosition);
                if (!AITeamIsActive(suppressor)) {
                    suppressor = nullptr;
                }
            }
        }
    }
    const bool engage = !team->mAutonomous && AITeamIsActive(team->mLeader) &&
                        team->mCombatROE != kCombatROERecon && !team->mThreats.empty();
    const float now = AITeamNow();
    for (const auto& entry : team->mMembers) {
        AISoldier* member = entry.get();
        if (!member->IsAble()) {
            continue;
        }
        member->GetBehaviors()->Clear();
        const KvVector3 at = member->GetBodyPoint();
        if (mTakeCover) {
            KvVector3 from = at;
            if (member == suppressor) {
                from = latest->mPosition;
            } else if (const ThreatRecord* nearest = AITeamNearestThreat(team, at, true)) {
                from = nearest->mPosition;
            }
            if (engage) {
                if (AITeamRandom(0.0f, 1.0f) > 0.5f) {
                    AITeamPushProbe(member, from, kProbeReach);
                }
                AITeamPushCover(member, AITeamWatchPoint(team, member), kPi / 12.0f,
                                now + AITeamRandom(1.0f, 3.0f));
            }
            AITeamPushRunForCover(member, from, kCoverRadius);
            if (member == suppressor && AICanThrowToward(member, latest->mPosition, kPi / 6.0f)) {
                AITeamPushSuppress(member, latest->mPosition, now + AITeamRandom(3.0f, 7.0f));
            }
        }
        member->mGoal = at;
        member->mGoalClosestSq = kAITeamAnywhere;
    }
}

// ---- ScatterBehavior ----

void ScatterBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mDangerPoint);
    WriteVector3(out, mWatchPoint);
    out.WriteF32(mEndTime);
    out.WriteU8(mStarted ? 1 : 0);
}

void ScatterBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mDangerPoint);
    ReadVector3(in, mWatchPoint);
    mEndTime = in.ReadF32();
    mStarted = in.ReadU8() != 0;
    EndRead(in);
}

void ScatterBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    if (!mStarted) {
        mStarted = true;
        for (const auto& member : team->mMembers) {
            if (!member->IsAble() || !AITeamIsActive(member.get()) || member->HasExclusiveBehavior()) {
                continue;
            }
            member->GetBehaviors()->Clear();
            AITeamPushCover(member.get(), mWatchPoint, kPi / 12.0f);
            AITeamPushRunForCover(member.get(), mDangerPoint, RunForCoverBehavior::kSearchRadius);
        }
    }
    if (AITeamNow() > mEndTime) {
        *done = 1;
    }
}

// ---- TeamDoActionBehavior ----

void TeamDoActionBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mTarget);
    out.WriteU8(mStarted ? 1 : 0);
    // A loaded action keeps its actor's id until he is found again.
    out.WriteI32(mActorId);
}

void TeamDoActionBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mTarget);
    mStarted = in.ReadU8() != 0;
    mActorId = in.ReadI32();
    mActor = nullptr;
    EndRead(in);
}

bool TeamDoActionBehavior::CanContinue(AIFireTeam* team) {
    return AITeamStaysWithPlayer(team);
}

void TeamDoActionBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    if (team->AreAllMembersIdle()) {
        mStarted = false;
    }
    if (!mActor && mActorId > -1) {
        mActor = AISoldierOfHumanId(mActorId);
    }
    if (mStarted) {
        // An actor that is gone, or no longer able, leaves the charge to the next carrier.
        if (!mActor || !mActor->IsAble()) {
            mStarted = false;
        } else {
            const AIBehavior* top = mActor->GetBehaviors()->GetTypedAt(0);
            if (!top || top->GetType() != kTypePlaceDemoCharge) {
                return;
            }
            if (static_cast<const PlaceDemoChargeBehavior*>(top)->mState == PlaceDemoChargeBehavior::kDone) {
                mActor->GetBehaviors()->Clear();
                AITeamPushCover(mActor, mActor->GetBodyPoint() + TeamHoldRandomFlat() * kActorWatch,
                                kPi / 4.0f);
                *done = 1;
                return;
            }
            return;
        }
    }
    LayOut(team, done);
}

void TeamDoActionBehavior::LayOut(AIFireTeam* team, uint8_t* done) {
    mStarted = true;
    // The first able soldier under the AI's control who carries a charge.
    mActor = team->FindActiveMemberWithAmmo();
    if (!mActor) {
        mActorId = -1;
        *done = 1;
        return;
    }
    mActorId = mActor->mHumanObjectId;
    mActor->GetBehaviors()->Clear();
    auto* place = new PlaceDemoChargeBehavior();
    place->mTarget = mTarget;
    mActor->GetBehaviors()->PushFront(place);
    for (const auto& member : team->mMembers) {
        if (member.get() == mActor || !member->IsAble()) {
            continue;
        }
        member->GetBehaviors()->Clear();
        AITeamPushCover(member.get(), mTarget + TeamHoldRandomFlat() * kOthersWatch, kPi / 4.0f);
    }
}
