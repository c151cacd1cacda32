/*
 * Keeps the game's current and previous state words and moves them in answer to state change
 * requests, telling the local player before and after each move. Requests come from the local
 * machine or are built here from a group owner's message that asks for some of its levels to be
 * copied. The same object holds the stack of saved state words, the pause flag, the map and
 * environment names and the shared game records. Initialize must succeed before the manager counts
 * as initialized, and RegisterBaseHandlers ties the message ids to the handler methods.
 */
#include "state/game_state_mgr.h"

#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "state/command_line.h"
#include "state/records/game_records.h"
#include "state/state_mgr_ids.h"

KvGameStateMgr* gKvGameStateMgr = nullptr;

namespace {

constexpr uint8_t kStateRecipientModeOthers = 3;

// Gives up one reference and nulls the caller's pointer through the reference parameter, so a
// second release of the same field does nothing.
template <typename T> void StateMgrRelease(T*& record) {
    if (record) {
        record->RemoveRef();
        record = nullptr;
    }
}

} // namespace

KvGameStateMgr::KvGameStateMgr() = default;

KvGameStateMgr::~KvGameStateMgr() {
    StateMgrRelease(mGameInfo);
    StateMgrRelease(mLocalPlayerInfo);
    StateMgrRelease(mInitialPlayerInfo);
    // The global is cleared only when it points at this object, so destroying another instance
    // leaves the registered one reachable.
    if (gKvGameStateMgr == this) {
        gKvGameStateMgr = nullptr;
    }
}

uint16_t KvGameStateMgr::GetClassId() const {
    return kClassId_KvGameStateMgr;
}

// Runs the base initialization, stores the command line, then creates the parts in a fixed order.
// A failing base code is returned as it is, while a failing creation step gives -1 and the later
// steps are not run. The initialized flag becomes true only at the very end.
int32_t KvGameStateMgr::Initialize(uint32_t value, const char* commandLine) {
    const int32_t code = KvManager::Initialize();
    if (code != 0) {
        SetInitialized(false);
        return code;
    }
    SetInitialized(false);
    if (commandLine && commandLine[0] != '\0') {
        // The field holds 254 characters; a longer line loses its last whole words, never half
        // of one, which would be read as a different value.
        const size_t length = OruCommandLineCutLength(commandLine, kCommandLineChars);
        if (length < std::strlen(commandLine)) {
            KvLog("KvGameStateMgr::Initialize: the command line is longer than ", kCommandLineChars,
                  " characters; ignored from: ", commandLine + length);
        }
        // The copied length leaves out the terminator, which the next line adds; the buffer has
        // one byte beyond the 254 characters for it.
        std::memcpy(mCommandLine, commandLine, length);
        mCommandLine[length] = '\0';
        // Judged from the stored text, not the argument, because the cut may leave nothing of a
        // line whose first word is already too long.
        mCommandLinePresent = mCommandLine[0] != '\0' ? 1 : 0;
        mCommandLineParsed = 0;
        ParseCommandLine();
    }
    // The order matters: the options are given the directories object, so that has to exist first.
    // The || chain stops at the first step that returns non-zero.
    if (CreateConstants(value) != 0 || CreateDirectories() != 0 || CreateOptions() != 0 ||
        CreateGameRecords() != 0) {
        return -1;
    }
    SetInitialized(true);
    return 0;
}

// Changes all the given bits together and leaves the other flags alone.
void KvGameStateMgr::SetModeFlag(uint32_t bits, bool on) {
    if (on) {
        mModeFlags |= bits;
    } else {
        mModeFlags &= ~bits;
    }
}

// Creates nothing and reports failure, so Initialize succeeds only in a derived class that
// overrides this step.
int32_t KvGameStateMgr::CreateConstants(uint32_t value) {
    (void)value;
    return -1;
}

int32_t KvGameStateMgr::CreateDirectories() {
    mDirectories = std::make_unique<KvDirectories>();
    mDirectories->SetRootFromCurrentDirectory();
    return 0;
}

int32_t KvGameStateMgr::CreateOptions() {
    mOptions = std::make_unique<KvOptions>();
    mOptions->SetDirectories(mDirectories.get());
    mOptions->Load();
    return 0;
}

