#include "fuzz/fuzz_game.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_info_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "platform/sockets/udp_socket.h"
#include "platform/window/window.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/platform/fake_time_source.h"

FzGame::FzGame() : mClock(std::make_unique<TsFakeTimeSource>(1000000000ull)) {
    char start[PATH_MAX] = {};
    if (getcwd(start, sizeof start)) {
        mStartFolder = start;
    }
    // In memory where the machine has it: the game syncs what it writes, which on a disk costs
    // half of every input.
    const bool shm = access("/dev/shm", W_OK) == 0;
    std::string folder = (shm ? std::string("/dev/shm") : FzScratchFolder()) + "/tess-fuzz-gameXXXXXX";
    FzCheck(mkdtemp(folder.data()) != nullptr && chdir(folder.c_str()) == 0, "a folder for the game");
    mFolder = folder;
    PlatClearEvents();
    OruGameMgr::Create()->GetManagers().mNetworkMgr = std::make_unique<TsLobbyNetworkMgr>();
    // Start-up measures the clock by busy-waiting on it.
    mClock->SetStepPerRead(1000000);
    mStarted = OruGameMgr::Create()->Initialize(13, 0x01010000, 0x01010000, kGameTitle, 0, "-autoserve") == 0;
    mClock->SetStepPerRead(0);
    // Nothing in a test broadcasts: LAN queries and descriptions stay on the loopback, and a
    // server joins on a free port.
    if (gOruNetworkMgr) {
        gOruNetworkMgr->SetJoinPort(0);
    }
    if (gKvGameInfoMgr) {
        gKvGameInfoMgr->SetLanTarget("127.0.0.1", 0, 0);
    }
    if (mStarted) {
        // The query port keeps to the loopback, on a free port.
        gOruNetworkMgr->SetLocalBinding(kPlatLoopbackHost, 0, gOruNetworkMgr->GetSecondGamePort());
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        Frame();
    }
}

FzGame::~FzGame() {
    if (gOruGameMgr) {
        gOruGameMgr->Shutdown();
        gOruGameMgr->RemoveRef();
    }
    PlatClearEvents();
    if (!mStartFolder.empty() && chdir(mStartFolder.c_str()) != 0) {
        FzCheck(false, "back to the folder the game started from");
    }
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
}

void FzGame::Frame() {
    mClock->AdvanceMs(50);
    if (gOruGameMgr) {
        gOruGameMgr->Update();
    }
}

void FzGame::Wait(uint64_t ms) {
    mClock->AdvanceMs(ms);
}
