/*
 * Implements the console's cheat and debugging commands and registers them with the console. A
 * command reads its arguments, finds the player's soldier or the controlled object's id, and then
 * either changes local state, such as a position or a static switch, or builds a game message that
 * is posted only on the machine owning the server group. Results go to the console, the log or
 * both. Handlers return 1 whether or not they did anything, so a failure shows only in the text.
 * RegisterConsoleCommands has to run before the console knows these names.
 */
#include <cstdlib>
#include <cstring>
#include <set>

#include "data/files/environment_file.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "world/paths/path_point.h"
#include "world/rooms/level_grid.h"
#include "world/rooms/room_object_lists.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

constexpr uint8_t kConsoleGroup = 1;
constexpr float kFastRunFactor = 2.0f;
constexpr float kDefaultRunFactor = 1.0f;
// Solo spawns take 0 to 35 and team spawns the 16 numbers after them: 36 + 16 - 1 = 51.
constexpr int32_t kHighestSpawn = 51;
constexpr float kGodLift = 50.0f;
constexpr float kGodCeilingMargin = 2.0f;
constexpr int32_t kSoloSpawnCount = 36;
constexpr int32_t kBoxZone = 0;
constexpr int32_t kPointZone = 1;
constexpr float kTeleportDropHeight = 1000.0f;
constexpr float kTreeClearance = 0.05f;
constexpr int32_t kConsoleProne = 2;

void ConsoleSay(const char* text) {
    if (KvConsole* console = KvConsole::Get()) {
        // Printed through "%s", so a percent sign in the text is not read as a format.
        console->Print("%s", text);
    }
}

void ConsoleSayPoint(const char* format, const KvVector3& p) {
    if (KvConsole* console = KvConsole::Get()) {
        // A floor computed at -0 prints as 0.
        console->Print(format, static_cast<double>(p.x + 0.0f), static_cast<double>(p.y + 0.0f),
                       static_cast<double>(p.z + 0.0f));
    }
}

bool ConsoleIsServer() {
    return KvOwnsGroup(kConsoleGroup);
}

// Uses up the caller's reference on each path, so the message must not be touched afterwards. On a
// machine that does not own the group, or without a message manager, nothing is sent and the
// message is just released.
void ConsolePostIfServer(KvGameMessage* message) {
    message->SetRecipientsMode1(kConsoleGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kConsoleGroup, message, 0);
    }
    message->RemoveRef();
}

int32_t ConsoleControlledId() {
    return static_cast<int32_t>(gIOruStateMgr->GetControlledObjectId());
}

// The player's own soldier; none while observing.
OruSimController* ConsolePlayerSoldier() {
    if (!gKvGameObjectMgr) {
        return nullptr;
    }
    auto* controller = dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(ConsoleControlledId()));
    // A gun, a door or an unknown id gives null too, so callers may use GetHuman() on the result
    // without testing it again.
    return controller && controller->GetHuman() ? controller : nullptr;
}

// The soldier must be human, since GetHuman() is used unchecked. Only the server can kill this
// way, because the casualty message is posted nowhere else.
void ConsoleKillSoldier(OruSimController* soldier) {
    KvGameMessage* kill = KvGameMessage::Create(kMsgID_SoldierCasualty);
    kill->AddLong(soldier->GetId());
    kill->AddUChar(7);
    kill->AddUChar(5);
    kill->AddFloat3(0.0f, 0.0f, 0.0f);
    kill->AddFloat3(1.0f, 0.0f, 0.0f);
    kill->AddInt(soldier->GetHuman()->RandomHeadDeathMotion());
    ConsolePostIfServer(kill);
}

void ConsoleTeleport(OruSimController* soldier, const KvVector3& point, KvSimLevel* level) {
    if (level && soldier->GetHuman()->TeleportTo(point, level)) {
        ConsoleSayPoint("Teleported avatar to: %.1f %.1f %.1f", point);
        KvLog("Teleported avatar to ", point.x, " ", point.y, " ", point.z);
        return;
    }
    ConsoleSayPoint("Level not found for: %.1f %.1f %.1f", point);
    KvLog("*** Level not found for ", point.x, " ", point.y, " ", point.z);
}

