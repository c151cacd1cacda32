#include <cstdlib>
#include <cstring>

#include "data/files/environment_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

constexpr uint8_t kConsoleGroup = 1;
constexpr float kFastRunFactor = 2.0f;
constexpr float kDefaultRunFactor = 1.0f;
constexpr int32_t kHighestSpawn = 51;
constexpr float kGodLift = 50.0f;
constexpr float kGodCeilingMargin = 2.0f;

void ConsoleSay(const char* text) {
    if (KvConsole* console = KvConsole::Get()) {
        console->Print("%s", text);
    }
}

void ConsoleSayPoint(const char* format, const KvVector3& p) {
    if (KvConsole* console = KvConsole::Get()) {
        console->Print(format, static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z));
    }
}

bool ConsoleIsServer() {
    return KvOwnsGroup(kConsoleGroup);
}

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
    return controller && controller->GetHuman() ? controller : nullptr;
}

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
    const bool now = gOruRulesMgr && gOruRulesMgr->IsUnlimitedAmmo();
    if (KvConsole* console = KvConsole::Get()) {
        console->Print("Unlimited ammo %s", now ? "On" : "Off");
    }
    return 1;
}

uint8_t ConsoleRefill(KvConsoleVariable*, int32_t, const char**) {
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

uint8_t ConsoleSpawn(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (!ConsolePlayerSoldier()) {
        ConsoleSay("Bah!  Observer mode!");
        return 1;
    }
    const int32_t n = argc == 2 ? std::atoi(argv[1]) : -1;
    if (argc != 2 || n < 0 || n > kHighestSpawn) {
        ConsoleSay("Format: spawn x (0-35 for solo spawns, 36-51 for team spawns)");
        return 1;
    }
    // The zones' spawn numbers join with the insertion zones.
    ConsoleSay("No location found");
    return 1;
}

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
                        argc == 4 ? std::strtof(argv[3], nullptr) : 1000.0f);
        // The drop to the floor below (x, y, 1000) joins with the scene's floor queries.
        KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(point) : nullptr;
        ConsoleTeleport(soldier, point, level);
        return 1;
    }
    // The AI manager keeps no marks yet, so neither can be used.
    if (argc == 1) {
        ConsoleSay("try marking a place using the 'mark' command first");
    } else if (argc == 2) {
        ConsoleSay("try marking a place using the 'mark2' command first");
    } else {
        ConsoleSay("format: teleport x y z -OR- teleport x y -OR- teleport (if you have used mark)");
    }
    return 1;
}

uint8_t ConsoleChickenRun(KvConsoleVariable*, int32_t, const char**) {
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
    for (OruSimController* c = gOruSimulationMgr->GetControllerListHead()->mNext;
         c && c != gOruSimulationMgr->GetControllerListTail(); c = c->mNext) {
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
    if (!soldier->mRoom || !soldier->mRoom->IsOutdoor()) {
        ConsoleSay("Go outside, live a little.");
        return 1;
    }
    ConsoleSay("31 is NOT a power of 2.");
    // The lightning effect and the scream join with the effects and sound managers.
    const KvVector3 p = soldier->GetWorldPosition();
    const float top = soldier->mRoom->mBounds.mMax.z - kGodCeilingMargin;
    if (p.z > top) {
        ConsoleKillSoldier(soldier);
        return 1;
    }
    const float z = p.z + kGodLift < top ? p.z + kGodLift : top;
    soldier->GetHuman()->TeleportTo(KvVector3(p.x, p.y, z), soldier->mLevel);
    return 1;
}

uint8_t ConsoleBadTree(KvConsoleVariable*, int32_t argc, const char** argv) {
    const KvSimSettings& settings = KvSimSettings::Get();
    const float distance =
        argc == 2 ? std::strtof(argv[1], nullptr) : 2.0f * (settings.mWalkerRadius + 0.05f);
    KvString map;
    if (EnvironmentFile* environment = gIOruDataMgr->GetEnvironment()) {
        map = environment->mMapFileName.GetPath();
    }
    KvLog("*** looking for trees in ", map, " that are within ", distance, " of other trees and obstacles");
    if (!gKvSimScene) {
        return 1;
    }
    // The tree and path-point tests join when the levels hand out their static cylinders.
    for (int32_t i = 0; i < gKvSimScene->mRooms.GetCount(); ++i) {
        KvSimRoom* room = gKvSimScene->mRooms[i];
        if (room && room->IsOutdoor()) {
            KvLog("processing room ", room->GetSourceName());
        }
    }
    return 1;
}

} // namespace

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
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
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
    if (KvConsole* console = KvConsole::Get()) {
        console->BuildMaps();
    }
}