int32_t KvGameStateMgr::CreateGameRecords() {
    // A record that already exists is kept, so running this step again neither leaks nor replaces
    // it.
    if (!mInitialPlayerInfo) {
        mInitialPlayerInfo = new KvSlotRecord();
    }
    return 0;
}

// Puts placeholder names into the game record and rebuilds its player list from the occupied
// network slots. Does nothing while there is no game record.
void KvGameStateMgr::ResetGameInfo() {
    if (!mGameInfo) {
        return;
    }
    mGameInfo->mGameName = "Default Game Name ";
    mGameInfo->mMapName = "Default Map Name ";
    mGameInfo->mMissionName = "Default Mission Name";
    mGameInfo->mMultiplayerGameType = "MP Game Type";
    mGameInfo->ClearPlayers();
    const int32_t highest = gIOruNetworkMgr->GetHighestOccupiedSlot();
    // The highest slot is itself included, and the scan stops at slot 63 whatever the network
    // manager reports. Slots that yield no user name are skipped, so list positions need not match
    // slot numbers.
    for (int32_t slot = 0; slot <= highest && slot < 64; ++slot) {
        KvString name;
        if (gIOruNetworkMgr->GetSlotUserName(slot, name)) {
            mGameInfo->AddPlayer(name);
        }
    }
}

void KvGameStateMgr::ChangeState(uint32_t state) {
    mPreviousState = mCurrentState;
    mCurrentState = state;
    // Both words are already updated here, so the test compares the new top byte with the old one.
    // Going from 0x01000000 to 0x01000200 keeps the stack; going on to 0x03000000 empties it, so
    // saved words do not outlive a level 3 change.
    if (HasLevel3Changed()) {
        ClearStateStack();
    }
}

void KvGameStateMgr::ClearStateStack() {
    mStateStack.SetSize(0);
}

void KvGameStateMgr::PushState() {
    if (mStateStack.Add(mCurrentState) < 0) {
        KvLog("KvGameStateMgr::PushState: no memory for the state stack; the state ", mCurrentState,
              " was not pushed");
    }
}

// Only hands back the saved word; the current state does not move. A caller that wants to return
// to it must still request the change.
uint32_t KvGameStateMgr::PopState() {
    const int32_t count = mStateStack.GetCount();
    if (count == 0) {
        return mCurrentState;
    }
    const uint32_t top = mStateStack[count - 1];
    if (!mStateStack.SetSizeExact(count - 1)) {
        // The smaller block could not be had: keep the larger one.
        mStateStack.SetSize(count - 1);
    }
    return top;
}

uint32_t KvGameStateMgr::PeekState(uint32_t depth) const {
    const uint32_t count = static_cast<uint32_t>(mStateStack.GetCount());
    if (depth == 0 || depth > count) {
        return 0;
    }
    // Depth counts down from the top: with three entries, depth 1 reads index 2 and depth 3 reads
    // index 0.
    return mStateStack[static_cast<int32_t>(count - depth)];
}

void KvGameStateMgr::SendStateToGroup(uint32_t group, bool level3, bool level2, bool level1, bool level0) {
    // The range is checked before the narrowing cast, since 257 would otherwise be taken for group
    // 1.
    if (group > 255 || !KvOwnsGroup(static_cast<uint8_t>(group))) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_GroupStateRequest);
    // The parameter order is a contract with HandleGroupStateRequest: the state word at 0, then
    // the flags for levels 3, 2, 1 and 0 at 1 to 4.
    message->AddULong(mCurrentState);
    message->AddBool(level3);
    message->AddBool(level2);
    message->AddBool(level1);
    message->AddBool(level0);
    message->SetRecipientsForGroup(static_cast<uint8_t>(group), kStateRecipientModeOthers);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(static_cast<uint8_t>(group), message, 1);
    }
    message->RemoveRef();
}