uint8_t ConsoleAmmo(KvConsoleVariable*, int32_t, const char**) {
    const bool unlimited = gOruRulesMgr && gOruRulesMgr->IsUnlimitedAmmo();
    KvGameMessage* ammo = KvGameMessage::Create(kMsgID_SetUnlimitedAmmo);
    ammo->AddBool(!unlimited);
    ConsolePostIfServer(ammo);
    // Read again instead of assumed: on a client the message is not posted, so the console reports
    // the unchanged state.
    const bool now = gOruRulesMgr && gOruRulesMgr->IsUnlimitedAmmo();
    if (KvConsole* console = KvConsole::Get()) {
        console->Print("Unlimited ammo %s", now ? "On" : "Off");
    }
    return 1;
}

uint8_t ConsoleRefill(KvConsoleVariable*, int32_t, const char**) {
    // ConsolePostIfServer would drop the message on a client without a word; asking first keeps
    // the success text from appearing there.
    if (!ConsoleIsServer()) {
        ConsoleSay("Refill command only available to master.");
        return 1;
    }
    KvGameMessage* refill = KvGameMessage::Create(kMsgID_RefillInventory);
    refill->AddLong(ConsoleControlledId());
    ConsolePostIfServer(refill);
    ConsoleSay("Inventory replenished");
    return 1;
}

uint8_t ConsoleKit(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (argc < 2) {
        return 1;
    }
    if (!ConsoleIsServer()) {
        ConsoleSay("Kit command only available to master.");
        return 1;
    }
    // The name goes into the message as typed, so it is checked before one is built: "rifle.kit"
    // passes, while "../rifle.kit" fails on its leading dot and on the slash.
    if (!OruSimulationMgr::IsBareKitFileName(argv[1])) {
        KvLog("kit: \"", argv[1], "\" is not the name of a kit file, nothing changed");
        return 1;
    }
    KvGameMessage* kit = KvGameMessage::Create(kMsgID_KitChange);
    kit->AddLong(ConsoleControlledId());
    kit->AddStr(argv[1]);
    ConsolePostIfServer(kit);
    ConsoleSay("Changing kit");
    return 1;
}

uint8_t ConsoleLoc(KvConsoleVariable*, int32_t, const char**) {
    OruSimController* soldier = ConsolePlayerSoldier();
    if (!soldier) {
        ConsoleSay("Try that again not in observer mode.");
        return 1;
    }
    const KvVector3 p = soldier->GetWorldPosition();
    KvLog(soldier->GetName(), ": ", p.x, " ", p.y, " ", p.z, ",",
          soldier->mLevel ? soldier->mLevel->mName : KvString(""));
    ConsoleSayPoint("location is %.1f %.1f %.1f ", p);
    return 1;
}

// The first zone of the mission with the solo spawn number n (0 to 35) or the team spawn
// number n - 36.
const SetupFileZoneEntry* ConsoleSpawnZone(int32_t n) {
    const MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    if (!mission || !mission->mSetup) {
        return nullptr;
    }
    for (const SetupFileZoneEntry& zone : mission->mSetup->mZones) {
        // Number 40, for example, looks for mBase 4. If several zones carry the same number, the
        // first in the list wins.
        if (n < kSoloSpawnCount ? zone.mPoint == n : zone.mBase == n - kSoloSpawnCount) {
            return &zone;
        }
    }
    return nullptr;
}

void ConsoleLogPoint(const char* text, const KvVector3& p) {
    KvLog(text, p.x, " ", p.y, " ", p.z);
}

uint8_t ConsoleSpawn(KvConsoleVariable*, int32_t argc, const char** argv) {
    OruSimController* soldier = ConsolePlayerSoldier();
    if (!soldier) {
        ConsoleSay("Bah!  Observer mode!");
        return 1;
    }
    const int32_t n = argc == 2 ? std::atoi(argv[1]) : -1;
    if (argc != 2 || n < 0 || n > kHighestSpawn) {
        ConsoleSay("Format: spawn x (0-35 for solo spawns, 36-51 for team spawns)");
        return 1;
    }
    const SetupFileZoneEntry* zone = ConsoleSpawnZone(n);
    // Only a point zone and a box zone name a spot; any other zone is no location.
    if (!zone || !gOruSimulationMgr || (zone->mType != kBoxZone && zone->mType != kPointZone)) {
        ConsoleSay("No location found");
        return 1;
    }
    KvVector3 point = zone->mPos0;
    if (zone->mType == kBoxZone) {
        point = KvVector3((zone->mPos0.x + zone->mPos1.x) * 0.5f, (zone->mPos0.y + zone->mPos1.y) * 0.5f,
                          (zone->mPos0.z + zone->mPos1.z) * 0.5f);
    }
    // Both calls set the height of point itself. With plan elevations the zone's planning level
    // picks the floor, which matters where floors lie above one another; without them DropToFloor
    // has only the point to go by.
    if (gOruSimulationMgr->HasPlanFloorElevations()) {
        if (!gOruSimulationMgr->DropAtLevel(point, zone->mLvl)) {
            ConsoleSay("Error: Failed to set height at point with planning level");
            ConsoleLogPoint("*** Could not set height at ", point);
            return 1;
        }
    } else if (!gOruSimulationMgr->DropToFloor(point)) {
        ConsoleSay("Error: Failed to set height at point without planning level");
        ConsoleLogPoint("*** Could not set height at ", point);
        return 1;
    }
    // Lifts the point a hundredth off the floor before the level lookup and the teleport, so
    // neither works exactly on the surface.
    point.z += 0.01f;
    soldier->GetHuman()->TurnTo(zone->mFacing);
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(point) : nullptr;
    if (level && soldier->GetHuman()->TeleportTo(point, level)) {
        ConsoleSayPoint("Teleported avatar to: %.1f %.1f %.1f", point);
        ConsoleLogPoint("Teleported avatar to ", point);
        return 1;
    }
    ConsoleSayPoint("Error: Level not found for: %.1f %.1f %.1f", point);
    ConsoleLogPoint("*** Level not found for ", point);
    return 1;
}

