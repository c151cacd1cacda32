// The mission's plans turned into behaviours on a fire team's or a vehicle's stack, one per
// step, in the order the unit carries them out.
#include <cmath>
#include <memory>

#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/destroy_target_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/team_animation_behavior.h"
#include "ai/behaviors/team_cover_behavior.h"
#include "ai/behaviors/team_defend_zone_behavior.h"
#include "ai/behaviors/team_path_behavior.h"
#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "ai/behaviors/team_restart_plan_behavior.h"
#include "ai/behaviors/team_state_change_behavior.h"
#include "ai/behaviors/team_voice_behavior.h"
#include "ai/behaviors/vehicle_destroy_target_behavior.h"
#include "ai/behaviors/vehicle_restart_plan_behavior.h"
#include "ai/behaviors/vehicle_state_change_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/vehicle/ai_vehicle.h"
#include "data/mission/mission_file.h"
#include "data/mission/plan_actions.h"
#include "data/mission/setup_file.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "script/oru_script_mgr.h"

namespace {

constexpr float kPlanPi = 3.14159265358979f;

// The first entry with the id wins, so a later duplicate is not reached. The pointer leads into
// the array and is good only while the array is left unchanged.
const SetupFilePlanEntry* FindPlanOf(const KvArray<SetupFilePlanEntry>& plans, int32_t planId) {
    for (const SetupFilePlanEntry& plan : plans) {
        if (plan.mVaskId == planId) {
            return &plan;
        }
    }
    return nullptr;
}

// Without a mission or its setup the result is a static empty list, so callers get a valid
// reference and their lookup simply finds no plan. gIOruDataMgr itself must be set, as it is used
// unchecked.
const KvArray<SetupFilePlanEntry>& CurrentMissionPlans() {
    static const KvArray<SetupFilePlanEntry> none{1};
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    return mission && mission->mSetup ? mission->mSetup->mPlans : none;
}

// A step's code through its table; -1 for a code the table does not hold.
template <size_t N> int32_t MapPlanCode(int32_t code, const int32_t (&table)[N]) {
    // The sign is tested before the cast, since a negative code would turn into a huge size_t.
    // Callers read -1 as "no such setting", which works only for tables that do not hold -1
    // themselves.
    return code >= 0 && static_cast<size_t>(code) < N ? table[code] : -1;
}

// The caller owns the result until it is put on a stack. Some kinds use the value and the lock for
// other things, as the ride does with its driver flag.
TeamStateChangeBehavior* NewStateChange(int32_t kind, int32_t value, bool lock) {
    return new TeamStateChangeBehavior(kind, value, lock ? 1 : 0);
}

// Turns a cover step's two points into a centre, a facing and an arc. The first point is the
// centre, the second gives the direction to watch, and the farther it lies the narrower the arc.
// Height is ignored in both the distance and the facing.
TeamCoverBehavior* NewPlanCover(const SetupFilePlanActionCover& step) {
    auto* cover = new TeamCoverBehavior();
    cover->mCentre = step.mPos0;
    const float dx = step.mPos1.x - step.mPos0.x;
    const float dy = step.mPos1.y - step.mPos0.y;
    // The limit is on the squared distance, so points less than 0.01 apart count as the same spot.
    // They give no direction, and a random heading is drawn instead of leaving a zero vector.
    if (dx * dx + dy * dy < 0.0001f) {
        const float angle = GetGlobalRandom().RangeFloat(0.0f, 2.0f * kPlanPi);
        cover->mFacing = KvVector3(std::cos(angle), std::sin(angle), 0.0f);
    } else {
        // The facing is not normalised here: its length is the distance between the points,
        // whereas the random one has length 1.
        cover->mFacing = KvVector3(dx, dy, 0.0f);
    }
    float reach = std::sqrt(dx * dx + dy * dy);
    // The clamp keeps 10 - reach between 1 and 9.9. Without the upper bound the square would grow
    // again past 10, and a point 20 away would give as wide an arc as one at the centre.
    reach = reach < 0.1f ? 0.1f : (reach > 9.0f ? 9.0f : reach);
    // A reach of 0.1 gives 9.9 * 9.9 * pi / 100, about 3.079; a reach of 5 gives about 0.785; from
    // 9 upwards it stays at about 0.031.
    cover->mArc = (10.0f - reach) * (10.0f - reach) * kPlanPi * 0.01f;
    cover->mDuration = step.mTime;
    cover->mReturnToCentre = 1;
    return cover;
}

// The zones a plan gathers until a Patrol or a DefendZone step appends one of them.
struct PendingZones {
    // Whether the zones serve a patrol or a defence is known only when a later step asks for them,
    // so both are filled alike. What is not handed over is freed with this struct or when the
    // other one is taken.
    std::unique_ptr<TeamPatrolZoneBehavior> mPatrol;
    std::unique_ptr<TeamDefendZoneBehavior> mDefence;

