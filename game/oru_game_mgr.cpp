/*
 * Builds the game's managers in two halves, initialises them in a separate order, runs them once a
 * frame as children and takes them down in reverse. The object owns its managers through
 * mManagers, but most of the code reaches them through the global pointers and checks those for
 * null, so a missing manager is skipped. The base managers come first, then the engine ones, then
 * InitializeManagers, and after that AddChildren and Setup, which ends in StartGame choosing the
 * first screen. Screen and state changes are not made directly: they go out as messages. Save
 * games pass through Write and Read, which must agree on one fixed order of sections.
 */
#include "game/oru_game_mgr.h"

#include "game/wiring.h"

#include <cstdio>
#include <exception>

#include "ai/core/oru_ai_mgr.h"
#include "data/data_mgr.h"
#include "data/files/toe_file.h"
#include "display/oru_display_mgr.h"
#include "display/oru_input_mgr.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/managers/oru_file_utils.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_mgr.h"
#include "framework/mods/mods_system.h"
#include "framework/objects/clock.h"
#include "framework/objects/object_factory.h"
#include "framework/objects/object_mgr.h"
#include "framework/options/options.h"
#include "net/game/game_info_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "script/oru_script_mgr.h"
#include "simulation/sim_data_mgr.h"
#include "simulation/simulation_mgr.h"
#include "sound/sound_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "ui/framework/root_container.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/mp_pregame.h"

// Set by Create and cleared by the destructor, together with gKvGameMgr and gIKvGameMgr, which
// point to the same object through its base types.
OruGameMgr* gOruGameMgr = nullptr;

namespace {

// One failing initialisation: its line goes to the game log and its code ends start-up.
int32_t ReportInitFailure(const char* identifier, int32_t code) {
    // Handing the code back unchanged lets each caller log and leave in one return statement.
    KvLog("OruGameMgr::Initialize() : Could not initialize ", identifier, ": ", code);
    return code;
}

// The game state with its top three bytes replaced; the low byte stays.
uint32_t GameStateWithUpperBytes(uint32_t state, uint8_t top, uint8_t second, uint8_t third) {
    // For example, state 0x06020005 with the bytes 3, 2 and 0x16 gives 0x03021605: only the 05
    // survives. The casts to uint32_t come before the shifts so that a top byte of 0x80 or more
    // does not shift into the sign bit of an int.
    return (state & 0xFFu) | static_cast<uint32_t>(top) << 24 | static_cast<uint32_t>(second) << 16 |
           static_cast<uint32_t>(third) << 8;
}

// Asks for a new state by message instead of setting it. Throughout this file a message given to
// KvPostToLocalPlayer is not released afterwards, while one given to PostIfGroupOwner or Queue is
// released by the function that created it.
void PostStateChangeRequest(uint32_t state) {
    KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
    request->AddULong(state);
    KvPostToLocalPlayer(request);
}

void PostCloseAllScreens() {
    KvGameMessage* close = KvGameMessage::Create(kMsgID_CloseAllScreens);
    close->SetRecipientsMode1(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, close, 0);
    }
    // Released outside the null check, so the creator's reference is dropped even when there is no
    // message manager to post to.
    close->RemoveRef();
}

// Null when there is no state manager, so each caller needs a fallback: StartGame shows the intro,
// StartServer sends placeholder names and IsTimingEnabled answers no.
OruOptions* GameOptions() {
    return gOruStateMgr ? gOruStateMgr->GetOruOptions() : nullptr;
}

} // namespace

// The globals are assigned only after the constructor has returned, so code run from the
// constructor cannot rely on gOruGameMgr. Since the destructor clears the pointer, a call after
// destruction makes a fresh game manager.
OruGameMgr* OruGameMgr::Create() {
    if (!gOruGameMgr) {
        gOruGameMgr = new OruGameMgr();
        gKvGameMgr = gOruGameMgr;
        gIKvGameMgr = gOruGameMgr;
    }
    return gOruGameMgr;
}