// argc counts the command's own name, so 4 means x y z, 3 means x y, 2 the second mark and 1 the
// first mark; 5 or more prints the format. The current position is logged first, which leaves a
// way back in the log.
uint8_t ConsoleTeleportCommand(KvConsoleVariable*, int32_t argc, const char** argv) {
    OruSimController* soldier = ConsolePlayerSoldier();
    if (!soldier) {
        ConsoleSay("Bah!  Observer mode!");
        return 1;
    }
    const KvVector3 here = soldier->GetWorldPosition();
    KvLog(soldier->GetName(), ": ", here.x, " ", here.y, " ", here.z);
    if (argc == 4 || argc == 3) {
        KvVector3 point(std::strtof(argv[1], nullptr), std::strtof(argv[2], nullptr),
                        argc == 4 ? std::strtof(argv[3], nullptr) : kTeleportDropHeight);
        // Only the x y form is dropped to a floor, starting from 1000. With x y z the height is
        // taken as typed, and a level still has to be found for it.
        if (argc == 3 && (!gOruSimulationMgr || !gOruSimulationMgr->DropToFloor(point))) {
            ConsoleSayPoint("Level not found for: %.1f %.1f %.1f", point);
            ConsoleLogPoint("*** Level not found for ", point);
            return 1;
        }
        KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(point) : nullptr;
        ConsoleTeleport(soldier, point, level);
        return 1;
    }
    // The places the AI's "mark" and "mark2" kept.
    if (argc == 1 || argc == 2) {
        const bool second = argc == 2;
        const KvVector3* mark = second ? gIOruAIMgr->GetSecondMarkPosition() : gIOruAIMgr->GetMarkPosition();
        KvSimLevel* level = second ? gIOruAIMgr->GetSecondMarkLevel() : gIOruAIMgr->GetMarkLevel();
        if (mark && level) {
            ConsoleTeleport(soldier, *mark, level);
        } else {
            ConsoleSay(second ? "try marking a place using the 'mark2' command first"
                              : "try marking a place using the 'mark' command first");
        }
    } else {
        ConsoleSay("format: teleport x y z -OR- teleport x y -OR- teleport (if you have used mark)");
    }
    return 1;
}

uint8_t ConsoleChickenRun(KvConsoleVariable*, int32_t, const char**) {
    // Flips a static switch on this machine only; no message is sent. While it is on, launches
    // handled by the manager use chicken.prj in place of the shooter's projectile.
    OruSimulationMgr::mChickenSwitch = !OruSimulationMgr::mChickenSwitch;
    ConsoleSay(OruSimulationMgr::mChickenSwitch ? "Why did the chicken cross the battlefield?"
                                                : "No chicken? Ok. Sandwiches for everyone!");
    return 1;
}

uint8_t ConsoleSquirrelKite(KvConsoleVariable*, int32_t, const char**) {
    OruSimulationMgr::mSquirrelSwitch = !OruSimulationMgr::mSquirrelSwitch;
    ConsoleSay(OruSimulationMgr::mSquirrelSwitch ? "Lets make a kite out of squirrels and fly it to the moon!"
                                                 : "THUD!");
    return 1;
}

