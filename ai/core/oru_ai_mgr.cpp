/*
 * Keeps the tree of company, platoon, fire team, soldier and vehicle AIs and steps it on the
 * machine that runs the simulation. Initialize sets up the memory pools, the creators let the
 * object factory make behaviours by class ID, and the order handlers turn game messages into calls
 * on one fire team. Units are addressed by index from the company down, and a company's index is
 * its position in mCompanies, which adding, loading and lookup all rely on. Plan restarts asked
 * for during an update are queued and run once the units have been stepped. Pooled behaviours may
 * sit in the units, so the units have to go before the pools, and the stack pool goes last.
 */
#include "ai/core/oru_ai_mgr.h"
#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/engage_threat_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/place_demo_charge_behavior.h"
#include "ai/behaviors/probe_behavior.h"

#include <cmath>
#include <new>

#include "ai/behaviors/attack_structure_behavior.h"
#include "ai/behaviors/captive_behavior.h"
#include "ai/behaviors/clear_room_behavior.h"
#include "ai/behaviors/defend_structure_behavior.h"
#include "ai/behaviors/defend_vehicle_behavior.h"
#include "ai/behaviors/defend_zone_behavior.h"
#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/destroy_target_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/flee_behavior.h"
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/frag_room_behavior.h"
#include "ai/behaviors/hostage_behavior.h"
#include "ai/behaviors/human_destroy_target_behavior.h"
#include "ai/behaviors/open_fight_behavior.h"
#include "ai/behaviors/open_specified_door_behavior.h"
#include "ai/behaviors/ride_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/scatter_behavior.h"
#include "ai/behaviors/stuck_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/behaviors/team_animation_behavior.h"
#include "ai/behaviors/team_cover_behavior.h"
#include "ai/behaviors/team_defend_zone_behavior.h"
#include "ai/behaviors/team_direct_order_to_frag_behavior.h"
#include "ai/behaviors/team_do_action_behavior.h"
#include "ai/behaviors/team_engagement_behavior.h"
#include "ai/behaviors/team_handle_opening_door_behavior.h"
#include "ai/behaviors/team_hold_behavior.h"
#include "ai/behaviors/team_investigation_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/behaviors/team_path_behavior.h"
#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "ai/behaviors/team_restart_plan_behavior.h"
#include "ai/behaviors/team_state_change_behavior.h"
#include "ai/behaviors/team_suppress_behavior.h"
#include "ai/behaviors/team_voice_behavior.h"
#include "ai/behaviors/team_wingman_behavior.h"
#include "ai/behaviors/vehicle_destroy_target_behavior.h"
#include "ai/behaviors/vehicle_engage_threat_behavior.h"
#include "ai/behaviors/vehicle_location_behavior.h"
#include "ai/behaviors/vehicle_restart_plan_behavior.h"
#include "ai/behaviors/vehicle_state_change_behavior.h"
#include "ai/core/ai_debug_commands.h"
#include "ai/core/ai_path.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/simulation_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object.h"
#include "framework/objects/object_factory.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "state/rules/rules_mgr.h"
#include "world/paths/path_queries.h"
#include "world/scene/sim_scene.h"

// May be null. The creators below then fall back to the heap, and GetVehicleAI finds nothing.
OruAIMgr* gOruAIMgr = nullptr;

