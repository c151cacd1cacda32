/*
 * Saves and loads the running game, and records and plays journals that begin with the same save
 * body. The handlers test whether the request is allowed; the functions taking a file name check
 * it and deal with the disk; the stream functions below them run Write and Read. Write and Read
 * must keep the same field order. The saving and loading flags are shared state, so a new early
 * return has to lower them as the present ones do.
 */
#include <exception>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/directories.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "state/game_state_mgr.h"
#include "state/records/game_records.h"

namespace {

// A null first parameter counts as not pressed.
bool SavesKeyPressed(const KvGameMessage* message) {
    const KvObject* param = message->GetParam(0);
    return param && param->GetBool();
}

// Guards against both a null parameter and a null text, so that KvFileName is never built from a
// null pointer.
KvFileName SavesNameParam(const KvGameMessage* message) {
    const KvObject* param = message->GetParam(0);
    const char* text = param ? param->GetStr() : nullptr;
    return KvFileName(text ? text : "");
}

// Joins without checking: "saves" and "a.sav" give "saves\a.sav". Callers must pass the name
// through IsBareSaveFileName before they open the path.
std::string SavesPath(const KvString& folder, const KvString& name) {
    std::string path(folder.Chars() ? folder.Chars() : "");
    path += '\\';
    path += name.Chars() ? name.Chars() : "";
    return path;
}

} // namespace

KvString KvGameStateMgr::GetSaveFolder() const {
    return mDirectories ? mDirectories->mCurrentSavedGames : KvString(".");
}

KvString KvGameStateMgr::GetReplayFolder() const {
    return mDirectories ? mDirectories->mCurrentReplays : KvString(".");
}

bool KvGameStateMgr::SaveGame(const KvFileName& name) {
    mSaving = 1;
    if (!IsBareSaveFileName(name)) {
        KvLog("KvGameStateMgr::SaveGame(filename) refused the file name ", name,
              ": a save game is named by a bare file name");
        mSaving = 0;
        return false;
    }
    // HandleQuickLoad loads this name, so it opens the game saved last here, which need not be
    // quick_save.sav.
    mLastSaveName = name;
    const KvString folder = GetSaveFolder();
    CreateDirectoryPath(folder + "\\");
    const std::string path = SavesPath(folder, name);

    // The body is built in memory first, so a failure in Write never touches the disk.
    KvBinaryWriter body;
    if (!SaveGame(body, false)) {
        mSaving = 0;
        return false;
    }
    // The old save stays in place until the new one is whole on the disk.
    PlatAtomicFile file;
    if (!file.Open(path)) {
        KvLog("KvGameStateMgr::SaveGame(filename) Could not open file ", path, " to save the game");
        mSaving = 0;
        return false;
    }
    if (!file.Write(body.Data(), body.Size()) || !file.Commit()) {
        KvLog("KvGameStateMgr::SaveGame( std::ofstream ) Could not save game to stream ");
        mSaving = 0;
        return false;
    }
    // Saves killed on the way left their temporary files; this one is whole.
    if (const size_t stale = PlatRemoveStaleTemporaries(folder.Chars() ? folder.Chars() : ".")) {
        KvLog("KvGameStateMgr::SaveGame(filename) removed ", stale,
              " temporary files that unfinished saves left in ", folder);
    }
    mSaving = 0;
    return true;
}

// Turns a standard exception, such as std::bad_alloc while the buffer grows, into false. The
// writer may then hold part of a body, and callers must drop it. The journal flag is up only while
// Write runs, so that code called from there can tell the two kinds of save apart.
bool KvGameStateMgr::SaveGame(KvBinaryWriter& out, bool journal) {
    mJournalSave = journal ? 1 : 0;
    mSaving = 1;
    try {
        Write(out);
    } catch (const std::exception&) {
        KvLog("KvGameStateMgr::SaveGame( std::ofstream ) Could not save game to stream ");
        mSaving = 0;
        mJournalSave = 0;
        return false;
    }
    mSaving = 0;
    mJournalSave = 0;
    return true;
}

