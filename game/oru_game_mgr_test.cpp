/*
 * Runs the game manager through whole lives of a game: start-up, Setup, Start, frame updates,
 * events, saves, loads and shutdown. A test starts its game with the fixture's InitializeGame, and
 * puts a failing, throwing or noting manager into the slots between Create and that call. Posted
 * messages wait for a later Update to be dispatched, so tests register small noter objects, run
 * frames and compare what the noters collected. The games share state of the process: the manager
 * globals, the platform's event queue, the working folder and the list of noted updates, which is
 * why the fixture resets what it can before and after a test. A noter is unregistered while the
 * message manager still exists and before the noter goes out of scope.
 */
#include "game/oru_game_mgr.h"

#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "data/data_mgr.h"
#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "display/input_impl.h"
#include "display/oru_display_mgr.h"
#include "display/oru_input_mgr.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/ai_mgr.h"
#include "framework/managers/audio_mgr.h"
#include "framework/managers/effects_mgr.h"
#include "framework/managers/game_data_mgr.h"
#include "framework/managers/input_mgr.h"
#include "framework/managers/ui_data_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_mgr.h"
#include "framework/messages/network_hand_off.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/network_status.h"
#include "framework/objects/object_factory.h"
#include "framework/objects/object_mgr.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "game/game_main.h"
#include "net/game/game_info_mgr.h"
#include "net/game/game_info_reply_packet.h"
#include "net/game/oru_network_mgr.h"
#include "net/game/server_query.h"
#include "net/library/lan_browser.h"
#include "net/library/network_startup.h"
#include "net/library/tcp_ip_protocol.h"
#include "objects/object_classes.h"
#include "platform/files/path.h"
#include "platform/input/input_devices.h"
#include "platform/sockets/udp_socket.h"
#include "platform/window/window.h"
#include "script/oru_script_mgr.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/sim_data_mgr.h"
#include "simulation/simulation_mgr.h"
#include "sound/sound_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/game/running_game.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/net/scripted_client.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/oru_ui_mgr.h"
#include "world/scene/sim_scene.h"

namespace {

// One list for the noting managers together, so that the order between different managers can be
// compared and not just their counts. It outlives a test, so SetUp empties it.
std::vector<std::string> gGameMgrUpdates;

// A manager of the game that notes each of its frame steps.
template <typename Base> class UpdateNotingMgr : public Base {
public:
    void Update() override {
        // The name is noted before the base's step, so the list holds the order in which steps
        // begin. The this-> is needed because Base is a template parameter: without it the
        // compiler would not look for GetClassName there.
        gGameMgrUpdates.push_back(this->GetClassName());
        Base::Update();
    }
};

// The base's Initialize is not called, so the simulation manager stays uninitialised. Start-up
// counts 0 as success, and 7 is a value that can be recognised again in the return code and in the
// log.
class SimMgrFailingWith7 : public OruSimulationMgr {
public:
    int32_t Initialize() override { return 7; }
};

// Does for the network manager what the template does for the others. It stands twice among the
// game's children, so its name is expected twice for a pass.
class NetworkMgrNotingUpdates : public OruNetworkMgr {
public:
    void Update() override {
        gGameMgrUpdates.push_back(GetClassName());
        OruNetworkMgr::Update();
    }
};

// One game manager per test, run in a folder of its own (the options file is read from and
// saved to it), taken down in order at the end. Time moves only as the test moves it, and a
// little with every reading so that start-up's clock measurement ends.
class OruGameMgrTest : public ::testing::Test {
protected:
    // If an ASSERT fails here, googletest skips the test's body but still runs TearDown, so
    // TearDown has to cope with a game that was never created. The start folder is read before the
    // change of folder, as it could not be found out afterwards.
    void SetUp() override {
        gGameMgrUpdates.clear();
        PlatClearEvents();
        // One off-screen context for every game of the process: each making its own costs a second.
        OruDisplayMgr::UseOffscreenContext(TsSharedGLContext(nullptr));
        ASSERT_NE(getcwd(mStartFolder, sizeof mStartFolder), nullptr);
        ASSERT_EQ(chdir(mRoot.Path().c_str()), 0);
    }
    // The game stops first, while the temporary folder is still the working folder, so files
    // written during the stop land in it. The process then goes back to its start folder before
    // mRoot, destroyed after TearDown, goes away. Some tests have already shut the game down or
    // released it by now, and TsStopGame runs for them too.
    void TearDown() override {
        TsStopGame();
        OruDisplayMgr::UseOffscreenContext(nullptr);
        PlatClearEvents();
        EXPECT_EQ(chdir(mStartFolder), 0);
    }
    // Creates and initialises the game and returns start-up's code, 0 for success. It calls
    // neither Setup nor Start, which leaves the test room to change options, register noters or
    // set the LAN target before the first screen and state are chosen. The network manager is
    // checked for null because the code may be that of a failed start.
    int32_t InitializeGame(const char* commandLine = "") {
        const int32_t code = TsStartGame(mClock, commandLine);
        // A server's query port keeps to the loopback, on a free port.
        if (gOruNetworkMgr) {
            // Port 0 lets the system pick a free port, so tests do not collide with other
            // programs. The second game port is handed back as it was, which leaves it unchanged
            // by this call.
            gOruNetworkMgr->SetLocalBinding(kPlatLoopbackHost, 0, gOruNetworkMgr->GetSecondGamePort());
        }
        return code;
    }
    // Wraps the body in the file's root element; the body brings its own indentation and line
    // ends. It has to run before InitializeGame, since the options are read during start-up, and
    // it replaces what the shutdown of an earlier game in the same test saved.
    void WriteOptions(const std::string& body) {
        mRoot.Write("options.xml", "<OptionsFile>\n" + body + "</OptionsFile>\n");
    }
    // Declared first and therefore destroyed last, after the time source and the log capture.
    TsTempDir mRoot;
    // getcwd returns null if the path does not fit in these bytes, which SetUp asserts against.
    char mStartFolder[4096] = {};
    // One time source for the whole test, so time keeps running forward when a test starts several
    // games one after the other.
    TsFakeTimeSource mClock{1000000000ull};
    // Collects the log of the whole test. A test that looks for the message of one particular step
    // clears it just before that step.
    TsLogCapture mLog;
};

// Checks three things about a failed start: the managers ahead of the failing one stay
// initialised, those behind it are not touched, and the failing manager's own code comes back
// unchanged.
TEST_F(OruGameMgrTest, FirstFailingManagerStopsStartUpWithItsCode) {
    // Create fills the manager slots but initialises nothing, so a slot can be replaced here. The
    // later InitializeGame goes on with this game manager; replacing a slot after it would be too
    // late for start-up to meet the substitute.
    OruGameMgr::Create()->GetManagers().mSimulationMgr = std::make_unique<SimMgrFailingWith7>();
    EXPECT_EQ(InitializeGame(), 7);
    EXPECT_TRUE(mLog.Contains("OruGameMgr::Initialize() : Could not initialize SIM_MGR: 7"));
    EXPECT_TRUE(gOruStateMgr->IsInitialized()) << "initialised third";
    EXPECT_TRUE(gOruUIMgr->IsInitialized()) << "initialised before the simulation manager";
    EXPECT_TRUE(gOruInputMgr->IsInitialized());
    EXPECT_FALSE(gOruScriptMgr->IsInitialized()) << "after the failure nothing is initialised";
    EXPECT_FALSE(gOruNetworkMgr->IsInitialized());
    EXPECT_FALSE(gOruGameMgr->IsInitialized());
    // No manager was added as a child, although several were initialised, so a frame of this game
    // would have nothing to step.
    EXPECT_EQ(gOruGameMgr->GetChildCount(), 0);
}

// The outfit file is written before the start because start-up loads it, by a path relative to the
// working folder. It is the one outfit in a fresh folder, so its index is 0.
TEST_F(OruGameMgrTest, TheDataManagerServesItsInterfacesAndLoadsFromTheGamesRoot) {
    mRoot.Write("data/outfits/woodland.off", "<OutfitFile>\n\t<NameToken>W</NameToken>\n</OutfitFile>\n");
    ASSERT_EQ(InitializeGame(), 0);
    ASSERT_NE(gOruDataMgr, nullptr);
    // With several base classes the address of a base part need not equal that of the whole
    // object, so the cast names the very pointer the global should hold. The same goes for the
    // other interface comparisons below.
    EXPECT_EQ(gIOruDataMgr, static_cast<IOruDataMgr*>(gOruDataMgr));
    EXPECT_EQ(gKvGameDataMgr, static_cast<KvGameDataMgr*>(gOruDataMgr));
    EXPECT_TRUE(gOruDataMgr->IsInitialized());
    EXPECT_EQ(gIOruDataMgr->FindOutfitIndex(KvString("woodland.off")), 0);
}

TEST_F(OruGameMgrTest, TheDisplayManagerServesItsInterfaceAndStartUpRegistersActorsAndKitEntries) {
    ASSERT_EQ(InitializeGame(), 0);
    ASSERT_NE(gOruDisplayMgr, nullptr);
    EXPECT_EQ(gIOruDisplayMgr, static_cast<IOruDisplayMgr*>(gOruDisplayMgr));
    ASSERT_NE(gKvObjectFactory, nullptr);
    // Actor files, the kit entry base, firearms, thrown and hand-held items.
    for (int classId : {143, 64, 65, 66, 80}) {
        // The created object comes with a reference that belongs to the caller, and RemoveRef at
        // the end of the loop gives it up.
        KvObject* object = gKvObjectFactory->Create(static_cast<uint16_t>(classId));
        ASSERT_NE(object, nullptr) << classId;
        EXPECT_EQ(object->GetClassId(), classId);
        object->RemoveRef();
    }
}

// The log line carries the message manager's name, not the game manager's as in the simulation
// manager's failure: the network manager is initialised from there. Its code still has to pass
// through both levels and come out of start-up as -3.
TEST_F(OruGameMgrTest, NetworkFailureIsLoggedWithItsCode) {
    class FailingNetworkMgr : public OruNetworkMgr {
    public:
        int32_t Initialize() override { return -3; }
    };
    OruGameMgr::Create()->GetManagers().mNetworkMgr = std::make_unique<FailingNetworkMgr>();
    EXPECT_EQ(InitializeGame(), -3);
    EXPECT_TRUE(mLog.Contains("KvGameMessageMgr::Initialize() : Could not initialize NETWORK_MGR: -3"));
    EXPECT_FALSE(gOruGameMgr->IsInitialized());
}

// Compares the order twice, first as the list of children and then as the steps that really ran.
// Of the twelve children, Messaging, Clock, Game State and Rules are not replaced by noting
// managers, so eight names are expected for a pass and 24 for the three passes.
TEST_F(OruGameMgrTest, FramePassesUpdateTheChildrenInFrameOrder) {
    OruGameMgr::Managers& managers = OruGameMgr::Create()->GetManagers();
    managers.mNetworkMgr = std::make_unique<NetworkMgrNotingUpdates>();
    managers.mInputMgr = std::make_unique<UpdateNotingMgr<OruInputMgr>>();
    managers.mSimulationMgr = std::make_unique<UpdateNotingMgr<OruSimulationMgr>>();
    managers.mUIMgr = std::make_unique<UpdateNotingMgr<OruUIMgr>>();
    managers.mDataMgr = std::make_unique<UpdateNotingMgr<OruDataMgr>>();
    managers.mAIMgr = std::make_unique<UpdateNotingMgr<OruAIMgr>>();
    managers.mScriptMgr = std::make_unique<UpdateNotingMgr<OruScriptMgr>>();
    ASSERT_EQ(InitializeGame(), 0);

    std::vector<std::string> children;
    for (int32_t i = 0; i < gOruGameMgr->GetChildCount(); ++i) {
        children.push_back(gOruGameMgr->GetChild(i)->GetClassName());
    }
    EXPECT_EQ(children,
              (std::vector<std::string>{"Messaging", "Clock", "Input", "Network", "Simulation", "Network",
                                        "UI", "Data Manager", "Game State", "AI", "Scripting", "Rules"}));

    // The note list is not emptied between start-up and the comparison below, so a manager stepped
    // by InitializeGame, Setup or Start would show up as an extra name and fail the test.
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    const int kPasses = 3;
    for (int pass = 0; pass < kPasses; ++pass) {
        mClock.AdvanceMs(16);
        gOruGameMgr->Update();
    }
    std::vector<std::string> expected;
    for (int pass = 0; pass < kPasses; ++pass) {
        expected.insert(expected.end(), {"Input", "Network", "Simulation", "Network", "UI", "Data Manager",
                                         "AI", "Scripting"});
    }
    EXPECT_EQ(gGameMgrUpdates, expected);
    // A manager that was stepped before it was ready would have said so in the log.
    EXPECT_FALSE(mLog.Contains("not initialized"));
}

// Notes the game messages the window events turn into, with their one parameter.
struct WindowMessageNoter {
    // Turns the first parameter into a plain number so that characters and flags fit into one
    // list: a typed 'q' gives 113, a true flag 1. A message without a parameter gives -999, which
    // no test expects, so it shows as a mismatch and not as a crash.
    void OnMessage(KvGameMessage* message) {
        const KvObject* param = message->GetParam(0);
        int32_t value = !param                                 ? -999
                        : message->GetId() == kMsgID_CharTyped ? param->GetChar()
                                                               : param->GetBool();
        // Id and value are copied out, so the list does not depend on how long the message lives
        // after the handler returns.
        mSeen.emplace_back(message->GetId(), value);
    }
    std::vector<std::pair<uint16_t, int32_t>> mSeen;
};

// Adds a noter of window messages to the game fixture. A test calls Listen itself, because the
// message manager to register with exists only once the game has been created.
class OruGameEventTest : public OruGameMgrTest {
protected:
    // Makes one handler object for each id and hands it to the message manager. The test keeps no
    // pointer to the handlers; TearDown removes them together by the address of mNoter, which
    // serves as their identity.
    void Listen() {
        for (uint16_t id : {kMsgID_WindowFocus, kMsgID_AppActive, kMsgID_CharTyped, kMsgID_QuitGame}) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<WindowMessageNoter>(&mNoter, &WindowMessageNoter::OnMessage), 0,
                1);
        }
    }
    // The handlers go before the base class stops the game, since the message manager goes away
    // with it. The global is null if the game was never created or has already been shut down, and
    // then there is nothing to take off.
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mNoter));
        }
        OruGameMgrTest::TearDown();
    }
    WindowMessageNoter mNoter;
};

