// The script's orders to the computer's forces: plans, clearing what a fire team or vehicle does,
// stopping a platoon, flight, and taking soldiers prisoner and letting them go.
#include "ai/behaviors/captive_behavior.h"
#include "ai/behaviors/hostage_behavior.h"
#include "ai/behaviors/team_state_change_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_company.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/objects/game_object_mgr.h"
#include "script/oru_script_mgr.h"
#include "simulation/oru_sim_controller.h"

namespace {

constexpr int32_t kHostageType = 26;
constexpr int32_t kCaptiveType = 27;

uint32_t OrderCompanyByte(uint32_t unit) {
    return unit >> 24;
}
uint32_t OrderPlatoonByte(uint32_t unit) {
    return (unit >> 16) & 0xFFu;
}
uint32_t OrderTeamByte(uint32_t unit) {
    return (unit >> 8) & 0xFFu;
}

OruSimController* OrderControllerOf(int32_t objectId) {
    return gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId))
                            : nullptr;
}

AISoldier* SoldierOf(int32_t objectId) {
    OruSimController* controller = OrderControllerOf(objectId);
    return controller && controller->GetHuman() ? gIOruAIMgr->GetSoldierAIOfHuman(controller) : nullptr;
}

AIFireTeam* FireTeamOf(uint32_t unit) {
    return gIOruAIMgr->GetFireTeamAI(static_cast<int32_t>(OrderCompanyByte(unit)),
                                     static_cast<int32_t>(OrderPlatoonByte(unit)),
                                     static_cast<int32_t>(OrderTeamByte(unit)));
}

AIPlatoon* PlatoonAIOf(uint32_t unit) {
    return gIOruAIMgr->GetPlatoonAI(static_cast<int32_t>(OrderCompanyByte(unit)),
                                    static_cast<int32_t>(OrderPlatoonByte(unit)));
}

AICompany* CompanyAIOf(uint32_t unit) {
    return gIOruAIMgr->GetCompanyAI(static_cast<int32_t>(OrderCompanyByte(unit)));
}

// A soldier already held as one keeps that hold rather than starting it again.
template <typename Hold> void MakePrisoner(AISoldier* soldier, int32_t type) {
    if (!soldier || !soldier->IsAble() || soldier->GetTopBehaviorType() == type) {
        return;
    }
    soldier->GetBehaviors()->Clear();
    soldier->GetBehaviors()->PushFront(new Hold());
}

void ReleasePrisoner(AISoldier* soldier, int32_t type) {
    if (soldier && soldier->IsAble() && soldier->GetTopBehaviorType() == type) {
        soldier->GetBehaviors()->Pop();
    }
}

// The member count is read again after each soldier: a change of hold may change the team.
template <typename Each> void ForEachTeamSoldier(AIFireTeam* team, Each each) {
    for (int32_t m = 0; team && m < team->GetMemberCount(); ++m) {
        each(team->GetMember(m));
    }
}

// A fire team's AI held or given back at once, off its stack: held, the team and its soldiers
// drop what they were doing; given back, they start from nothing.
void SuspendTeam(AIFireTeam* team, bool on) {
    if (!team) {
        return;
    }
    TeamStateChangeBehavior change(TeamStateChangeBehavior::kSuspended, on ? 1 : 0, 0);
    uint8_t done = 0;
    AIBehavior* push = nullptr;
    change.UpdateFireTeam(team, &done, &push);
    team->GetBehaviors()->PushFront(push);
}

const SetupFilePlanEntry* PlanOfScriptId(int32_t scriptId) {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    if (!mission || !mission->mSetup) {
        return nullptr;
    }
    for (const SetupFilePlanEntry& plan : mission->mSetup->mPlans) {
        if (plan.mScriptId == scriptId) {
            return &plan;
        }
    }
    return nullptr;
}

} // namespace