// Builds a state word from the sender's chosen levels and this machine's own remaining ones, then
// requests it as an ordinary state change. The owner of group 1 ignores the message and keeps its
// own state.
void KvGameStateMgr::HandleGroupStateRequest(KvGameMessage* message) {
    if (KvOwnsGroup(1)) {
        return;
    }
    const KvObject* sender = message->GetParam(0);
    if (!sender || message->GetParamCount() < 5) {
        KvLog("KvGameStateMgr::HandleGroupStateRequest: message ", message->GetId(), " from slot ",
              static_cast<int>(message->GetSender()), " has ", message->GetParamCount(),
              " parameters, 5 expected; ignored");
        return;
    }
    const uint32_t theirs = sender->GetULong();
    uint32_t wanted = 0;
    for (int level = 3; level >= 0; --level) {
        // Parameter 4 - level is the flag of that level. With theirs 0x04030201, a current state
        // of 0x01010105 and the flags for levels 3 and 1 set, the result is 0x04010205.
        const uint32_t source = message->GetParamBool(4 - level) ? theirs : mCurrentState;
        wanted |= static_cast<uint32_t>(Level(source, level)) << (8 * level);
    }
    if (wanted == mCurrentState) {
        return;
    }
    KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
    request->AddULong(wanted);
    PostToLocalPlayer(request);
}

void KvGameStateMgr::HandleControlledObject(KvGameMessage* message) {
    // The cast turns -1 into 0xFFFFFFFF, which is kNoObject.
    mControlledObjectId = static_cast<uint32_t>(message->GetParamLong(0));
}

void KvGameStateMgr::HandleObservedObject(KvGameMessage* message) {
    // Which soldier a player watches is the server's to say.
    if (message->IsFromNetwork() && message->GetSender() != KvGroupOwner(1)) {
        KvLog("KvGameStateMgr::HandleObservedObject - Only server should send this");
        return;
    }
    mObservedObjectId = static_cast<uint32_t>(message->GetParamLong(0));
}

// Carries out a state change request. A request for the state already in force is dropped, which
// also keeps the previous state word from being overwritten with the current one.
void KvGameStateMgr::ProcessMessage(KvGameMessage* message) {
    const KvObject* param = message->GetParam(0);
    if (!param) {
        KvLog("KvGameStateMgr::ProcessMessage() state change request without a state; ignored");
        return;
    }
    const uint32_t wanted = param->GetULong();
    const uint32_t old = mCurrentState;
    if (wanted == old) {
        KvLog("KvGameStateMgr::ProcessMessage() duplicate state change request");
        return;
    }
    KvGameMessage* changing = KvGameMessage::Create(kMsgID_GameStateChanging);
    changing->AddULong(wanted);
    changing->AddULong(old);
    // Posted before the move, so handlers of this message still read the old state from the
    // manager and find the new one in parameter 0.
    PostToLocalPlayer(changing);

    ChangeState(wanted);
    gIOruUIMgr->DrawFrameNow();

    KvGameMessage* changed = KvGameMessage::Create(kMsgID_GameStateChanged);
    changed->AddULong(wanted);
    changed->AddULong(old);
    // Queued rather than posted, so its handlers run at a later update, when the new state is in
    // place.
    QueueToLocalPlayer(changed);
    gIOruUIMgr->DrawFrameNow();
}

void KvGameStateMgr::HandlePauseToggle(KvGameMessage* message) {
    // While level 2 is 2 or 3 the toggle is ignored in both directions, so it cannot end a pause
    // either. Pause and Resume do not make this check.
    if (!message->GetParamBool(0) || !IsPauseAllowed()) {
        return;
    }
    if (mPaused) {
        ResumeGame();
    } else {
        PauseGame();
    }
}

// Only records the name; a missing parameter or null text gives an empty one.
void KvGameStateMgr::HandleLoadMap(KvGameMessage* message) {
    const KvObject* param = message->GetParam(0);
    const char* text = param ? param->GetStr() : nullptr;
    mMapName = KvFileName(text ? text : "");
}

void KvGameStateMgr::HandleLoadEnvironment(KvGameMessage* message) {
    const KvObject* param = message->GetParam(0);
    const char* text = param ? param->GetStr() : nullptr;
    mEnvironmentName = KvFileName(text ? text : "");
}

void KvGameStateMgr::PauseGame() {
    // Set before the post, because handlers run during it and may ask whether the game is paused.
    mPaused = 1;
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_GamePaused));
}

