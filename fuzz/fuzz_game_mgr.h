#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/options/directories.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "platform/files/path.h"
#include "platform/time/time.h"
#include "sound/device/sound_mgr_pc.h"
#include "state/state_mgr.h"

// The real game, started in a folder of its own with no data, for the targets and seeds that go
// through its managers' own save and load paths. Start-up costs far more than a load, so a
// target starts it once per process; a load that fails leaves every manager as it was, one that
// reads replaces their state, which is what the next load is tried against.
// Time moves only while the game starts (its start-up waits for the clock to move), then stands
// still, so that what the clock writes into a save is the same for every save of one input.
struct FzGameTime {
    uint64_t mNs = 1000000000ull;
    bool mMoving = true;
};

inline uint64_t FzGameNowNs(void* context) {
    auto* time = static_cast<FzGameTime*>(context);
    if (time->mMoving) {
        time->mNs += 1000000ull;
    }
    return time->mNs;
}

inline bool FzStartGame(const std::string& folder) {
    static FzGameTime time;
    PlatTimeSource source{};
    source.nanoseconds = &FzGameNowNs;
    source.context = &time;
    PlatSetTimeSource(source);
    std::filesystem::create_directories(folder);
    if (chdir(folder.c_str()) != 0) {
        return false;
    }
    // The fuzzed game plays into memory, as a test's does.
    KvSoundMgrPC::Instance().UseLoopbackDevice(22050);
    const bool started =
        OruGameMgr::Create()->Initialize(13, 0x01010000, 0x01010000, kGameTitle, 0, "") == 0 && gOruStateMgr;
    time.mMoving = false;
    return started;
}

inline void FzStopGame() {
    if (gOruGameMgr) {
        gOruGameMgr->Shutdown();
        gOruGameMgr->RemoveRef();
    }
    PlatSetTimeSource(PlatTimeSource{});
}

// A file of the running game's save ("game") or replay folder, as this machine spells it.
inline std::string FzGameSavePath(bool replay, const std::string& name) {
    const KvDirectories* folders = gOruStateMgr->GetDirectories();
    const KvString& folder = replay ? folders->mCurrentReplays : folders->mCurrentSavedGames;
    const std::string host = PlatHostPath(folder.Chars() ? folder.Chars() : ".");
    std::filesystem::create_directories(host);
    return host + "/" + name;
}

inline void FzWriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::string FzReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
