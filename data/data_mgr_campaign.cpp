/*
 * Keeps the lists of actor and replay files, the campaign states read from the saved games folder,
 * and the shooter statistics. The states live in one vector whose positions are their ids, with a
 * map from bare file name to id beside it and a plain pointer marking the current state. Saving,
 * resetting and the binary read and write all go through that pointer, so whatever empties the
 * vector has to clear or reseat it. LoadNewCampaign decides the folder later saves go to. Shooter
 * statistics are gathered on the machine in slot 0, sent out in a game that is not single-player,
 * and merged by the receiving machines' handler.
 */
#include <string>

#include "data/data_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/mods/mods_system.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"

namespace {

std::string CampaignStorageText(const KvString& s) {
    // A null character pointer has to become an empty string here, because building a std::string
    // from null is undefined.
    return s.Chars() ? std::string(s.Chars(), s.Length()) : std::string();
}

// Every file of the pattern in one folder, in the order the file system gives them.
template <typename Found>
void CampaignStorageSearch(const KvString& folder, const char* pattern, Found found) {
    KvFileName search;
    for (bool more = search.FindFirstIn(KvString(pattern), folder); more; more = search.FindNext()) {
        found(KvFileName(search.GetPath()));
    }
    search.FindClose();
}

// Level 2 of the state word is 1 in a single-player game.
bool CampaignStorageIsSinglePlayer() {
    // The level sits in bits 16 to 23, and the mask drops everything above: 0x02010005 shifts to
    // 0x0201 and masks to 1, so it counts as single-player.
    return ((KvCurrentGameState() >> 16) & 0xFFu) == 1;
}

} // namespace

int32_t OruDataMgr::RegisterCampaignHandlers() {
    return RegisterHandler(kMsgID_ShooterStatistics, this, &OruDataMgr::HandleShooterStatistics, 0);
}

const KvFileName* OruDataMgr::GetActorFileName(int32_t i) const {
    // The pointer leads into the list itself, so it must not be kept across a reload, which
    // empties and refills the list.
    return i >= 0 && i < mActorFileNames.GetCount() ? &mActorFileNames[i] : nullptr;
}

const KvFileName* OruDataMgr::GetReplayFileName(int32_t i) const {
    return i >= 0 && i < mReplayFileNames.GetCount() ? &mReplayFileNames[i] : nullptr;
}

void OruDataMgr::ListActorFiles() {
    const KvString folder = mDirectories ? mDirectories->mActors : GetRoot() + "\\data\\actor";
    CampaignStorageSearch(folder, "*.atr", [&](const KvFileName& found) {
        // Actor files are listed by bare name, without their folder, while the replay list keeps
        // the path as found.
        mActorFileNames.Add(KvFileName(found.GetFileName()));
    });
}

void OruDataMgr::ListReplayFiles() {
    const KvString folder = mDirectories ? mDirectories->mReplays : GetRoot() + "\\data\\save\\replay";
    CampaignStorageSearch(folder, "*.rpf", [&](const KvFileName& found) { mReplayFileNames.Add(found); });
}

void OruDataMgr::ReloadActorFileNames() {
    mActorFileNames.SetSize(0);
    ListActorFiles();
}

void OruDataMgr::ReloadReplayFileNames() {
    mReplayFileNames.SetSize(0);
    ListReplayFiles();
}

// A state that cannot be read is logged and passed over: one damaged or locked file must not
// end the loading of the game's data.
void OruDataMgr::LoadCampaignStates() {
    mCampaignStateFilesRead = 0;
    KvFileData* files = GetFileData();
    if (!files) {
        return;
    }
    const KvString folder = mDirectories ? mDirectories->mSavedGames : GetRoot() + "\\data\\save\\game";
    CampaignStorageSearch(folder, "*.csf", [&](const KvFileName& found) {
        // Ids are 16-bit and kNoId means "not found", so loading stops before a state could be
        // given that id. Further files are still visited but passed over.
        if (mCampaignStates.size() >= kNoId) {
            return;
        }
        auto state = std::make_unique<CampaignStateFile>();
        state->mInstallRoot = GetRoot();
        if (!state->LoadQuietly(files->RegisterPath(found))) {
            KvLog("OruDataMgr: Could not load CampaignState file ", PlatHostPath(CampaignStorageText(found)));
            return;
        }
        ++mCampaignStateFilesRead;
        state->mFileName = found;
        // The id is the position the state is about to take, so this must come before the
        // push_back. With two files of the same bare name the later one takes the map entry, and
        // the earlier is reachable only by id.
        mCampaignStateNames[CampaignStorageText(found.GetFileName())] =
            static_cast<uint16_t>(mCampaignStates.size());
        mCampaignStates.push_back(std::move(state));
    });
}

