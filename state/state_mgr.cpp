/*
 * Starts the state manager, follows its state changes and answers queries about it. Initialize
 * runs the framework's start-up, applies the command line and then loads mod settings, while the
 * Create methods build the constants, directories, options and game records. ChangeState and
 * OnGameStateChanged both react to moves between state levels: the first handles the save count,
 * the checkpoint and the player record, the second the game record and the start flags. The option
 * and record getters return null until their objects exist, so callers test for it. The view
 * methods at the end forward to the owning manager and keep no state of their own.
 */
#include "state/state_mgr.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/mods/mods_system.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "state/command_line.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr_ids.h"

OruStateMgr* gOruStateMgr = nullptr;

OruStateMgr::OruStateMgr() = default;

// Each global is cleared only if it still points at this manager, so destroying an old one leaves
// a replacement registered. The view is a member and dies with the manager, hence its own test.
OruStateMgr::~OruStateMgr() {
    if (gOruStateMgr == this) {
        gOruStateMgr = nullptr;
    }
    if (gKvGameStateMgr == this) {
        gKvGameStateMgr = nullptr;
    }
    if (gKvGameStateView == &mFrameworkView) {
        gKvGameStateView = nullptr;
    }
}

// A nonzero code from the framework ends the start at once. With an unusable password file the
// method returns 2 before SetInitialized, so the manager never counts as initialized. A missing
// mods system is only logged and the start goes on.
int32_t OruStateMgr::Initialize(uint32_t value, const char* commandLine) {
    const int32_t code = KvGameStateMgr::Initialize(value, commandLine);
    if (code != 0) {
        return code;
    }
    ParseCommandLine();
    if (mPasswordFileUnusable) {
        return kPasswordFileUnusable;
    }
    if (IsModeFlagSet(kStateFlag_ModSet)) {
        if (KvModsSystem* mods = GetModsSystem()) {
            mods->LoadModsSettings(mModsSettingFileName.Chars());
        } else {
            KvLog("OruStateMgr::Initialize: no mods system to load ", mModsSettingFileName);
        }
    }
    SetInitialized(true);
    return 0;
}

void OruStateMgr::ParseCommandLine() {
    if (!IsCommandLinePresent() || IsCommandLineParsed()) {
        return;
    }
    OruCommandLine line;
    line.TakePasswordFromEnvironment();
    line.Parse(mCommandLine);
    if (!line.GetPasswordFileFault().empty()) {
        KvLog("OruStateMgr: The password file ", line.GetPasswordFileFault(),
              "; the game does not start without the password it was asked to take from it");
        // The flag carries the failure to Initialize, since this method returns nothing. Marking
        // the line as parsed keeps a second call from reading the file again. No mode flag or file
        // name has been applied at this point.
        mPasswordFileUnusable = true;
        SetCommandLineParsed(true);
        return;
    }

    // The mode flags are stored first; each value below is then copied only if its flag is set, so
    // an absent option leaves the member as it was.
    SetModeFlag(line.GetModeFlags(), true);
    const uint32_t flags = line.GetModeFlags();
    if (flags & kStateFlag_Mission) {
        mMissionFileName = line.GetMissionFileName();
    }
    if (flags & kStateFlag_TOE) {
        mTOEFileName = line.GetTOEFileName();
    }
    if (flags & kStateFlag_Client) {
        mClientAddress = line.GetClientAddress();
    }
    if (flags & kStateFlag_Replay) {
        SetReplayFileName(line.GetReplayFileName());
    }
    if (flags & kStateFlag_ModSet) {
        mModsSettingFileName = line.GetModsSettingFileName();
    }
    if (flags & kStateFlag_ServerScript) {
        mServerScriptFileName = line.GetServerScriptFileName();
    }
    if (line.HasPassword()) {
        if (gKvGameRulesMgr) {
            // An empty password is still handed over, but only a non-empty one on a machine
            // without the client flag makes the password required.
            gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, line.GetPassword());
            // A host given a join password lets no one in without it; a client only answers
            // with it.
            if ((flags & kStateFlag_Client) == 0 && !line.GetPassword().IsEmpty()) {
                gKvGameRulesMgr->SetPasswordRequired(kPasswordEntry_Join, 1);
                mStartupPassword = true;
            }
        } else {
            KvLog("OruStateMgr: no rules manager to take the password");
        }
    }
    if (flags & kStateFlag_VoxelTest) {
        const OruVoxelTestParams& test = line.GetVoxelTest();
        if (!gIOruSimulationMgr->SetVoxelTest(test.mIndoorStart, test.mIndoorStep, test.mOutdoorStart,
                                              test.mOutdoorStep, test.mIncrements, test.mLineChecks,
                                              test.mWriteCache)) {
            KvLog("OruStateMgr: no simulation manager to take the voxel test");
        }
    }
    SetCommandLineParsed(true);
}

