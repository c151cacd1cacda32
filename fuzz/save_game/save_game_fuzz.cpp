// A whole save game, loaded by the running game's state manager from its save folder, as the load
// screen and the console load one: the file read, the header, the state manager's own values,
// every manager's part, the campaign flag and state, the game record and the counters. A game
// that loads is saved through the state manager, loaded and saved again, and the two writings
// must be the same bytes. Against the input it is not symmetric: the header is the one of the
// last save made here, the mission is the one running, and what each manager keeps is its own.
#include <cstdlib>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_game_mgr.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    static const bool started = FzStartGame(FzScratchFolder() + "/game");
    FzCheck(started, "the game starts");
    FzWriteFile(FzGameSavePath(false, "fuzz.sav"), data, size);
    if (!gOruStateMgr->LoadGame(KvFileName("fuzz.sav"))) {
        return 0;
    }
    KvGameStateMgr& state = *gOruStateMgr;
    KvBinaryWriter out;
    FzCheck(state.SaveGame(out, false), "a loaded game saves");
    KvBinaryReader back(out.Data(), out.Size(), "written save");
    FzCheck(state.LoadGameFromStream(back, false) && back.AtEnd(), "a written game loads back whole");
    KvBinaryWriter outAgain;
    FzCheck(state.SaveGame(outAgain, false), "a loaded game saves again");
    FzCheck(outAgain.Bytes() == out.Bytes(), "a game saves back to the same bytes");
    return 0;
}