// Runs before any manager exists: mManagers is still empty here and is filled later by the two
// creation steps.
OruGameMgr::OruGameMgr() {
    SetUpDataSources();
    CreateStrMgr();
}

OruGameMgr::~OruGameMgr() {
    // A game manager that never terminated still takes its managers with it.
    OruUnwireManagers();
    // The engine managers go before the base managers, as in Terminate. If Terminate has already
    // run, all the slots are empty and these two calls delete nothing.
    DeleteEngineManagers();
    DeleteBaseManagers();
    KvModsSystem::Destroy();
    // The globals are cleared only if they still belong to this object, so destroying it cannot
    // wipe out the registration of another one.
    if (gOruGameMgr == this) {
        gOruGameMgr = nullptr;
        gKvGameMgr = nullptr;
        gIKvGameMgr = nullptr;
    }
}

// The built-in mod is added, enabled and made current before the scan for others. Without a mods
// system nothing is set up and start-up carries on.
void OruGameMgr::SetUpDataSources() {
    KvModsSystem* mods = KvModsSystem::Create();
    if (!mods) {
        return;
    }
    KvString builtIn("origmiss");
    mods->AddMod(builtIn, true);
    mods->EnableModByName(builtIn);
    mods->SetCurrentMod(builtIn);
    mods->ScanMods();
}

// Only the constants, the data manager and the input manager are kept if already present; the
// other slots are overwritten with new objects. The creation order matters for the end as well,
// because DeleteBaseManagers is its exact reverse: a manager added here needs its matching place
// there.
void OruGameMgr::CreateBaseManagers(const char* title) {
    Managers& m = mManagers;
    m.mClock = std::make_unique<KvClock>();
    KvMemoryLog("OruGameMgr::Initialize: Clock created");
    // Constants that already exist stay as they are, and the title passed in is then ignored.
    if (!mConstants) {
        mConstants = OruConstants::Create(title);
    }
    KvMemoryLog("OruGameMgr::Initialize: Constants created");
    m.mMessageMgr = std::make_unique<OruMessageMgr>();
    KvMemoryLog("OruGameMgr::Initialize: Message manager created");
    m.mStateMgr = std::make_unique<OruStateMgr>();
    KvMemoryLog("OruGameMgr::Initialize: State manager created");
    m.mRulesMgr = std::make_unique<OruRulesMgr>();
    KvMemoryLog("OruGameMgr::Initialize: Rules manager created");
    m.mFileUtils = std::make_unique<OruFileUtils>();
    KvMemoryLog("OruGameMgr::Initialize: File utilities created");
    m.mObjectFactory = std::make_unique<KvObjectFactory>();
    KvMemoryLog("OruGameMgr::Initialize: Class utilities created");
    if (!m.mDataMgr) {
        m.mDataMgr = std::make_unique<OruDataMgr>();
    }
    KvMemoryLog("OruGameMgr::Initialize: Data manager created");
    if (!m.mInputMgr) {
        m.mInputMgr = std::make_unique<OruInputMgr>();
    }
    KvMemoryLog("OruGameMgr::Initialize: Input manager created");
    // Wired here for the base half and again at the end of CreateEngineManagers. At this first
    // call the engine slots are empty, except for those filled before start-up.
    OruWireManagers(*this);
}