void OruDataMgr::ReloadCampaignStates() {
    const bool hadCurrent = mCurrentCampaignState != nullptr;
    // The name is copied before the states are cleared, since the current pointer leads into an
    // object that the clear destroys. If neither search below finds a match, there is no current
    // state afterwards.
    const KvFileName current = hadCurrent ? mCurrentCampaignState->mFileName : KvFileName();
    mCurrentCampaignState = nullptr;
    mCampaignStates.clear();
    mCampaignStateNames.clear();
    LoadCampaignStates();
    if (!hadCurrent) {
        return;
    }
    // The same file first: two mods' save folders may each hold a state of that name.
    const std::string path = PlatLowerAscii(CampaignStorageText(current));
    for (const auto& state : mCampaignStates) {
        if (PlatLowerAscii(CampaignStorageText(state->mFileName)) == path) {
            mCurrentCampaignState = state.get();
            return;
        }
    }
    // The second choice is a state with the same base name in whatever folder, compared with case;
    // the first in load order wins.
    const std::string base = CampaignStorageText(current.GetBaseName());
    for (const auto& state : mCampaignStates) {
        if (CampaignStorageText(state->mFileName.GetBaseName()) == base) {
            mCurrentCampaignState = state.get();
            return;
        }
    }
}

CampaignStateFile* OruDataMgr::GetCampaignState(uint16_t id) const {
    return id < mCampaignStates.size() ? mCampaignStates[id].get() : nullptr;
}

uint16_t OruDataMgr::GetCampaignStateId(const KvString& name) const {
    if (!name.IsAllocated()) {
        return kNoId;
    }
    const auto found = mCampaignStateNames.find(CampaignStorageText(name));
    return found == mCampaignStateNames.end() ? kNoId : found->second;
}

CampaignStateFile* OruDataMgr::GetCampaignStateByName(const KvString& name) const {
    // An unknown name yields kNoId, which then fails the range check on the id and comes back as
    // null.
    return GetCampaignState(GetCampaignStateId(name));
}

// The vector keeps ownership and the caller gets a plain pointer, which stays good while the
// vector grows but not past a reload. The state gets no entry in the name map and does not add to
// the count of files read.
CampaignStateFile* OruDataMgr::AddCampaignState() {
    auto state = std::make_unique<CampaignStateFile>();
    state->mInstallRoot = GetRoot();
    mCampaignStates.push_back(std::move(state));
    return mCampaignStates.back().get();
}

void OruDataMgr::ResetCurrentCampaignState() {
    if (mCurrentCampaignState) {
        mCurrentCampaignState->Reset(true);
    }
}

bool OruDataMgr::SaveCurrentCampaignStateAs(const KvFileName& path) {
    KvFileData* files = GetFileData();
    if (!mCurrentCampaignState || !files) {
        return false;
    }
    const bool saved = mCurrentCampaignState->Save(files->RegisterPath(path));
    // The state takes the new path whether or not the write succeeded, and the other two saves
    // derive their file name from it.
    mCurrentCampaignState->mFileName = path;
    return saved;
}

bool OruDataMgr::SaveCurrentCampaignState() {
    KvFileData* files = GetFileData();
    if (!mCurrentCampaignState || !files) {
        return false;
    }
    // Works on a copy, so the state keeps its own path while the file goes to the current saved
    // games folder under the same name. This one writes through SaveHeader, SaveCampaignStateFile
    // through Save.
    KvFileName path = mCurrentCampaignState->mFileName;
    if (mDirectories) {
        path.SetDirectory(mDirectories->mCurrentSavedGames);
    }
    path.SetExtension(KvString("csf"));
    return mCurrentCampaignState->SaveHeader(files->RegisterPath(path));
}

bool OruDataMgr::SaveCampaignStateFile() {
    KvFileData* files = GetFileData();
    if (!mCurrentCampaignState || !files) {
        return false;
    }
    KvFileName path = mCurrentCampaignState->mFileName;
    if (mDirectories) {
        path.SetDirectory(mDirectories->mCurrentSavedGames);
    }
    path.SetExtension(KvString("csf"));
    return mCurrentCampaignState->Save(files->RegisterPath(path));
}

