/*
 * Adds this game's own part to the base class's saving and loading: the header, the mission and
 * setup names, the campaign, the game record and the counters. SaveGame fills mSaveHeader and then
 * calls the base class; WriteBodyHead puts that header into the file. The body readers take the
 * fields in the order the writers put them, so a change to one side needs the same change on the
 * other, and ReadReplayVersion and ReadFileHead repeat the order of the head. With apply false,
 * the body readers consume the same bytes but leave the manager's own fields alone.
 */
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "platform/files/read_file.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"

namespace {

constexpr uint8_t kSavesRecipientModeSelf = 0;

// A message without a parameter counts as no key press.
bool OruSavesKeyPressed(const KvGameMessage* message) {
    const KvObject* param = message->GetParam(0);
    return param && param->GetBool();
}

} // namespace

bool OruStateMgr::SaveGame(const KvFileName& name) {
    const KvString checkpoint =
        mConstants ? KvString(mConstants->mCheckpointFileName) : KvString("checkpoint.sav");
    // Checkpoint saves are not counted. Others are counted before writing, so the file includes
    // its own save: a count of 4 is stored as 5.
    if (!name.EqualsString(checkpoint)) {
        ++mSaveCount;
    }
    const KvString mission = gIOruDataMgr->GetCurrentMissionFileName();
    // The map while one is loaded, otherwise the mission's first three letters, and the time
    // played, so that an untitled save can still be told apart.
    KvString place = mMapName.IsEmpty() ? KvString(mission).Left(3) : KvString(mMapName);
    const float seconds = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    KvWString description = KvWString(place) + " - ";
    // The time is cut to whole seconds, so 59.9 becomes 00:00:59.
    description = description + KvWString::KvWStringUnits(FormatTimeHMS(static_cast<int32_t>(seconds)));

    SaveGameHeader header;
    header.mAutomaticDescription = description;
    header.mMissionFileName = KvFileName(mission);
    header.mSetupName = KvFileName("");
    if (name.EqualsChars("quick_save.sav") && mPendingSaveDescription.Length() == 0) {
        header.mTitle = description;
    } else {
        header.mTitle = mPendingSaveDescription;
    }
    // Cleared once the title has been taken, so a description serves one save and does not end up
    // on the next.
    mPendingSaveDescription = KvWString();
    header.mCampaignStateName = KvFileName(gIOruDataMgr->GetCurrentCampaignStateName());
    header.mDifficulty = gOruRulesMgr ? static_cast<uint32_t>(gOruRulesMgr->GetDifficultyLevel()) : 0;
    // Must be set before the base class runs, because WriteBodyHead writes this copy.
    mSaveHeader = header;
    return KvGameStateMgr::SaveGame(name);
}

bool OruStateMgr::LoadGame(const KvFileName& name) {
    const bool ok = KvGameStateMgr::LoadGame(name);
    // Added after the load, since a successful one replaces mLoadCount with the file's value.
    // Failed loads count too.
    ++mLoadCount;
    return ok;
}

void OruStateMgr::HandleQuickSave(KvGameMessage* message) {
    if (gIOruDataMgr->IsQuickSaveRefused()) {
        return;
    }
    KvGameStateMgr::HandleQuickSave(message);
}

void OruStateMgr::HandleQuickLoad(KvGameMessage* message) {
    // The load overwrites mLoadCount with the saved value, so the count is kept here and put back
    // with one added for a pressed key. With 3 running and 2 in the file the result is 4.
    const uint32_t count = mLoadCount;
    KvGameStateMgr::HandleQuickLoad(message);
    mLoadCount = count + (OruSavesKeyPressed(message) ? 1 : 0);
}

void OruStateMgr::OnGameRead() {
    KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMission);
    load->AddStr(mLoadedMissionFileName.Chars() ? mLoadedMissionFileName.Chars() : "");
    // The flag tells the receiver whether a setup name follows as a third parameter.
    if (!mLoadedSetupName.IsEmpty()) {
        load->AddBool(true);
        load->AddStr(mLoadedSetupName.Chars());
    } else {
        load->AddBool(false);
    }
    load->SetRecipientsForGroup(1, kSavesRecipientModeSelf);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, load, 0);
    }
    // Gives up the reference held since Create, whether or not the message was posted.
    load->RemoveRef();
}

void OruStateMgr::WriteBodyHead(KvBinaryWriter& out) const {
    WriteSaveGameHeader(out, mSaveHeader);
    // The mission running now: a journal begun before any named save has an empty header, and a
    // header from an earlier save may name an earlier mission.
    WriteKvString(out, KvFileName(gIOruDataMgr->GetCurrentMissionFileName()));
    WriteKvString(out, mSaveHeader.mSetupName);
}

