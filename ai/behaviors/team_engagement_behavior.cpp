/*
 * Picks one way of fighting for a team in contact and runs it as a child behaviour until the fight
 * is over. The first UpdateFireTeam with an able leader calls Choose, which raises the members'
 * alert, weighs the behaviour underneath and the rooms of leader and nearest threat, and pushes
 * the choice onto mChildren. Later updates step that child. When it has ended, or contact has been
 * lost long enough, FinishEngagement releases a defended vehicle and resets the able members'
 * orders.
 */
#include "ai/behaviors/team_engagement_behavior.h"

#include "ai/behaviors/attack_structure_behavior.h"
#include "ai/behaviors/defend_structure_behavior.h"
#include "ai/behaviors/defend_vehicle_behavior.h"
#include "ai/behaviors/defend_zone_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/open_fight_behavior.h"
#include "ai/behaviors/team_defend_zone_behavior.h"
#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "ai/team/team_defence_orders.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "simulation/oru_sim_controller.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

float EngageNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

const KvSimRoom* EngageRoomOf(const KvSimLevel* level) {
    return level ? level->mRoom : nullptr;
}

AIPlatoon* PlatoonOf(const AISoldier* soldier) {
    const SimHuman* human = soldier ? soldier->GetSimHuman() : nullptr;
    return human && gOruAIMgr ? gOruAIMgr->GetPlatoonAI(human->GetCompanyIndex(), human->GetPlatoonIndex())
                              : nullptr;
}

int32_t AlertOf(const AISoldier* soldier) {
    IOruSimController* human = soldier->GetHuman();
    const OruSimController* object = human ? human->GetOruSimController() : nullptr;
    // A soldier without a controller counts as alert 0, so Choose raises him too.
    return object ? object->mAlertLevel : 0;
}

} // namespace

bool TeamEngagementBehavior::IsDefendingZone() const {
    return dynamic_cast<const DefendZoneBehavior*>(mChildren->GetTypedAt(0)) != nullptr;
}

bool TeamEngagementBehavior::IsDefendingVehicle() const {
    return dynamic_cast<const DefendVehicleBehavior*>(mChildren->GetTypedAt(0)) != nullptr;
}

void TeamEngagementBehavior::ReleaseVehicle() {
    // With another fight on top the cast gives null and nothing happens, so callers need not know
    // which fight is running.
    if (auto* defence = dynamic_cast<DefendVehicleBehavior*>(mChildren->GetTypedAt(0))) {
        defence->ReleaseVehicle();
    }
}

void TeamEngagementBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    // Checked before mStarted, so losing the leader in mid-fight ends the engagement too.
    // FinishEngagement is not run on this path, hence the separate release.
    if (!team->mLeader || !team->mLeader->IsAble()) {
        *done = 1;
        ReleaseVehicle();
        return;
    }
    if (mStarted) {
        if (!mChildren->IsEmpty()) {
            mChildren->UpdateFireTeam(team);
        }
        // Tested again because the update just above may have ended the child. The time limit is
        // strict: with no threats and last contact at 100 s, 120 s still goes on and anything
        // later ends it.
        if (mChildren->IsEmpty() ||
            (team->mThreats.empty() && EngageNow() - team->mLastContactTime > kQuietTime)) {
            *done = 1;
            FinishEngagement(team);
        }
        return;
    }
    Choose(team);
}

void TeamEngagementBehavior::Choose(AIFireTeam* team) {
    mStarted = true;
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* member = team->GetMember(i);
        // Only ever raises: a member at 1 goes to 3, one already above 3 keeps his level.
        if (AlertOf(member) < 3) {
            member->SetAlertLevel(3);
        }
    }
    AISoldier* pointMan = team->mLeader;
    const ThreatRecord* threat = AINearestLivingThreat(team, pointMan->mPosition);
    // This behaviour sits at index 0 while it runs, so index 1 is what the team was doing before
    // contact.
    AIBehavior* below = team->GetBehaviors()->GetTypedAt(1);
    const AIPlatoon* platoon = PlatoonOf(pointMan);
    const KvSimRoom* own = EngageRoomOf(pointMan->mLevel);
    const KvSimRoom* enemy = threat ? EngageRoomOf(threat->mLevel) : nullptr;
    AIBehavior* fight = nullptr;
    bool engage = true;
    // The earlier task outranks the rooms: an escort caught indoors still defends its vehicle.
    if (dynamic_cast<EscortVehicleBehavior*>(below)) {
        fight = new DefendVehicleBehavior();
    } else if (dynamic_cast<TeamDefendZoneBehavior*>(below) ||
               (dynamic_cast<TeamPatrolZoneBehavior*>(below) && platoon && !platoon->mPositions.empty())) {
        fight = new DefendZoneBehavior();
    } else if (own && !own->IsOutdoor()) {
        // The leader's room is asked before the enemy's, so with both indoors the team defends.
        fight = new DefendStructureBehavior();
    } else if (enemy && !enemy->IsOutdoor()) {
        fight = new AttackStructureBehavior();
    } else {
        // Outdoors against an enemy outdoors, or with no living enemy to place: in the open.
        fight = new OpenFightBehavior();
        engage = false;
    }
    team->mEngageFlag = engage;
    mChildren->PushFront(fight);
}

void TeamEngagementBehavior::FinishEngagement(AIFireTeam* team) {
    ReleaseVehicle();
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* member = team->GetMember(i);
        if (member->IsAble()) {
            member->ResetOrders();
        }
    }
}