// Queues six events and delivers them with one pump, without a frame update. The noted list must
// match in order and number, so an event that made two messages, or none, would fail.
TEST_F(OruGameEventTest, EachEventBecomesItsGameMessageAfterTheUISawIt) {
    ASSERT_EQ(InitializeGame(), 0);
    gOruGameMgr->Start();
    Listen();
    ASSERT_NE(gOruDisplayMgr->GetWindow(), nullptr);
    EXPECT_EQ(gOruDisplayMgr->GetWindow()->GetTitle(), kGameTitle);

    // The flag of an event matters for AppActive alone: the focus cases both carry false, and
    // their value 1 or 0 comes from the kind of event. The third field is the character and is 0
    // for events that have none.
    const struct {
        PlatEvent event;
        uint16_t id;
        int32_t value;
    } cases[] = {
        {{PlatEventKind::FocusGained, false, 0}, kMsgID_WindowFocus, 1},
        {{PlatEventKind::FocusLost, false, 0}, kMsgID_WindowFocus, 0},
        {{PlatEventKind::AppActive, true, 0}, kMsgID_AppActive, 1},
        {{PlatEventKind::AppActive, false, 0}, kMsgID_AppActive, 0},
        {{PlatEventKind::Char, false, 'q'}, kMsgID_CharTyped, 'q'},
        // Only the low byte travels: the game's text is 8-bit.
        {{PlatEventKind::Char, false, 0x141}, kMsgID_CharTyped, 0x41},
    };
    std::vector<std::pair<uint16_t, int32_t>> expected;
    for (const auto& c : cases) {
        PlatPushEvent(c.event);
        expected.emplace_back(c.id, c.value);
    }
    // The counter may already stand above zero after start-up, so the test compares the
    // difference.
    const int32_t seenBefore = gOruUIMgr->GetWindowEventCount();
    // True means that no quit was met while the queue was emptied.
    EXPECT_TRUE(PumpGameEvents());
    EXPECT_EQ(mNoter.mSeen, expected);
    EXPECT_EQ(gOruUIMgr->GetWindowEventCount(), seenBefore + 6) << "the UI sees each event first";
    EXPECT_TRUE(gOruGameMgr->IsRunning());
}

// Puts a character before the quit and a focus change behind it. The pump handles the first two
// and stops, so one event stays in the queue; a second pump then meets it with the game no longer
// running.
TEST_F(OruGameEventTest, QuitPostsQuitGameStopsTheGameAndLeavesLaterEventsForLater) {
    ASSERT_EQ(InitializeGame(), 0);
    gOruGameMgr->Start();
    Listen();
    PlatPushEvent({PlatEventKind::Char, false, 'a'});
    PlatPushEvent({PlatEventKind::Quit, false, 0});
    PlatPushEvent({PlatEventKind::FocusLost, false, 0});

    EXPECT_FALSE(PumpGameEvents()) << "the frame's events end at the quit";
    EXPECT_EQ(mNoter.mSeen,
              (std::vector<std::pair<uint16_t, int32_t>>{{kMsgID_CharTyped, 'a'}, {kMsgID_QuitGame, 1}}));
    EXPECT_FALSE(gOruGameMgr->IsRunning());
    EXPECT_FALSE(gOruAIMgr->IsRunning()) << "children stop with it";
    EXPECT_EQ(PlatPendingEventCount(), 1);

    // Stopped: nothing reaches the UI and no game message is made.
    const int32_t seen = gOruUIMgr->GetWindowEventCount();
    // The result tells whether a quit was met, not whether the game is running: it is true here
    // although the game has stopped. The focus change left over makes neither a UI event nor a
    // message.
    EXPECT_TRUE(PumpGameEvents());
    EXPECT_EQ(gOruUIMgr->GetWindowEventCount(), seen);
    EXPECT_EQ(mNoter.mSeen.size(), 2u);
}