uint8_t ConsoleRun(KvConsoleVariable*, int32_t, const char**) {
    if (!gOruSimulationMgr) {
        return 1;
    }
    // Any factor above 1 counts as fast and goes back to 1, otherwise it becomes 2, so repeated
    // use alternates 2, 1, 2.
    if (gOruSimulationMgr->GetRunSpeedFactor() > kDefaultRunFactor) {
        gOruSimulationMgr->SetRunSpeedFactor(kDefaultRunFactor);
        ConsoleSay("Slow and steady wins the race.");
    } else {
        gOruSimulationMgr->SetRunSpeedFactor(kFastRunFactor);
        ConsoleSay("Ondalay!  Ondalay!  Arriba!");
    }
    return 1;
}

uint8_t ConsoleCisco(KvConsoleVariable*, int32_t, const char**) {
    ConsoleSay("Sic'em, boy!");
    OruSimController* player = ConsolePlayerSoldier();
    if (!player) {
        ConsoleSay("Bah!  Observer mode!");
        return 1;
    }
    if (!gOruSimulationMgr) {
        return 1;
    }
    // Head and tail are markers and not soldiers: the walk begins after the head and ends at the
    // tail, or at a null link.
    for (OruSimController* c = gOruSimulationMgr->GetControllerListHead()->mNext;
         c && c != gOruSimulationMgr->GetControllerListTail(); c = c->mNext) {
        // GetHuman() comes first because ConsoleKillSoldier relies on it. Soldiers who are
        // removed, disabled, without a room, inactive or of the player's company are left alone,
        // which spares the player too.
        if (!c->GetHuman() || c->IsRemoved() || c->IsDisabled() || !c->mRoom || c->IsInactive() ||
            c->GetCompanyIndex() == player->GetCompanyIndex()) {
            continue;
        }
        ConsoleKillSoldier(c);
    }
    // The bark joins with the sound manager.
    return 1;
}

uint8_t ConsoleGod(KvConsoleVariable*, int32_t, const char**) {
    OruSimController* soldier = ConsolePlayerSoldier();
    if (!soldier) {
        ConsoleSay("Bah!  Observer mode!");
        return 1;
    }
    if (soldier->GetHuman()->GetPosture() == kConsoleProne) {
        ConsoleSay("Why don't you stand up and say that?");
        return 1;
    }
    if (!soldier->mRoom || !soldier->mRoom->IsOutdoor()) {
        ConsoleSay("Go outside, live a little.");
        return 1;
    }
    ConsoleSay("31 is NOT a power of 2.");
    // The lightning effect and the scream join with the effects and sound managers.
    const KvVector3 p = soldier->GetWorldPosition();
    // With a room top at 100 the limit is 98: from 10 the soldier goes to 60, from 70 to 98, and
    // from 99 he is killed. Because of that last branch the move is never downwards.
    const float top = soldier->mRoom->mBounds.mMax.z - kGodCeilingMargin;
    if (p.z > top) {
        ConsoleKillSoldier(soldier);
        return 1;
    }
    const float z = p.z + kGodLift < top ? p.z + kGodLift : top;
    soldier->GetHuman()->TeleportTo(KvVector3(p.x, p.y, z), soldier->mLevel);
    return 1;
}

// The trees of a level are the static cylinders its grid cells name, each once.
std::set<int32_t> ConsoleLevelTrees(const KvSimLevel& level) {
    // A set, because a tree that reaches into several cells is named by each of them and would
    // otherwise be examined more than once.
    std::set<int32_t> trees;
    for (int32_t i = 0; i < level.mGrid.mColumns; ++i) {
        for (int32_t j = 0; j < level.mGrid.mRows; ++j) {
            if (const KvLevelGridCell* cell = level.mGrid.GetCell(i, j)) {
                for (uint16_t index : cell->mCylinders()) {
                    trees.insert(index);
                }
            }
        }
    }
    return trees;
}