// The object manager and the game info manager are always made anew; the others are kept if their
// slot is already filled, which is how a test puts in its own network manager. The creation
// argument reaches only the display manager and goes unused when one is already in place.
void OruGameMgr::CreateEngineManagers(int32_t creationArgument) {
    Managers& m = mManagers;
    if (!m.mAIMgr) {
        m.mAIMgr = std::make_unique<OruAIMgr>();
    }
    KvMemoryLog("OruGameMgr::Initialize: AI manager created");
    m.mObjectMgr = std::make_unique<OruObjectMgr>();
    KvMemoryLog("OruGameMgr::Initialize: Game object manager created");
    if (!m.mSimDataMgr) {
        m.mSimDataMgr = std::make_unique<OruSimDataMgr>();
    }
    KvMemoryLog("OruGameMgr::Initialize: Sim data manager created");
    if (!m.mSimulationMgr) {
        m.mSimulationMgr = std::make_unique<OruSimulationMgr>();
    }
    KvMemoryLog("OruGameMgr::Initialize: Simulation manager created");
    if (!m.mScriptMgr) {
        m.mScriptMgr = std::make_unique<OruScriptMgr>();
    }
    KvMemoryLog("OruGameMgr::Initialize: Script manager created");
    if (!m.mDisplayMgr) {
        m.mDisplayMgr = std::make_unique<OruDisplayMgr>(creationArgument);
    }
    KvMemoryLog("OruGameMgr::Initialize: Display manager created");
    if (!m.mEffectsMgr) {
        m.mEffectsMgr = std::make_unique<OruEffectsMgr>();
    }
    KvMemoryLog("OruGameMgr::Initialize: Effects manager created");
    if (!m.mSoundMgr) {
        m.mSoundMgr = std::make_unique<OruSoundMgr>();
    }
    KvMemoryLog("OruGameMgr::Initialize: Sound manager created");
    if (!m.mUIDataMgr) {
        m.mUIDataMgr = std::make_unique<OruUIDataMgr>();
    }
    KvMemoryLog("OruGameMgr::Initialize: UI data manager created");
    if (!m.mUIMgr) {
        m.mUIMgr = std::make_unique<OruUIMgr>();
    }
    KvMemoryLog("OruGameMgr::Initialize: UI manager created");
    m.mGameInfoMgr = std::make_unique<KvGameInfoMgr>();
    KvMemoryLog("OruGameMgr::Initialize: Game info manager created");
    if (!m.mNetworkMgr) {
        m.mNetworkMgr = std::make_unique<OruNetworkMgr>();
    }
    KvMemoryLog("OruGameMgr::Initialize: Network manager created");
    OruWireManagers(*this);
}