int32_t OruStateMgr::CreateConstants(uint32_t value) {
    (void)value;
    mConstants = GetOruConstants();
    return 0;
}

int32_t OruStateMgr::CreateDirectories() {
    mDirectories = std::make_unique<OruDirectories>();
    mDirectories->SetRootFromCurrentDirectory();
    return 0;
}

// CreateDirectories has to run first: the options receive the raw pointer, which is null before
// that, and Load follows only once it is set. The manager keeps ownership of both objects.
int32_t OruStateMgr::CreateOptions() {
    mOptions = std::make_unique<OruOptions>();
    mOptions->SetDirectories(mDirectories.get());
    mOptions->Load();
    return 0;
}

// Existing records are kept, so a repeated call creates nothing twice here. Options should exist
// by now, otherwise ports 2346 and 2347 are used. The framework's own step comes last and finds
// both records in place.
int32_t OruStateMgr::CreateGameRecords() {
    if (!mGameInfo) {
        OruGameInfo* info = static_cast<OruGameInfo*>(OruGameInfo::CreateObject());
        const OruOptions* options = GetOruOptions();
        const uint16_t optionsFirst = options ? options->mJoinPort : 2346;
        const uint16_t optionsSecond = options ? options->mAnnouncePort : 2347;
        const uint16_t networkFirst = gIOruNetworkMgr->GetFirstGamePort();
        const uint16_t networkSecond = gIOruNetworkMgr->GetSecondGamePort();
        // The sources are interleaved: entries 0 and 3 come from the options, entries 1 and 2 from
        // the network manager.
        info->mPorts[0] = optionsFirst;
        info->mPorts[1] = networkSecond;
        info->mPorts[2] = networkFirst;
        info->mPorts[3] = optionsSecond;
        // A later reset of the record takes its ports from here.
        OruGameInfoEnvironment& environment = OruGameInfo::Environment();
        environment.mOptionsFirstPort = optionsFirst;
        environment.mOptionsSecondPort = optionsSecond;
        environment.mNetworkFirstPort = networkFirst;
        mGameInfo = info;
    }
    if (!mLocalPlayerInfo) {
        mLocalPlayerInfo = static_cast<OruPlayerInfo*>(OruPlayerInfo::CreateObject());
    }
    return KvGameStateMgr::CreateGameRecords();
}

// The framework's change must come first, because the tests below read the new state and its
// changed flags. Requiring a changed level keeps a repeated change to the same state from saving
// or resetting again.
void OruStateMgr::ChangeState(uint32_t state) {
    KvGameStateMgr::ChangeState(state);
    if (HasLevel3Changed() && Level3Is5()) {
        mSaveCount = 0;
    }
    // A replay's mission is not the player's: its start makes no checkpoint of his.
    const bool playback =
        gIOruNetworkMgr->IsJournalPlaybackActive() || (gOruRulesMgr && gOruRulesMgr->GetReturnMarker() != 0);
    // A checkpoint is made on entering level 3 value 6 in game mode 1, unless a replay runs or the
    // mission came from the command line. The title is set before SaveGame, which fills the
    // header. Without constants the name falls back to checkpoint.sav.
    if (HasLevel3Changed() && Level3Is6() && Level2Is1() && !playback && !IsModeFlagSet(kStateFlag_Mission)) {
        if (KvStrMgr* strings = GetStrMgr()) {
            strings->GetString(mPendingSaveDescription, kCheckpointDescriptionId);
        }
        const KvFileName checkpoint =
            mConstants ? KvFileName(mConstants->mCheckpointFileName) : KvFileName("checkpoint.sav");
        SaveGame(checkpoint);
    }
    // Coming from a multiplayer mode (2 or 3) to mode 1, the local player record is cleared so
    // that nothing from the network game carries over.
    if (HasLevel2Changed() && Level2Is1() && (GetPreviousLevel2() == 2 || GetPreviousLevel2() == 3)) {
        if (OruPlayerInfo* player = GetOruPlayerInfo()) {
            player->Reset();
        }
    }
}

void OruStateMgr::Update() {
    KvGameStateMgr::Update();
    // This runs on every update while level 2 is 2 or 3, not just once on entering.
    if (Level2Is2Or3()) {
        ResetGameInfo();
    }
}

void OruStateMgr::Reset(uint8_t quick) {
    KvGameStateMgr::Reset(quick);
    mLobbyTickTime = 0.0f;
}

int32_t OruStateMgr::RegisterCreators() {
    if (gKvObjectFactory) {
        gKvObjectFactory->Register(kClassId_OruGameInfo, &OruGameInfo::CreateObject);
        gKvObjectFactory->Register(kClassId_OruPlayerInfo, &OruPlayerInfo::CreateObject);
    }
    return 0;
}

