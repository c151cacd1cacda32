/*
 * Gives soldiers their defence orders by filling in a behaviour and pushing it to the front of
 * their stack, and answers a few questions about time, distance and threats. The pushes stack up,
 * so a sequence is built backwards: what is to happen last goes on first. Nothing here keeps state
 * between calls; the soldier's stack and the team's threat list hold it all.
 */
#include "ai/team/team_defence_orders.h"

#include <cfloat>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "framework/objects/clock.h"
#include "simulation/oru_sim_controller.h"

float AIDefenceNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float AIDefenceSquared(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void AIDefencePushCover(AISoldier* soldier, const KvVector3& point, float arc) {
    CoverAreaBehavior* cover = gOruAIMgr ? gOruAIMgr->GetCoverAreaBehavior() : new CoverAreaBehavior();
    cover->mPoint = point;
    cover->mCoverDir = KvVector3(1.0f, 0.0f, 0.0f);
    cover->mConeAngle = arc;
    soldier->GetBehaviors()->PushFront(cover);
}

void AIDefencePushRunForCover(AISoldier* soldier, const KvVector3& from, float radius) {
    auto* run = new RunForCoverBehavior();
    run->mThreatPos = from;
    run->mSearchRadius = radius;
    soldier->GetBehaviors()->PushFront(run);
}

void AIDefencePushWalk(AISoldier* soldier, const KvVector3& to) {
    LocationBehavior* walk = LocationBehavior::Create();
    walk->SetLocation(to);
    walk->mSetMoveMode = true;
    walk->mMoveMode = 2;
    soldier->GetBehaviors()->PushFront(walk);
}

// Watching out of the station, after walking to it.
void AIDefencePushStation(AISoldier* soldier, const KvVector3& position, const KvVector3& facing, float arc) {
    // The watched point lies three units out along the facing: a station at (10, 0, 0) facing (0,
    // 1, 0) watches (10, 3, 0).
    AIDefencePushCover(soldier, position + facing * 3.0f, arc);
    // Pushed second so that it runs first; swapped, the soldier would watch before walking.
    AIDefencePushWalk(soldier, position);
}

void AIDefencePushSuppress(AISoldier* soldier, const KvVector3& point, float now) {
    auto* suppress = new SuppressBehavior();
    suppress->mPoint = point;
    suppress->mUsePoint = 1;
    suppress->mEndTime = now + GetGlobalRandom().RangeFloat(3.0f, 7.0f);
    soldier->GetBehaviors()->PushFront(suppress);
}

// An empty stack counts as free too. A cover lying under a walk does not, so a soldier just sent
// to a station is busy until the walk is gone.
bool AIDefenceIsFreeForOrders(const AISoldier* soldier) {
    const AIBehavior* top = soldier->GetBehaviors()->GetTypedAt(0);
    return !top || dynamic_cast<const CoverAreaBehavior*>(top);
}

ThreatRecord* AINearestLivingThreat(AIFireTeam* team, const KvVector3& point) {
    ThreatRecord* nearest = nullptr;
    float best = FLT_MAX;
    for (ThreatRecord& threat : team->mThreats) {
        IOruSimController* object = AIFindController(static_cast<int32_t>(threat.mObjectId));
        if (!object || object->IsDead()) {
            continue;
        }
        // Measured to the position in the record, not to where the object is now.
        const float d = AIDefenceSquared(threat.mPosition, point);
        // On a tie the earlier record stays.
        if (d < best) {
            best = d;
            nearest = &threat;
        }
    }
    return nearest;
}
