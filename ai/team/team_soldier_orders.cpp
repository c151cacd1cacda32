/*
 * Builds the orders for soldiers of a team that holds its place, and picks the threats those
 * orders are aimed at. The push functions fill in one behaviour, put it on the front of the
 * soldier's stack and return it, so a caller can still adjust it. The team-wide functions at the
 * end combine them: they go through the members, skip those not able, find a threat or watch point
 * for the soldier and push the matching order. All state lives in the soldiers' stacks and the
 * team's threat records.
 */
#include "ai/team/team_soldier_orders.h"

#include <cfloat>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/probe_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object.h"
#include "simulation/oru_sim_controller.h"
#include "world/rooms/sim_portal.h"

namespace {

// Compared with what GetType returns for the top behaviour, so these two must stay equal to the
// types of the suppress and run for cover behaviours.
constexpr int32_t kAITeamTypeSuppress = 9;
constexpr int32_t kAITeamTypeRunForCover = 10;

} // namespace

float AITeamNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float AITeamRandom(float lo, float hi) {
    return GetGlobalRandom().RangeFloat(lo, hi);
}

// A null soldier, or one whose human is missing or no game object, counts as inactive.
bool AITeamIsActive(const AISoldier* soldier) {
    const auto* object = soldier ? dynamic_cast<const KvGameObject*>(soldier->GetHuman()) : nullptr;
    return object && object->IsActive();
}

// Gives -1 for an empty stack. The soldier must not be null.
int32_t AITeamTopType(const AISoldier* soldier) {
    const AIBehavior* top = soldier->GetBehaviors()->GetTypedAt(0);
    return top ? top->GetType() : -1;
}

CoverAreaBehavior* AITeamPushCover(AISoldier* soldier, const KvVector3& point, float arc, float endTime) {
    CoverAreaBehavior* cover = CoverAreaBehavior::Create();
    cover->mPoint = point;
    cover->mCoverDir = KvVector3(1.0f, 0.0f, 0.0f);
    cover->mConeAngle = arc;
    cover->mEndTime = endTime;
    soldier->GetBehaviors()->PushFront(cover);
    return cover;
}

RunForCoverBehavior* AITeamPushRunForCover(AISoldier* soldier, const KvVector3& from, float radius) {
    auto* run = new RunForCoverBehavior();
    run->mThreatPos = from;
    run->mSearchRadius = radius;
    soldier->GetBehaviors()->PushFront(run);
    return run;
}

SuppressBehavior* AITeamPushSuppress(AISoldier* soldier, const KvVector3& point, float endTime) {
    auto* suppress = new SuppressBehavior();
    suppress->mPoint = point;
    suppress->mUsePoint = 1;
    suppress->mEndTime = endTime;
    soldier->GetBehaviors()->PushFront(suppress);
    return suppress;
}

ProbeBehavior* AITeamPushProbe(AISoldier* soldier, const KvVector3& target, float maxDistance) {
    auto* probe = new ProbeBehavior();
    probe->mTarget = target;
    probe->mMaxDistance = maxDistance;
    soldier->GetBehaviors()->PushFront(probe);
    return probe;
}

const ThreatRecord* AITeamNearestThreat(const AIFireTeam* team, const KvVector3& point, bool withDead) {
    const ThreatRecord* nearest = nullptr;
    float best = FLT_MAX;
    for (const ThreatRecord& threat : team->mThreats) {
        IOruSimController* c = AIFindController(static_cast<int32_t>(threat.mObjectId));
        // A removed object is skipped even with withDead; that flag lets in dead ones still
        // present.
        if (!c || c->IsRemoved() || (!withDead && c->IsDead())) {
            continue;
        }
        const KvVector3 d = threat.mPosition - point;
        const float d2 = KvVector3::Dot(d, d);
        if (d2 < best) {
            best = d2;
            nearest = &threat;
        }
    }
    return nearest;
}

const ThreatRecord* AITeamLatestLivingThreat(const AIFireTeam* team) {
    const ThreatRecord* latest = nullptr;
    for (const ThreatRecord& threat : team->mThreats) {
        IOruSimController* c = AIFindController(static_cast<int32_t>(threat.mObjectId));
        // With equal times the record earlier in the list is kept.
        if (c && !c->IsRemoved() && !c->IsDead() && (!latest || threat.mTime > latest->mTime)) {
            latest = &threat;
        }
    }
    return latest;
}

// The result is a copy of a position, so a cover built from it does not follow a threat that moves
// later.
KvVector3 AITeamWatchPoint(const AIFireTeam* team, const AISoldier* soldier) {
    if (const ThreatRecord* threat = AITeamNearestThreat(team, soldier->GetBodyPoint(), false)) {
        return threat->mPosition;
    }
    if (const KvSimPortal* portal = FindThreatPortal(soldier)) {
        return portal->mCentre;
    }
    return team->mLastContactPoint;
}

bool AITeamStaysWithPlayer(const AIFireTeam* team) {
    // A team without a player member has nobody to wander off and so stays.
    const AISoldier* player = team->FindPlayerMember();
    return !player || !player->HasLeftGoal();
}

bool NoneTakingCover(const AIFireTeam* team) {
    for (const auto& member : team->mMembers) {
        // A member who is not able counts as -1, so an order left on his stack cannot hold the
        // answer at false.
        const int32_t top = member->IsAble() ? AITeamTopType(member.get()) : -1;
        if (top == kAITeamTypeRunForCover || top == kAITeamTypeSuppress) {
            return false;
        }
    }
    return true;
}

void AITeamRunForCover(AIFireTeam* team) {
    for (const auto& member : team->mMembers) {
        if (!member->IsAble()) {
            continue;
        }
        const ThreatRecord* threat = AITeamNearestThreat(team, member->GetBodyPoint(), false);
        if (!threat) {
            continue;
        }
        // Cleared after the threat is found, so a soldier without one keeps his orders, and before
        // the push, so no old order is left under the run to resume afterwards.
        member->GetBehaviors()->Clear();
        AITeamPushRunForCover(member.get(), threat->mPosition, kAITeamCoverRunRadius);
    }
}

void AITeamCoverIdle(AIFireTeam* team, float arc) {
    for (const auto& member : team->mMembers) {
        // Tests for an empty stack, so soldiers just sent running by AITeamRunForCover are left
        // alone.
        if (member->IsAble() && member->GetBehaviors()->IsEmpty()) {
            AITeamPushCover(member.get(), AITeamWatchPoint(team, member.get()), arc);
        }
    }
}