void KvGameStateMgr::ResumeGame() {
    mPaused = 0;
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_GameResumed));
}

// Refreshes the name and slot in the shared record on each call, so callers see current values.
// The result is null while no record exists, and no reference is added for the caller.
KvPlayerInfo* KvGameStateMgr::GetLocalPlayerInfo() {
    if (mLocalPlayerInfo) {
        if (mOptions) {
            mOptions->GetPlayerName(mLocalPlayerInfo->mUserName);
        }
        mLocalPlayerInfo->mSystemId = KvLocalPlayerSlot();
    }
    return mLocalPlayerInfo;
}

void KvGameStateMgr::Update() {
    KvManager::Update();
    if (gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_Replay)) {
        // Cleared before the post, which dispatches at once, so one setting of the flag starts
        // playback once.
        gKvGameStateMgr->SetModeFlag(kStateFlag_Replay, false);
        PostToLocalPlayer(KvGameMessage::Create(kMsgID_StartJournalPlayback));
    }
}

// Forgets both characters and drops the pause without posting a resumed message. The state word
// and its stack are left as they are.
void KvGameStateMgr::Reset(uint8_t quick) {
    KvManager::Reset(quick);
    mControlledObjectId = kNoObject;
    mObservedObjectId = kNoObject;
    mPaused = 0;
}

void KvGameStateMgr::Terminate() {
    if (IsTerminated()) {
        return;
    }
    // Both journal streams are closed before the base class shuts down; a repeated call has
    // already returned above.
    CloseJournalInputStream();
    CloseJournalOutputStream();
    KvManager::Terminate();
}

void KvGameStateMgr::Setup() {
    if (mGameInfo) {
        mGameInfo->Reset();
    }
}

int32_t KvGameStateMgr::RegisterBaseHandlers() {
    int32_t code = KvManager::RegisterBaseHandlers();
    using Handler = void (KvGameStateMgr::*)(KvGameMessage*);
    // The entries are pointers to member functions, so for the virtual handlers a derived class's
    // override is the one called.
    const struct {
        uint16_t id;
        Handler handler;
    } handlers[] = {
        {kMsgID_GroupStateRequest, &KvGameStateMgr::HandleGroupStateRequest},
        {kMsgID_ControlledObject, &KvGameStateMgr::HandleControlledObject},
        {kMsgID_ObservedObject, &KvGameStateMgr::HandleObservedObject},
        {kMsgID_PauseToggle, &KvGameStateMgr::HandlePauseToggle},
        {kMsgID_StateChangeRequest, &KvGameStateMgr::ProcessMessage},
        {kMsgID_LoadMap, &KvGameStateMgr::HandleLoadMap},
        {kMsgID_LoadEnvironment, &KvGameStateMgr::HandleLoadEnvironment},
        {kMsgID_SaveGame, &KvGameStateMgr::HandleSaveGameMessage},
        {kMsgID_LoadGame, &KvGameStateMgr::HandleLoadGameMessage},
        {kMsgID_QuickSave, &KvGameStateMgr::HandleQuickSave},
        {kMsgID_QuickLoad, &KvGameStateMgr::HandleQuickLoad},
        {kMsgID_StartJournalRecording, &KvGameStateMgr::HandleStartJournalRecording},
        {kMsgID_ToggleJournalRecording, &KvGameStateMgr::HandleToggleJournalRecording},
        {kMsgID_StartJournalPlayback, &KvGameStateMgr::HandleStartJournalPlayback},
    };
    // Registration stops at the first non-zero code, including one from the base class, and that
    // code is returned. Handlers registered before it are not withdrawn.
    for (const auto& entry : handlers) {
        if (code != 0) {
            break;
        }
        code = RegisterHandler(entry.id, this, entry.handler, 0);
    }
    return code;
}

// Takes over the caller's reference, so the message must not be used after the call. Without a
// message manager it is released undelivered.
void KvGameStateMgr::PostToLocalPlayer(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

// Gives up the caller's reference just as PostToLocalPlayer does, but leaves the handling for
// later.
void KvGameStateMgr::QueueToLocalPlayer(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Queue(message);
    }
    message->RemoveRef();
}