TEST_F(OruGameEventTest, QuitStopsTheGameEvenWithoutAHandlerOf151) {
    ASSERT_EQ(InitializeGame(), 0);
    gOruGameMgr->Start();
    // Takes away the game manager's own handler, so the quit message can no longer be what stops
    // the game. The pump has to stop it directly.
    gKvGameMessageMgr->UnregisterProcessor(kMsgID_QuitGame, gOruGameMgr);
    PlatPushEvent({PlatEventKind::Quit, false, 0});
    EXPECT_FALSE(PumpGameEvents());
    EXPECT_FALSE(gOruGameMgr->IsRunning());
}

// Notes the screens asked for, as the screens would see them.
struct ScreenRequestNoter {
    // Takes the screen's name from the second parameter and narrows its 16-bit units to char,
    // which keeps names in plain ASCII intact. A request without a name is stored as an empty
    // string, so it still counts in the list.
    void OnOpenScreen(KvGameMessage* message) {
        const char16_t* units = message->GetParam(1) ? message->GetParam(1)->GetUIStr() : nullptr;
        std::string name;
        for (; units && *units; ++units) {
            name += static_cast<char>(*units);
        }
        mScreens.push_back(name);
    }
    std::vector<std::string> mScreens;
};

// Setup and Start may post the request for the first screen but must not deliver it: the noter
// stays empty until the first Update dispatches the queue. The folder holds no options file here,
// so the intro setting has its default and the movie comes first.
TEST_F(OruGameMgrTest, FirstScreenOpensAtTheFirstFramesDispatchNotDuringSetup) {
    ASSERT_EQ(InitializeGame(), 0);
    ScreenRequestNoter noter;
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_OpenScreen,
        new KvGameMessageHandler<ScreenRequestNoter>(&noter, &ScreenRequestNoter::OnOpenScreen), 0, 1);
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    EXPECT_TRUE(noter.mScreens.empty());
    gOruGameMgr->Update();
    EXPECT_EQ(noter.mScreens, std::vector<std::string>{"INTRO_MOVIE"});

    // Quit to menu goes back to the shell's main menu.
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
    // Posting has just queued the message; this frame delivers it, and the request for the main
    // menu that follows from it.
    gOruGameMgr->Update();
    EXPECT_EQ(noter.mScreens, (std::vector<std::string>{"INTRO_MOVIE", "MAIN"}));
    EXPECT_TRUE(gOruGameMgr->IsRunning());
    // The noter is a local variable and the game runs on until TearDown, so it has to be taken off
    // before the test returns.
    gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&noter));
}

// The game manager is created but not initialised, so Update finds nothing to run and must say so.
// Two calls give two lines, which shows that the message is not held back after its first
// appearance.
TEST_F(OruGameMgrTest, UpdateBeforeInitialisationIsLoggedEachFrame) {
    OruGameMgr::Create();
    gOruGameMgr->Update();
    gOruGameMgr->Update();
    int lines = 0;
    for (const std::string& message : mLog.Messages()) {
        // The comparison yields a bool, which adds 1 for a matching line and 0 for another.
        lines += message.find("OruGameMgr::Update() not initialized!") != std::string::npos;
    }
    EXPECT_EQ(lines, 2);
}

// Notes the start-up messages the game manager sends, as their handlers would see them.
struct StartMessageNoter {
    void OnStateRequest(KvGameMessage* message) { mStates.push_back(message->GetParam(0)->GetULong()); }
    // The parameters are read by position: the value, the game name, a second string, then the
    // dedicated and the remote access flags. The strings are copied into std::string, so they
    // outlive the message.
    void OnServerSettings(KvGameMessage* message) {
        mSettings.push_back({message->GetParam(0)->GetUInt(), message->GetParam(1)->GetStr(),
                             message->GetParam(2)->GetStr(), message->GetParamBool(3),
                             message->GetParamBool(4)});
    }
    // Disconnect and HostSelected share this handler and its list, so the order in which the two
    // arrive is checked as well.
    void OnOther(KvGameMessage* message) { mOthers.push_back(message->GetId()); }
    // Belongs between InitializeGame, which makes the message manager, and whatever the test wants
    // to see: before Setup to catch the first requests, or after the first frame to leave them
    // out. The screen requests go to a noter object of their own.
    void Register() {
        KvGameMessageMgr* mgr = gKvGameMessageMgr;
        using Handler = KvGameMessageHandler<StartMessageNoter>;
        mgr->RegisterProcessor(kMsgID_StateChangeRequest,
                               new Handler(this, &StartMessageNoter::OnStateRequest), 100, 1);
        mgr->RegisterProcessor(kMsgID_ServerSettings, new Handler(this, &StartMessageNoter::OnServerSettings),
                               100, 1);
        mgr->RegisterProcessor(kMsgID_Disconnect, new Handler(this, &StartMessageNoter::OnOther), 100, 1);
        mgr->RegisterProcessor(kMsgID_HostSelected, new Handler(this, &StartMessageNoter::OnOther), 100, 1);
        mgr->RegisterProcessor(
            kMsgID_OpenScreen,
            new KvGameMessageHandler<ScreenRequestNoter>(&mScreens, &ScreenRequestNoter::OnOpenScreen), 100,
            1);
    }
    // Handlers are removed by the address of the object they serve, and the screen noter is a
    // second object, so it takes two calls. The message manager must still exist, so this comes
    // before Shutdown.
    void Unregister() {
        gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(this));
        gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mScreens));
    }
    struct Settings {
        uint32_t mValue;
        std::string mGameName;
        std::string mMotd;
        bool mDedicated;
        bool mRemoteAccess;
    };
    std::vector<uint32_t> mStates;
    std::vector<Settings> mSettings;
    std::vector<uint16_t> mOthers;
    ScreenRequestNoter mScreens;
};

