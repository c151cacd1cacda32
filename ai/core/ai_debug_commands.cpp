/*
 * Carries out the console commands that test and show the AI in a running mission, and keeps the
 * small state they leave behind. RegisterAIConsoleCommands ties each command word to a handler;
 * the handlers take the player or a named controller from the simulation manager and act through
 * the AI, effects or sound manager. The display mode, both marks and the cover markers live in the
 * one object that AIDebug returns, and the getters read them from there. A handler returns 1 even
 * when it finds nothing to work on.
 */
#include "ai/core/ai_debug_commands.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviors/suppress_behavior.h"
#include "ai/core/ai_path.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/strings/string.h"
#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "simulation/camera/sim_camera.h"
#include "world/paths/path_queries.h"
#include "world/primitives/cover_point.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

struct AIDebugState {
    int32_t mInfoMode = 0;
    KvSimLevel* mMarkLevel = nullptr;
    KvVector3 mMarkPosition;
    KvSimLevel* mSecondMarkLevel = nullptr;
    KvVector3 mSecondMarkPosition;
    // The markers of the last "cover"; the next one, whatever it finds, takes them away.
    std::vector<EffectInstance*> mCoverMarkers;
};

// The state is built on the first call and lasts until the program ends, so the addresses that
// GetMarkPosition and GetSecondMarkPosition hand out stay valid.
AIDebugState& AIDebug() {
    static AIDebugState state;
    return state;
}