bool KvGameStateMgr::LoadGame(const KvFileName& name) {
    mLoading = 1;
    const std::string path = SavesPath(GetSaveFolder(), name);
    if (!IsBareSaveFileName(name)) {
        KvLog("KvGameStateMgr::LoadGame( filename ) refused the file name ", name,
              ": a save game is named by a bare file name");
        mLoading = 0;
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!PlatReadWholeFile(path, kMaxSaveFileBytes, bytes)) {
        KvLog("KvGameStateMgr::LoadGame( filename ) Could not open file ", path, " to load the game");
        mLoading = 0;
        return false;
    }
    // The reader is built on the vector's memory, so `bytes` must stay alive and unchanged until
    // the load has returned.
    KvBinaryReader in(bytes.data(), bytes.size(), path);
    return LoadGameFromStream(in, false);
}

bool KvGameStateMgr::LoadGameFromStream(KvBinaryReader& in, bool journal) {
    mJournalLoad = journal ? 1 : 0;
    mLoading = 1;
    // Read returns nothing; a refused or damaged body shows only as a failed reader.
    Read(in);
    if (in.Failed()) {
        KvLog("KvGameStateMgr::LoadGameFromStream( std::ifstream ) Could not read stream ");
        mLoading = 0;
        return false;
    }
    // Start runs while mLoading is still up and Resume after it is down, so code that asks the
    // flag sees Start as part of the load.
    if (gKvGameMgr) {
        gKvGameMgr->Start();
    }
    mLoading = 0;
    if (gKvGameMgr) {
        gKvGameMgr->Resume();
    }
    return true;
}

// Everything up to the paused flag is the front that Read parses into locals before it looks at
// the managers' bodies. A field added here needs its read at the same place there.
void KvGameStateMgr::Write(KvBinaryWriter& out) const {
    WriteBodyHead(out);
    out.WriteF32(kSaveGameVersion);
    WriteKvString(out, mEnvironmentName);
    WriteKvString(out, mMapName);
    out.WriteU32(mControlledObjectId);
    out.WriteU32(mObservedObjectId);
    out.WriteU8(mPaused);
    if (gKvGameMgr) {
        gKvGameMgr->Write(out);
    }
    WriteBodyTail(out);
}

// Consumes no bytes and reports only the reader's state. Read calls it first with apply false
// while parsing aside, then with true when the file is taken.
bool KvGameStateMgr::ReadBodyHead(KvBinaryReader& in, bool apply) {
    (void)apply;
    return in.Ok();
}

// Consumes no bytes either; the call with apply false belongs to the trial, the one with true to
// the real load.
bool KvGameStateMgr::ReadBodyTail(KvBinaryReader& in, bool apply) {
    (void)apply;
    return in.Ok();
}