uint8_t ConsoleBadTree(KvConsoleVariable*, int32_t argc, const char** argv) {
    const KvSimSettings& settings = KvSimSettings::Get();
    // By default two trees must leave a gap for a walker plus clearance on both sides: with a
    // radius of 0.30 that is 2 * (0.30 + 0.05) = 0.70. Reach below is half of that, measured from
    // a path point in the walker's middle.
    const float distance =
        argc == 2 ? std::strtof(argv[1], nullptr) : 2.0f * (settings.mWalkerRadius + kTreeClearance);
    const float reach = settings.mWalkerRadius + kTreeClearance;
    KvString map;
    if (EnvironmentFile* environment = gIOruDataMgr->GetEnvironment()) {
        map = environment->mMapFileName.GetPath();
    }
    KvLog("*** looking for trees in ", map, " that are within ", distance, " of other trees and obstacles");
    int32_t examined = 0;
    int32_t bad = 0;
    int32_t places = 0;
    for (int32_t i = 0; gKvSimScene && i < gKvSimScene->mRooms.GetCount(); ++i) {
        KvSimRoom* room = gKvSimScene->mRooms[i];
        if (!room || !room->IsOutdoor()) {
            continue;
        }
        KvLog("processing room ", room->GetSourceName());
        for (KvSimLevel* level : room->mLevels) {
            const KvRoomObjectLists* objects = level ? level->mObjects : nullptr;
            if (!objects) {
                continue;
            }
            for (int32_t index : ConsoleLevelTrees(*level)) {
                if (index >= objects->mCylinders.GetCount()) {
                    continue;
                }
                const KvStaticCylinder& tree = objects->mCylinders[index];
                ++examined;
                // The tree hands itself over as the last argument, so that it does not count as
                // its own obstacle.
                const bool crowded = level->DiscOverlaps(tree.mBase, tree.mRadius, distance, &tree);
                bool onPath = false;
                // Path points are tested only for trees that are not crowded, so places counts
                // trees whose sole trouble is a path. Squares are compared to save the root:
                // radius 0.25 and reach 0.35 give 0.6, thus a limit of 0.36.
                for (int32_t p = 0; !crowded && !onPath && p < level->mPathPoints.GetCount(); ++p) {
                    const KvVector3 d = level->mPathPoints[p].mPosition - tree.mBase;
                    const float limit = tree.mRadius + reach;
                    onPath = d.x * d.x + d.y * d.y + d.z * d.z < limit * limit;
                }
                if (onPath) {
                    ++places;
                    ConsoleLogPoint("+++ bad tree/pathpoint at ", tree.mBase);
                } else if (crowded) {
                    ConsoleLogPoint("+++ bad tree at ", tree.mBase);
                }
                // The marker effect on each bad tree joins with the effects manager.
                bad += (onPath || crowded) ? 1 : 0;
            }
        }
    }
    KvLog("=== found ", bad, " bad trees out of ", examined);
    KvLog("**** found ", places, " places where trees are too close to pathpoints");
    return 1;
}

} // namespace

// Accepts 5 to 64 characters ending in .kit, in any letter case, without a leading dot, slash,
// backslash, colon or control character. "a.kit" has the shortest length accepted; ".kit" alone
// and null are refused.
bool OruSimulationMgr::IsBareKitFileName(const char* name) {
    if (!name) {
        return false;
    }
    const size_t length = std::strlen(name);
    constexpr size_t kMaxKitName = 64;
    if (length <= 4 || length > kMaxKitName || name[0] == '.') {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        // Without the cast a signed char would make bytes from 0x80 up negative and so below 0x20,
        // and names with such letters would be refused.
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    // Stays inside the string because the length is above 4. Setting bit 0x20 turns a capital into
    // its small letter, for example K (0x4B) into k (0x6B).
    const char* extension = name + length - 4;
    return extension[0] == '.' && (extension[1] | 0x20) == 'k' && (extension[2] | 0x20) == 'i' &&
           (extension[3] | 0x20) == 't';
}

void OruSimulationMgr::RegisterConsoleCommands() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    // Static, so the command objects stay alive after this function returns for as long as the
    // program runs.
    static KvConsoleCommand ammo("ammo", ConsoleAmmo, 0, false);
    static KvConsoleCommand refill("refill", ConsoleRefill, 0, false);
    static KvConsoleCommand kit("kit", ConsoleKit, 0, false);
    static KvConsoleCommand loc("loc", ConsoleLoc, 0, false);
    static KvConsoleCommand spawn("spawn", ConsoleSpawn, 0, false);
    static KvConsoleCommand teleport("teleport", ConsoleTeleportCommand, 0, false);
    static KvConsoleCommand chickenRun("chickenrun", ConsoleChickenRun, 0, false);
    static KvConsoleCommand squirrelKite("squirrelkite", ConsoleSquirrelKite, 0, false);
    static KvConsoleCommand run("run", ConsoleRun, 0, false);
    static KvConsoleCommand cisco("cisco", ConsoleCisco, 0, false);
    static KvConsoleCommand god("god", ConsoleGod, 0, false);
    static KvConsoleCommand badTree("badtree", ConsoleBadTree, 0, false);
    // Comes after the last command is constructed, so the maps are built with all twelve present.
    if (KvConsole* console = KvConsole::Get()) {
        console->BuildMaps();
    }
}
