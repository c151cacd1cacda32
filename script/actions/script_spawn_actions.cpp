// The script's spawning: a soldier into a fire team at a scripted place, empty fire teams,
// platoons and companies, and an opposing force of lone soldiers from numbered files. Only
// the blocks that run while the mission starts may spawn.
#include <cmath>
#include <cstdio>
#include <string>

#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "script/oru_script_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr float kSpawnTwoPi = 6.283185307178f;
// Compared with squared distances, so a radius r is written here as r times r: 2 m would be 4.
constexpr float kSpawnCrowdingSquared = 1.0f;
constexpr int32_t kSpawnCorners = 4;
constexpr int32_t kSpawnSphereTries = 100;
constexpr float kSpawnLift = 0.01f;
constexpr float kSpawnPatrolChance = 0.8f;
constexpr float kSpawnPatrolRadius = 15.0f;
constexpr uint32_t kSpawnMaxTeamSize = 6;

// A missing rules manager, a missing company record and a flag of zero all give false, so a caller
// need not check the company first.
bool SpawnPlayerFlag(uint32_t company) {
    const MPCompanyRecord* record =
        gOruRulesMgr ? gOruRulesMgr->GetCompany(static_cast<int32_t>(company)) : nullptr;
    return record && record->mFlag != 0;
}

// The count doubles as the index of the next free slot: SpawnActor reads it before creating a
// soldier and uses it as the new member's number. A missing team counts as 0.
int32_t SpawnTeamMemberCount(uint32_t c, uint32_t p, uint32_t t) {
    const MPTeamRecord* team = OruScriptMgr::TeamOf(OruScriptMgr::MakeUnitAddress(c, p, t));
    return team ? team->mSlots.GetCount() : 0;
}

// Gives -1 for a missing team or for a slot that does not exist, which is also how SpawnActor
// learns the object id of a soldier just created, or that no slot was filled.
int32_t SpawnTeamMemberId(uint32_t c, uint32_t p, uint32_t t, int32_t member) {
    const MPTeamRecord* team = OruScriptMgr::TeamOf(OruScriptMgr::MakeUnitAddress(c, p, t));
    return team && member >= 0 && member < team->mSlots.GetCount() ? team->mSlots[member].mObjectId : -1;
}

// Onto a floor of the location's level where the map has plan floors, else onto the ground.
bool SpawnPlace(KvVector3& point, int32_t level) {
    // A level at or beyond the number of elevations fails instead of falling back to the ground.
    // With two elevations, levels 0 and 1 use their plan floors, level 2 fails and level -1 takes
    // the ground.
    if (gKvSimScene && gKvSimScene->mElevations.GetCount() > 0 && level >= 0) {
        return level < gKvSimScene->mElevations.GetCount() &&
               gIOruSimulationMgr->DropToPlanFloor(point, gKvSimScene->mElevations[level]);
    }
    return gIOruSimulationMgr->DropToFloor(point);
}

// A soldier in play stands within 1 m of the point; the dead leave it free.
bool SpawnCrowded(const KvVector3& point) {
    OruSimController* tail = gIOruSimulationMgr->GetControllerListTail();
    OruSimController* head = gIOruSimulationMgr->GetControllerListHead();
    // The walk starts after the head and stops at the tail, so neither end of the list is tested
    // as a controller. An empty list or a missing head gives no passes, and the point counts as
    // free.
    for (OruSimController* c = head ? head->mNext : nullptr; c && c != tail; c = c->mNext) {
        if (!c->IsHuman() || c->IsDead()) {
            continue;
        }
        const KvVector3 d = c->GetPosition() - point;
        // The comparison is strict, so a soldier exactly 1 m away does not crowd the point. Height
        // counts too: someone standing on the floor above is far enough off.
        if (d.x * d.x + d.y * d.y + d.z * d.z < kSpawnCrowdingSquared) {
            return true;
        }
    }
    return false;
}