    void Add(const SetupFilePlanActionAddZone& step) {
        // Both are null at the start and again after a Patrol or DefendZone step, so the next zone
        // opens a fresh set instead of adding to one already on the stack.
        if (!mPatrol) {
            mPatrol = std::make_unique<TeamPatrolZoneBehavior>();
        }
        if (!mDefence) {
            mDefence = std::make_unique<TeamDefendZoneBehavior>();
        }
        // Type 0 takes the two points as opposite corners of a box. Other types take the first as
        // a centre and the second as a point on the rim: (0,0,0) and (3,4,0) give a radius of 5.
        // Height counts in that distance.
        if (step.mType == 0) {
            mPatrol->AddBox(step.mPos0, step.mPos1);
            mDefence->AddBox(step.mPos0, step.mPos1);
            return;
        }
        const float dx = step.mPos1.x - step.mPos0.x;
        const float dy = step.mPos1.y - step.mPos0.y;
        const float dz = step.mPos1.z - step.mPos0.z;
        const float radius = std::sqrt(dx * dx + dy * dy + dz * dz);
        mPatrol->AddCircle(step.mPos0, radius);
        mDefence->AddCircle(step.mPos0, radius);
    }
};

// The behaviour of one fire-team step, or null for a step that makes none.
AIBehavior* FireTeamStep(const SetupFilePlanAction& action, int32_t planId, PendingZones& zones) {
    using K = TeamStateChangeBehavior;
    // In these tables the index is the plan's code and the entry is the value the behaviour gets.
    // Paces 0 and 1 swap places, stances 1 and 2 fall together on 1, and alerts move up by one. A
    // new code needs its entry here, or it is treated as unknown.
    static constexpr int32_t kOrders[] = {0, 1, 2};
    static constexpr int32_t kPaces[] = {1, 0, 2};
    static constexpr int32_t kStances[] = {0, 1, 1, 3};
    static constexpr int32_t kAlerts[] = {1, 2, 3, 4};
    static constexpr int32_t kWeapons[] = {0, 1, -1};
    static constexpr int32_t kFormations[] = {2, 0, 3, 4};
    // The casts below are unchecked: they rely on GetKind naming the real type of the step. The
    // result is a new object whose ownership passes to the caller.
    switch (action.GetKind()) {
    case SetupFilePlanActionPath::kKind: {
        const auto& step = static_cast<const SetupFilePlanActionPath&>(action);
        auto* path = new TeamPathBehavior();
        for (const SetupFilePoint& point : step.mPoints) {
            path->mWaypoints.push_back(point.mPos);
        }
        // Mode 1 sets the ping-pong flag alone, mode 2 sets ping-pong and loop together, and other
        // modes leave both at 0.
        path->mPingPong = step.mAction == 1 || step.mAction == 2 ? 1 : 0;
        path->mLoop = step.mAction == 2 ? 1 : 0;
        return path;
    }
    case SetupFilePlanActionCover::kKind:
        return NewPlanCover(static_cast<const SetupFilePlanActionCover&>(action));
    case SetupFilePlanActionCombatROE::kKind: {
        const int32_t state = static_cast<const SetupFilePlanActionCombatROE&>(action).mState;
        // This code needs no table, as 0 to 2 are passed on unchanged; anything else makes no
        // behaviour.
        return state >= 0 && state <= 2 ? NewStateChange(K::kEngagementMode, state, false) : nullptr;
    }
    case SetupFilePlanActionMoveROE::kKind: {
        const int32_t state = static_cast<const SetupFilePlanActionMoveROE&>(action).mState;
        const int32_t order = MapPlanCode(state, kOrders);
        return order >= 0 ? NewStateChange(K::kMovementOrder, order, false) : nullptr;
    }
    case SetupFilePlanActionPace::kKind: {
        const auto& step = static_cast<const SetupFilePlanActionPace&>(action);
        const int32_t mode = MapPlanCode(step.mType, kPaces);
        return mode >= 0 ? NewStateChange(K::kMovementMode, mode, step.mChange == 1) : nullptr;
    }
    case SetupFilePlanActionStance::kKind: {
        const auto& step = static_cast<const SetupFilePlanActionStance&>(action);
        const int32_t stance = MapPlanCode(step.mType, kStances);
        return stance >= 0 ? NewStateChange(K::kStance, stance, step.mChange == 1) : nullptr;
    }
    case SetupFilePlanActionAlertness::kKind: {
        const auto& step = static_cast<const SetupFilePlanActionAlertness&>(action);
        const int32_t alert = MapPlanCode(step.mState, kAlerts);
        // Unlike the other settings, an unknown alert code still makes a behaviour, with value 0:
        // state 3 gives 4, while state 9 gives 0.
        return NewStateChange(K::kAlertState, alert >= 0 ? alert : 0, step.mChange == 1);
    }
    case SetupFilePlanActionWeaponSelect::kKind: {
        const auto& step = static_cast<const SetupFilePlanActionWeaponSelect&>(action);
        // The range is tested by hand because -1 is a real entry of kWeapons, for type 2. Going
        // through MapPlanCode, it could not be told from an unknown code.
        if (step.mType < 0 || step.mType > 2) {
            return nullptr;
        }
        return NewStateChange(K::kWeaponMode, kWeapons[step.mType], step.mChange == 1);
    }
    case SetupFilePlanActionFormation::kKind: {
        const auto& step = static_cast<const SetupFilePlanActionFormation&>(action);
        const int32_t kind = MapPlanCode(step.mType, kFormations);
        return kind >= 0 ? NewStateChange(K::kFormationKind, kind, step.mChange == 1) : nullptr;
    }
    case SetupFilePlanActionToggleAI::kKind:
        // The sense is reversed: the step says whether the AI is enabled, the behaviour whether it
        // is suspended.
        return NewStateChange(
            K::kSuspended, static_cast<const SetupFilePlanActionToggleAI&>(action).mEnabled ? 0 : 1, false);
    case SetupFilePlanActionGrenades::kKind:
        return NewStateChange(
            K::kGrenades, static_cast<const SetupFilePlanActionGrenades&>(action).mAvailable ? 1 : 0, false);
    case SetupFilePlanActionDisengage::kKind: {
        const auto& step = static_cast<const SetupFilePlanActionDisengage&>(action);
        // Fleeing takes precedence and ignores mChange; the lock is passed on only for the captive
        // change.
        return step.mFlee ? NewStateChange(K::kFlee, 0, false)
                          : NewStateChange(K::kCaptive, 0, step.mChange == 1);
    }
    case SetupFilePlanActionEnterVehicle::kKind: {
        const auto& step = static_cast<const SetupFilePlanActionEnterVehicle&>(action);
        // The lock argument carries the driver flag here, and any non-zero mDriver counts, whereas
        // the settings above lock on exactly 1. The vehicle is known by its name, so the value
        // stays -1.
        TeamStateChangeBehavior* ride = NewStateChange(K::kRide, -1, step.mDriver != 0);
        ride->mName = step.mTarget;
        return ride;
    }
    case SetupFilePlanActionExitVehicle::kKind:
        return NewStateChange(K::kLeaveVehicle, -1, false);
    case SetupFilePlanActionAnimation::kKind: {
        const auto& step = static_cast<const SetupFilePlanActionAnimation&>(action);
        if (step.mFile.IsEmpty()) {
            return nullptr;
        }
        auto* animation = new TeamAnimationBehavior();
        animation->SetMotionByName(step.mFile);
        return animation;
    }
    case SetupFilePlanActionVoice::kKind: {
        const auto& step = static_cast<const SetupFilePlanActionVoice&>(action);
        if (step.mFile.IsEmpty()) {
            return nullptr;
        }
        auto* voice = new TeamVoiceBehavior();
        voice->mSoundFile = step.mFile;
        return voice;
    }
    case SetupFilePlanActionWait::kKind: {
        const float time = static_cast<const SetupFilePlanActionWait&>(action).mTime;
        // A wait of zero or less adds nothing to the stack.
        return time > 0.0f ? new DelayBehavior(time) : nullptr;
    }
    case SetupFilePlanActionFollow::kKind: {
        const auto& step = static_cast<const SetupFilePlanActionFollow&>(action);
        auto* escort = new EscortVehicleBehavior();
        escort->mVehicleName = step.mTarget;
        escort->mSpacing = step.mRange;
        return escort;
    }
    case SetupFilePlanActionDestroyTarget::kKind: {
        auto* destroy = new DestroyTargetBehavior();
        destroy->mTargetName = static_cast<const SetupFilePlanActionDestroyTarget&>(action).mTarget;
        return destroy;
    }
    case SetupFilePlanActionRestart::kKind:
        // The id of the plan being built goes along, so the behaviour knows which plan to start
        // over.
        return new TeamRestartPlanBehavior(planId);
    case SetupFilePlanActionAddZone::kKind:
        // A zone is only gathered here; it has no effect unless a Patrol or DefendZone step
        // follows it.
        zones.Add(static_cast<const SetupFilePlanActionAddZone&>(action));
        return nullptr;
    case SetupFilePlanActionPatrol::kKind:
        // Taking one kind discards the other, so a set of zones serves a single step. release()
        // leaves null behind, and a further Patrol or DefendZone without new zones between returns
        // null.
        zones.mDefence.reset();
        return zones.mPatrol.release();
    case SetupFilePlanActionDefendZone::kKind:
        zones.mPatrol.reset();
        return zones.mDefence.release();
    // Kinds a fire team has no use for, such as the vehicle's speed, end here.
    default:
        return nullptr;
    }
}

} // namespace