void KvGameStateMgr::Read(KvBinaryReader& in) {
    // Everything before the managers' bodies goes into locals first.
    KvBinaryReader front = in;
    ReadBodyHead(front, false);
    const float version = front.ReadF32();
    KvString environment;
    KvString map;
    ReadKvString(front, environment);
    ReadKvString(front, map);
    const uint32_t controlled = front.ReadU32();
    const uint32_t observed = front.ReadU32();
    const uint8_t paused = front.ReadU8();
    if (front.Failed()) {
        in.SetFailed();
        return;
    }
    // Written as a negation so that NaN is refused too: every comparison with NaN is false, and
    // `version < kSaveGameMinVersion` would let it through. 0.9 is refused, 1.0 and 1.06 pass.
    if (!(version >= kSaveGameMinVersion)) {
        KvLog(" KvGameStateMgr: Cannot load save game version # ", version, ", min version is ", 1);
        in.SetFailed();
        return;
    }
    // A later format is not ours to guess at: its managers' bodies may not read as ours.
    if (version > kSaveGameVersion) {
        KvLog(" KvGameStateMgr: Cannot load save game version # ", version, ", max version is ",
              kSaveGameVersion);
        in.SetFailed();
        return;
    }

    // The file carries no lengths or checksum, so the only proof that the managers' bodies are
    // whole is to read them. Trial them against the running game's own state, written aside,
    // and put that back: a damaged file then changes nothing.
    // Readers whose form changed between versions ask which version they read: the file's for
    // the trial, this build's own for the state put back.
    const float loadedBefore = mLoadedSaveVersion;
    KvBinaryWriter aside;
    if (gKvGameMgr) {
        gKvGameMgr->Write(aside);
    }
    KvBinaryReader trial = front;
    mLoadedSaveVersion = version;
    if (gKvGameMgr) {
        gKvGameMgr->Read(trial);
    }
    const bool whole = trial.Ok() && ReadBodyTail(trial, false);
    mLoadedSaveVersion = kSaveGameVersion;
    // The trial has overwritten the managers' live state, so this runs for good and bad files
    // alike. A return between the trial and this point would leave the game with the trial's data.
    if (gKvGameMgr) {
        KvBinaryReader back(aside.Data(), aside.Size(), "the running game");
        gKvGameMgr->Read(back);
    }
    // Put back before the verdict, so that a refused file does not change which version counts as
    // loaded.
    mLoadedSaveVersion = loadedBefore;
    if (!whole) {
        in.SetFailed();
        return;
    }

    ReadBodyHead(in, true);
    // Moves `in` to where the front ended, less what the head has just consumed: with the front at
    // 40 and a head of 8 bytes, 32 are skipped.
    in.Skip(front.Position() - in.Position());
    // Must be set before the managers read from `in` below, because readers whose form changed ask
    // for it.
    mLoadedSaveVersion = version;
    mPaused = paused;
    if (gKvGameMgr) {
        // Passes 1 when the save's map is the one already named by mMapName, else 0.
        gKvGameMgr->Reset(map.EqualsString(mMapName) ? 1 : 0);
    }
    OnGameRead();
    KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadEnvironment);
    load->AddStr(environment.Chars() ? environment.Chars() : "");
    PostToLocalPlayer(load);
    if (gKvGameMgr) {
        gKvGameMgr->Read(in);
    }
    // The ids come from the front but are posted only after the managers have read their bodies,
    // because they name objects of the loaded game.
    KvGameMessage* controlledMessage = KvGameMessage::Create(kMsgID_ControlledObject);
    controlledMessage->AddLong(static_cast<int32_t>(controlled));
    PostToLocalPlayer(controlledMessage);
    KvGameMessage* observedMessage = KvGameMessage::Create(kMsgID_ObservedObject);
    observedMessage->AddLong(static_cast<int32_t>(observed));
    PostToLocalPlayer(observedMessage);
    ReadBodyTail(in, true);
}

// The result is dropped here, so a failed save shows only in the log.
void KvGameStateMgr::HandleSaveGameMessage(KvGameMessage* message) {
    SaveGame(SavesNameParam(message));
}

void KvGameStateMgr::HandleLoadGameMessage(KvGameMessage* message) {
    LoadGame(SavesNameParam(message));
}

// Once past the tests, the result message goes out for success and failure alike, carrying which
// it was.
void KvGameStateMgr::HandleQuickSave(KvGameMessage* message) {
    if (mQuickSaveLock || Level2Is2Or3() || !SavesKeyPressed(message)) {
        return;
    }
    const bool ok = SaveGame(KvFileName("quick_save.sav"));
    KvGameMessage* result = KvGameMessage::Create(kMsgID_QuickSaveResult);
    result->AddBool(ok);
    PostToLocalPlayer(result);
}

void KvGameStateMgr::HandleQuickLoad(KvGameMessage* message) {
    if (mQuickSaveLock || Level2Is2Or3() || gIOruNetworkMgr->IsJournalPlaybackActive() ||
        !SavesKeyPressed(message)) {
        return;
    }
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_QuickLoadBegins));
    // Asked once and kept, because the message below may end the recording, and the answer after
    // the load could then differ.
    const bool recording = gIOruNetworkMgr->IsJournalRecordingActive();
    if (recording) {
        PostToLocalPlayer(KvGameMessage::Create(kMsgID_RemoveSlot61));
    }
    const KvFileName name = mLastSaveName;
    const bool ok = LoadGame(name);
    KvGameMessage* result = KvGameMessage::Create(kMsgID_RestartTimeLimit);
    result->AddBool(ok);
    PostToLocalPlayer(result);
    // Depends only on whether a recording ran before, so it is asked for again even when the load
    // failed.
    if (recording) {
        PostToLocalPlayer(KvGameMessage::Create(kMsgID_StartJournalRecording));
    }
}