// Writes the output point and returns true on the first place that passes; on failure the output
// keeps its former value. A box offers its four corners, and other kinds of location offer random
// points around the centre.
bool SpawnPoint(const ScriptLocation& location, KvVector3& out) {
    KvRandom& random = GetGlobalRandom();
    if (location.mKind == ScriptLocation::kBox) {
        const KvBoundingBox& box = location.mBox;
        // Starting at a random corner and wrapping round tries each corner once. A start of 2
        // gives the order 2, 3, 0, 1.
        const int32_t first = random.RangeInt(0, 3);
        for (int32_t k = 0; k < kSpawnCorners; ++k) {
            const int32_t corner = (first + k) % kSpawnCorners;
            // Bit 0 of the corner picks the x side and bit 1 the y side, so corner 2 is minimum x
            // with maximum y. The height is the box's top, from where SpawnPlace looks for the
            // floor.
            KvVector3 point((corner & 1) ? box.mMax.x : box.mMin.x, (corner & 2) ? box.mMax.y : box.mMin.y,
                            box.mMax.z);
            if (SpawnPlace(point, location.mLevel) && !SpawnCrowded(point)) {
                out = point;
                return true;
            }
        }
        return false;
    }
    // The tries are bounded because a location may have no floor anywhere within its radius. This
    // branch accepts the first point with a floor, without the crowding test used for corners.
    for (int32_t k = 0; k < kSpawnSphereTries; ++k) {
        const float angle = random.RangeFloat(0.0f, kSpawnTwoPi);
        // Distance is drawn evenly along the radius, not over the area, so points gather towards
        // the centre: half of the draws fall in the inner half of the radius, which is a quarter
        // of the circle.
        const float distance = random.RangeFloat(0.0f, location.mRadius);
        KvVector3 point(location.mCentre.x + std::cos(angle) * distance,
                        location.mCentre.y + std::sin(angle) * distance, location.mCentre.z);
        if (SpawnPlace(point, location.mLevel)) {
            out = point;
            return true;
        }
    }
    return false;
}

// The numbered files of the opposing force that the data sources hold, counted from 0 up to
// the first one missing (whose probe logs it).
int32_t CountOpposingFiles(const char* format) {
    KvFileData* files = GetFileData();
    int32_t count = 0;
    // Without a file data object the loop does not run and the count is 0, which
    // SpawnOpposingForce treats as no files.
    for (; files; ++count) {
        char name[64];
        std::snprintf(name, sizeof name, format, count);
        const int32_t id = files->Register(KvString(name));
        files->FindFile(id);
        const KvFileRecord* record = files->GetRecord(id);
        // Leaving here skips the increment, so the result is the number of files found before the
        // gap. With files 0, 1 and 3 present it is 2, and file 3 is never drawn.
        if (!record || !record->mFound) {
            break;
        }
    }
    return count;
}

// The format must take exactly one int. A result longer than 63 characters is cut off, not written
// past the buffer.
KvString NumberedName(const char* format, int32_t i) {
    char name[64];
    std::snprintf(name, sizeof name, format, i);
    return KvString(name);
}

} // namespace

// Pops the operands of a spawning action and passes them on. Operands come off the stack in the
// reverse of the order they were pushed, and they are popped before the spawn methods test whether
// the mission has started, so a refused spawn still leaves the stack balanced. An unknown action
// pops nothing and reports itself through the handled flag, not through the return value.
bool OruScriptMgr::RunSpawnAction(int32_t action, bool& handled) {
    handled = true;
    switch (action) {
    case 103: {
        const int32_t location = PopInt();
        const int32_t kit = PopInt();
        const int32_t actor = PopInt();
        const int32_t team = PopInt();
        // The last pop may sit in the argument list because it is the sole one there. C++ does not
        // fix the order in which arguments are evaluated, so the other operands are taken into
        // locals first.
        SpawnActor(PopInt(), team, actor, kit, location);
        return true;
    }
    case 104:
    case 105: {
        const int32_t parent = PopInt();
        SpawnUnit(action, PopInt(), parent);
        return true;
    }
    case 106:
        // A company has no parent. The -1 is not looked up, because SpawnUnit finishes a company
        // before it resolves the parent.
        SpawnUnit(action, PopInt(), -1);
        return true;
    case 118:
        SpawnOpposingForce(PopInt());
        return true;
    default:
        handled = false;
        return true;
    }
}