namespace {

// The owner of this group is the sender that OrderedFireTeam accepts orders from for any company.
constexpr uint8_t kAIServerGroup = 1;
// A squared distance, compared without taking a root: a waypoint counts as meant when it is less
// than 2 away from the ordered position.
constexpr float kAIWaypointReachSquared = 4.0f;
// In radians, pi / 6, which is 30 degrees.
constexpr float kAICoverTolerance = 3.14159265358979f / 6.0f;

// Gives null when the memory for the object cannot be had, because of nothrow. The signature
// matches the factory's creator type, so an instance of it can go straight into the table.
template <typename T> KvObject* AICreateOnHeap() {
    return new (std::nothrow) T();
}

// This and the next three serve the pooled classes. With a manager the object comes from its pool,
// and without one the factory can still make it on the heap. The cast is there because both arms
// of the conditional need one common type.
KvObject* AICreateLocation() {
    return gOruAIMgr ? static_cast<KvObject*>(gOruAIMgr->GetLocationBehavior())
                     : AICreateOnHeap<LocationBehavior>();
}
KvObject* AICreateMoveInFormation() {
    return gOruAIMgr ? static_cast<KvObject*>(gOruAIMgr->GetMoveInFormationBehavior())
                     : AICreateOnHeap<MoveInFormationBehavior>();
}
KvObject* AICreateCoverArea() {
    return gOruAIMgr ? static_cast<KvObject*>(gOruAIMgr->GetCoverAreaBehavior())
                     : AICreateOnHeap<CoverAreaBehavior>();
}
KvObject* AICreateEngageThreat() {
    return gOruAIMgr ? static_cast<KvObject*>(gOruAIMgr->GetEngageThreatBehavior())
                     : AICreateOnHeap<EngageThreatBehavior>();
}

// Pairs a class ID with the function that makes an object of that class, for RegisterCreators to
// hand to the factory.
struct AICreatorEntry {
    uint16_t mClassId;
    KvObjectFactory::Creator mCreator;
};

// In the order they are registered.
const AICreatorEntry kAICreators[] = {
    {AIBehavior::kClassId, AICreateOnHeap<AIBehavior>},
    {FleeBehavior::kClassId, AICreateOnHeap<FleeBehavior>},
    {ProbeBehavior::kClassId, AICreateOnHeap<ProbeBehavior>},
    {FragRoomBehavior::kClassId, AICreateOnHeap<FragRoomBehavior>},
    {FlashbangRoomBehavior::kClassId, AICreateOnHeap<FlashbangRoomBehavior>},
    {OpenSpecifiedDoorBehavior::kClassId, AICreateOnHeap<OpenSpecifiedDoorBehavior>},
    {TeamHandleOpeningDoorBehavior::kClassId, AICreateOnHeap<TeamHandleOpeningDoorBehavior>},
    {TeamDirectOrderToFragBehavior::kClassId, AICreateOnHeap<TeamDirectOrderToFragBehavior>},
    {PlaceDemoChargeBehavior::kClassId, AICreateOnHeap<PlaceDemoChargeBehavior>},
    {FragLocationBehavior::kClassId, AICreateOnHeap<FragLocationBehavior>},
    {CaptiveBehavior::kClassId, AICreateOnHeap<CaptiveBehavior>},
    {HostageBehavior::kClassId, AICreateOnHeap<HostageBehavior>},
    {RideBehavior::kClassId, AICreateOnHeap<RideBehavior>},
    {CoverAreaBehavior::kClassId, AICreateCoverArea},
    {EngageThreatBehavior::kClassId, AICreateEngageThreat},
    {SuppressBehavior::kClassId, AICreateOnHeap<SuppressBehavior>},
    {EscortVehicleBehavior::kClassId, AICreateOnHeap<EscortVehicleBehavior>},
    {MoveInFormationBehavior::kClassId, AICreateMoveInFormation},
    {LocationBehavior::kClassId, AICreateLocation},
    {RunForCoverBehavior::kClassId, AICreateOnHeap<RunForCoverBehavior>},
    {StuckBehavior::kClassId, AICreateOnHeap<StuckBehavior>},
    {VehicleEngageThreatBehavior::kClassId, AICreateOnHeap<VehicleEngageThreatBehavior>},
    {VehicleLocationBehavior::kClassId, AICreateOnHeap<VehicleLocationBehavior>},
    {DelayBehavior::kClassId, AICreateOnHeap<DelayBehavior>},
    {TeamLocationBehavior::kClassId, AICreateOnHeap<TeamLocationBehavior>},
    {TeamEngagementBehavior::kClassId, AICreateOnHeap<TeamEngagementBehavior>},
    {TeamInvestigationBehavior::kClassId, AICreateOnHeap<TeamInvestigationBehavior>},
    {TeamCoverBehavior::kClassId, AICreateOnHeap<TeamCoverBehavior>},
    {ScatterBehavior::kClassId, AICreateOnHeap<ScatterBehavior>},
    {TeamDoActionBehavior::kClassId, AICreateOnHeap<TeamDoActionBehavior>},
    {TeamWingmanBehavior::kClassId, AICreateOnHeap<TeamWingmanBehavior>},
    {TeamHoldBehavior::kClassId, AICreateOnHeap<TeamHoldBehavior>},
    {ClearRoomBehavior::kClassId, AICreateOnHeap<ClearRoomBehavior>},
    {AttackStructureBehavior::kClassId, AICreateOnHeap<AttackStructureBehavior>},
    {DefendStructureBehavior::kClassId, AICreateOnHeap<DefendStructureBehavior>},
    {DefendZoneBehavior::kClassId, AICreateOnHeap<DefendZoneBehavior>},
    {DefendVehicleBehavior::kClassId, AICreateOnHeap<DefendVehicleBehavior>},
    {OpenFightBehavior::kClassId, AICreateOnHeap<OpenFightBehavior>},
    {TeamSuppressBehavior::kClassId, AICreateOnHeap<TeamSuppressBehavior>},
    {TeamPatrolZoneBehavior::kClassId, AICreateOnHeap<TeamPatrolZoneBehavior>},
    {TeamDefendZoneBehavior::kClassId, AICreateOnHeap<TeamDefendZoneBehavior>},
    {TeamPathBehavior::kClassId, AICreateOnHeap<TeamPathBehavior>},
    {TeamAnimationBehavior::kClassId, AICreateOnHeap<TeamAnimationBehavior>},
    {TeamVoiceBehavior::kClassId, AICreateOnHeap<TeamVoiceBehavior>},
    {TeamStateChangeBehavior::kClassId, AICreateOnHeap<TeamStateChangeBehavior>},
    {TeamRestartPlanBehavior::kClassId, AICreateOnHeap<TeamRestartPlanBehavior>},
    {VehicleStateChangeBehavior::kClassId, AICreateOnHeap<VehicleStateChangeBehavior>},
    {DestroyTargetBehavior::kClassId, AICreateOnHeap<DestroyTargetBehavior>},
    {HumanDestroyTargetBehavior::kClassId, AICreateOnHeap<HumanDestroyTargetBehavior>},
    {VehicleDestroyTargetBehavior::kClassId, AICreateOnHeap<VehicleDestroyTargetBehavior>},
    {VehicleRestartPlanBehavior::kClassId, AICreateOnHeap<VehicleRestartPlanBehavior>},
};

// Before Initialize or after DestroyPools there is no pool, and the object comes from the heap
// with mPool left as its constructor set it. Otherwise mPool is written on every take, so the
// behaviour knows which pool it belongs to.
template <typename T> T* AITakePooled(const std::unique_ptr<KvMemoryPool<T>>& pool) {
    if (!pool) {
        return new T();
    }
    T* behavior = pool->Get();
    behavior->mPool = pool.get();
    return behavior;
}

// A 32-bit integer parameter, whichever of the four integer classes carries it.
bool AIIntParam(const KvGameMessage* message, int32_t index, int32_t& value) {
    const KvObject* param = message->GetParam(index);
    // A missing parameter or one of another type gives false and leaves value as the caller set
    // it.
    if (!param) {
        return false;
    }
    switch (param->GetTypedClassId()) {
    case kClassId_KvInt:
        value = param->GetInt();
        return true;
    case kClassId_KvUInt:
        // The bits are kept, so an unsigned 0xFFFFFFFF arrives as -1, the same as a signed -1
        // would.
        value = static_cast<int32_t>(param->GetUInt());
        return true;
    case kClassId_KvLong:
        value = param->GetLong();
        return true;
    case kClassId_KvULong:
        value = static_cast<int32_t>(param->GetULong());
        return true;
    default:
        return false;
    }
}

// Takes only a KvFloat. An integer parameter is refused and not converted, and value then stays
// unchanged.
bool AIFloatParam(const KvGameMessage* message, int32_t index, float& value) {
    const KvObject* param = message->GetParam(index);
    if (!param || param->GetTypedClassId() != kClassId_KvFloat) {
        return false;
    }
    value = param->GetFloat();
    return true;
}

// Both a wrong type and a null array leave v null, so one test covers both before the three
// components are read.
bool AIPointParam(const KvGameMessage* message, int32_t index, KvVector3& point) {
    const KvObject* param = message->GetParam(index);
    const float* v = param && param->GetTypedClassId() == kClassId_KvFloat3 ? param->GetFloat3() : nullptr;
    if (!v) {
        return false;
    }
    point = KvVector3(v[0], v[1], v[2]);
    return true;
}

// Reads the message's ID, so callers must have a message in hand. OrderedFireTeam checks for null
// before calling it.
void AILogDropped(const char* handler, const KvGameMessage* message, const char* why) {
    KvLog("OruAIMgr::", handler, ": message ", static_cast<int32_t>(message->GetId()), " ", why, ", dropped");
}

} // namespace