// Plays ten command lines, each with a complete game, and reads the order of precedence off the
// results. A mission whose files exist wins over -server, and -autoserve wins over -server. A
// mission whose file is missing counts for nothing, so the intro setting decides, as it does for
// an empty line.
TEST_F(OruGameMgrTest, FirstStateAndScreenFollowTheCommandLineInItsOrderOfPrecedence) {
    // Set into the low bits of the state codes, which are zero there, so it can be read back
    // unchanged: 0x03021600 | 1 is 0x03021601 for -autoserve, and 0x03021000 | 1 is 0x03021001 for
    // -server.
    const uint32_t kStartState = 1;
    // An empty list is an expectation too: with the intro on and no usable mission, a screen is
    // asked for but no state change, while with the intro off both are.
    const struct {
        const char* line;
        bool showIntro;
        std::vector<uint32_t> states;
        std::vector<std::string> screens;
        int serverSettings; // -1 none, else the dedicated flag sent
        std::vector<uint16_t> others;
    } cases[] = {
        // With its files there the mission loads in the first frame, and the request comes once
        // more as it does; the state manager drops the duplicate.
        {"-mission training_yard.mis -toe alpha_company.toe", true, {0x06011A00, 0x06011A00}, {}, -1, {}},
        {"-server -mission training_yard.mis -toe alpha_company.toe",
         true,
         {0x06011A00, 0x06011A00},
         {},
         -1,
         {}},
        {"-mission m.xml", true, {}, {"INTRO_MOVIE"}, -1, {}},
        {"-mission m.xml", false, {0x03010000}, {"MAIN"}, -1, {}},
        {"-autoserve", true, {0x03021600 | kStartState}, {"CLIENT_JOIN"}, 1, {}},
        {"-server -autoserve", true, {0x03021600 | kStartState}, {"CLIENT_JOIN"}, 1, {}},
        // The host's own join, admitted at once, opens the pre-game screen once more.
        {"-server", true, {0x03021000 | kStartState}, {"MULTI_PREGAME", "MULTI_PREGAME"}, 0, {}},
        // The connect screen asks for the client's lobby once the host is selected.
        {"-client host.example:2400",
         true,
         {0x03031000 | kStartState},
         {"CONNECTING", "DIALOG_CONNECT"},
         -1,
         {kMsgID_Disconnect, kMsgID_HostSelected}},
        {"", true, {}, {"INTRO_MOVIE"}, -1, {}},
        {"", false, {0x03010000}, {"MAIN"}, -1, {}},
    };
    // A command-line mission starts only when its mission and TOE files are there.
    TsCopySampleData(mRoot);
    // The sample data is copied once and serves the whole loop, since the games run one after the
    // other in the same folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("command line \"") + c.line + "\", intro " + (c.showIntro ? "on" : "off"));
        ASSERT_EQ(InitializeGame(c.line), 0);
        // The shutdown of one case saves the options file that the next case reads, so the setting
        // is made anew for each. It needs the state manager, so it follows InitializeGame, and it
        // must come before Setup for the choice of the first screen to see it.
        gOruStateMgr->GetOruOptions()->mShowIntro = c.showIntro ? 1 : 0;
        StartMessageNoter noter;
        noter.Register();
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        EXPECT_TRUE(noter.mScreens.mScreens.empty()) << "screens open at the first frame";
        gOruGameMgr->Update();

        EXPECT_EQ(noter.mStates, c.states);
        EXPECT_EQ(noter.mScreens.mScreens, c.screens);
        EXPECT_EQ(noter.mOthers, c.others);
        // An empty list has no last element to compare with, so the intro cases are left out.
        if (!c.states.empty()) {
            EXPECT_EQ(gOruStateMgr->GetState(), c.states.back()) << "the state manager took the request";
        }
        // Translates the table's -1 into no message and both 0 and 1 into one. It is an ASSERT
        // because the lines below read the first entry.
        ASSERT_EQ(noter.mSettings.size(), c.serverSettings < 0 ? 0u : 1u);
        if (c.serverSettings >= 0) {
            const StartMessageNoter::Settings& settings = noter.mSettings[0];
            EXPECT_EQ(settings.mValue, 15u);
            EXPECT_EQ(settings.mGameName, "---");
            EXPECT_EQ(settings.mMotd, "---");
            EXPECT_EQ(settings.mDedicated, c.serverSettings == 1);
            EXPECT_FALSE(settings.mRemoteAccess);
        }
        EXPECT_EQ(gOruSoundMgr->IsSoundDisabled(), c.serverSettings == 1) << "a dedicated server is silent";
        // The two flags part for a plain -server: its entry is 0, so sound stays on while the
        // responders run. With -autoserve the entry is 1, so sound is off and the responders run;
        // with -1 sound is on and there are no responders.
        EXPECT_EQ(gKvGameInfoMgr->AreServerRespondersRunning(), c.serverSettings >= 0)
            << "a server answers pings";
        // Only the -client line expects such messages. Its host.example:2400 must have been split
        // at the colon into host name and port, and the search for LAN servers must be off.
        if (!c.others.empty()) {
            EXPECT_TRUE(gKvGameInfoMgr->IsLanSearchOff());
            const KvHostAddressSet& host = gKvNetworkMgr->GetHostAddresses();
            EXPECT_STREQ(host.mGameAddress.GetHostText(), "host.example");
            EXPECT_EQ(host.mGameAddress.GetPort(), 2400);
        }
        // The order of these three steps matters. The noter dies at the end of the iteration and
        // Shutdown takes the message manager away, so it is unregistered first; RemoveRef then
        // gives up the game manager itself, which still exists after Shutdown.
        noter.Unregister();
        gOruGameMgr->Shutdown();
        gOruGameMgr->RemoveRef();
    }
}

// The counterpart of quitting from the shell, which leads to MAIN: a multiplayer game leads to
// MULTI_SETUP and asks for the matching state.
TEST_F(OruGameMgrTest, QuitToMenuDuringAMultiplayerGameGoesBackToTheMultiplayerSetup) {
    ASSERT_EQ(InitializeGame("-server"), 0);
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    ASSERT_TRUE(gOruStateMgr->IsMultiplayer());
    // The noter joins after the first frame, so the requests made while the server started, such
    // as the pre-game screen, are not in its lists.
    StartMessageNoter noter;
    noter.Register();
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
    gOruGameMgr->Update();
    EXPECT_EQ(noter.mStates, std::vector<uint32_t>{kGameState_MultiplayerSetup});
    EXPECT_EQ(noter.mScreens.mScreens, std::vector<std::string>{"MULTI_SETUP"});
    noter.Unregister();
}

// Shutdown raises the stored index by one and starts over after 4: 3 is saved as 4, 4 as 0 and 0
// as 1. The index is therefore in the range 0 to 4, and the next start shows another background.
TEST_F(OruGameMgrTest, ShutDownMovesTheShellBackgroundOnAndSavesTheOptions) {
    const struct {
        int stored;
        int saved;
    } cases[] = {{3, 4}, {4, 0}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Overwrites the file saved by the case before, so the cases do not depend on one another.
        WriteOptions("\t<ShellBackgroundIndex>" + std::to_string(c.stored) + "</ShellBackgroundIndex>\n");
        ASSERT_EQ(InitializeGame(), 0);
        gOruGameMgr->Shutdown();
        EXPECT_EQ(gOruStateMgr, nullptr) << "the game manager deletes the state manager";
        gOruGameMgr->RemoveRef();
        // The file is read after the shutdown because that is when the new index is written.
        std::string saved = mRoot.Read("options.xml");
        EXPECT_NE(saved.find("<ShellBackgroundIndex>" + std::to_string(c.saved) + "</ShellBackgroundIndex>"),
                  std::string::npos)
            << saved;
    }
}

// Runs one frame with the option off and one with it on. Without timing, the durations stay at
// zero and the report sends no lines; with it, there is one line for each child.
TEST_F(OruGameMgrTest, ShowFrameRateTimesEachChildAndReportsItsShare) {
    const bool kFlags[] = {false, true};
    for (bool on : kFlags) {
        SCOPED_TRACE(on);
        WriteOptions(std::string("\t<Graphics>\n\t\t<ShowFrameRate>") + (on ? "TRUE" : "FALSE") +
                     "</ShowFrameRate>\n\t</Graphics>\n");
        ASSERT_EQ(InitializeGame(), 0);
        ASSERT_EQ(gOruGameMgr->IsTimingEnabled(), on);
        // Keeps two of the line's parameters: the third is the child's name and the fourth its
        // share, as text with a percent sign. Both lists grow together, so the same index means
        // the same child.
        struct TimingNoter {
            void OnLine(KvGameMessage* message) {
                mNames.push_back(message->GetParam(2)->GetStr());
                mShares.push_back(message->GetParam(3)->GetStr());
            }
            std::vector<std::string> mNames;
            std::vector<std::string> mShares;
        } lines;
        gKvGameMessageMgr->RegisterProcessor(
            kMsgID_TimingLine, new KvGameMessageHandler<TimingNoter>(&lines, &TimingNoter::OnLine), 0, 1);
        gOruGameMgr->Start();
        // Fake time stands still within a step unless reading it moves it. With an advance at each
        // reading, a timed step has a duration above zero; the advance is turned off again once
        // the frame is over.
        mClock.SetStepPerRead(1000);
        gOruGameMgr->Update();
        mClock.SetStepPerRead(0);
        // The lines are checked without another frame in between, so the report has to reach the
        // handlers within this call.
        gOruGameMgr->PostTimingReport();

        const int32_t count = gOruGameMgr->GetChildCount();
        EXPECT_EQ(gOruGameMgr->GetLastUpdateMs() > 0.0, on);
        // The clock reads the time, so its step takes some.
        EXPECT_EQ(gOruGameMgr->GetChild(1)->GetLastUpdateMs() > 0.0, on);
        EXPECT_EQ(lines.mNames.size(), on ? static_cast<size_t>(count) : 0u);
        if (on) {
            // Index 3 is the first of the two Network entries in the order of the children:
            // Messaging, Clock, Input, Network.
            EXPECT_EQ(lines.mNames[3], "Network");
            EXPECT_NE(lines.mShares[3].find('%'), std::string::npos);
        }
        // The noter belongs to this pass of the loop, and the message manager goes away in the
        // next line, so this is the last moment to remove it.
        gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&lines));
        gOruGameMgr->Shutdown();
        gOruGameMgr->RemoveRef();
    }
}