void OruScriptMgr::AssignPlan(int32_t action) {
    const int32_t unitOrActor = PopInt();
    const SetupFilePlanEntry* plan = PlanOfScriptId(PopInt());
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    if (!plan || !mission || !mission->mSetup) {
        return;
    }
    if (action == 26) {
        uint32_t unit = 0;
        if (AIFireTeam* team = BoundUnit(unitOrActor, unit) ? FireTeamOf(unit) : nullptr) {
            BuildFireTeamPlan(team, mission->mSetup->mPlans, plan->mVaskId);
        }
        return;
    }
    int32_t objectId = -1;
    OruSimController* controller = BoundObject(unitOrActor, objectId) ? OrderControllerOf(objectId) : nullptr;
    if (AIVehicle* vehicle = controller ? OruAIMgr::GetVehicleAI(controller) : nullptr) {
        BuildVehiclePlan(vehicle, mission->mSetup->mPlans, plan->mVaskId);
    }
}

bool OruScriptMgr::RunOrderAction(int32_t action, bool& handled) {
    handled = true;
    switch (action) {
    case 26:
    case 27:
        AssignPlan(action);
        return true;
    case 29: { // clear a fire team's orders; its soldiers keep theirs
        uint32_t unit = 0;
        AIFireTeam* team = BoundUnit(PopInt(), unit) ? FireTeamOf(unit) : nullptr;
        if (team && team->GetBehaviors()) {
            team->GetBehaviors()->Clear();
        }
        return true;
    }
    case 30: { // clear a vehicle's orders
        int32_t objectId = -1;
        OruSimController* controller =
            BoundObject(PopInt(), objectId) ? OrderControllerOf(objectId) : nullptr;
        AIVehicle* vehicle = controller ? OruAIMgr::GetVehicleAI(controller) : nullptr;
        if (vehicle && vehicle->GetBehaviors()) {
            vehicle->GetBehaviors()->Clear();
        }
        return true;
    }
    case 60:
    case 61: { // a fire team's AI resumed or suspended
        uint32_t unit = 0;
        if (BoundUnit(PopInt(), unit)) {
            SuspendTeam(FireTeamOf(unit), action == 61);
        }
        return true;
    }
    case 62: { // one soldier flees
        int32_t objectId = -1;
        if (BoundObject(PopInt(), objectId)) {
            SoldierFlee(SoldierOf(objectId));
        }
        return true;
    }
    case 63:
    case 64:
    case 65: { // a fire team, platoon or company flees
        uint32_t unit = 0;
        if (!BoundUnit(PopInt(), unit)) {
            return true;
        }
        if (action == 63) {
            TeamFlee(FireTeamOf(unit));
        } else if (action == 64) {
            PlatoonFlee(PlatoonAIOf(unit));
        } else if (AICompany* company = CompanyAIOf(unit)) {
            for (int32_t p = 0; p < company->GetPlatoonCount(); ++p) {
                PlatoonFlee(company->GetPlatoon(p));
            }
        }
        return true;
    }
    case 83:
    case 84:
    case 87:
    case 88: { // one soldier taken captive or hostage, or let go
        int32_t objectId = -1;
        AISoldier* soldier = BoundObject(PopInt(), objectId) ? SoldierOf(objectId) : nullptr;
        if (action == 83) {
            MakePrisoner<CaptiveBehavior>(soldier, kCaptiveType);
        } else if (action == 87) {
            MakePrisoner<HostageBehavior>(soldier, kHostageType);
        } else {
            ReleasePrisoner(soldier, action == 84 ? kCaptiveType : kHostageType);
        }
        return true;
    }
    case 85:
    case 86:
    case 89:
    case 90: { // a whole fire team taken captive or hostage, or let go
        uint32_t unit = 0;
        AIFireTeam* team = BoundUnit(PopInt(), unit) ? FireTeamOf(unit) : nullptr;
        ForEachTeamSoldier(team, [action](AISoldier* soldier) {
            if (action == 85) {
                MakePrisoner<CaptiveBehavior>(soldier, kCaptiveType);
            } else if (action == 89) {
                MakePrisoner<HostageBehavior>(soldier, kHostageType);
            } else {
                ReleasePrisoner(soldier, action == 86 ? kCaptiveType : kHostageType);
            }
        });
        return true;
    }
    case 115:
    case 116: { // a platoon's fire teams go on or stop being updated; their stacks stay
        uint32_t unit = 0;
        AIPlatoon* platoon = BoundUnit(PopInt(), unit) ? PlatoonAIOf(unit) : nullptr;
        if (platoon) {
            platoon->mEnabled = action == 115;
        }
        return true;
    }
    default:
        handled = false;
        return true;
    }
}