void OruScriptMgr::SpawnActor(int32_t actorHandle, int32_t teamHandle, int32_t actorFile, int32_t kitFile,
                              int32_t locationId) {
    uint32_t unit = 0;
    // The target has to be a single fire team; a handle bound to a whole company or platoon names
    // no slot to fill.
    if (mStarted || !BoundUnit(teamHandle, unit) || IsWholeCompany(unit) || IsWholePlatoon(unit)) {
        return;
    }
    // An address packs the company in its top byte, then the platoon, then the team. 0x01000200 is
    // company 1, platoon 0, team 2.
    const uint32_t c = unit >> 24;
    const uint32_t p = (unit >> 16) & 0xFFu;
    const uint32_t t = (unit >> 8) & 0xFFu;
    const int32_t member = SpawnTeamMemberCount(c, p, t);
    if (member >= static_cast<int32_t>(kSpawnMaxTeamSize)) {
        return;
    }
    KvString actorName("");
    KvString kitName("");
    GetScriptString(actorFile, actorName);
    GetScriptString(kitFile, kitName);
    ScriptLocation location;
    KvVector3 point;
    // Both steps must succeed before anything is created. On failure the actor's handle keeps the
    // binding it had.
    if (!ResolveLocation(locationId, location) || !SpawnPoint(location, point)) {
        return;
    }
    point.z += kSpawnLift;
    // The lookup uses the lifted point, the same one the soldier is given. A room id of -1 means
    // the point lies in no room, and the spawn is dropped.
    if (gIOruSimulationMgr->GetRoomIdAt(point) == -1) {
        return;
    }
    SetupFileActorEntry entry;
    entry.mName = KvString("_Spawned Actor");
    entry.mFile = KvFileName(actorName);
    entry.mKit = KvFileName(kitName);
    entry.mHasPosition = 1;
    entry.mPos = point;
    entry.mFacing = GetGlobalRandom().RangeFloat(0.0f, kSpawnTwoPi);
    gIOruSimulationMgr->CreateHuman(entry, c, p, t, static_cast<uint32_t>(member), SpawnPlayerFlag(c));
    // The id is read back from the slot after CreateHuman has run. If no slot appeared at that
    // index, the handle is bound to -1.
    mObjectIds[actorHandle] = SpawnTeamMemberId(c, p, t, member);
}

// Creates an empty company (106), platoon (105) or fire team (104) and binds its address to the
// script's handle. The create calls' results are not used: the new unit's index is taken as the
// count before creation, which holds as long as new units are appended.
void OruScriptMgr::SpawnUnit(int32_t action, int32_t unitHandle, int32_t parentHandle) {
    if (mStarted || !gOruRulesMgr) {
        return;
    }
    const SetupFile none;
    if (action == 106) {
        // Must be read before CreateCompany. With two companies present the new one is index 2;
        // read afterwards, the count would be 3 and the handle would point past it.
        const auto c = static_cast<uint32_t>(gOruRulesMgr->GetCompanyCount());
        SetupFileCompanyEntry entry;
        entry.mName = KvString("_Spawned Company");
        gIOruSimulationMgr->CreateCompany(entry, none, false);
        // 0xFF in the platoon and team places marks an address that stands for the company as a
        // whole.
        mUnitAddresses[unitHandle] = MakeUnitAddress(c, 0xFF, 0xFF);
        return;
    }
    uint32_t parent = 0;
    if (!BoundUnit(parentHandle, parent)) {
        return;
    }
    const uint32_t c = parent >> 24;
    const bool player = SpawnPlayerFlag(c);
    if (action == 105) {
        const auto p = static_cast<uint32_t>(gOruRulesMgr->GetPlatoonCount(static_cast<int32_t>(c)));
        SetupFilePlatoonEntry entry;
        entry.mName = KvString("_Spawned Platoon");
        gIOruSimulationMgr->CreatePlatoon(entry, none, c, player);
        mUnitAddresses[unitHandle] = MakeUnitAddress(c, p, 0xFF);
        return;
    }
    const uint32_t p = (parent >> 16) & 0xFFu;
    // The platoon is looked up with team 0 as a filler, since only its team count is wanted here.
    const MPPlatoonRecord* platoon = PlatoonOf(MakeUnitAddress(c, p, 0));
    const auto t = static_cast<uint32_t>(platoon ? platoon->GetTeamCount() : 0);
    SetupFileTeamEntry entry;
    entry.mName = KvString("_Spawned Team");
    gIOruSimulationMgr->CreateFireTeam(entry, none, c, p, true, player);
    mUnitAddresses[unitHandle] = MakeUnitAddress(c, p, t);
}