// Checks the globals through which the program's parts reach one another, while the game is up and
// after its shutdown. After start-up they point to the managers in the game's slots, or to fixed
// instances for a few interfaces. After shutdown one group goes back to default objects that can
// still be called, and the other becomes null.
TEST_F(OruGameMgrTest, EveryInterfaceWhoseProviderExistsIsFilledByItAndEmptiedAtShutDown) {
    ASSERT_EQ(InitializeGame(), 0);
    // A reference into the game manager, so it shows the slots as they are at the time. It is used
    // up to the shutdown and not after it, when the managers are gone.
    const OruGameMgr::Managers& m = gOruGameMgr->GetManagers();
    EXPECT_EQ(gIOruStateMgr, static_cast<IOruStateMgr*>(m.mStateMgr.get()));
    EXPECT_EQ(gIOruDataMgr, static_cast<IOruDataMgr*>(m.mDataMgr.get()));
    EXPECT_EQ(gIOruNetworkMgr, static_cast<IOruNetworkMgr*>(m.mNetworkMgr.get()));
    EXPECT_EQ(gIOruSimulationMgr, static_cast<IOruSimulationMgr*>(m.mSimulationMgr.get()));
    EXPECT_EQ(gIOruScriptMgr, static_cast<IOruScriptMgr*>(m.mScriptMgr.get()));
    EXPECT_EQ(gIOruUIMgr, static_cast<IOruUIMgr*>(m.mUIMgr.get()));
    EXPECT_EQ(gIOruDisplayMgr, static_cast<IOruDisplayMgr*>(m.mDisplayMgr.get()));
    EXPECT_EQ(gIKvDisplayMgr, static_cast<IKvDisplayMgr*>(m.mDisplayMgr.get()));
    EXPECT_EQ(gKvDisplaySize, static_cast<IKvDisplaySize*>(m.mDisplayMgr.get()));
    EXPECT_EQ(gIOruSoundMgr, static_cast<IOruSoundMgr*>(m.mSoundMgr.get()));
    EXPECT_EQ(gIOruAIMgr, static_cast<IOruAIMgr*>(m.mAIMgr.get()));
    EXPECT_EQ(gIOruEffectsMgr, static_cast<IOruEffectsMgr*>(m.mEffectsMgr.get()));
    EXPECT_EQ(gIOruInputMgr, static_cast<IOruInputMgr*>(m.mInputMgr.get()));
    // This global does not point to the input manager but to a separate single instance. The next
    // two are also served by instances of their own and not by a manager in a slot.
    EXPECT_EQ(gKvInput, static_cast<IKvInput*>(&KvInputImpl::GetInstance()));
    EXPECT_EQ(gIKvPortalControllerInfo, &OruSimPortalControllerInfo::Instance());
    EXPECT_EQ(gIOruSimObjectClasses, &OruObjectClasses::Instance());

    // The framework's bases answer with the engine's own managers.
    EXPECT_EQ(gKvAIMgr, m.mAIMgr.get());
    EXPECT_EQ(gKvInputMgr, m.mInputMgr.get());
    EXPECT_EQ(gKvAudioMgr, m.mSoundMgr.get());
    EXPECT_EQ(gKvEffectsMgr, m.mEffectsMgr.get());
    EXPECT_EQ(gKvGameDataMgr, m.mDataMgr.get());
    EXPECT_EQ(gKvUIDataMgr, m.mUIDataMgr.get());
    EXPECT_EQ(gOruStateMgr, m.mStateMgr.get());
    EXPECT_EQ(gKvGameStateMgr, m.mStateMgr.get());
    EXPECT_EQ(gKvGameStateView, &m.mStateMgr->GetFrameworkView());
    EXPECT_EQ(gOruRulesMgr, m.mRulesMgr.get());
    EXPECT_EQ(gKvGameRulesMgr, m.mRulesMgr.get());
    // One manager can stand behind several globals: the rules manager also answers for the
    // recipient groups, and the network manager for the hand-off and the network status below.
    EXPECT_EQ(gKvRecipientGroups, static_cast<IKvRecipientGroups*>(m.mRulesMgr.get()));
    EXPECT_EQ(gOruMessageMgr, m.mMessageMgr.get());
    EXPECT_EQ(gKvGameMessageMgr, m.mMessageMgr.get());
    EXPECT_EQ(gKvObjectFactory, m.mObjectFactory.get());
    EXPECT_EQ(gOruNetworkMgr, m.mNetworkMgr.get());
    EXPECT_EQ(gKvNetworkMgr, m.mNetworkMgr.get());
    EXPECT_EQ(gKvNetworkHandOff, static_cast<IKvNetworkHandOff*>(m.mNetworkMgr.get()));
    EXPECT_EQ(gKvNetworkStatus, static_cast<IKvNetworkStatus*>(m.mNetworkMgr.get()));
    EXPECT_EQ(gKvGameInfoMgr, m.mGameInfoMgr.get());
    EXPECT_EQ(gOruDisplayMgr, m.mDisplayMgr.get());
    EXPECT_EQ(gOruSimDataMgr, m.mSimDataMgr.get());
    EXPECT_EQ(gKvSimDataMgr, m.mSimDataMgr.get());
    EXPECT_EQ(gKvSimulationMgr, m.mSimulationMgr.get());
    EXPECT_EQ(gOruScriptMgr, m.mScriptMgr.get());
    EXPECT_EQ(gKvScriptMgr, m.mScriptMgr.get());
    EXPECT_EQ(gIKvScriptMgr, static_cast<IKvScriptMgr*>(m.mScriptMgr.get()));
    // The simulation manager runs the game's own game object and simulation data managers.
    EXPECT_EQ(m.mSimulationMgr->GetGameObjectMgr(), m.mObjectMgr.get());
    EXPECT_EQ(m.mSimulationMgr->GetSimDataMgr(), m.mSimDataMgr.get());
    EXPECT_EQ(gOruUIDataMgr, m.mUIDataMgr.get());
    EXPECT_EQ(gKvRootContainer, m.mUIMgr->GetRootContainer()) << "the one root of the screens";
    EXPECT_EQ(gOruEffectsMgr, m.mEffectsMgr.get());
    EXPECT_EQ(gKvClock, m.mClock.get());
    EXPECT_EQ(gOruObjectMgr, m.mObjectMgr.get());
    EXPECT_EQ(gKvGameObjectMgr, static_cast<IKvGameObjectMgr*>(m.mObjectMgr.get()));
    EXPECT_TRUE(KvIsNetworkStarted()) << "the network manager starts the network library";

    gOruGameMgr->Shutdown();
    EXPECT_FALSE(KvIsNetworkStarted()) << "and cleans it up with itself";
    // From here on, globals with a default object must hold exactly that object. Code that runs
    // after the game is gone can still call through them, unlike through those expected to be
    // null.
    EXPECT_EQ(gIOruStateMgr, static_cast<IOruStateMgr*>(&OruDefaultStateMgr::Instance()));
    EXPECT_EQ(gIOruDataMgr, static_cast<IOruDataMgr*>(&OruDefaultDataMgr::Instance()));
    EXPECT_EQ(gIOruNetworkMgr, static_cast<IOruNetworkMgr*>(&OruDefaultNetworkMgr::Instance()));
    EXPECT_EQ(gIOruSimulationMgr, static_cast<IOruSimulationMgr*>(&OruDefaultSimulationMgr::Instance()));
    EXPECT_EQ(gIOruScriptMgr, static_cast<IOruScriptMgr*>(&OruDefaultScriptMgr::Instance()));
    EXPECT_EQ(gIOruUIMgr, static_cast<IOruUIMgr*>(&OruDefaultUIMgr::Instance()));
    EXPECT_EQ(gIOruDisplayMgr, static_cast<IOruDisplayMgr*>(&OruDefaultDisplayMgr::Instance()));
    EXPECT_EQ(gIKvDisplayMgr, static_cast<IKvDisplayMgr*>(&KvDefaultDisplayMgr::Instance()));
    EXPECT_EQ(gKvDisplaySize, nullptr);
    EXPECT_EQ(gIOruSoundMgr, static_cast<IOruSoundMgr*>(&OruDefaultSoundMgr::Instance()));
    EXPECT_EQ(gIOruAIMgr, static_cast<IOruAIMgr*>(&OruDefaultAIMgr::Instance()));
    EXPECT_EQ(gIOruEffectsMgr, static_cast<IOruEffectsMgr*>(&OruDefaultEffectsMgr::Instance()));
    EXPECT_EQ(gIOruInputMgr, static_cast<IOruInputMgr*>(&OruDefaultInputMgr::Instance()));
    EXPECT_EQ(gKvInput, nullptr);
    EXPECT_FALSE(PlatInputDevicesOpen()) << "the input manager's termination gave the devices back";
    EXPECT_EQ(gIKvPortalControllerInfo, &KvDefaultPortalControllerInfo::Instance());
    EXPECT_EQ(gIOruSimObjectClasses, &OruDefaultSimObjectClasses::Instance());
    // The pointers have unrelated types, and casting them to const void* lets them share one list.
    // Code that uses one of these globals has to expect null outside the life of a game.
    for (const void* manager :
         {static_cast<const void*>(gOruStateMgr),       static_cast<const void*>(gOruRulesMgr),
          static_cast<const void*>(gOruNetworkMgr),     static_cast<const void*>(gKvAIMgr),
          static_cast<const void*>(gKvInputMgr),        static_cast<const void*>(gOruUIMgr),
          static_cast<const void*>(gOruSimulationMgr),  static_cast<const void*>(gOruDisplayMgr),
          static_cast<const void*>(gKvGameInfoMgr),     static_cast<const void*>(gKvClock),
          static_cast<const void*>(gOruObjectMgr),      static_cast<const void*>(gKvSimulationMgr),
          static_cast<const void*>(gKvSimDataMgr),      static_cast<const void*>(gKvGameStateMgr),
          static_cast<const void*>(gKvGameStateView),   static_cast<const void*>(gKvGameRulesMgr),
          static_cast<const void*>(gKvRecipientGroups), static_cast<const void*>(gOruMessageMgr),
          static_cast<const void*>(gKvGameMessageMgr),  static_cast<const void*>(gKvObjectFactory),
          static_cast<const void*>(gKvNetworkHandOff),  static_cast<const void*>(gKvNetworkStatus),
          static_cast<const void*>(gOruScriptMgr),      static_cast<const void*>(gKvScriptMgr),
          static_cast<const void*>(gIKvScriptMgr),      static_cast<const void*>(gKvRootContainer)}) {
        EXPECT_EQ(manager, nullptr);
    }
}