// Replaces what the team was doing with the steps of the given plan. The plan is looked up by id,
// not by its position in the list.
void OruScriptMgr::BuildFireTeamPlan(AIFireTeam* team, const KvArray<SetupFilePlanEntry>& plans,
                                     int32_t planId) {
    if (!team) {
        return;
    }
    // Clearing comes before the lookup, so an unknown id leaves the team without orders instead of
    // with the old ones. The members have stacks of their own, which must go too, or they would
    // carry on with earlier behaviours.
    team->GetBehaviors()->Clear();
    for (int32_t m = 0; m < team->GetMemberCount(); ++m) {
        AISoldier* member = team->GetMember(m);
        member->GetBehaviors()->Clear();
        member->StopSpecialIdle();
    }
    const SetupFilePlanEntry* plan = FindPlanOf(plans, planId);
    if (!plan) {
        return;
    }
    // Lives for the whole build, since zones and the step that uses them are separate actions.
    // Zones that no step took are freed on return.
    PendingZones zones;
    for (const auto& action : plan->mActions) {
        if (action) {
            // Steps go to the back, which keeps the plan's order. PushBack is also handed the null
            // of a step that makes no behaviour, so it has to accept one.
            team->GetBehaviors()->PushBack(FireTeamStep(*action, planId, zones));
        }
    }
}