OruAIMgr::OruAIMgr() = default;

// Units first: their behaviour lists can hold behaviours from the pools, such as the moves
// AppendFireTeamMove queues, and these need their pool alive while they are destroyed.
OruAIMgr::~OruAIMgr() {
    ClearCompanyAIs();
    DestroyPools();
}

// The base class goes first, and if it fails its code is passed on with the manager marked as not
// initialised. No pool has been made by then.
int32_t OruAIMgr::Initialize() {
    const int32_t code = KvAIMgr::Initialize();
    if (code != 0) {
        SetInitialized(false);
        return code;
    }
    // The stack pool stands for all five, since they are made and destroyed together. A repeated
    // Initialize therefore keeps the pools that units may be using.
    if (!mStackPool) {
        // The stacks first: every behaviour the other pools construct takes one.
        mStackPool = std::make_unique<KvMemoryPool<AIBehaviorStack>>("AIBehaviorBehaviorStack", kStackBlocks,
                                                                     kStackBlock, 1);
        // Has to happen before the next pool is built, so that the stacks its behaviours take come
        // from this pool.
        AIBehaviorStack::SetPool(mStackPool.get());
        mLocationPool = std::make_unique<KvMemoryPool<LocationBehavior>>("LocationBehavior", kLocationBlocks,
                                                                         kLocationBlock, 1);
        mMoveInFormationPool = std::make_unique<KvMemoryPool<MoveInFormationBehavior>>(
            "MoveInFormationBehavior", kMoveInFormationBlocks, kMoveInFormationBlock, 1);
        mCoverAreaPool = std::make_unique<KvMemoryPool<CoverAreaBehavior>>(
            "CoverAreaBehavior", kCoverAreaBlocks, kCoverAreaBlock, 1);
        mEngageThreatPool = std::make_unique<KvMemoryPool<EngageThreatBehavior>>(
            "EngageThreatBehavior", kEngageThreatBlocks, kEngageThreatBlock, 1);
    }
    RegisterAIConsoleCommands();
    return 0;
}

void OruAIMgr::DestroyPools() {
    // The behaviours give their sub-stacks back as they go, so the stack pool goes last.
    mLocationPool.reset();
    // Resetting an empty pointer does nothing, so this also works when Initialize never got as far
    // as the pools.
    mMoveInFormationPool.reset();
    mCoverAreaPool.reset();
    mEngageThreatPool.reset();
    // The shared pointer is cleared only while it still names this manager's pool, so a pool set
    // by someone else stays in place. It is cleared before the pool dies, so it is never left
    // dangling.
    if (AIBehaviorStack::GetPool() == mStackPool.get()) {
        AIBehaviorStack::SetPool(nullptr);
    }
    mStackPool.reset();
}