namespace {

// Notes the server-access grants that reach this machine.
class AccessGrantNoter {
public:
    void OnGranted(KvGameMessage* message) { mGranted.push_back(message->GetParam(0)->GetChar()); }
    std::vector<int8_t> mGranted;
};

} // namespace

// Follows a player's view of a server with real sockets on the loopback: hear the server's
// description, ping the address found in it, read the game record in the answer, and see the
// server withdraw.
TEST_F(OruGameMgrTest, ADedicatedServerAnswersPingsOnItsQueryPortWithItsGameRecord) {
    ASSERT_EQ(InitializeGame("-autoserve"), 0);
    // A player's browser on the loopback, where the server describes itself when it starts.
    KvLanBrowser browser(0, KvAddress(), KvAddress(KvAddress::kUdp, "127.0.0.1", 0), false);
    ASSERT_TRUE(browser.IsOpen());
    // The browser was opened on a free port, so its port is known only now. The target has to be
    // set before the server starts, because that is when it sends its description.
    gKvGameInfoMgr->SetLanTarget("127.0.0.1", browser.GetLocalAddress().GetPort(), 0);
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    // A port of 0 was asked for at start-up, so a different number here shows that the responder's
    // socket is really bound. The address is copied, since it is needed again after the shutdown.
    const PlatInetAddress port = gKvGameInfoMgr->GetResponderAddress();
    ASSERT_EQ(port.mHost, kPlatLoopbackHost);
    ASSERT_NE(port.mPort, 0) << mLog.Text();
    // The name is changed after the server has started, so finding it in an answer shows that the
    // record is read when the ping arrives and not stored at the start.
    gOruStateMgr->GetOruGameInfo()->mGameName = KvString("Hill server");

    browser.Update();
    ASSERT_EQ(browser.GetHosts().GetCount(), 1) << mLog.Text();
    const KvLanHost& found = browser.GetHosts().Begin()->mValue;
    EXPECT_EQ(found.mGameId, gKvGameRulesMgr->GetGameId());
    EXPECT_EQ(found.mAddresses[0].GetPort(), port.mPort) << "pings go to the query port";
    EXPECT_STREQ(found.mAddresses[0].GetHostText(), "127.0.0.1");

    std::vector<KvGameInfoPtr> answers;
    // The callback keeps a reference to the list of answers, so the list is declared first and
    // outlives the query object.
    KvServerQuery player(KvAddress(KvAddress::kUdp, "127.0.0.1", 0), &KvGameInfoReplyPacket::Create, 0,
                         [&](const KvString&, KvGameInfoPtr info) { answers.push_back(std::move(info)); });
    // Each round sends a ping, gives the game two frames to receive it and reply, and then lets
    // the player read the answer. Three rounds must bring three answers, so a repeated ping from
    // the same player is answered too.
    for (int ping = 0; ping < 3; ++ping) {
        ASSERT_TRUE(player.SendPing(found.mAddresses[0]));
        mClock.AdvanceMs(400);
        player.Update();
        gOruGameMgr->Update();
        gOruGameMgr->Update();
        player.Update();
    }
    ASSERT_EQ(answers.size(), 3u) << mLog.Text();
    ASSERT_NE(answers[0], nullptr) << "a server of this game sends its record";
    EXPECT_STREQ(answers[0]->mGameName.Chars(), "Hill server");
    EXPECT_TRUE(static_cast<const OruGameInfo&>(*answers[0]).mDedicatedServer);

    // Shutting down takes the description back and closes the port.
    gOruGameMgr->Shutdown();
    browser.Update();
    EXPECT_EQ(browser.GetHosts().GetCount(), 0);
    PlatUdpSocket after;
    // The address can be opened again only if the responder's socket has let go of it.
    EXPECT_TRUE(after.Open(port));
}

// Left at the broadcast address, the LAN target of a server on the loopback is the loopback:
// what it says when it starts and when it closes stays on this machine.
TEST_F(OruGameMgrTest, ADedicatedServerOnTheLoopbackDescribesItselfAndWithdrawsThereOnly) {
    ASSERT_EQ(InitializeGame("-autoserve"), 0);
    KvLanBrowser browser(0, KvAddress(), KvAddress(KvAddress::kUdp, "127.0.0.1", 0), false);
    ASSERT_TRUE(browser.IsOpen());
    const uint16_t browserPort = browser.GetLocalAddress().GetPort();
    gKvGameInfoMgr->SetLanTarget("255.255.255.255", browserPort, 0);
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    const KvLanAnnouncer* announcer = gKvGameInfoMgr->GetLanAnnouncer();
    ASSERT_NE(announcer, nullptr) << mLog.Text();
    EXPECT_STREQ(announcer->GetTarget().GetHostText(), "127.0.0.1");
    EXPECT_EQ(announcer->GetTarget().GetPort(), browserPort);
    EXPECT_STREQ(announcer->GetLocalAddress().GetHostText(), "127.0.0.1") << "not every interface";

    // A socket bound to 127.0.0.1 hears no broadcast: what it hears was sent to it.
    browser.Update();
    ASSERT_EQ(browser.GetHosts().GetCount(), 1) << "the description, 1002, came here; " << mLog.Text();
    gOruGameMgr->Shutdown();
    browser.Update();
    EXPECT_EQ(browser.GetHosts().GetCount(), 0) << "and so did the withdrawal, 1003";
}

// Connects a client over real loopback sockets and checks the whole path: the join on the
// listening address, the id handed out, the datagram address reported back, one datagram from the
// server, and the end of the connection at shutdown.
TEST_F(OruGameMgrTest, ADedicatedServerWelcomesAPlayerWhoJoinsAndTakesItsDatagramAddress) {
    ASSERT_EQ(InitializeGame("-autoserve"), 0);
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    // This pointer is not used beyond the shutdown; the check there goes through the global, which
    // may be null by then.
    KvServer* server = gOruNetworkMgr->GetServer();
    ASSERT_TRUE(server->IsListening());
    const KvAddress joinAt = server->GetListenAddress();
    EXPECT_STREQ(joinAt.GetHostText(), "127.0.0.1") << "the network manager's local host";

    TsScriptedClient player(KvTcpIpProtocol("127.0.0.1", true));
    ASSERT_TRUE(player.Connect(joinAt));
    // Both sides live in this one thread, so they have to be stepped in turn for the handshake to
    // get on. The loop ends as soon as the server knows the datagram address, and the limit of 300
    // turns makes a failed join end in the assertions below and not in a hang.
    for (int i = 0; i < 300 && !server->GetSlot(0).mHasDatagramAddress; ++i) {
        gOruGameMgr->Update();
        player.Update();
    }
    // The first player sits in slot 0 but has the id 1.
    EXPECT_EQ(player.GetLocalId(), 1) << mLog.Text();
    ASSERT_TRUE(server->GetSlot(0).mHasDatagramAddress) << "the player told its datagram address";
    const TsValuePacket value(99);
    ASSERT_TRUE(server->SendUnreliable(&value, 1));
    for (int i = 0; i < 50 && player.mHeard.empty(); ++i) {
        gOruGameMgr->Update();
        player.Update();
    }
    ASSERT_EQ(player.mHeard.size(), 1u);
    EXPECT_EQ(player.mHeard[0].mValue, 99u);

    // Shutting down ends the player's connection.
    gOruGameMgr->Shutdown();
    EXPECT_FALSE(gOruNetworkMgr && gOruNetworkMgr->IsServerRunning());
    // The game is gone, so only the player is stepped. It has to notice the end of the connection
    // by itself and note it once.
    for (int i = 0; i < 50 && player.IsOpen(); ++i) {
        player.Update();
    }
    EXPECT_EQ(player.mDisconnected, (std::vector<int8_t>{kKvClientServer}));
}