// Returns 0, or the code of the first manager that fails. A failure stops the sequence at once:
// the managers after it stay uninitialised and those before it are not undone here. The order
// differs from the creation order, so moving a block means checking what it takes from the earlier
// ones.
int32_t OruGameMgr::InitializeManagers(uint8_t gameId, uint32_t version, uint32_t secondVersion,
                                       const char* title, const char* commandLine) {
    // A manager that could not be made is left out rather than dereferenced.
    if (gKvObjectFactory) {
        if (int32_t code = gKvObjectFactory->Initialize()) {
            return ReportInitFailure("CLASS_UTILS", code);
        }
        KvMemoryLog("OruGameMgr::Initialize: Class utilities initialized");
    }
    if (gOruMessageMgr) {
        if (int32_t code = gOruMessageMgr->Initialize()) {
            return ReportInitFailure("MESSAGE_MGR", code);
        }
        KvMemoryLog("OruGameMgr::Initialize: Message manager initialized");
    }
    if (gOruStateMgr) {
        // In this function the command line goes to the state manager alone. StartGame later asks
        // that manager for its mode flags instead of looking at the text.
        if (int32_t code = gOruStateMgr->Initialize(0, commandLine)) {
            return ReportInitFailure("STATE_MGR", code);
        }
        KvMemoryLog("OruGameMgr::Initialize: State manager initialized");
    }
    if (gOruRulesMgr) {
        if (int32_t code = gOruRulesMgr->Initialize(title, gameId, version, secondVersion)) {
            return ReportInitFailure("RULES_MGR", code);
        }
        KvMemoryLog("OruGameMgr::Initialize: Rules manager initialized");
    }
    if (gOruFileUtils) {
        if (int32_t code = gOruFileUtils->Initialize()) {
            return ReportInitFailure("FILE_UTILS_IMPL", code);
        }
        KvMemoryLog("OruGameMgr::Initialize: File utilities initialized");
    }
    if (gOruAIMgr) {
        if (int32_t code = gOruAIMgr->Initialize()) {
            return ReportInitFailure("AI_MGR", code);
        }
        KvMemoryLog("OruGameMgr::Initialize: AI manager initialized");
    }
    if (gOruDataMgr) {
        // The directories belong to the state manager and have to be handed over before the data
        // manager initialises, which is one reason the state manager comes earlier. Without it the
        // data manager is given null.
        gOruDataMgr->SetDirectories(gOruStateMgr ? gOruStateMgr->GetDirectories() : nullptr);
        if (int32_t code = gOruDataMgr->Initialize()) {
            return ReportInitFailure("DATA_MGR", code);
        }
        KvMemoryLog("OruGameMgr::Initialize: Data manager initialized");
    }
    if (gOruUIMgr) {
        if (int32_t code = gOruUIMgr->Initialize(title, false)) {
            return ReportInitFailure("UI_MGR", code);
        }
        KvMemoryLog("OruGameMgr::Initialize: UI manager initialized");
    }
    if (gOruInputMgr) {
        // The window comes from the display manager, which therefore has to have been created by
        // now; with no display manager, null is passed.
        if (int32_t code = gOruInputMgr->Initialize(gOruDisplayMgr ? gOruDisplayMgr->GetWindow() : nullptr)) {
            // The input manager's line has never carried its code.
            KvLog("OruGameMgr::Initialize() : Could not initialize INPUT_MGR");
            return code;
        }
        KvMemoryLog("OruGameMgr::Initialize: Input manager initialized");
    }
    if (gOruSimulationMgr) {
        if (int32_t code = gOruSimulationMgr->Initialize()) {
            return ReportInitFailure("SIM_MGR", code);
        }
        KvMemoryLog("OruGameMgr::Initialize: Simulation manager initialized");
    }
    if (gOruScriptMgr) {
        if (int32_t code = gOruScriptMgr->Initialize()) {
            return ReportInitFailure("SCRIPT_MGR", code);
        }
        KvMemoryLog("OruGameMgr::Initialize: Script manager initialized");
    }
    if (gOruNetworkMgr) {
        if (int32_t code = gOruNetworkMgr->Initialize()) {
            // These two lines have always named the message manager.
            KvLog("KvGameMessageMgr::Initialize() : Could not initialize NETWORK_MGR: ", code);
            return code;
        }
        KvMemoryLog("KvGameMessageMgr::Initialize: Network manager initialized");
    }
    return 0;
}

int32_t OruGameMgr::AddChildren() {
    // The frame order. The network manager takes two places: what arrived is in before the
    // simulation runs, and what it produced goes out in the same frame.
    KvManager* state = gOruStateMgr ? gOruStateMgr->AsManager() : nullptr;
    // The position in this list is the position in the frame, so reordering it changes which
    // manager sees whose results in the same frame. The state manager needs AsManager to be listed
    // as a KvManager, which is why it is fetched separately with its own null check.
    KvManager* children[] = {gOruMessageMgr, gKvClock,    gOruInputMgr, gOruNetworkMgr, gOruSimulationMgr,
                             gOruNetworkMgr, gOruUIMgr,   gOruDataMgr,  state,          gOruAIMgr,
                             gOruScriptMgr,  gOruRulesMgr};
    for (KvManager* child : children) {
        if (child) {
            AddChild(child);
        }
    }
    if (IsTimingEnabled()) {
        // One timer for each child and one more for the whole frame: with twelve children there
        // are thirteen, where timer 0 is the frame and timer i + 1 is child i. They are set up
        // only if timing is on at this moment, which is why Update checks the timers as well as
        // the option.
        mTimers.Initialize(GetChildCount() + 1);
    }
    return 0;
}