// Parameter 0 holds the new state and parameter 1 the old; without both the message is ignored.
// Going from level 2 value 2 to 1 runs both blocks, from 3 to 1 only the first, and from 2 to 3
// only the second.
void OruStateMgr::OnGameStateChanged(KvGameMessage* message) {
    const KvObject* newParam = message->GetParam(0);
    const KvObject* oldParam = message->GetParam(1);
    if (!newParam || !oldParam) {
        return;
    }
    const uint8_t newLevel2 = Level(newParam->GetULong(), 2);
    const uint8_t oldLevel2 = Level(oldParam->GetULong(), 2);
    OruGameInfo* info = GetOruGameInfo();
    if (info && newLevel2 == 1 && (oldLevel2 == 0 || oldLevel2 == 2 || oldLevel2 == 3)) {
        // The reset comes first, since the option values written after it would otherwise be lost.
        info->Reset();
        if (const OruOptions* options = GetOruOptions()) {
            info->mIFF = options->mIFFType;
            info->mThreatIndicator = options->mThreatIndicatorEnabled != 0;
        }
        info->mArcadeMode = false;
        for (int32_t& company : info->mPlatoonCompany) {
            company = 5;
        }
    }
    if (oldLevel2 == 2 && newLevel2 != 2) {
        mCountdownRequested = 0;
        mMissionStarting = 0;
        mStartRequested = 0;
        if (info) {
            info->mStartCountdownActive = false;
        }
    }
}

OruOptions* OruStateMgr::GetOruOptions() const {
    return static_cast<OruOptions*>(GetOptions());
}

// It reads the live options through the virtual getter. Settings and directories are passed on in
// two separate steps, so both calls are needed for a complete copy.
OruOptions* IOruStateMgr::CloneOptions() const {
    const OruOptions* live = GetOruOptions();
    if (!live) {
        return nullptr;
    }
    // The machine is not measured again: every setting, the machine's defaults too, comes from
    // the live options.
    auto* copy = new OruOptions(KvMachineClass{});
    copy->CopySettingsFrom(*live);
    copy->SetDirectories(live->GetDirectories());
    return copy;
}

// Neither Load nor SetDirectories is called on the result.
OruOptions* OruStateMgr::CreateDefaultOptions() const {
    return new OruOptions();
}

// The cast is unchecked and relies on the record being the type CreateGameRecords makes; null
// stays null.
OruGameInfo* OruStateMgr::GetOruGameInfo() const {
    return static_cast<OruGameInfo*>(GetGameInfo());
}

OruPlayerInfo* OruStateMgr::GetOruPlayerInfo() const {
    return static_cast<OruPlayerInfo*>(mLocalPlayerInfo);
}

bool OruStateMgr::IsThreatIndicatorOptionOn() const {
    const OruOptions* options = GetOruOptions();
    return options && options->mThreatIndicatorEnabled != 0;
}

// Calling this again posts the message again, as the flag is not tested first.
void OruStateMgr::BecomeObserver() {
    mObserver = 1;
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_GamePaused));
}

// A missing record gives 0, which a caller cannot tell from a stored limit of 0.
float OruStateMgr::GetGameTimeLimit() const {
    const OruGameInfo* info = GetOruGameInfo();
    return info ? info->mGameTimeLimit : 0.0f;
}

// The options get a local copy of the record's name to change, so the record itself stays
// untouched. Without a player record the name is empty and the options are not asked.
KvString OruStateMgr::GetLocalPlayerName() const {
    const OruPlayerInfo* player = GetOruPlayerInfo();
    if (!player) {
        return KvString("");
    }
    KvString name(player->mUserName);
    if (const KvOptions* options = GetOptions()) {
        options->GetPlayerName(name);
    }
    return name;
}

uint32_t OruStateFrameworkView::GetGameState() const {
    return mOwner.GetState();
}

bool OruStateFrameworkView::IsInMission() const {
    return mOwner.GetLevel3() == kKvMainStateInMission;
}

bool OruStateFrameworkView::HasCommandLineFlag(uint32_t mask) const {
    return mOwner.IsModeFlagSet(mask);
}

int32_t OruStateFrameworkView::GetModeValue() const {
    return mOwner.GetModeValue();
}

int32_t OruStateFrameworkView::GetControlledObjectId() const {
    // The manager's "no object" (all bits set) reads as -1 here.
    return static_cast<int32_t>(mOwner.GetControlledObjectId());
}

bool OruStateFrameworkView::IsHoldInput() const {
    return mOwner.IsHoldInput();
}

KvString OruStateFrameworkView::GetLocalPlayerName() const {
    return mOwner.GetLocalPlayerName();
}