// Plays a request for server access as if it came over the network from player 2, with the
// password the server expects. The grant must name that sender.
TEST_F(OruGameMgrTest, DedicatedServerHonoursALobbyRequestFromASecondSlot) {
    constexpr uint16_t kRequestServerAccess = 299;
    constexpr uint16_t kAccessGranted = 305;
    ASSERT_EQ(InitializeGame("-autoserve"), 0);
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    ASSERT_TRUE(gOruStateMgr->Level2Is2Or3()) << "the dedicated server's lobby is up";

    OruGameInfo* info = gOruStateMgr->GetOruGameInfo();
    ASSERT_NE(info, nullptr);
    info->mServerAccessPasswordRequired = true;
    gOruRulesMgr->SetPassword(kPasswordEntry_ServerAccess, KvString("Sesame"));
    // Access goes to a player of the lobby: slot 2 holds one.
    auto* player = new OruPlayerInfo();
    player->mSystemId = 2;
    player->mUserName = "Bea";
    // The player goes into the lobby before the request is posted. The test keeps no claim on the
    // object and does not delete it.
    TsJoinLobbySlot(*gOruNetworkMgr, player);
    AccessGrantNoter noter;
    gKvGameMessageMgr->RegisterProcessor(
        kAccessGranted, new KvGameMessageHandler<AccessGrantNoter>(&noter, &AccessGrantNoter::OnGranted), 0,
        1);

    // Sender and network flag are set by hand because no real connection delivers this message;
    // the sender's 2 matches the system id of the player above.
    KvGameMessage* request = KvGameMessage::Create(kRequestServerAccess);
    request->AddStr("Sesame");
    request->SetSender(2);
    request->SetFromNetwork(true);
    request->SetRecipient(0);
    gKvGameMessageMgr->Post(request, 0);
    // The test gives up its reference before the message is delivered. Until the Update below
    // dispatches it, the queue keeps it alive.
    request->RemoveRef();
    gOruGameMgr->Update();

    EXPECT_FALSE(mLog.Contains("Only server should handle this"));
    EXPECT_EQ(noter.mGranted, std::vector<int8_t>{2});
    gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&noter));
}

namespace {

// Notes when the messages of the start reach the server, on the game's clock.
class StartNoter {
public:
    // Stores the clock's time next to the id, so both the order and the distance between the
    // messages can be checked.
    void OnMessage(KvGameMessage* message) { mSeen.emplace_back(message->GetId(), gKvClock->GetRealTime()); }
    std::vector<std::pair<uint16_t, float>> mSeen;
};

} // namespace

// Lets a setup time of 10 s run out in steps of fake time. The countdown should begin after about
// 3.9 s, when 6.1 s are left, and the mission 5 s later, at about 8.9 s.
TEST_F(OruGameMgrTest, ADedicatedServerStartsTheMissionWhenItsAutoStartIsDue) {
    OruGameMgr::Create()->GetManagers().mNetworkMgr = std::make_unique<TsLobbyNetworkMgr>();
    ASSERT_EQ(InitializeGame("-autoserve"), 0);
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    ASSERT_TRUE(gOruStateMgr->Level2Is2() && gOruStateMgr->GetLevel3() == 3) << "the pre-game lobby";

    StartNoter noter;
    for (uint16_t id : {kMsgID_StartCountdown, kMsgID_MissionStarts, kMsgID_OpenSyncWait}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<StartNoter>(&noter, &StartNoter::OnMessage), 0, 1);
    }
    // The assignments the rules manager sends for the server's auto start and setup time.
    const float begun = gKvClock->GetRealTime();
    // The message is posted straight to the queue in place of the rules manager's own, and is
    // handled in the first frame of the loop.
    KvGameMessage* autoStart = KvGameMessage::Create(261);
    autoStart->AddBool(true);
    gKvGameMessageMgr->Post(autoStart, 0);
    autoStart->RemoveRef();
    KvGameMessage* setupTime = KvGameMessage::Create(kMsgID_SetupTimeAssignment);
    setupTime->AddFloat(10.0f);
    gKvGameMessageMgr->Post(setupTime, 0);
    setupTime->RemoveRef();

    // 240 frames of 50 ms make 12 s, which reaches past the mission's start at about 9 s and
    // leaves room for messages that should not come.
    for (int frame = 0; frame < 240; ++frame) {
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    }
    std::vector<uint16_t> ids;
    for (const auto& seen : noter.mSeen) {
        ids.push_back(seen.first);
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{kMsgID_StartCountdown, kMsgID_StartCountdown, kMsgID_MissionStarts,
                                          kMsgID_OpenSyncWait}));
    // The times below are read by index: 0 is the first of the two countdown messages and 2 the
    // start of the mission.
    ASSERT_EQ(noter.mSeen.size(), 4u);
    // The countdown begins with 6.1 s or less of the setup time left, the mission 5 s later.
    EXPECT_GE(noter.mSeen[0].second - begun, 3.9f);
    // The span from 3.9 to 4.5 s allows 0.6 s, or twelve frames of 50 ms, for the countdown to be
    // noticed and delivered.
    EXPECT_LE(noter.mSeen[0].second - begun, 4.5f);
    EXPECT_NEAR(noter.mSeen[2].second - noter.mSeen[0].second, 5.0f, 0.3f);
    EXPECT_FALSE(mLog.Contains("Only server should"));
    gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&noter));
}

// Setup and Start alone do not make a scene; it appears with Reset and is gone again after
// Shutdown. The frames in between run without a map, which must neither start the mission nor
// raise an error.
TEST_F(OruGameMgrTest, ADedicatedServerRunsTheSimulationWhoseMissionResetMakesTheScene) {
    ASSERT_EQ(InitializeGame("-autoserve"), 0);
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    OruSimulationMgr* sim = gOruGameMgr->GetManagers().mSimulationMgr.get();
    ASSERT_NE(sim, nullptr);
    EXPECT_TRUE(gKvObjectFactory->IsRegistered(59));
    EXPECT_TRUE(gKvObjectFactory->IsRegistered(67));
    EXPECT_EQ(gKvSimScene, nullptr);

    gOruGameMgr->Reset(0);
    ASSERT_NE(gKvSimScene, nullptr);
    EXPECT_NE(sim->GetControllerTable(), nullptr);
    EXPECT_NE(sim->GetSimCamera(), nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    }
    EXPECT_FALSE(sim->IsMissionStarted()) << "no map is loaded";
    EXPECT_FALSE(mLog.Contains("unexpected error"));

    gOruGameMgr->Shutdown();
    EXPECT_EQ(gKvSimScene, nullptr);
    gOruGameMgr->RemoveRef();
}

// Saves a game, works out where each section lies in the bytes, then loads the data once whole and
// ten times cut short. A cut must be reported under the name of the section in which the data
// ends.
TEST_F(OruGameMgrTest, SaveSectionRoundTripsAndADamagedOneStopsTheLoadAtItsSection) {
    ASSERT_EQ(InitializeGame(), 0);
    gOruRulesMgr->SetDifficultyLevel(2);
    KvBinaryWriter out;
    gOruGameMgr->Write(out);
    // A section's length is found by writing it once more on its own. For the clock, the
    // simulation and the AI only the length is used, so contents that change between two writes do
    // not matter.
    KvBinaryWriter clockOnly;
    gKvClock->Write(clockOnly);
    // The simulation's section carries the game objects.
    KvBinaryWriter simulationOnly;
    gOruSimulationMgr->Write(simulationOnly);
    ASSERT_GT(simulationOnly.Size(), 0u);
    // The AI's section holds its company count.
    KvBinaryWriter aiOnly;
    gOruAIMgr->Write(aiOnly);
    ASSERT_EQ(aiOnly.Size(), 4u);
    // Offsets are added up from the front as far as the rules. With 30 bytes of clock and 50 of
    // simulation, say, the AI starts at 80 and, being 4 bytes long, the rules start at 84.
    const size_t aiStart = clockOnly.Size() + simulationOnly.Size();
    const size_t rulesStart = aiStart + aiOnly.Size();
    ASSERT_GT(out.Size(), rulesStart) << "the clock's section, the simulation's, the AI's, then the rules'";
    // The script's section follows the rules', then the display's and, last, the effects'.
    KvBinaryWriter scriptOnly;
    gOruScriptMgr->Write(scriptOnly);
    KvBinaryWriter displayOnly;
    gOruDisplayMgr->Write(displayOnly);
    KvBinaryWriter effectsOnly;
    gOruEffectsMgr->Write(effectsOnly);
    ASSERT_GT(effectsOnly.Size(), 0u);
    // The later offsets are counted from the end. In 200 bytes with 20 for the effects, 10 for the
    // display and 30 for the script, for example, the effects start at 180 and the script at 180 -
    // 10 - 30 = 140. The rules end where the script starts.
    const size_t effectsStart = out.Size() - effectsOnly.Size();
    const size_t scriptStart = effectsStart - displayOnly.Size() - scriptOnly.Size();

    // Moves the difficulty away from the saved 2, so the comparison below can succeed only if the
    // load brought it back.
    gOruRulesMgr->SetDifficultyLevel(0);
    {
        KvBinaryReader in(out.Data(), out.Size(), "round.sav");
        gOruGameMgr->Read(in);
        // The end must be reached exactly: bytes left over would mean that reading and writing
        // disagree about a section.
        EXPECT_TRUE(in.Ok() && in.AtEnd());
        // The clock rebases its real time on a load; the rules come back byte for byte.
        KvBinaryWriter rules;
        gOruRulesMgr->Write(rules);
        const std::vector<uint8_t> rulesPart(out.Bytes().begin() + static_cast<std::ptrdiff_t>(rulesStart),
                                             out.Bytes().begin() + static_cast<std::ptrdiff_t>(scriptStart));
        EXPECT_EQ(rules.Bytes(), rulesPart);
    }

    // A cut is the number of bytes the reader gets. One equal to a section's start leaves that
    // section empty, and one less leaves the section before it a byte short. With 30 bytes of
    // clock, 29 stops in the clock's section and 30 in the simulation's. The cut at effectsStart -
    // 1 falls into the display's section, or into the script's if the display writes nothing.
    for (size_t cut : {size_t{0}, clockOnly.Size() - 1, clockOnly.Size(), aiStart - 1, rulesStart - 1,
                       rulesStart, scriptStart - 1, effectsStart - 1, effectsStart, out.Size() - 1}) {
        SCOPED_TRACE(cut);
        // 5 differs from the saved 2, so rules taken from the data would show in the bytes written
        // afterwards.
        gOruRulesMgr->SetDifficultyLevel(5);
        KvBinaryWriter before;
        gOruRulesMgr->Write(before);
        // Without this the message of an earlier cut could satisfy the check.
        mLog.Clear();
        KvBinaryReader in(out.Data(), cut, "cut.sav");
        gOruGameMgr->Read(in);
        EXPECT_TRUE(in.Failed());
        const char* section = cut < clockOnly.Size() ? "OruGameMgr::Read - the clock section of [cut.sav]"
                              : cut < aiStart     ? "OruGameMgr::Read - the simulation section of [cut.sav]"
                              : cut < rulesStart  ? "OruGameMgr::Read - the AI section of [cut.sav]"
                              : cut < scriptStart ? "OruGameMgr::Read - the rules section of [cut.sav]"
                              : cut < effectsStart - displayOnly.Size()
                                  ? "OruGameMgr::Read - the script section of [cut.sav]"
                              : cut < effectsStart ? "OruGameMgr::Read - the display section of [cut.sav]"
                                                   : "OruGameMgr::Read - the effects section of [cut.sav]";
        EXPECT_TRUE(mLog.Contains(section)) << mLog.Text();
        KvBinaryWriter after;
        gOruRulesMgr->Write(after);
        // From scriptStart on, the rules' section was complete and has been read before the load
        // stopped further on, so there the rules may differ from before.
        if (cut < scriptStart) {
            EXPECT_EQ(after.Bytes(), before.Bytes()) << "the rules took nothing of a damaged section";
        }
    }
}