// The same scheme as for a fire team, with clearing before the lookup, but with fewer kinds: path,
// speed, wait, restart and destroy target. Stances, zones and other steps are passed over.
void OruScriptMgr::BuildVehiclePlan(AIVehicle* vehicle, const KvArray<SetupFilePlanEntry>& plans,
                                    int32_t planId) {
    if (!vehicle) {
        return;
    }
    vehicle->GetBehaviors()->Clear();
    const SetupFilePlanEntry* plan = FindPlanOf(plans, planId);
    if (!plan) {
        return;
    }
    for (const auto& action : plan->mActions) {
        // An empty entry is switched on as -1, so it is not dereferenced.
        switch (action ? action->GetKind() : -1) {
        case SetupFilePlanActionPath::kKind: {
            const auto& step = static_cast<const SetupFilePlanActionPath&>(*action);
            // The path goes through the vehicle's own waypoint calls instead of a behaviour made
            // here. BeginWaypoints is called for modes 1 and 2, with true for 2, and must come
            // before the points; other modes go straight to adding them. EndWaypoints closes the
            // path in either case.
            if (step.mAction == 1 || step.mAction == 2) {
                vehicle->BeginWaypoints(step.mAction == 2);
            }
            for (const SetupFilePoint& point : step.mPoints) {
                vehicle->AddWaypoint(point.mPos);
            }
            vehicle->EndWaypoints();
            break;
        }
        case SetupFilePlanActionSpeed::kKind: {
            auto* speed = new VehicleStateChangeBehavior();
            speed->mKind = VehicleStateChangeBehavior::kSpeed;
            speed->mValue = static_cast<const SetupFilePlanActionSpeed&>(*action).mRate;
            vehicle->GetBehaviors()->PushBack(speed);
            break;
        }
        case SetupFilePlanActionWait::kKind: {
            const float time = static_cast<const SetupFilePlanActionWait&>(*action).mTime;
            // The same rule as for teams: no delay is made for zero or less.
            if (time > 0.0f) {
                vehicle->GetBehaviors()->PushBack(new DelayBehavior(time));
            }
            break;
        }
        case SetupFilePlanActionRestart::kKind:
            vehicle->GetBehaviors()->PushBack(new VehicleRestartPlanBehavior(planId));
            break;
        case SetupFilePlanActionDestroyTarget::kKind: {
            auto* destroy = new VehicleDestroyTargetBehavior();
            destroy->mTargetName = static_cast<const SetupFilePlanActionDestroyTarget&>(*action).mTarget;
            vehicle->GetBehaviors()->PushBack(destroy);
            break;
        }
        default:
            break;
        }
    }
}

// Reads the plans of the mission that is current at the time of the call. If there is none, the
// team's stack is still cleared and stays empty.
void OruScriptMgr::RestartFireTeamPlan(AIFireTeam* team, int32_t planId) {
    BuildFireTeamPlan(team, CurrentMissionPlans(), planId);
}

// The vehicle's counterpart, with the same effect when no mission is loaded.
void OruScriptMgr::RestartVehiclePlan(AIVehicle* vehicle, int32_t planId) {
    BuildVehiclePlan(vehicle, CurrentMissionPlans(), planId);
}
