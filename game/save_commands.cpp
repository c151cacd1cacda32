/*
 * Gives the console six commands for saving, loading and journal recording and playback. The
 * handlers do no file work themselves: each posts a game message to the local player, and what
 * handles that message does the rest. Save and load carry their file name inside the message,
 * while the journal start commands leave theirs with the state manager before posting.
 * OruRegisterSaveCommands ties the handlers to the names typed at the console.
 */
#include "game/save_commands.h"

#include "foundation/files/file_name.h"
#include "foundation/strings/wide_string.h"
#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"

namespace {

// A null text adds no parameter at all, so the journal commands send their messages bare.
void SaveCommandPost(uint16_t id, const char* text) {
    KvGameMessage* message = KvGameMessage::Create(id);
    if (text) {
        message->AddStr(text);
    }
    KvPostToLocalPlayer(message);
}

// The state manager checks the name; the console only passes it on.
uint8_t SaveCommandLoadGame(KvConsoleVariable*, int32_t argc, const char** argv) {
    // The file name is read from argv[1], so with a count below 2 nothing is posted.
    if (argc < 2) {
        return 0;
    }
    SaveCommandPost(kMsgID_LoadGame, argv[1]);
    return 1;
}

uint8_t SaveCommandSaveGame(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (argc < 2) {
        return 0;
    }
    // Set before the message is posted, so the description is in place however soon the save is
    // handled.
    gIOruStateMgr->SetSaveDescription(KvWString("ConsoleSave"));
    SaveCommandPost(kMsgID_SaveGame, argv[1]);
    return 1;
}

uint8_t SaveCommandJournalRecordStart(KvConsoleVariable*, int32_t argc, const char** argv) {
    // The name is optional: without one the setter is skipped and recording is still requested.
    if (argc >= 2) {
        gIOruStateMgr->SetJournalFileName(KvFileName(argv[1]));
    }
    SaveCommandPost(kMsgID_StartJournalRecording, nullptr);
    return 1;
}

uint8_t SaveCommandJournalRecordStop(KvConsoleVariable*, int32_t, const char**) {
    SaveCommandPost(kMsgID_RemoveSlot61, nullptr);
    return 1;
}

uint8_t SaveCommandJournalPlayStart(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (argc >= 2) {
        gIOruStateMgr->SetReplayFileName(KvFileName(argv[1]));
    }
    SaveCommandPost(kMsgID_StartJournalPlayback, nullptr);
    return 1;
}

uint8_t SaveCommandJournalPlayStop(KvConsoleVariable*, int32_t, const char**) {
    SaveCommandPost(kMsgID_EndMissionB, nullptr);
    return 1;
}

} // namespace

void OruRegisterSaveCommands() {
    // Made on the first call rather than at static start-up, so that linking the game library
    // is enough to have them; a console made before they were has to learn of them.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    // Static, so the command objects outlive this call and stay usable by the console.
    static KvConsoleCommand loadGame("LoadGame", SaveCommandLoadGame, 0, false);
    static KvConsoleCommand saveGame("SaveGame", SaveCommandSaveGame, 0, false);
    static KvConsoleCommand recordStart("JournalRecordStart", SaveCommandJournalRecordStart, 0, false);
    static KvConsoleCommand recordStop("JournalRecordStop", SaveCommandJournalRecordStop, 0, false);
    static KvConsoleCommand playStart("JournalPlayStart", SaveCommandJournalPlayStart, 0, false);
    static KvConsoleCommand playStop("JournalPlayStop", SaveCommandJournalPlayStop, 0, false);
    if (KvConsole* console = KvConsole::Get()) {
        console->BuildMaps();
    }
}