constexpr float kRockSeconds = 30.0f;
constexpr float kFindCoverRadius = 5.0f;
constexpr float kCoverRadius = 50.0f;
constexpr int32_t kCoverCount = 20;
// More cover points than one command marks.
constexpr int32_t kCoverCountCap = 1024;
// The budget of one Update call. With the slice limit below, one search gets at most 50 * 100000 =
// 5000000 units of it.
constexpr int32_t kPathTestBudget = 50;
// A search that never ends is damage; this many slices is far beyond any level.
constexpr int32_t kPathTestSlices = 100000;
constexpr float kCommandVolume = 0.25f;
// The effect catalogue's debug marker.
constexpr int32_t kCoverMarkerKind = 57;
constexpr float kCoverMarkerValues[9] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// A number of the console; false for anything that is not one whole.
bool AIParseFloat(const char* text, float& value) {
    if (!text || !*text) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const float parsed = std::strtof(text, &end);
    // The end pointer must have reached the terminator, so "5m" fails, and so does "abc", where
    // nothing was converted. errno catches "1e50", which overflows, and isfinite catches "inf" and
    // "nan", which strtof accepts. The value is written only on success.
    if (errno != 0 || !end || *end != '\0' || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool AIParseInt(const char* text, int32_t& value) {
    if (!text || !*text) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    // Where long has 64 bits, "3000000000" converts without an error, so the range of int32_t
    // needs a check of its own before the cast.
    if (errno != 0 || !end || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

// A controller's name as typed, underscores standing for spaces.
KvString AIConsoleName(const char* typed) {
    std::string name = typed ? typed : "";
    for (char& c : name) {
        c = c == '_' ? ' ' : c;
    }
    return KvString(name.c_str());
}

OruSimController* AIPlayerController() {
    return gIOruSimulationMgr->GetPlayerController();
}

// Null without a player, without a human for that player or without an AI manager; callers must
// test the result.
AISoldier* AIPlayerSoldierAI() {
    OruSimController* player = AIPlayerController();
    return player && player->GetHuman() && gOruAIMgr ? gOruAIMgr->GetSoldierAIOfHuman(player) : nullptr;
}

// A soldier of the mission that the debug commands may pick.
bool AIIsPickable(OruSimController* c) {
    return c && c->IsInSimulation() && c->IsHuman() && c->mRoom && !c->IsDead();
}

// Visits what lies strictly between the head and the tail of the list; neither end is passed to
// visit. The next link is read after the visit, so visit must not unlink or delete its controller.
template <typename Visit> void AIForEachController(Visit visit) {
    OruSimController* tail = gIOruSimulationMgr->GetControllerListTail();
    OruSimController* head = gIOruSimulationMgr->GetControllerListHead();
    for (OruSimController* c = head ? head->mNext : nullptr; c && c != tail; c = c->mNext) {
        visit(c);
    }
}

void AIConsolePrint(const char* text) {
    if (KvConsole* console = KvConsole::Get()) {
        console->Print("%s", text);
    }
}

uint8_t AIToggleAI(KvConsoleVariable*, int32_t, const char**) {
    if (gOruAIMgr) {
        gOruAIMgr->SetAIEnabled(!gOruAIMgr->IsAIEnabled());
    }
    return 1;
}

uint8_t AIInfo(KvConsoleVariable*, int32_t, const char**) {
    // Both displays share one mode and so exclude each other: from mode 2 this goes to 1, not to
    // 0, and only a repeat in mode 1 turns the display off. AIROE mirrors this with 2.
    SetAIInfoMode(GetAIInfoMode() != 1 ? 1 : 0);
    return 1;
}

uint8_t AIROE(KvConsoleVariable*, int32_t, const char**) {
    SetAIInfoMode(GetAIInfoMode() == 2 ? 0 : 2);
    return 1;
}

uint8_t AIDist(KvConsoleVariable*, int32_t, const char**) {
    return 1;
}

// Position and level are stored together, so that they describe the same place. Without a soldier
// AI for the player the earlier mark stays as it was.
void AIMark(bool second) {
    const AISoldier* soldier = AIPlayerSoldierAI();
    if (!soldier) {
        return;
    }
    AIDebugState& state = AIDebug();
    (second ? state.mSecondMarkPosition : state.mMarkPosition) = soldier->mBodyPoint;
    (second ? state.mSecondMarkLevel : state.mMarkLevel) = soldier->mLevel;
}

uint8_t AIMarkCommand(KvConsoleVariable*, int32_t, const char**) {
    AIMark(false);
    return 1;
}

uint8_t AIMark2Command(KvConsoleVariable*, int32_t, const char**) {
    AIMark(true);
    return 1;
}

uint8_t AIReport(KvConsoleVariable*, int32_t, const char**) {
    if (gOruAIMgr) {
        gOruAIMgr->ReportAll();
    }
    return 1;
}

uint8_t AIReticule(KvConsoleVariable*, int32_t argc, const char** argv) {
    SimCamera* camera = gIOruSimulationMgr->GetSimCamera();
    if (!camera) {
        return 1;
    }
    // No argument, an unknown name and a controller that is not human all end in the id -1, so a
    // bare "reticule" takes the subject away.
    OruSimController* found =
        argc >= 2 ? gIOruSimulationMgr->FindController(AIConsoleName(argv[1])) : nullptr;
    camera->SetReticuleSubject(found && found->IsHuman() ? found->GetId() : -1);
    return 1;
}

// Makes the active soldier of the player's company who is nearest to the player fire at the enemy
// nearest to the player, for the given seconds or 30. Both must exist, and the shooter must belong
// to a fire team, before any behaviour is touched.
uint8_t AIRock(KvConsoleVariable*, int32_t argc, const char** argv) {
    float seconds = kRockSeconds;
    if (argc >= 2 && !AIParseFloat(argv[1], seconds)) {
        // The parser leaves its output alone when it fails, so this only restates the default for
        // a bad argument.
        seconds = kRockSeconds;
    }
    OruSimController* player = AIPlayerController();
    if (!player || !gOruAIMgr) {
        return 1;
    }
    const KvVector3 here = player->GetPosition();
    OruSimController* nearestFriend = nullptr;
    OruSimController* nearestEnemy = nullptr;
    float friendDistance = FLT_MAX;
    float enemyDistance = FLT_MAX;
    AIForEachController([&](OruSimController* c) {
        if (!AIIsPickable(c)) {
            return;
        }
        // Squared distances rank the same as true ones, so no square root is needed; they are
        // compared only with each other.
        const float d = (c->GetPosition() - here).LengthSquared();
        if (c->GetCompanyIndex() == player->GetCompanyIndex()) {
            if (c->IsActive() && d < friendDistance) {
                nearestFriend = c;
                friendDistance = d;
            }
        } else if (d < enemyDistance) {
            nearestEnemy = c;
            enemyDistance = d;
        }
    });
    if (!nearestFriend || !nearestEnemy) {
        return 1;
    }
    AISoldier* shooter = gOruAIMgr->GetSoldierAIOfHuman(nearestFriend);
    if (!shooter || !shooter->mFireTeam) {
        return 1;
    }
    // The orders of the team and of the soldier are both emptied first, so that the suppression is
    // not left competing with earlier ones.
    shooter->mFireTeam->GetBehaviors()->Clear();
    shooter->GetBehaviors()->Clear();
    auto* suppress = new SuppressBehavior();
    auto* enemy = dynamic_cast<SimHuman*>(nearestEnemy);
    suppress->mPoint = enemy ? enemy->GetTargetPoint(1) : nearestEnemy->GetPosition();
    suppress->mUsePoint = 1;
    // An absolute game time, not a duration: given at 120 s with the default, the suppression ends
    // at 150 s. Without a clock the count starts from 0.
    suppress->mEndTime = (gKvClock ? gKvClock->GetGameTime() : 0.0f) + seconds;
    shooter->GetBehaviors()->PushFront(suppress);
    AIConsolePrint("LET'S ROCK!");
    gIOruSoundMgr->PlaySound2D("tf1_objective_all2.wav", kCommandVolume);
    return 1;
}

uint8_t AIFindCover(KvConsoleVariable*, int32_t argc, const char** argv) {
    KvVector3 threat;
    float radius = kFindCoverRadius;
    // All three coordinates are required, and one bad number ends the command before the search. A
    // bad radius, in contrast, falls back to 5.
    if (argc < 4 || !AIParseFloat(argv[1], threat.x) || !AIParseFloat(argv[2], threat.y) ||
        !AIParseFloat(argv[3], threat.z)) {
        return 1;
    }
    if (argc >= 5 && !AIParseFloat(argv[4], radius)) {
        radius = kFindCoverRadius;
    }
    const AISoldier* soldier = AIPlayerSoldierAI();
    if (!soldier || !soldier->mLevel || !gKvSimScene) {
        return 1;
    }
    KvSimLevel* found = nullptr;
    const KvCoverPoint* cover = nullptr;
    FindNearestCoverPoint(soldier->mBodyPoint, soldier->mLevel, &threat, gKvSimScene->mPathCounters, found,
                          cover, radius);
    return 1;
}

// Marks the cover points around a named soldier; the optional arguments are radius and count.
// "cover Red_One x 5" keeps the radius of 50, because "x" is no number, and asks for 5 points.
uint8_t AICover(KvConsoleVariable*, int32_t argc, const char** argv) {
    std::vector<EffectInstance*>& markers = AIDebug().mCoverMarkers;
    // The old markers go before any argument is looked at, so a bare "cover", whose level stays
    // null, simply clears them.
    for (EffectInstance* marker : markers) {
        gIOruEffectsMgr->DestroyEffect(marker, nullptr);
    }
    markers.clear();
    KvVector3 position;
    KvSimLevel* level = nullptr;
    if (argc >= 2) {
        OruSimController* named = gIOruSimulationMgr->FindController(AIConsoleName(argv[1]));
        const AISoldier* soldier =
            named && named->IsHuman() && gOruAIMgr ? gOruAIMgr->GetSoldierAIOfHuman(named) : nullptr;
        if (!soldier) {
            return 1;
        }
        position = soldier->mBodyPoint;
        level = soldier->mLevel;
    }
    float radius = kCoverRadius;
    int32_t count = kCoverCount;
    if (argc >= 3 && !AIParseFloat(argv[2], radius)) {
        radius = kCoverRadius;
    }
    if (argc >= 4 && !AIParseInt(argv[3], count)) {
        count = kCoverCount;
    }
    if (count < 1 || !level || !gKvSimScene) {
        return 1;
    }
    // The count sizes the array below, so it is limited first: 5000 becomes 1024. Values under 1
    // have already ended the command, so the conversion to size_t cannot see a negative number.
    count = count > kCoverCountCap ? kCoverCountCap : count;
    std::vector<const KvCoverPoint*> points(static_cast<size_t>(count), nullptr);
    const int32_t found = CollectCoverPoints(position, level, nullptr, gKvSimScene->mPathCounters,
                                             points.data(), count, radius);
    KvRenderRoom* room = level->mRoom ? level->mRoom->mRenderRoom : nullptr;
    // Both limits are tested, so the index stays inside the array whatever number the search
    // reports.
    for (int32_t i = 0; i < found && i < count; ++i) {
        const KvCoverPoint* point = points[static_cast<size_t>(i)];
        EffectInstance* marker =
            point ? gIOruEffectsMgr->CreateParticleEffect(point->mPosition, KvVector3(0.0f, 0.0f, 1.0f),
                                                          kCoverMarkerKind, nullptr, room, kCoverMarkerValues)
                  : nullptr;
        // Only effects that were really created are kept, so the next "cover" has no null entries
        // to destroy.
        if (marker) {
            markers.push_back(marker);
        }
    }
    return 1;
}

uint8_t AIGoGetEm(KvConsoleVariable*, int32_t, const char**) {
    if (gOruAIMgr) {
        gOruAIMgr->TestPathsToEnemies(true);
    }
    return 1;
}

uint8_t AITestPath(KvConsoleVariable*, int32_t, const char**) {
    if (gOruAIMgr) {
        gOruAIMgr->TestPathsToEnemies(false);
    }
    return 1;
}

// A whole path search in slices; false when it fails.
bool AITestPathBetween(KvSimLevel* level, const KvVector3& start, const KvVector3& target) {
    auto path = std::make_unique<AIPath>();
    KvSimLevel* goalLevel = nullptr;
    bool ok = path->Start(start, target, level, goalLevel, 0);
    bool done = false;
    // The whole search runs inside this call, so the command returns only when it is finished. A
    // failed Start skips the loop, and running out of slices leaves done false, which counts as a
    // failure.
    for (int32_t slice = 0; ok && !done && slice < kPathTestSlices; ++slice) {
        ok = path->Update(kPathTestBudget, done);
    }
    // Reset runs after success and failure alike, before the path object is destroyed at the end
    // of the function.
    path->Reset();
    return ok && done;
}

} // namespace

int32_t GetAIInfoMode() {
    return AIDebug().mInfoMode;
}

// Any value other than 1 and 2 makes both IsAIInfoShown and IsAIROEShown false.
void SetAIInfoMode(int32_t mode) {
    AIDebug().mInfoMode = mode;
}

bool IsAIInfoShown() {
    return AIDebug().mInfoMode == 1;
}

bool IsAIROEShown() {
    return AIDebug().mInfoMode == 2;
}

// The pointer leads to the live state, so a later "mark" changes what a holder of it sees; copy
// the vector to keep a place.
const KvVector3* GetMarkPosition() {
    return &AIDebug().mMarkPosition;
}

KvSimLevel* GetMarkLevel() {
    return AIDebug().mMarkLevel;
}

const KvVector3* GetSecondMarkPosition() {
    return &AIDebug().mSecondMarkPosition;
}

KvSimLevel* GetSecondMarkLevel() {
    return AIDebug().mSecondMarkLevel;
}

void RegisterAIConsoleCommands() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    // The command objects are static because they must outlive this call. "extremepaintball" and
    // "toggleAI" share one handler.
    static KvConsoleCommand extremePaintball("extremepaintball", AIToggleAI, 0, false);
    static KvConsoleCommand aiInfo("aiinfo", AIInfo, 0, false);
    static KvConsoleCommand aiRoe("airoe", AIROE, 0, false);
    static KvConsoleCommand dist("dist", AIDist, 0, false);
    static KvConsoleCommand mark("mark", AIMarkCommand, 0, false);
    static KvConsoleCommand mark2("mark2", AIMark2Command, 0, false);
    static KvConsoleCommand toggleAI("toggleAI", AIToggleAI, 0, false);
    static KvConsoleCommand report("report", AIReport, 0, false);
    static KvConsoleCommand reticule("reticule", AIReticule, 0, false);
    static KvConsoleCommand rock("rock", AIRock, 0, false);
    static KvConsoleCommand findCover("findcover", AIFindCover, 0, false);
    static KvConsoleCommand cover("cover", AICover, 0, false);
    static KvConsoleCommand goGetEm("gogetem", AIGoGetEm, 0, false);
    static KvConsoleCommand testPath("testpath", AITestPath, 0, false);
    if (KvConsole* console = KvConsole::Get()) {
        // Called once the last command object has been constructed; one declared below this point
        // would not exist yet.
        console->BuildMaps();
    }
}

// ---- the AI manager's debug operations ----

void OruAIMgr::ReportAll() {
    for (const AICompany* company : mCompanies) {
        for (const auto& platoon : company->mPlatoons) {
            for (const auto& team : platoon->mFireTeams) {
                // Each team is notified before its own members.
                team->NotifyBehaviors();
                for (const auto& soldier : team->mMembers) {
                    soldier->NotifyBehaviors();
                }
            }
        }
    }
}

// For each living enemy with a soldier AI, either orders the player's team towards it or tests a
// path to it from the player's own position. Nothing happens unless the player has both a team and
// a soldier AI.
void OruAIMgr::TestPathsToEnemies(bool giveOrders) {
    OruSimController* player = AIPlayerController();
    ISimHuman* human = player ? player->GetHuman() : nullptr;
    AIFireTeam* team =
        human ? GetFireTeamAI(player->GetCompanyIndex(), human->GetPlatoonIndex(), human->GetTeamIndex())
              : nullptr;
    const AISoldier* own = team ? GetSoldierAIOfHuman(player) : nullptr;
    if (!own) {
        return;
    }
    int32_t failures = 0;
    AIForEachController([&](OruSimController* c) {
        if (!AIIsPickable(c) || c->GetCompanyIndex() == player->GetCompanyIndex()) {
            return;
        }
        const AISoldier* enemy = GetSoldierAIOfHuman(c);
        if (!enemy) {
            return;
        }
        // The goal is raised by 1 above the enemy's body point, for the order and the test alike.
        const KvVector3 target = enemy->mBodyPoint + KvVector3(0.0f, 0.0f, 1.0f);
        if (giveOrders) {
            // One order is given per enemy, in list order.
            team->OrderMove(target, true);
        } else if (!AITestPathBetween(own->mLevel, own->mBodyPoint, target)) {
            ++failures;
        }
    });
    if (!giveOrders) {
        // A single failed path out of many is enough for the foghorn. Enemies without a soldier AI
        // are not counted, and with no enemy at all the failures stay 0 and the bark plays.
        gIOruSoundMgr->PlaySound2D(failures == 0 ? "qz_bark.wav" : "a_foghorn.wav", kCommandVolume);
    }
}

const KvVector3* OruAIMgr::GetMarkPosition() const {
    // The leading :: is essential: without it the name would find this member again, and the call
    // would recurse without end.
    return ::GetMarkPosition();
}

KvSimLevel* OruAIMgr::GetMarkLevel() const {
    return ::GetMarkLevel();
}

const KvVector3* OruAIMgr::GetSecondMarkPosition() const {
    return ::GetSecondMarkPosition();
}

KvSimLevel* OruAIMgr::GetSecondMarkLevel() const {
    return ::GetSecondMarkLevel();
}