int32_t OruGameMgr::RegisterHandlers() {
    // A failure here returns at once, so the quit-to-menu handler is not registered either.
    if (int32_t code = RegisterHandler<OruGameMgr>(kMsgID_QuitGame, this, &OruGameMgr::HandleQuit, 0)) {
        return code;
    }
    return RegisterHandler<OruGameMgr>(kMsgID_QuitToMenu, this, &OruGameMgr::HandleQuitToMenu, 0);
}

// StartGame comes last because it reads the mode flags and options held by the state manager,
// which is set up first.
void OruGameMgr::Setup() {
    if (gOruStateMgr) {
        gOruStateMgr->Setup();
    }
    OruApplyWorldSceneOptions();
    StartGame();
}

// Missing options count as timing switched off.
bool OruGameMgr::IsTimingEnabled() const {
    const OruOptions* options = GameOptions();
    return options && options->mManagerTimingFlag != 0;
}

// The screen is not open yet when this returns, since the message is only queued. Two calls in a
// row, as for MULTI_SETUP and then DIALOG_INFO_LCD, are queued in the order they were made.
void OruGameMgr::OpenScreen(const char* name) {
    KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
    open->AddParam(KvUIStr::CreateWith(KvWString("")));
    open->AddParam(KvUIStr::CreateWith(KvWString(name)));
    open->AddBool(false);
    open->SetRecipient(KvLocalPlayerSlot());
    // Screens open at the first frame's dispatch, once every manager has started.
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Queue(open);
    }
    open->RemoveRef();
}

// More than a question: when a mission was asked for but cannot start, it also clears the mission
// and TOE flags. Without the mission flag it returns false silently and changes nothing.
bool OruGameMgr::IsCommandLineMissionComplete() {
    OruStateMgr* state = gOruStateMgr;
    if (!state || !state->IsModeFlagSet(kStateFlag_Mission)) {
        return false;
    }
    const KvString mission = state->GetMissionFileName().GetFileName();
    const KvString toe = state->GetTOEFileName().GetFileName();
    const char* missing = nullptr;
    KvString missingName;
    // The checks run from the cheapest to the one that needs the file, and the first that fails
    // supplies the log text. With -mission but no -toe, the line says that no -toe file was given
    // and missingName stays empty.
    if (!state->IsModeFlagSet(kStateFlag_TOE) || toe.Length() == 0) {
        missing = "no -toe file was given";
    } else if (mission.Length() == 0 || !gOruDataMgr || gOruDataMgr->GetMissionId(mission) < 0) {
        missing = "there is no mission file ";
        // Tests both ways a TOE can be unusable: the data manager has no entry for the name, or it
        // has one whose contents are not loaded.
        missingName = mission;
    } else if (const TOEFile* file = gOruDataMgr->GetTOEByName(toe); !file || !file->mLoaded) {
        missing = "there is no TOE file ";
        missingName = toe;
    }
    if (!missing) {
        return true;
    }
    KvLog("OruGameMgr: Cannot start the mission from the command line: ", missing, missingName,
          "; start one with -mission <mission file> -toe <TOE file>, as in -mission hill_patrol.mis -toe "
          "alpha_company.toe");
    // Both flags are cleared so that code asking later does not take this run for a command line
    // mission. StartGame then goes on to the server, client and menu cases.
    state->SetModeFlag(kStateFlag_Mission, false);
    state->SetModeFlag(kStateFlag_TOE, false);
    return false;
}