bool KvGameStateMgr::OpenJournalInputStream() {
    const std::string path = SavesPath(GetReplayFolder(), mReplayFileName);
    mJournalInput = std::make_unique<KvJournalInputStream>();
    // The name is tested first, so a refused one never reaches the file system.
    if (!IsBareSaveFileName(mReplayFileName) || !mJournalInput->Open(path)) {
        KvLog("KvGameStateMgr::OpenJournalInputStream() Could not open file: ", path);
        return false;
    }
    return true;
}

void KvGameStateMgr::CloseJournalInputStream() {
    mJournalInput.reset();
}

bool KvGameStateMgr::OpenJournalOutputStream() {
    const KvString folder = GetReplayFolder();
    const std::string path = SavesPath(folder, mJournalFileName);
    // A stream that is already open is kept as it is and counts as success. A refused name simply
    // leaves it closed, so the test below reports that and a failed open in the same way.
    if (!mJournalOutput.IsOpen()) {
        CreateDirectoryPath(folder + "\\");
        if (IsBareSaveFileName(mJournalFileName)) {
            mJournalOutput.Open(path);
        }
    }
    if (!mJournalOutput.IsOpen()) {
        KvLog("KvGameStateMgr::OpenJournalOutputStream() Could not open file: ", path);
        return false;
    }
    return true;
}

void KvGameStateMgr::CloseJournalOutputStream() {
    // Close also returns false for a stream that is not open; without the first test that would be
    // logged as a lost journal.
    if (mJournalOutput.IsOpen() && !mJournalOutput.Close()) {
        KvLog("KvGameStateMgr::CloseJournalOutputStream() Could not write file: ", mJournalOutput.Path(),
              "; the old journal is kept");
    }
}

void KvGameStateMgr::BeginJournalRecording() {
    if (!OpenJournalOutputStream()) {
        CloseJournalOutputStream();
        return;
    }
    KvBinaryWriter body;
    // The save body must be the first thing in the journal, since playback loads it before any
    // record. The message goes out only once the body is in the stream.
    if (SaveGame(body, true) && mJournalOutput.Append(body)) {
        PostToLocalPlayer(KvGameMessage::Create(kMsgID_AddSlot61));
        return;
    }
    // A failed SaveGame has already logged itself and leaves the stream good, so this line speaks
    // only for a failed Append.
    if (!mJournalOutput.Ok()) {
        KvLog("KvGameStateMgr::SaveGame( std::ofstream ) Could not save game to stream ");
    }
}

void KvGameStateMgr::HandleStartJournalRecording(KvGameMessage* message) {
    (void)message;
    if (KvOwnsGroup(1)) {
        BeginJournalRecording();
    }
}

void KvGameStateMgr::HandleToggleJournalRecording(KvGameMessage* message) {
    if (!KvOwnsGroup(1) || !SavesKeyPressed(message)) {
        return;
    }
    // When a recording runs, this only posts the message; the stream is not closed here.
    if (mJournalOutput.IsOpen()) {
        PostToLocalPlayer(KvGameMessage::Create(kMsgID_RemoveSlot61));
        return;
    }
    // The name is fixed, so a recording started by the toggle replaces the previous one of that
    // name when it is closed whole.
    mJournalFileName = KvFileName("defaultReplay.rpf");
    BeginJournalRecording();
}

void KvGameStateMgr::HandleStartJournalPlayback(KvGameMessage* message) {
    (void)message;
    if (!OpenJournalInputStream()) {
        return;
    }
    // The stream's own reader is passed by reference, so its position after the body is kept for
    // the journal records that follow.
    if (!LoadGameFromStream(mJournalInput->Reader(), true)) {
        CloseJournalInputStream();
        return;
    }
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_AddSlot62));
    // Has to come after the load, which ends by resuming the game.
    PauseGame();
}
