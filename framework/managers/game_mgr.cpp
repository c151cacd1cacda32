/*
 * Starts and resets the run and turns shell and quit requests into messages. Initialize creates
 * the managers, then initialises them, then the game manager itself, stopping at the first nonzero
 * code. Messages are reference counted, and the creating reference is dropped here once they have
 * been handed to the message manager. A reset is offered to the other machines first and then runs
 * through this machine's children.
 */
#include "framework/managers/game_mgr.h"

#include "foundation/diagnostics/memory_log.h"
#include "foundation/files/file_data.h"
#include "framework/console/console.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"

KvGameMgr* gKvGameMgr = nullptr;
IKvGameMgr* gIKvGameMgr = nullptr;

// Uses up the caller's reference, so the caller must not touch the message afterwards. Without a
// message manager the reference is dropped and nothing is posted.
void KvPostToLocalPlayer(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

KvGameMgr::KvGameMgr() {
    if (!KvConsole::Get()) {
        KvConsole::Create();
    }
    // Every command and variable registered before main can be found by name from here on.
    if (KvConsole* console = KvConsole::Get()) {
        console->BuildMaps();
    }
}

KvGameMgr::~KvGameMgr() {
    KvConsole::Destroy();
}

void KvGameMgr::ShowShell() {
    KvGameMessage* state = KvGameMessage::Create(kMsgID_StateChangeRequest);
    state->AddULong(kGameState_Shell);
    KvPostToLocalPlayer(state);
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_ReturnedToShell));
}

int32_t KvGameMgr::Initialize(uint8_t gameId, uint32_t version, uint32_t secondVersion, const char* title,
                              int32_t creationArgument, const char* commandLine) {
    // Start-up reads the data set as a mission load does: each folder is listed once and each
    // missing file searched for and reported once.
    KvFileLoadScope load;
    CreateBaseManagers(title);
    CreateEngineManagers(creationArgument);
    BetweenCreationAndInitialization();
    if (int32_t code = InitializeManagers(gameId, version, secondVersion, title, commandLine)) {
        return code;
    }
    // Runs after the other managers are up; a failure here also clears the initialised mark before
    // the code is returned.
    if (int32_t code = KvManager::Initialize()) {
        SetInitialized(false);
        return code;
    }
    KvMemoryLog("KvGameMgr::Initialize: Game fully initialized");
    SetInitialized(true);
    return 0;
}

void KvGameMgr::Reset(uint8_t flag) {
    KvGameMessage* reset = KvGameMessage::Create(kMsgID_ResetManagers);
    // The message carries only a bool: a flag of 2 goes to this machine's own reset as 2 but
    // reaches a receiver's as 1.
    reset->AddBool(flag != 0);
    reset->SetRecipientsMode3(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, reset, 0);
    }
    reset->RemoveRef();
    KvManager::Reset(flag);
}

int32_t KvGameMgr::RegisterBaseHandlers() {
    if (int32_t code = KvManager::RegisterBaseHandlers()) {
        return code;
    }
    const struct {
        uint16_t mId;
        void (KvGameMgr::*mHandler)(KvGameMessage*);
    } handlers[] = {
        {kMsgID_ResetManagers, &KvGameMgr::HandleResetMessage},
        {kMsgID_QuitRequestA, &KvGameMgr::HandleQuitRequest},
        {kMsgID_QuitRequestB, &KvGameMgr::HandleQuitRequest},
    };
    for (const auto& entry : handlers) {
        // The first nonzero code ends the loop, and nothing here takes back the handlers
        // registered before it.
        if (int32_t code = RegisterHandler<KvGameMgr>(entry.mId, this, entry.mHandler, 0)) {
            return code;
        }
    }
    return 0;
}

void KvGameMgr::HandleResetMessage(KvGameMessage* message) {
    Reset(message->GetParamBool(0) ? 1 : 0);
}

void KvGameMgr::HandleQuitRequest(KvGameMessage* message) {
    (void)message;
    // The local player is sent to the menu by message; nothing here ends the process.
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
}