// Builds one company with one platoon and puts a single soldier in each of its fire teams. The
// file counts are taken first, so that a missing file kind leaves no empty company behind.
void OruScriptMgr::SpawnOpposingForce(int32_t count) {
    if (mStarted || !gOruRulesMgr) {
        return;
    }
    const int32_t actors = CountOpposingFiles("opposing_force_%i.atr");
    const int32_t kits = CountOpposingFiles("opposing_force_%i.kit");
    // Without a file of either kind there is nothing to equip a soldier from.
    if (actors == 0 || kits == 0) {
        KvLog("OruScriptMgr: SpawnOpposingForce found no opposing_force_0 ", actors == 0 ? "actor" : "kit",
              " file; nothing spawned");
        return;
    }
    // A platoon holds no more fire teams than its count byte names.
    const int32_t teams = count < 0 ? 0 : (count > 0xFF ? 0xFF : count);
    // The requested count has been clamped to 0 to 255 by now: 300 gives 255 teams and -5 gives
    // none, in which case the company and platoon are still created, empty. The company index is
    // again the count before creation.
    const auto c = static_cast<uint32_t>(gOruRulesMgr->GetCompanyCount());
    const SetupFile none;
    SetupFileCompanyEntry company;
    company.mName = KvString("_Opposing Company");
    gIOruSimulationMgr->CreateCompany(company, none, false);
    SetupFilePlatoonEntry platoon;
    platoon.mName = KvString("_Opposing Platoon");
    gIOruSimulationMgr->CreatePlatoon(platoon, none, c, false);
    KvRandom& random = GetGlobalRandom();
    // The loop index serves as the team's index in the new platoon, so the teams have to be
    // created in this order, starting from an empty platoon.
    for (int32_t i = 0; i < teams; ++i) {
        const auto t = static_cast<uint32_t>(i);
        SetupFileTeamEntry team;
        team.mName = NumberedName("_Opposing Team%i", i);
        gIOruSimulationMgr->CreateFireTeam(team, none, c, 0, true, false);
        SetupFileActorEntry soldier;
        soldier.mName = NumberedName("_Opposing Human%i", i);
        // Actor and kit are drawn separately, so any actor file can be paired with any kit file.
        // Both ends of the range are included, hence the minus one.
        soldier.mFile = KvFileName(NumberedName("opposing_force_%i.atr", random.RangeInt(0, actors - 1)));
        soldier.mKit = KvFileName(NumberedName("opposing_force_%i.kit", random.RangeInt(0, kits - 1)));
        gIOruSimulationMgr->CreateHuman(soldier, c, 0, t, 0, false);
        // Draws below 0.8 go on to get a patrol; about one team in five keeps the behaviors it was
        // created with.
        if (!(random.RangeFloat(0.0f, 1.0f) < kSpawnPatrolChance)) {
            continue;
        }
        AIFireTeam* teamAI = gIOruAIMgr->GetFireTeamAI(static_cast<int32_t>(c), 0, i);
        if (!teamAI || teamAI->GetMemberCount() == 0) {
            continue;
        }
        // The team's and its members' behaviors are emptied first, so the patrol pushed below is
        // the one entry in the team's list.
        teamAI->GetBehaviors()->Clear();
        for (int32_t m = 0; m < teamAI->GetMemberCount(); ++m) {
            teamAI->GetMember(m)->GetBehaviors()->Clear();
            teamAI->GetMember(m)->StopSpecialIdle();
        }
        // The patrol circle is centred on the last member, who in these teams is normally the lone
        // soldier just created. The earlier check for zero members keeps this index from becoming
        // -1.
        IOruSimController* last = teamAI->GetMember(teamAI->GetMemberCount() - 1)->GetHuman();
        auto* patrol = new TeamPatrolZoneBehavior();
        patrol->AddCircle(last ? last->GetPosition() : KvVector3(), kSpawnPatrolRadius);
        teamAI->GetBehaviors()->PushBack(patrol);
    }
}