void OruStateMgr::WriteBodyTail(KvBinaryWriter& out) const {
    // A journal leaves the campaign state out even while a campaign is active, and its flag byte
    // is then 0.
    const bool campaign = gIOruDataMgr->IsCampaignActive() && mJournalSave == 0;
    out.WriteU8(campaign ? 1 : 0);
    if (campaign) {
        gIOruDataMgr->WriteCurrentCampaignState(out);
    }
    if (mGameInfo) {
        mGameInfo->Write(out);
    }
    out.WriteU32(mSaveCount);
    out.WriteU32(mLoadCount);
}

bool OruStateMgr::ReadBodyHead(KvBinaryReader& in, bool apply) {
    SaveGameHeader discarded;
    // The header's contents are not needed here, but its bytes must be read to reach the names
    // behind it.
    ReadSaveGameHeader(in, discarded);
    KvString mission;
    KvString setup;
    ReadKvString(in, mission);
    ReadKvString(in, setup);
    if (in.Failed()) {
        return false;
    }
    if (apply) {
        mLoadedMissionFileName = KvFileName(mission);
        mLoadedSetupName = KvFileName(setup);
    }
    return true;
}

bool OruStateMgr::ReadBodyTail(KvBinaryReader& in, bool apply) {
    const uint8_t campaign = in.ReadU8();
    // The flag is written as 0 or 1, so a 2, for example, means damage and fails the reader before
    // anything is taken from it.
    if (in.Failed() || campaign > 1) {
        in.SetFailed();
        return false;
    }
    if (campaign == 1 && !gIOruDataMgr->ReadCurrentCampaignState(in, apply)) {
        return false;
    }
    if (apply) {
        if (!mGameInfo) {
            mGameInfo = static_cast<OruGameInfo*>(OruGameInfo::CreateObject());
        }
        mGameInfo->Read(in);
    } else {
        // The trial reads into a throwaway record, which moves the reader on by the record's bytes
        // and leaves mGameInfo untouched.
        KvGameInfo* trial =
            mGameInfo ? mGameInfo->Clone() : static_cast<OruGameInfo*>(OruGameInfo::CreateObject());
        trial->Read(in);
        trial->RemoveRef();
    }
    const uint32_t saves = in.ReadU32();
    const uint32_t loads = in.ReadU32();
    // Checked after the record and both counters, so a file cut anywhere in them fails before the
    // counters change.
    if (in.Failed()) {
        return false;
    }
    if (apply) {
        mSaveCount = saves;
        mLoadCount = loads;
    }
    return true;
}

bool OruStateMgr::LoadSaveGameHeader(const KvFileName& name, SaveGameHeader& out) {
    std::vector<uint8_t> bytes;
    const std::string path(name.Chars() ? name.Chars() : "");
    if (!PlatReadWholeFile(path, kMaxSaveFileBytes, bytes)) {
        KvLog("OruStateMgr::LoadSaveGameHeader() Could not open file ", name);
        return false;
    }
    KvBinaryReader in(bytes.data(), bytes.size(), path);
    return ReadSaveGameHeader(in, out);
}

float OruStateMgr::ReadReplayVersion(const KvFileName& name) {
    // Changes the manager's replay name and drops any folder from the given one. ReadFileHead does
    // neither.
    mReplayFileName = KvFileName(name.GetFileName());
    if (!OpenJournalInputStream()) {
        return 0.0f;
    }
    KvBinaryReader& in = mJournalInput->Reader();
    SaveGameHeader header;
    ReadSaveGameHeader(in, header);
    KvString mission;
    KvString setup;
    ReadKvString(in, mission);
    ReadKvString(in, setup);
    const float version = in.ReadF32();
    // Taken before the close, because the reader belongs to the stream being closed.
    const bool ok = in.Ok();
    CloseJournalInputStream();
    return ok ? version : 0.0f;
}

bool OruStateMgr::ReadFileHead(const KvFileName& file, OruFileHead& head) {
    // A stream of its own: the journal this manager may be playing stays open and where it was.
    KvJournalInputStream input;
    const std::string path(file.Chars() ? file.Chars() : "");
    if (path.empty() || !input.Open(path)) {
        KvLog("OruStateMgr::ReadFileHead() Could not open file: ", path);
        return false;
    }
    KvBinaryReader& in = input.Reader();
    // Filled apart from the caller's head, which is therefore unchanged when the file ends too
    // early.
    OruFileHead read;
    ReadSaveGameHeader(in, read.mHeader);
    KvString mission;
    KvString setup;
    ReadKvString(in, mission);
    ReadKvString(in, setup);
    read.mVersion = in.ReadF32();
    if (in.Failed()) {
        KvLog("OruStateMgr::ReadFileHead() ", path, " ends at byte ", in.Position(), " inside its head");
        return false;
    }
    read.mMissionFileName = KvFileName(mission);
    read.mSetupName = KvFileName(setup);
    head = read;
    return true;
}

float OruStateMgr::GetFileVersion(const KvFileName& file) {
    OruFileHead head;
    // A result of 0 means that the head could not be read.
    return ReadFileHead(file, head) ? head.mVersion : 0.0f;
}