// Exactly one start is chosen, and the order of the tests is the priority. A complete command line
// mission wins over the server flags, automatic serving wins over hosting, and hosting wins over
// joining as a client. The intro or the main menu comes up only when none of these applies.
void OruGameMgr::StartGame() {
    // Without a state manager there are no mode flags: the game starts as it does without any.
    OruStateMgr* state = gOruStateMgr;
    const OruOptions* options = GameOptions();
    if (IsCommandLineMissionComplete()) {
        PostStateChangeRequest(kGameState_CommandLineMission);
    } else if (state && state->IsModeFlagSet(kStateFlag_AutoServe)) {
        if (gOruSoundMgr) {
            gOruSoundMgr->SetSoundDisabled(true);
        }
        StartServer(true);
    } else if (state && state->IsModeFlagSet(kStateFlag_Server)) {
        StartServer(false);
    } else if (state && state->IsModeFlagSet(kStateFlag_Client)) {
        if (gKvClock) {
            gKvClock->Update();
        }
        KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_Disconnect));
        if (gKvGameInfoMgr) {
            // The host's address is taken from the state manager, so no search of the local
            // network is needed to find it.
            gKvGameInfoMgr->SetLanSearchOff(true);
            gKvGameInfoMgr->SelectHost(state->GetClientAddress().Chars());
        }
        OpenScreen("CONNECTING");
    } else if (!options || options->mShowIntro) {
        // Also the choice when there are no options to ask.
        OpenScreen("INTRO_MOVIE");
    } else {
        ShowMainMenu();
    }
}

// Opens the server to the network first, then sends out its settings, and finally requests the
// lobby state and screen. The dedicated flag changes three things: a value in the settings
// message, one byte of the requested state and the screen that opens.
void OruGameMgr::StartServer(bool dedicated) {
    if (gKvClock) {
        gKvClock->Update();
    }
    // Players find a server by pinging it, and join it, from the moment it starts.
    if (gKvGameInfoMgr) {
        gKvGameInfoMgr->StartServerResponders();
    }
    if (gOruNetworkMgr) {
        gOruNetworkMgr->StartServer();
    }
    const OruOptions* options = GameOptions();
    KvGameMessage* settings = KvGameMessage::Create(kMsgID_ServerSettings);
    settings->AddUInt(15);
    // The placeholder stands in for the game name, and likewise for the message of the day below,
    // when there are no options.
    settings->AddStr(options ? options->mMPGameName.Chars() : "---");
    settings->AddStr(options ? options->mMOTD.Chars() : "---");
    settings->AddBool(dedicated);
    settings->AddBool(options && options->mRemoteServerAccess != 0);
    settings->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, settings, 0);
    }
    settings->RemoveRef();
    uint32_t current = 0;
    if (gOruStateMgr) {
        // The current state is pushed before it is read, ahead of the request that replaces it.
        gOruStateMgr->PushState();
        current = gOruStateMgr->GetState();
    }
    // Only the low byte of the current state is carried over. If it is 05, a dedicated server
    // requests 0x03021605 and a hosting one 0x03021005. Without a state manager the low byte is
    // 00.
    PostStateChangeRequest(GameStateWithUpperBytes(current, 3, 2, dedicated ? 0x16 : 0x10));
    OpenScreen(dedicated ? "CLIENT_JOIN" : "MULTI_PREGAME");
}

void OruGameMgr::ShowMainMenu() {
    // The call must name the base class. ShowShell is overridden to call ShowMainMenu, so an
    // unqualified call would recurse without end.
    KvGameMgr::ShowShell();
    if (gOruStateMgr) {
        gOruStateMgr->SendStateToGroup(1, true, false, false, false);
    }
    // The close message is sent before the new screen is queued; the other way round it could
    // close the main menu too.
    PostCloseAllScreens();
    OpenScreen("MAIN");
}

