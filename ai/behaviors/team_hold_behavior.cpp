/*
 * Keeps a fire team where it stands and, if asked, sends its members into cover. UpdateFireTeam
 * lets an order to advance end the hold, and otherwise gives out orders once, guarded by mStarted.
 * That layout first settles two things for the whole team, who suppresses the newest threat and
 * whether the team engages, then goes through the able members one by one.
 */
#include "ai/behaviors/team_hold_behavior.h"

#include "ai/behaviors/frag_location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/team_soldier_orders.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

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
    // Needs two able soldiers, so that one can suppress while another is left to do something
    // else.
    if (!team->mAutonomous && team->mCombatROE == kCombatROESuppress && team->CountAbleMembers() > 1) {
        latest = team->FindNewestThreat();
        if (latest) {
            suppressor = team->FindSuppressor();
            // A fallen soldier may still answer to the suppressor's test.
            if (!suppressor || !suppressor->IsAble()) {
                // Falls back on the member nearest to the threat, who must be active himself or
                // nobody suppresses.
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
            // A suppressor is chosen only when latest is set, and member is not null here, so a
            // match guarantees that latest can be read.
            if (member == suppressor) {
                from = latest->mPosition;
            } else if (const ThreatRecord* nearest = AITeamNearestThreat(team, at, true)) {
                from = nearest->mPosition;
            }
            // Without a known threat, from is still the soldier's own position.
            if (engage) {
                if (AITeamRandom(0.0f, 1.0f) > 0.5f) {
                    AITeamPushProbe(member, from, kProbeReach);
                }
                // Watches a cone of pi/12 (15 degrees) with a random end time: at now = 100 it
                // lies between 101 and 103.
                AITeamPushCover(member, AITeamWatchPoint(team, member), kPi / 12.0f,
                                now + AITeamRandom(1.0f, 3.0f));
            }
            AITeamPushRunForCover(member, from, kCoverRadius);
            if (member == suppressor && AICanThrowToward(member, latest->mPosition, kPi / 6.0f)) {
                AITeamPushSuppress(member, latest->mPosition, now + AITeamRandom(3.0f, 7.0f));
            }
        }
        // Done with or without cover: his present place becomes his goal, and the closest distance
        // kept for an earlier goal is reset.
        member->mGoal = at;
        member->mGoalClosestSq = kAITeamAnywhere;
    }
}
