/*
 * Starts a real game manager in each test and checks start-up order, frame order, and the handling
 * of quit and screen messages. The managers live in process-wide pointers, so a test that wants
 * its own puts it there before InitializeGame, and start-up uses that one. Results come from the
 * captured log, from a global list of frame steps and from the managers' own state. TearDown takes
 * the game manager down again, because the next test starts from the same globals.
 */
#include "framework/managers/oru_game_mgr.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/ai_mgr.h"
#include "data/data_mgr.h"
#include "display/display_mgr.h"
#include "display/input_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/startup/game_main.h"
#include "platform/window/window.h"
#include "script/script_mgr.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/fake_time_source.h"
#include "testsupport/log_capture.h"
#include "ui/ui_mgr.h"

namespace {

// Outlives each test, so SetUp has to empty it.
std::vector<std::string> gGameMgrUpdates;

// A manager of the game that notes each of its frame steps.
template <typename Base> class UpdateNotingMgr : public Base {
public:
    void Update() override {
        // Noted before the base step runs, so the list holds the order in which the steps begin.
        // The name is found through this-> because Base is a template parameter.
        gGameMgrUpdates.push_back(this->GetClassName());
        Base::Update();
    }
};

// Fails without running the real initialisation. The 7 is distinct from the 0 of success, so the
// test can follow it to the caller and into the log.
class SimMgrFailingWith7 : public OruSimulationMgr {
public:
    int32_t Initialize() override { return 7; }
};

// One game manager per test, taken down in order at the end.
class OruGameMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        gGameMgrUpdates.clear();
        PlatClearMessageQueue();
        ASSERT_EQ(RegisterGameWindowClass(nullptr, true), 0);
    }
    void TearDown() override {
        // TearDown also runs when SetUp fails, and then no game manager has been created.
        if (gOruGameMgr) {
            // Shutdown needs a live manager, so it comes before the reference is given up.
            gOruGameMgr->Shutdown();
            gOruGameMgr->RemoveRef();
        }
        PlatUnregisterWindowClass(kGameTitle);
        PlatClearMessageQueue();
    }
    // Returns the code instead of asserting on it, since one test expects 7 and others 0.
    int32_t InitializeGame() {
        return OruGameMgr::Create()->Initialize(13, 0x01010000, 0x01010000, kGameTitle, 0, nullptr, nullptr,
                                                "", 0);
    }
    TsLogCapture mLog;
};

TEST_F(OruGameMgrTest, FirstFailingManagerStopsStartUpWithItsCode) {
    gOruSimulationMgr = new SimMgrFailingWith7();
    EXPECT_EQ(InitializeGame(), 7);
    EXPECT_TRUE(mLog.Contains("OruGameMgr::Initialize() : Could not initialize SIM_MGR: 7"));
    EXPECT_TRUE(gOruUIMgr->IsInitialized()) << "initialised before the simulation manager";
    EXPECT_TRUE(gOruInputMgr->IsInitialized());
    // The pointer is already set here, so managers exist before their turn to initialise comes.
    EXPECT_FALSE(gOruScriptMgr->IsInitialized()) << "after the failure nothing is initialised";
    EXPECT_FALSE(gOruGameMgr->IsInitialized());
    // Even the managers that did initialise have not become children after a failed start-up.
    EXPECT_EQ(gOruGameMgr->GetChildCount(), 0);
}