// The way back from a multiplayer game: it also announces the return to the shell and posts a
// disconnect, which ShowMainMenu does not do.
void OruGameMgr::ShowMultiplayerSetup() {
    PostStateChangeRequest(kGameState_MultiplayerSetup);
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_ReturnedToShell));
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_Disconnect));
    if (gOruStateMgr) {
        gOruStateMgr->SendStateToGroup(1, true, true, true, false);
    }
    PostCloseAllScreens();
    OpenScreen("MULTI_SETUP");
    // A player voted out comes back here when the server ends his connection, and is told why
    // over the menu rather than losing the reason with the pregame.
    auto* pregame = gKvRootContainer
                        ? dynamic_cast<MPPCPregame*>(gKvRootContainer->FindChild(u"MULTI_PREGAME"))
                        : nullptr;
    // The cast gives null when the screen is absent or of another type, and then no dialog opens.
    // The dialog is requested last so that it is queued behind MULTI_SETUP.
    if (pregame && pregame->TakeKickNotice()) {
        OpenScreen("DIALOG_INFO_LCD");
    }
}

// Without a state manager the game counts as single-player and the main menu is shown.
void OruGameMgr::ReturnToShell() {
    if (gOruStateMgr && gOruStateMgr->IsMultiplayer()) {
        ShowMultiplayerSetup();
    } else {
        ShowMainMenu();
    }
}

void OruGameMgr::Update() {
    if (!IsInitialized()) {
        // Only logged: the frame still runs for whatever children there are.
        KvLog("OruGameMgr::Update() not initialized!");
    }
    // Decided once for the whole frame. If a child changes the option during its update, each
    // timer that was started is still stopped by the same rule.
    bool timing = IsTimingEnabled() && mTimers.IsInitialised();
    if (timing) {
        mTimers.Start(0);
    }
    // Anything unexpected in a frame is logged and the player goes back to the menu, rather than
    // the game ending with an exception nobody catches.
    try {
        // The count and the child are fetched again on every pass. An exception leaves the loop,
        // so the children after the one that threw miss this frame, and the one that threw keeps
        // its earlier time.
        for (int32_t i = 0; i < GetChildCount(); ++i) {
            KvRunnable* child = GetChild(i);
            if (timing) {
                mTimers.Start(static_cast<uint32_t>(i + 1));
            }
            child->Update();
            if (timing) {
                mTimers.Stop(static_cast<uint32_t>(i + 1));
                child->SetLastUpdateMs(mTimers.GetTimer(static_cast<uint32_t>(i + 1)).mLastMilliseconds);
            }
        }
    } catch (const std::exception& error) {
        KvLog("OruGameMgr::Update() : unexpected error, back to the menu: ", error.what());
        ReturnToShell();
    } catch (...) {
        KvLog("OruGameMgr::Update() : unexpected error, back to the menu");
        ReturnToShell();
    }
    if (timing) {
        // Placed after the handlers, so the frame timer is stopped even when a child threw.
        mTimers.Stop(0);
        SetLastUpdateMs(mTimers.GetTimer(0).mLastMilliseconds);
    }
}

// Posts one line per child with its share of the last timed frame. A child that took 2.5 ms of a
// 10 ms frame is shown as 25.00%.
void OruGameMgr::PostTimingReport() {
    double total = GetLastUpdateMs();
    // Written as a negation so that it turns away NaN as well as zero and negative totals, before
    // the division below.
    if (!(total > 0.0)) {
        return;
    }
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        KvRunnable* child = GetChild(i);
        char text[64];
        std::snprintf(text, sizeof text, "%.2f%%", child->GetLastUpdateMs() / total * 100.0);
        KvGameMessage* line = KvGameMessage::Create(kMsgID_TimingLine);
        line->AddInt(0);
        line->AddInt(i);
        line->AddStr(child->GetClassName());
        line->AddStr(text);
        KvPostToLocalPlayer(line);
    }
}

// Does not delete any manager itself; that is left to Terminate.
void OruGameMgr::HandleQuit(KvGameMessage* message) {
    (void)message;
    Stop();
}

void OruGameMgr::HandleQuitToMenu(KvGameMessage* message) {
    (void)message;
    // A new message with the same identifier is made for the group instead of passing on the one
    // received.
    KvGameMessage* back = KvGameMessage::Create(kMsgID_QuitToMenu);
    back->SetRecipientsMode3(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, back, 0);
    }
    back->RemoveRef();
    // ReturnToShell asks whether the game is multiplayer in order to pick the menu, so it runs
    // before Reset.
    ReturnToShell();
    Reset(0);
}