// Stops at the first handler that cannot be registered and returns its code. The ones before it in
// the table stay registered.
int32_t OruAIMgr::RegisterHandlers() {
    struct Entry {
        uint16_t mId;
        void (OruAIMgr::*mHandler)(KvGameMessage*);
    };
    const Entry entries[] = {
        {kMsgID_OrderMovementROE, &OruAIMgr::HandleMovementROE},
        {kMsgID_OrderCombatROE, &OruAIMgr::HandleCombatROE},
        {kMsgID_OrderFormationROE, &OruAIMgr::HandleFormationROE},
        {kMsgID_OrderMove, &OruAIMgr::HandleMove},
        {kMsgID_OrderCancelMove, &OruAIMgr::HandleCancelMove},
        {kMsgID_OrderCover, &OruAIMgr::HandleCover},
        {kMsgID_OrderDoorAction, &OruAIMgr::HandleDoorAction},
    };
    for (const Entry& entry : entries) {
        if (int32_t code = RegisterHandler<OruAIMgr>(entry.mId, this, entry.mHandler, 0)) {
            return code;
        }
    }
    return 0;
}

// Without a factory nothing is registered, and that still counts as success.
int32_t OruAIMgr::RegisterCreators() {
    if (gKvObjectFactory) {
        for (const AICreatorEntry& entry : kAICreators) {
            gKvObjectFactory->Register(entry.mClassId, entry.mCreator);
        }
    }
    return 0;
}

// Does nothing where the simulation runs on another machine, outside a mission, or while the
// objects are inactive. Requests already in the queue then simply wait for a later call.
void OruAIMgr::Update() {
    if (gIOruNetworkMgr->IsSimulationRemote() || !KvIsInMission() || !gKvSimulationMgr ||
        !gKvSimulationMgr->AreObjectsActive()) {
        return;
    }
    if (AwarenessMgr* awareness = gIOruSimulationMgr->GetAwarenessMgr()) {
        // Done before any unit is stepped, so that units which consult awareness in this update
        // find it indexed.
        awareness->EnsureIndexed();
    }
    // The vehicles of all companies are stepped before any company's own update. With a single
    // loop, the first company would be updated while the second company's vehicles were still a
    // step behind.
    for (AICompany* company : mCompanies) {
        company->UpdateVehicles();
    }
    for (AICompany* company : mCompanies) {
        company->Update();
    }
    // Comes last, when no loop over the companies is running any more, so a restart does not
    // change a unit in the middle of its own update.
    RunPlanRestarts();
}

// Holds at most one request per unit, and the first one wins. If a team asks for plan 3 and then
// plan 5 in the same update, plan 3 is restarted and the second request is ignored.
void OruAIMgr::RequestPlanRestart(AIObject* unit, int32_t planId) {
    for (const PlanRestart& pending : mPlanRestarts) {
        if (pending.mUnit == unit) {
            return;
        }
    }
    mPlanRestarts.push_back({unit, planId});
}

void OruAIMgr::RunPlanRestarts() {
    std::vector<PlanRestart> due;
    // Swapping empties the queue before the work starts. A request made during a restart goes into
    // the fresh queue for the next run and does not disturb the list being walked.
    due.swap(mPlanRestarts);
    for (const PlanRestart& pending : due) {
        // The queue holds plain pointers, and a unit may be gone by now. Looking it up by address
        // comes before the first use of the pointer.
        if (!OwnsUnit(pending.mUnit)) {
            continue;
        }
        // The kind test makes the static_cast below it valid. A unit that is neither a fire team
        // nor a vehicle is passed over.
        if (pending.mUnit->IsFireTeam()) {
            gIOruScriptMgr->RestartFireTeamPlan(static_cast<AIFireTeam*>(pending.mUnit), pending.mPlanId);
        } else if (pending.mUnit->IsVehicle()) {
            gIOruScriptMgr->RestartVehiclePlan(static_cast<AIVehicle*>(pending.mUnit), pending.mPlanId);
        }
    }
}

