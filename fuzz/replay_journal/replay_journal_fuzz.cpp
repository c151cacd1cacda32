// A whole replay journal in the running game's replay folder, played back as the replay screen
// starts one (message 52): the file read, then its save game body through the state manager's
// load; the replay list's version reads of the same file, by name and by path, must agree with
// it. The records after the body have no reader yet. What loads is saved as a journal's body and
// loaded, then saved, loaded and saved again, and the last two writings must be the same bytes.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "fuzz/fuzz_game_mgr.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/path.h"
#include "state/saves/save_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    static const bool started = FzStartGame(FzScratchFolder() + "/game");
    FzCheck(started, "the game starts");
    FzWriteFile(FzGameSavePath(true, "fuzz.rpf"), data, size);
    const float version = gOruStateMgr->ReadReplayVersion(KvFileName("fuzz.rpf"));
    // The list reads the same head from the file's own path, and must find the same version.
    const float listed =
        OruStateMgr::GetFileVersion(KvFileName(PlatGamePath(FzGameSavePath(true, "fuzz.rpf")).c_str()));
    FzCheck(listed == version || (listed != listed && version != version),
            "the list's version read of a journal is the state manager's");
    gOruStateMgr->SetReplayFileName(KvFileName("fuzz.rpf"));
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_StartJournalPlayback));
    const KvJournalInputStream* input = gOruStateMgr->GetJournalInputStream();
    const bool played = input && input->IsOpen();
    gOruStateMgr->CloseJournalInputStream();
    if (!played) {
        return 0;
    }
    FzCheck(version >= kSaveGameMinVersion && version <= kSaveGameVersion,
            "a journal that plays back has a version the replay list reads");
    // The playback pauses the game; a body loaded afterwards runs, so the first writing of the
    // loaded game is the one both sides are compared from.
    KvGameStateMgr& state = *gOruStateMgr;
    KvBinaryWriter body;
    FzCheck(state.SaveGame(body, true), "a played journal's game saves");
    KvBinaryReader first(body.Data(), body.Size(), "written journal");
    FzCheck(state.LoadGameFromStream(first, true) && first.AtEnd(), "a written body loads back whole");
    KvBinaryWriter out;
    FzCheck(state.SaveGame(out, true), "a loaded body saves");
    KvBinaryReader back(out.Data(), out.Size(), "written journal");
    FzCheck(state.LoadGameFromStream(back, true) && back.AtEnd(), "a written body loads back whole");
    KvBinaryWriter outAgain;
    FzCheck(state.SaveGame(outAgain, true), "a loaded body saves again");
    FzCheck(outAgain.Bytes() == out.Bytes(), "a journal's body saves back to the same bytes");
    return 0;
}