// The sections carry no name or length written here, and a missing manager writes nothing. Read
// must therefore visit the same managers in the same order, and a save loads correctly only if the
// same ones are present. A new section has to go into both lists at the same position.
void OruGameMgr::Write(KvBinaryWriter& out) const {
    const KvObject* sections[] = {gKvClock,      gOruSimulationMgr, gOruAIMgr,     gOruRulesMgr,
                                  gOruScriptMgr, gOruDisplayMgr,    gOruEffectsMgr};
    for (const KvObject* section : sections) {
        if (section) {
            section->Write(out);
        }
    }
}

void OruGameMgr::Read(KvBinaryReader& in) {
    struct Section {
        KvObject* object;
        const char* name;
    };
    // The same order as in Write. The names serve only the log line and are not compared with
    // anything in the stream.
    const Section sections[] = {{gKvClock, "clock"},        {gOruSimulationMgr, "simulation"},
                                {gOruAIMgr, "AI"},          {gOruRulesMgr, "rules"},
                                {gOruScriptMgr, "script"},  {gOruDisplayMgr, "display"},
                                {gOruEffectsMgr, "effects"}};
    // Each section takes its state only when it read whole; after a damaged one nothing further
    // is read, and the failed reader tells the caller the load failed.
    for (const Section& section : sections) {
        if (!section.object) {
            continue;
        }
        section.object->Read(in);
        if (!in.Ok()) {
            KvLog("OruGameMgr::Read - the ", section.name, " section of [", in.Source(),
                  "] is damaged, the load stops");
            // Sections read before the damaged one keep what they loaded: if the AI section fails,
            // the clock and the simulation already hold the saved state. The caller has to check
            // the reader, as this function returns nothing.
            return;
        }
    }
}

void OruGameMgr::Terminate() {
    // Makes a second call harmless, so Shutdown may follow Terminate without saving the options
    // twice.
    if (IsTerminated()) {
        return;
    }
    // The options are reached through the state manager, so they must be saved before
    // DeleteBaseManagers removes it.
    if (OruOptions* options = GameOptions()) {
        options->AdvanceShellBackgroundIndex();
        options->Save();
    }
    // The children are terminated while all the managers still exist, so one may still use another
    // as it shuts down. Only then are they unwired and deleted.
    KvManager::Terminate();
    OruUnwireManagers();
    DeleteEngineManagers();
    DeleteBaseManagers();
}

// The exact reverse of CreateEngineManagers, so that a manager goes before those created ahead of
// it. Resetting an empty slot does nothing, which is why this may run both from Terminate and from
// the destructor.
void OruGameMgr::DeleteEngineManagers() {
    Managers& m = mManagers;
    m.mNetworkMgr.reset();
    m.mGameInfoMgr.reset();
    m.mUIMgr.reset();
    m.mUIDataMgr.reset();
    m.mSoundMgr.reset();
    m.mEffectsMgr.reset();
    m.mDisplayMgr.reset();
    m.mScriptMgr.reset();
    m.mSimulationMgr.reset();
    m.mSimDataMgr.reset();
    m.mObjectMgr.reset();
    m.mAIMgr.reset();
}

// Runs after DeleteEngineManagers, since the engine managers were created on top of these.
void OruGameMgr::DeleteBaseManagers() {
    Managers& m = mManagers;
    m.mInputMgr.reset();
    m.mDataMgr.reset();
    m.mObjectFactory.reset();
    m.mFileUtils.reset();
    m.mRulesMgr.reset();
    m.mStateMgr.reset();
    // Last of all: every manager above unregisters its handlers from it as it goes.
    m.mMessageMgr.reset();
    // The constants and the clock were made before the message manager and so outlive it.
    mConstants.reset();
    m.mClock.reset();
}