bool OruDataMgr::LoadNewCampaign(const KvFileName& path) {
    KvFileData* files = GetFileData();
    if (files) {
        // A campaign that does not load stays in its reset state; its folders still move.
        mCampaign.Load(files->RegisterPath(path));
    }
    KvString modPath;
    // The mod folder must be a non-empty, shorter part of the path, otherwise the save folders
    // stay as they were. The return value tells only whether those folders were set, not whether
    // the campaign loaded.
    const bool inMod = KvModsSystem::GetModPathFromFilename(path, modPath) && modPath.Length() > 0 &&
                       modPath.Length() < path.Length();
    if (!inMod || !mDirectories) {
        KvLog("OruDataMgr::LoadNewCampaign: Could not set save path");
        return false;
    }
    mDirectories->mCurrentReplays = modPath + "\\save\\replay";
    CreateDirectoryPath(mDirectories->mCurrentReplays + "\\");
    mDirectories->mCurrentSavedGames = modPath + "\\save\\game";
    CreateDirectoryPath(mDirectories->mCurrentSavedGames + "\\");
    return true;
}

KvString OruDataMgr::GetCurrentCampaignStateName() const {
    return IsCampaignActive() ? KvString(mCurrentCampaignState->mFileName) : KvString("");
}

bool OruDataMgr::IsQuickSaveRefused() const {
    return IsCampaignActive() && mCurrentCampaignState->mOptionFlags[0] != 0;
}

void OruDataMgr::WriteCurrentCampaignState(KvBinaryWriter& out) const {
    if (mCurrentCampaignState) {
        mCurrentCampaignState->WriteBin(out, false);
    }
}

bool OruDataMgr::ReadCurrentCampaignState(KvBinaryReader& in, bool apply) {
    // Without apply the data is only checked, and no state is created or read into.
    if (!apply) {
        return CampaignStateFile::CheckBin(in, false);
    }
    if (!mCurrentCampaignState) {
        // A save that carries a campaign needs a state to read it into.
        mCurrentCampaignState = AddCampaignState();
    }
    return mCurrentCampaignState->ReadBin(in, false);
}

void OruDataMgr::GatherShooterStatistics() {
    if (KvLocalPlayerSlot() != 0) {
        return;
    }
    mShooterStatistics.clear();
    std::vector<OruShooterTally> tallies;
    gIOruSimulationMgr->GetShooterTallies(tallies);
    for (const OruShooterTally& tally : tallies) {
        // Should an object id turn up twice in the tallies, the later record replaces the earlier
        // one.
        mShooterStatistics[tally.mObjectId] = tally.mRecord;
    }
    if (!CampaignStorageIsSinglePlayer()) {
        SendShooterStatistics();
    }
}

void OruDataMgr::SendShooterStatistics() {
    for (KvGameMessage* message : ShooterBuildMessages(mShooterStatistics)) {
        message->SetRecipientsMode3(1);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(1, message, 0);
        }
        // Each message's reference is dropped here whether or not it was posted, so it is released
        // even without a message manager.
        message->RemoveRef();
    }
}

bool OruDataMgr::GetShooterStatistics(int32_t objectId, ShooterRecord& out) const {
    const auto found = mShooterStatistics.find(objectId);
    if (found == mShooterStatistics.end()) {
        return false;
    }
    out = found->second;
    return true;
}

void OruDataMgr::HandleShooterStatistics(KvGameMessage* message) {
    // Outside journal playback only a message from slot 0 counts, and slot 0 itself ignores it
    // because it has already filled its table by gathering. During playback the sender is not
    // checked.
    if (!gIOruNetworkMgr->IsJournalPlaybackActive() &&
        (message->GetSender() != 0 || KvLocalPlayerSlot() == 0)) {
        return;
    }
    ShooterMessagePart part;
    if (!ShooterReadMessage(*message, part)) {
        return;
    }
    // Only the first part of a sending empties the table. Later parts add to it, so the first must
    // be handled before the others or their records would be lost.
    if (part.mFirst) {
        mShooterStatistics.clear();
    }
    for (auto& [objectId, record] : part.mShooters) {
        mShooterStatistics[objectId] = std::move(record);
    }
}