namespace {

// Throws in its first step and does nothing in later ones. The base's Update is not called, so no
// script runs in this game.
class ScriptMgrThrowingOnce : public OruScriptMgr {
public:
    void Update() override {
        if (!mThrown) {
            // Set before the throw, since nothing after it would be reached; otherwise the next
            // frame would throw again.
            mThrown = true;
            throw std::runtime_error("script blew up");
        }
    }
    bool mThrown = false;
};

} // namespace

// Messaging is stepped before Scripting, so the first frame opens the first screen and only then
// meets the exception. The error is logged and the menu asked for once more, which the second
// frame delivers.
TEST_F(OruGameMgrTest, AnUnexpectedErrorInAFrameIsLoggedAndGoesBackToTheMenu) {
    OruGameMgr::Create()->GetManagers().mScriptMgr = std::make_unique<ScriptMgrThrowingOnce>();
    ASSERT_EQ(InitializeGame(), 0);
    // With the intro off the first screen is MAIN as well, so both entries of the list are the
    // same.
    gOruStateMgr->GetOruOptions()->mShowIntro = 0;
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    StartMessageNoter noter;
    noter.Register();
    gOruGameMgr->Update();
    EXPECT_TRUE(mLog.Contains("OruGameMgr::Update() : unexpected error, back to the menu: script blew up"));
    gOruGameMgr->Update();
    EXPECT_TRUE(gOruGameMgr->IsRunning()) << "the game goes on";
    EXPECT_EQ(noter.mScreens.mScreens, (std::vector<std::string>{"MAIN", "MAIN"}))
        << "the first screen, then the menu again after the error";
    noter.Unregister();
}

// The console's commands reach the real state manager: a save lands in the save folder whole,
// a load brings the managers' state back, and a name with folders is refused.
TEST_F(OruGameMgrTest, TheConsoleSavesAndLoadsTheRunningGame) {
    ASSERT_EQ(InitializeGame(), 0);
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    gOruRulesMgr->SetDifficultyLevel(2);
    // The command takes a bare file name, and the save folder is added on the way to the file.
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame slot1.sav"));
    const std::string saved = mRoot.Read("data/save/game/slot1.sav");
    ASSERT_FALSE(saved.empty()) << mLog.Text();
    EXPECT_EQ(gOruStateMgr->GetLastSaveName(), "slot1.sav");
    EXPECT_EQ(gOruStateMgr->GetSaveCount(), 1u);

    // Changes the value saved, so finding 2 again shows that the load reached the rules manager.
    gOruRulesMgr->SetDifficultyLevel(0);
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame slot1.sav"));
    EXPECT_FALSE(mLog.Contains("Could not")) << mLog.Text();
    EXPECT_EQ(gOruRulesMgr->GetDifficultyLevel(), 2);
    EXPECT_EQ(gOruStateMgr->GetLoadCount(), 1u);
    EXPECT_FLOAT_EQ(gOruStateMgr->GetLoadedSaveVersion(), 1.06f);

    mRoot.Write("outside.sav", "keep");
    mLog.Clear();
    // In the string the doubled backslashes stand for single ones. Three folders up from
    // data/save/game is the game's root, where outside.sav lies, so an accepted name would
    // overwrite it. The command still returns true: the refusal shows in the log and in the two
    // unchanged files.
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame ..\\..\\..\\outside.sav"));
    EXPECT_TRUE(mLog.Contains("refused the file name"));
    EXPECT_EQ(mRoot.Read("outside.sav"), "keep");
    EXPECT_EQ(mRoot.Read("data/save/game/slot1.sav"), saved);
}

// Start-up lists the actor and replay files; a new campaign moves the save folders into its mod,
// and a save game made there carries the campaign's state and brings it back.
TEST_F(OruGameMgrTest, ACampaignKeepsItsSavesInItsModAndTheSaveGamesCarryItsState) {
    // The files are written before the start, because the lists of names are made during start-up.
    mRoot.Write("data/actor/vale.atr", "<ActorFile>\n\t<ActorName>Vale</ActorName>\n</ActorFile>\n");
    mRoot.Write("data/save/replay/last.rpf", "r");
    mRoot.Write("mods/push/campaign/campaign.xml",
                "<Campaign>\n\t<Mission>\n\t\t<Filename>m1.mis</Filename>\n\t</Mission>\n</Campaign>\n");
    ASSERT_EQ(InitializeGame(), 0);
    EXPECT_EQ(gIOruDataMgr->GetActorFileNameCount(), 1);
    EXPECT_EQ(gIOruDataMgr->GetReplayFileNameCount(), 1);

    // Turns the folder's path into the game's own form with backslashes, which the parts appended
    // below use too. The save folder is compared in lower case, as the state manager keeps it.
    const std::string root = PlatGamePath(mRoot.Path());
    ASSERT_TRUE(
        gIOruDataMgr->LoadNewCampaign(KvFileName((root + "\\mods\\push\\campaign\\campaign.xml").c_str())));
    EXPECT_EQ(gIOruDataMgr->GetCampaignFile()->GetMissionCount(), 1);
    const KvDirectories* folders = gOruStateMgr->GetDirectories();
    EXPECT_EQ(std::string(folders->mCurrentSavedGames.Chars()),
              PlatLowerAscii(root + "\\mods\\push\\save\\game"));

    // The new state has to be made the current one and the campaign mode switched on before the
    // save. The mission index 4 and the file name are values that can be recognised in the save
    // and after the load.
    CampaignStateFile* state = gIOruDataMgr->AddCampaignState();
    gIOruDataMgr->SetCurrentCampaignState(state);
    gIOruDataMgr->SetCampaignMode(1);
    state->mMissionIndex = 4;
    state->mFileName = KvFileName("first.csf");
    KvConsole* console = KvConsole::Get();
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame slot1.sav"));
    // The same name as in the test before now lands under the mod's folder and not under
    // data/save/game.
    const std::string saved = mRoot.Read("mods/push/save/game/slot1.sav");
    ASSERT_FALSE(saved.empty()) << mLog.Text();
    EXPECT_NE(saved.find("first.csf"), std::string::npos) << "the header names the campaign's state";

    // Overwrites the saved 4, so the last check cannot pass on a value that was there all along.
    state->mMissionIndex = 0;
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame slot1.sav"));
    EXPECT_FALSE(mLog.Contains("Could not")) << mLog.Text();
    // The data manager is asked for the current state again, so the check applies to whichever
    // object the load has made current and does not rely on the earlier pointer.
    EXPECT_EQ(gIOruDataMgr->GetCurrentCampaignState()->mMissionIndex, 4);
}

} // namespace