// Only compares addresses and never reads through the pointer, so it can be asked about a unit
// that no longer exists. It looks at vehicles and fire teams, the two kinds that RunPlanRestarts
// handles, and answers false for a soldier or a platoon.
bool OruAIMgr::OwnsUnit(const AIObject* unit) const {
    for (const AICompany* company : mCompanies) {
        for (const auto& vehicle : company->mVehicles) {
            if (vehicle.get() == unit) {
                return true;
            }
        }
        for (const auto& platoon : company->mPlatoons) {
            for (const auto& team : platoon->mFireTeams) {
                if (team.get() == unit) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The quick flag matters only to the base class here. The units are dropped either way.
void OruAIMgr::Reset(uint8_t quick) {
    KvAIMgr::Reset(quick);
    ResetMission();
}

bool OruAIMgr::IsInfoDisplayOn() const {
    return IsAIInfoShown();
}

// Puts the switches back to their starting values and deletes all company AIs, so pointers to
// units must not be kept across it.
void OruAIMgr::ResetMission() {
    mAIEnabled = true;
    SetAIInfoMode(0);
    ClearCompanyAIs();
}

void OruAIMgr::ClearCompanyAIs() {
    // The queued restarts point at units about to be deleted, so they are dropped along with them.
    mPlanRestarts.clear();
    for (AICompany* company : mCompanies) {
        // The list holds plain pointers but owns what they point to, so each company is deleted by
        // hand. Its platoons and vehicles are held by unique_ptr and go with it.
        delete company;
    }
    // Both branches bring the count to zero. The exact form is used when the capacity no longer
    // equals one growth step.
    if (mCompanies.GetCapacity() != mCompanies.GetGrowthStep()) {
        mCompanies.SetSizeExact(0);
    } else {
        mCompanies.SetSize(0);
    }
}

// Replaces the whole tree or leaves it alone: any damage found along the way ends the read with
// the running units untouched. The layout is a count followed by that many company records, as
// Write puts them out.
void OruAIMgr::Read(KvBinaryReader& in) {
    // The tree is built aside and joins the registry only once all of it has read whole.
    AIUnitList<AICompany> loaded;
    const uint32_t count = in.ReadU32();
    // The count comes from the data, so it is checked against the smallest possible record size
    // and kMaxCompanies before it drives any allocation.
    if (in.CheckCount(count, AICompany::kMinRecordSize, kMaxCompanies)) {
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            loaded.push_back(std::make_unique<AICompany>());
            loaded.back()->Load(in);
            // Units name the side they belong to; a record that names another is not ours.
            const auto side = static_cast<int32_t>(i);
            // The record's place in the data is its company index, so record 1 may hold only
            // platoons and vehicles that name side 1. One mismatch marks the reader as failed,
            // which ends the loop and rejects the whole tree.
            for (const auto& platoon : loaded.back()->mPlatoons) {
                if (platoon->mParentIndex != side) {
                    in.SetFailed();
                }
            }
            for (const auto& vehicle : loaded.back()->mVehicles) {
                if (vehicle->mCompanyIndex != side) {
                    in.SetFailed();
                }
            }
        }
    }
    if (!in.Ok()) {
        in.ReportDamage("OruAIMgr");
        return;
    }
    // The game reads a save over the running game, so the tree read replaces the one there.
    ClearCompanyAIs();
    for (auto& company : loaded) {
        // A company that does not fit is logged and stays with its unique_ptr, which frees it when
        // loaded goes out of scope.
        if (mCompanies.Add(company.get()) < 0) {
            KvLog("OruAIMgr::Read: no room for company AI ", company->GetName());
            continue;
        }
        // The list owns the company from here on. Releasing it before Add had succeeded would leak
        // it on failure.
        company.release();
    }
}

// Companies are written in list order without an index, because Read takes each one's index from
// its position.
void OruAIMgr::Write(KvBinaryWriter& out) const {
    out.WriteU32(static_cast<uint32_t>(mCompanies.GetCount()));
    for (const AICompany* company : mCompanies) {
        company->Save(out);
    }
}

// Companies can only be appended in order: with two present, only index 2 is accepted and anything
// else gives null. This keeps a company's index equal to its position, which GetCompanyAI depends
// on.
AICompany* OruAIMgr::AddCompanyAI(uint32_t company, const KvString& name) {
    if (company != static_cast<uint32_t>(mCompanies.GetCount())) {
        return nullptr;
    }
    // Held by unique_ptr until the list has taken it, so a refused Add frees the unit again. The
    // caller gets a pointer to use, not to delete.
    auto unit = std::make_unique<AICompany>();
    unit->SetName(name);
    if (mCompanies.Add(unit.get()) < 0) {
        return nullptr;
    }
    return unit.release();
}

// Like the other Add calls below, it needs its company to exist already and gives null otherwise.
// The company does the actual work and decides on the remaining indices.
AIPlatoon* OruAIMgr::AddPlatoonAI(int32_t company, int32_t platoon, const KvString& name) {
    AICompany* unit = GetCompanyAI(company);
    return unit ? unit->AddPlatoon(company, platoon, name) : nullptr;
}

AIFireTeam* OruAIMgr::AddFireTeamAI(int32_t company, int32_t platoon, int32_t team, const KvString& name,
                                    bool aiLed) {
    AICompany* unit = GetCompanyAI(company);
    return unit ? unit->AddFireTeam(platoon, team, name, aiLed) : nullptr;
}

AISoldier* OruAIMgr::AddSoldierAI(int32_t company, int32_t platoon, int32_t team, int32_t member,
                                  const KvString& name, int32_t objectId) {
    AICompany* unit = GetCompanyAI(company);
    return unit ? unit->AddSoldier(platoon, team, member, name, objectId) : nullptr;
}

AIVehicle* OruAIMgr::AddVehicleAI(int32_t company, int32_t vehicle, const KvString& name, int32_t objectId) {
    AICompany* unit = GetCompanyAI(company);
    return unit ? unit->AddVehicleAI(company, vehicle, name, objectId) : nullptr;
}

AIVehicle* OruAIMgr::AddVehicleAIOfKind5(int32_t company, int32_t vehicle, const KvString& name,
                                         int32_t objectId) {
    AICompany* unit = GetCompanyAI(company);
    return unit ? unit->AddVehicleAIOfKind5(company, vehicle, name, objectId) : nullptr;
}

// A null platoon is ignored, so the result of a failed lookup can be passed straight in.
void OruAIMgr::AddPlatoonStation(AIPlatoon* platoon, const OruAIStation& station) {
    if (platoon) {
        // The post's interior flag marks the set held while alerted.
        platoon->AddPosition(station.mId, station.mPosition, station.mDirection, station.mArc,
                             station.mPriority, station.mInterior != 0);
    }
}

// Accepts any index and answers null outside the list, negative ones included. The lookups below
// pass that null on level by level, so callers can hand over unchecked indices and test only the
// final result.
AICompany* OruAIMgr::GetCompanyAI(int32_t company) const {
    return company >= 0 && company < mCompanies.GetCount() ? mCompanies[company] : nullptr;
}

AIPlatoon* OruAIMgr::GetPlatoonAI(int32_t company, int32_t platoon) const {
    const AICompany* unit = GetCompanyAI(company);
    return unit ? unit->GetPlatoon(platoon) : nullptr;
}

AIFireTeam* OruAIMgr::GetFireTeamAI(int32_t company, int32_t platoon, int32_t team) const {
    const AIPlatoon* unit = GetPlatoonAI(company, platoon);
    return unit ? unit->GetFireTeam(team) : nullptr;
}

AISoldier* OruAIMgr::GetSoldierAI(int32_t company, int32_t platoon, int32_t team, int32_t member) const {
    const AIFireTeam* unit = GetFireTeamAI(company, platoon, team);
    return unit ? unit->GetMember(member) : nullptr;
}

// Goes from the simulation's human to its AI through the four indices the human carries. Null
// comes back for a null controller, for one that is not a human, and for indices that name no
// soldier AI.
AISoldier* OruAIMgr::GetSoldierAIOfHuman(IOruSimController* human) const {
    ISimHuman* soldier = human ? human->GetHuman() : nullptr;
    if (!soldier) {
        return nullptr;
    }
    return GetSoldierAI(human->GetCompanyIndex(), soldier->GetPlatoonIndex(), soldier->GetTeamIndex(),
                        soldier->GetMemberIndex());
}

// Only a killer with a soldier AI is told. For any other killer, or none, nothing happens.
void OruAIMgr::OnVehicleDestroyedBy(IOruSimController* killer, IOruSimController* vehicle) {
    if (AISoldier* soldier = GetSoldierAIOfHuman(killer)) {
        soldier->OnVehicleDestroyed(vehicle);
    }
}

// Matches on the object ID within the controller's company, not on the vehicle's index. Null means
// the controller is null or no vehicle, there is no manager, or that company has no AI for it.
AIVehicle* OruAIMgr::GetVehicleAI(OruSimController* controller) {
    if (!controller || !gOruAIMgr || !controller->IsVehicle()) {
        return nullptr;
    }
    const AICompany* company = gOruAIMgr->GetCompanyAI(controller->GetCompanyIndex());
    if (!company) {
        return nullptr;
    }
    for (const auto& vehicle : company->mVehicles) {
        if (vehicle->mObjectId == controller->GetId()) {
            return vehicle.get();
        }
    }
    return nullptr;
}

// Looks up by index, unlike GetVehicleAI, and also answers null for a vehicle that exists but is
// not a ground vehicle.
AIVehicle* OruAIMgr::GetVehicleAIByIndex(int32_t company, int32_t vehicle) const {
    const AICompany* unit = GetCompanyAI(company);
    AIVehicle* found = unit ? unit->GetVehicleAI(vehicle) : nullptr;
    return found && found->IsGroundVehicle() ? found : nullptr;
}

bool OruAIMgr::FindCoverNearVehicles(const KvVector3& position, KvSimLevel* level, const KvVector3* threat,
                                     KvSimLevel*& foundLevel, KvCoverPoint*& cover, float radius,
                                     int32_t company, bool wrecksOnly) const {
    (void)company, (void)wrecksOnly;
    // The search needs the scene's path counters, so there is nothing to find without a scene.
    if (!gKvSimScene) {
        return false;
    }
    // The search hands out a const point, so a local takes it. The caller's cover is written only
    // once the search has succeeded.
    const KvCoverPoint* found = nullptr;
    if (!FindNearestCoverPoint(position, level, threat, gKvSimScene->mPathCounters, foundLevel, found,
                               radius)) {
        return false;
    }
    // The level keeps its cover points for the searches to read; their occupied mark is the AI's.
    cover = const_cast<KvCoverPoint*>(found);
    return true;
}

// This and the three getters below draw from the pool when there is one and from the heap
// otherwise, so they can be called whether or not the pools exist.
LocationBehavior* OruAIMgr::GetLocationBehavior() {
    return AITakePooled(mLocationPool);
}

MoveInFormationBehavior* OruAIMgr::GetMoveInFormationBehavior() {
    return AITakePooled(mMoveInFormationPool);
}

CoverAreaBehavior* OruAIMgr::GetCoverAreaBehavior() {
    return AITakePooled(mCoverAreaPool);
}

EngageThreatBehavior* OruAIMgr::GetEngageThreatBehavior() {
    return AITakePooled(mEngageThreatPool);
}

// ---- orders ----

AIFireTeam* OruAIMgr::OrderedFireTeam(const KvGameMessage* message, int32_t extra,
                                      const char* handler) const {
    int32_t company = 0;
    int32_t platoon = 0;
    int32_t team = 0;
    // Every order starts with company, platoon and team at indices 0 to 2, and extra says how many
    // more the handler reads. HandleMove passes 2, so it needs five parameters and finds its own
    // at 3 and 4. Only the number of extra ones is checked here, and their types are left to the
    // handler.
    if (!message || !AIIntParam(message, 0, company) || !AIIntParam(message, 1, platoon) ||
        !AIIntParam(message, 2, team) || message->GetParamCount() < 3 + extra) {
        // A null message is dropped without a word, because the log line needs the message's ID.
        if (message) {
            AILogDropped(handler, message, "lacks its parameters");
        }
        return nullptr;
    }
    // A peer commands only the fire teams of its own company; the server speaks for every side.
    if (message->IsFromNetwork() && message->GetSender() != KvGroupOwner(kAIServerGroup)) {
        // Without a rules manager the sender's company becomes -1, which matches no existing
        // company, so a peer's orders are then refused. Messages raised on this machine skip this
        // check altogether.
        const int32_t own = gOruRulesMgr ? gOruRulesMgr->FindCompanyOfPlayer(message->GetSender(), 1) : -1;
        if (own != company) {
            KvLog("OruAIMgr::", handler, ": message ", static_cast<int32_t>(message->GetId()),
                  " from system ID ", static_cast<int32_t>(message->GetSender()), " orders company ", company,
                  ", not its own, dropped");
            return nullptr;
        }
    }
    // The indices come straight from the message. The lookup turns any that are out of range into
    // null, which is logged and dropped.
    AIFireTeam* found = GetFireTeamAI(company, platoon, team);
    if (!found) {
        KvLog("OruAIMgr::", handler, ": message ", static_cast<int32_t>(message->GetId()),
              " names no fire team ", company, ", ", platoon, ", ", team, ", dropped");
    }
    return found;
}

// The pattern of all the order handlers: OrderedFireTeam checks the sender and the number of
// parameters and logs its own refusals, then the handler checks the type of its own parameter. The
// team is touched only when both have passed.
void OruAIMgr::HandleMovementROE(KvGameMessage* message) {
    int32_t value = 0;
    if (AIFireTeam* team = OrderedFireTeam(message, 1, "HandleMovementROE")) {
        if (AIIntParam(message, 3, value)) {
            team->SetOrderedMovementROE(value);
        } else {
            AILogDropped("HandleMovementROE", message, "lacks its parameters");
        }
    }
}

void OruAIMgr::HandleCombatROE(KvGameMessage* message) {
    int32_t value = 0;
    if (AIFireTeam* team = OrderedFireTeam(message, 1, "HandleCombatROE")) {
        if (AIIntParam(message, 3, value)) {
            team->SetOrderedCombatROE(value);
        } else {
            AILogDropped("HandleCombatROE", message, "lacks its parameters");
        }
    }
}

void OruAIMgr::HandleFormationROE(KvGameMessage* message) {
    int32_t value = 0;
    if (AIFireTeam* team = OrderedFireTeam(message, 1, "HandleFormationROE")) {
        if (AIIntParam(message, 3, value)) {
            team->SetOrderedFormationROE(value);
        } else {
            AILogDropped("HandleFormationROE", message, "lacks its parameters");
        }
    }
}

// Takes a position and a waypoint ID. When the ID is negative, a mission waypoint close to the
// position is looked for. If the waypoint carries a plan, the paths of that plan are queued, and
// otherwise the team is sent to the position itself.
void OruAIMgr::HandleMove(KvGameMessage* message) {
    AIFireTeam* team = OrderedFireTeam(message, 2, "HandleMove");
    if (!team) {
        return;
    }
    KvVector3 position;
    // Always overwritten before use, since a message without a readable ID is dropped below.
    int32_t waypointId = -1;
    if (!AIPointParam(message, 3, position) || !AIIntParam(message, 4, waypointId)) {
        AILogDropped("HandleMove", message, "lacks its parameters");
        return;
    }
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    // There may be no mission or no setup. The waypoint search is then skipped and the order
    // becomes a plain move.
    const SetupFile* setup = mission ? mission->mSetup.get() : nullptr;
    if (waypointId < 0 && setup) {
        float nearest = kAIWaypointReachSquared;
        for (const SetupFileWaypointEntry& waypoint : setup->mWaypoints) {
            const float dx = waypoint.mPos.x - position.x;
            const float dy = waypoint.mPos.y - position.y;
            const float dz = waypoint.mPos.z - position.z;
            const float distance = dx * dx + dy * dy + dz * dz;
            // Starting from the limit itself lets one variable serve as both range test and best
            // so far. A waypoint 1.5 away gives 2.25 and is taken, one exactly 2 away gives 4 and
            // is not, and of two equally near ones the first listed stays.
            if (distance < nearest) {
                nearest = distance;
                waypointId = waypoint.mVaskId;
            }
        }
    }
    // The plan's paths take the place of the direct move, so the team is not also ordered to the
    // position.
    if (waypointId >= 0 && QueuePlanPaths(team, waypointId)) {
        return;
    }
    team->OrderMove(position, true);
}

// False means the waypoint is unknown, has no plan, or names a plan the setup does not contain.
// Nothing has been queued in those cases, so HandleMove can still give its own order.
bool OruAIMgr::QueuePlanPaths(AIFireTeam* team, int32_t waypointId) {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    const SetupFile* setup = mission ? mission->mSetup.get() : nullptr;
    const SetupFileWaypointEntry* waypoint = setup ? setup->FindWaypoint(waypointId) : nullptr;
    if (!waypoint || !waypoint->mHasPlan) {
        return false;
    }
    const SetupFilePlanEntry* plan = setup->FindPlan(waypoint->mPlan);
    if (!plan) {
        return false;
    }
    for (const auto& action : plan->mActions) {
        const auto* path = dynamic_cast<const SetupFilePlanActionPath*>(action.get());
        if (!path) {
            // Only the path actions of the plan matter here, and actions of other kinds are left
            // out without ending the loop.
            continue;
        }
        auto* behavior = new TeamPathBehavior();
        for (const SetupFilePoint& point : path->mPoints) {
            behavior->mWaypoints.push_back(point.mPos);
        }
        // Adding at the back keeps the paths in the plan's order and behind whatever the team
        // already has queued.
        team->GetBehaviors()->PushBack(behavior);
    }
    return true;
}

// Needs nothing beyond the three indices that name the team, hence the 0.
void OruAIMgr::HandleCancelMove(KvGameMessage* message) {
    if (AIFireTeam* team = OrderedFireTeam(message, 0, "HandleCancelMove")) {
        team->CancelLastMove();
    }
}

void OruAIMgr::HandleCover(KvGameMessage* message) {
    AIFireTeam* team = OrderedFireTeam(message, 1, "HandleCover");
    float angle = 0.0f;
    if (!team) {
        return;
    }
    if (!AIFloatParam(message, 3, angle)) {
        AILogDropped("HandleCover", message, "lacks its parameters");
        return;
    }
    // The angle is in radians, counted from the x axis towards y: 0 gives (1, 0, 0) and pi / 2
    // gives (0, 1, 0). The direction is therefore level and of unit length.
    team->OrderCover(KvVector3(std::cos(angle), std::sin(angle), 0.0f), kAICoverTolerance);
}

void OruAIMgr::HandleDoorAction(KvGameMessage* message) {
    AIFireTeam* team = OrderedFireTeam(message, 2, "HandleDoorAction");
    int32_t argument = -1;
    int32_t mode = 0;
    if (!team) {
        return;
    }
    // Both values must be readable before the team hears of the order, so a half-valid message
    // changes nothing.
    if (!AIIntParam(message, 3, argument) || !AIIntParam(message, 4, mode)) {
        AILogDropped("HandleDoorAction", message, "lacks its parameters");
        return;
    }
    team->OrderDoorAction(true, argument, mode);
}

bool OruAIMgr::AppendFireTeamMove(int32_t company, int32_t platoon, int32_t team, const KvVector3& point,
                                  KvSimLevel* level) {
    AIFireTeam* fireTeam = GetFireTeamAI(company, platoon, team);
    if (!fireTeam || !fireTeam->GetBehaviors()) {
        return false;
    }
    // Taken only after the team and its list are known to exist, so a refused call leaves no
    // behaviour without an owner. From PushBack on it belongs to the team's list.
    LocationBehavior* move = GetLocationBehavior();
    move->SetLocation(point, level);
    fireTeam->GetBehaviors()->PushBack(move);
    return true;
}

// The result tells whether the team and its behaviour list were found, not whether there was
// anything in the list to remove.
bool OruAIMgr::RemoveLastFireTeamBehavior(int32_t company, int32_t platoon, int32_t team) {
    AIFireTeam* fireTeam = GetFireTeamAI(company, platoon, team);
    if (!fireTeam || !fireTeam->GetBehaviors()) {
        return false;
    }
    fireTeam->GetBehaviors()->PopBack();
    return true;
}

// The caller holds the path until it hands it to DestroyPath. In between come StartPath, StepPath
// until it finds a route or fails, and TakePathPoints.
AIPath* OruAIMgr::CreatePath() {
    return new AIPath();
}

void OruAIMgr::DestroyPath(AIPath* path) {
    if (path) {
        // Takes the search's route records off the level's path points before the path goes away.
        // A null path is ignored.
        path->Clear();
        delete path;
    }
}

// Callers supply only the level of the start, so the goal's level goes in as null. A null path
// counts as a failed start.
bool OruAIMgr::StartPath(AIPath* path, const KvVector3& from, const KvVector3& to, KvSimLevel* fromLevel) {
    KvSimLevel* goalLevel = nullptr;
    return path && path->Start(from, to, fromLevel, goalLevel, 0);
}

// There are three outcomes. False means the search failed or there is no path, true with found
// false means it should be called again, and true with found true means the points are ready.
// Clearing found first keeps a stale value from surviving a failure.
bool OruAIMgr::StepPath(AIPath* path, int32_t budget, bool& found) {
    found = false;
    bool done = false;
    if (!path || !path->Update(budget, done)) {
        return false;
    }
    found = done;
    return true;
}

// Adds the points to out without emptying it first, so a caller who wants only this path has to
// pass an empty list.
void OruAIMgr::TakePathPoints(AIPath* path, std::vector<KvVector3>& out) {
    if (!path) {
        return;
    }
    // The first, middle and last legs are joined in walking order. Taking the stacks moves them
    // out of the path, so each one not null has to be given back here.
    for (AIBehaviorStack* stack : {path->TakeFirstStack(), path->TakeMiddleStack(), path->TakeLastStack()}) {
        if (!stack) {
            continue;
        }
        for (AIBehavior* b = stack->GetTop(); b; b = b->mNext) {
            // Only location behaviours carry a point, and any others in the stack add nothing to
            // the list.
            if (auto* location = dynamic_cast<LocationBehavior*>(b)) {
                out.push_back(location->mTarget);
            }
        }
        // Must wait until the walk over the stack is over, as the loop reads the behaviours the
        // stack holds. The targets in out are copies and stay valid.
        AIBehaviorStack::GiveBack(stack);
    }
}