TEST_F(OruGameMgrTest, FramePassesUpdateTheChildrenInFrameOrder) {
    TsFakeTimeSource clock(1000000000ull);
    gOruInputMgr = new UpdateNotingMgr<OruInputMgr>();
    gOruSimulationMgr = new UpdateNotingMgr<OruSimulationMgr>();
    gOruUIMgr = new UpdateNotingMgr<OruUIMgr>();
    gOruDataMgr = new UpdateNotingMgr<OruDataMgr>();
    gOruAIMgr = new UpdateNotingMgr<OruAIMgr>();
    gOruScriptMgr = new UpdateNotingMgr<OruScriptMgr>();
    ASSERT_EQ(InitializeGame(), 0);

    std::vector<std::string> children;
    for (int32_t i = 0; i < gOruGameMgr->GetChildCount(); ++i) {
        children.push_back(gOruGameMgr->GetChild(i)->GetClassName());
    }
    // Messaging, Clock and Rules are children too, but were not replaced above and so note
    // nothing.
    EXPECT_EQ(children, (std::vector<std::string>{"Messaging", "Clock", "Input", "Simulation", "UI",
                                                  "Data Manager", "AI", "Scripting", "Rules"}));

    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    const int kPasses = 3;
    for (int pass = 0; pass < kPasses; ++pass) {
        clock.AdvanceMs(16);
        gOruGameMgr->Update();
    }
    std::vector<std::string> expected;
    for (int pass = 0; pass < kPasses; ++pass) {
        // Six noting managers over three passes give 18 names.
        expected.insert(expected.end(), {"Input", "Simulation", "UI", "Data Manager", "AI", "Scripting"});
    }
    // Compares the whole list, so a skipped, doubled or reordered step fails, and so does one made
    // during Setup or Start.
    EXPECT_EQ(gGameMgrUpdates, expected);
    EXPECT_FALSE(mLog.Contains("not initialized"));
}

TEST_F(OruGameMgrTest, QuitMessageStopsTheGameAndWindowEventsBecomeGameMessages) {
    ASSERT_EQ(InitializeGame(), 0);
    gOruGameMgr->Start();
    PlatWindow* window = gOruDisplayMgr->GetWindowHandle();
    ASSERT_NE(window, nullptr);

    // Counts from here, as start-up may already have sent window messages.
    int32_t seenBefore = gOruUIMgr->GetWindowMessageCount();
    EXPECT_EQ(GameWindowProc(window, kPlatMsg_Char, 0x141, 0), 0);
    EXPECT_EQ(gOruUIMgr->GetWindowMessageCount(), seenBefore + 1) << "the UI sees it first";

    KvGameMessage* quit = KvGameMessage::Create(kMsgID_QuitGame);
    quit->AddBool(true);
    KvPostToLocalPlayer(quit);
    // No Update lies between the post and this check, so the quit has to take effect within the
    // post itself.
    EXPECT_FALSE(gOruGameMgr->IsRunning());
    EXPECT_FALSE(gOruAIMgr->IsRunning()) << "children stop with it";

    // Not running: nothing reaches the UI, and the handled message still answers 0.
    EXPECT_EQ(GameWindowProc(window, kPlatMsg_SetFocus, 0, 0), 0);
    EXPECT_EQ(gOruUIMgr->GetWindowMessageCount(), seenBefore + 1);
}

// Notes the screens asked for, as the screens would see them.
struct ScreenRequestNoter {
    void OnOpenScreen(KvGameMessage* message) {
        // A missing parameter or text gives an empty name, which is still recorded, so the number
        // of requests stays right.
        const char16_t* units = message->GetParam(1) ? message->GetParam(1)->GetUIStr() : nullptr;
        std::string name;
        for (; units && *units; ++units) {
            // Keeps the low byte of each unit, which is exact for ASCII names such as MAIN.
            name += static_cast<char>(*units);
        }
        mScreens.push_back(name);
    }
    std::vector<std::string> mScreens;
};

TEST_F(OruGameMgrTest, FirstScreenOpensAtTheFirstFramesDispatchNotDuringSetup) {
    ASSERT_EQ(InitializeGame(), 0);
    ScreenRequestNoter noter;
    // Registered before Setup, so that a request dispatched too early would be caught.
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
    gOruGameMgr->Update();
    EXPECT_EQ(noter.mScreens, (std::vector<std::string>{"INTRO_MOVIE", "MAIN"}));
    // Unlike the quit message, quitting to the menu leaves the game running.
    EXPECT_TRUE(gOruGameMgr->IsRunning());
    // The handler points at a local object, so it has to go before the test returns.
    gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&noter));
}

TEST_F(OruGameMgrTest, UpdateBeforeInitialisationIsLoggedEachFrame) {
    OruGameMgr::Create();
    gOruGameMgr->Update();
    gOruGameMgr->Update();
    int lines = 0;
    for (const std::string& message : mLog.Messages()) {
        // Adds 1 for a message that holds the text and 0 for others.
        lines += message.find("OruGameMgr::Update() not initialized!") != std::string::npos;
    }
    EXPECT_EQ(lines, 2);
}

} // namespace
