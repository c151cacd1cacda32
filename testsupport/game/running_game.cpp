/*
 * Starts and stops the game inside the test's own process and lays out sample data for it.
 * TsCopySampleData has to run before the functions that edit its copy, and those before the game
 * loads from the folder. TsStartGame arranges sound, clock and ports around Initialize,
 * TsStartLoopbackServer goes on from there to the first frame, and TsStopGame takes the game down
 * and gives up the loopback sound. The running game is reached through global pointers, so the
 * functions deal with one game at a time.
 */
#include "testsupport/game/running_game.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "data/files/gun_file.h"
#include "foundation/diagnostics/peer_log.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_info_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "platform/sockets/udp_socket.h"
#include "sound/device/sound_mgr_pc.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/loopback_audio.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/synthetic_map.h"

int32_t TsStartGame(TsFakeTimeSource& clock, const char* commandLine) {
    // A game under test plays into memory: tests need no sound card.
    KvSoundMgrPC::Instance().UseLoopbackDevice(kTsLoopbackRate);
    // Each test's game is a fresh process as far as its peers' log budgets go: the loopback
    // address must not come in spent by the tests before it.
    KvResetPeerLines();
    clock.SetStepPerRead(1000000);
    const int32_t code =
        OruGameMgr::Create()->Initialize(13, 0x01010000, 0x01010000, kGameTitle, 0, commandLine);
    clock.SetStepPerRead(0);
    // Each manager is checked because a failed Initialize may leave it unset. Port 0 lets the
    // system pick a free port, so games under test do not clash.
    if (gOruNetworkMgr) {
        gOruNetworkMgr->SetJoinPort(0);
    }
    if (gKvGameInfoMgr) {
        gKvGameInfoMgr->SetLanTarget("127.0.0.1", 0, 0);
    }
    return code;
}

int32_t TsStartLoopbackServer(TsFakeTimeSource& clock) {
    if (const int32_t code = TsStartGame(clock, "-autoserve")) {
        return code;
    }
    // The binding is set before Setup and Start, so that the server opens on the loopback.
    gOruNetworkMgr->SetLocalBinding(kPlatLoopbackHost, 0, gOruNetworkMgr->GetSecondGamePort());
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    return 0;
}

void TsStopGame() {
    if (gOruGameMgr) {
        gOruGameMgr->Shutdown();
        gOruGameMgr->RemoveRef();
    }
    // Runs without a game too, since TsStartGame switches to the loopback device before it creates
    // the manager.
    KvSoundMgrPC::Instance().UseLoopbackDevice(0);
}

void TsCopySampleData(const TsTempDir& root) {
    std::filesystem::copy(std::filesystem::path(TESS_SAMPLE_DIR) / "data", root.File("data"),
                          std::filesystem::copy_options::recursive);
    // The sample mods come along, not enabled: a test enables the one it plays.
    std::filesystem::copy(std::filesystem::path(TESS_SAMPLE_DIR) / "mods", root.File("mods"),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

void TsDropSampleRotation(const TsTempDir& root) {
    std::filesystem::remove(root.File("data/save/script/default.ass"));
}

void TsUnplaceSampleActors(const TsTempDir& root) {
    // Matches the attribute with the space before it: Id = "3" Pos = "1 0 2" Team = "1" becomes Id
    // = "3" Team = "1". It is applied only to lines that open an Actor, so the places of other
    // elements stay.
    const std::regex place(R"( (Pos|Facing) = "[^"]*")");
    for (const auto& entry : std::filesystem::directory_iterator(root.File("data/mission"))) {
        if (entry.path().extension() != ".mis") {
            continue;
        }
        std::ifstream in(entry.path());
        std::ostringstream text;
        for (std::string line; std::getline(in, line);) {
            text << (line.find("<Actor ") != std::string::npos ? std::regex_replace(line, place, "") : line)
                 << '\n';
        }
        // The whole text is in memory and the reader closed before the same file is truncated.
        in.close();
        std::ofstream(entry.path(), std::ios::trunc) << text.str();
    }
}

std::string TsSampleFile(const char* relative) {
    return (std::filesystem::path(TESS_SAMPLE_DIR) / relative).string();
}

void TsWriteSampleMap(const TsTempDir& root, const TsSynthMap& map) {
    TsUnplaceSampleActors(root);
    const std::vector<uint8_t> bytes = TsSynthMapBytes(map);
    std::ofstream(root.File("woodland_valley.map"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int32_t TsStraightestBulletGun() {
    int32_t best = -1;
    for (int32_t id = 0; gIOruDataMgr && id < gIOruDataMgr->GetGunCount(); ++id) {
        // best is set only from a gun that is not null, so looking it up again needs no check.
        // Equal spreads keep the lower id: 0.3, 0.1 and 0.1 for ids 0 to 2 give 1.
        const GunFile* gun = gIOruDataMgr->GetGun(static_cast<uint16_t>(id));
        if (gun && gun->mWeaponMotionType != 4 && gun->mWeaponMotionType != 5 && gun->mMaxRange > 10.0f &&
            (best < 0 ||
             gun->mProjectileSpread < gIOruDataMgr->GetGun(static_cast<uint16_t>(best))->mProjectileSpread)) {
            best = id;
        }
    }
    return best;
}

void TsLoadMissionFile(const char* mission) {
    KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
    select->AddStr(mission);
    select->AddBool(false);
    KvPostToLocalPlayer(select);
    KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMissionFile);
    load->AddStr(mission);
    KvPostToLocalPlayer(load);
}

bool TsSampleRunLoggedFailure(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 tests only the start of the line, so a missing item model is
        // passed over only when the line begins with that text.
        if (line.find("Could not") != std::string::npos &&
            line.rfind("InventoryItem: Could not load model ", 0) != 0) {
            return true;
        }
    }
    return false;
}
