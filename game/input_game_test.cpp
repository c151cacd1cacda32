// The player's keys and mouse in the running game: SDL's events through the game's one event
// pump, the device layer and the input managers to the messages of the bound actions.
#include <SDL2/SDL.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "display/key_mapping.h"
#include "display/oru_input_mgr.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/sdl_events.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

// A message as the input managers posted it: its id and its parameters, each as its class id
// and value.
struct InputSeen {
    uint16_t mId = 0;
    std::vector<std::pair<uint16_t, int32_t>> mParams;
};

// Every message an input action of these tests posts, as the real message manager dispatches it.
class InputRecorder {
public:
    static constexpr uint16_t kIds[] = {1,   11,  19,  104, 111, 162, 163, 196, 206, 207,
                                        208, 211, 215, 216, 217, 218, 219, 220, 466, 509};
    InputRecorder() {
        for (uint16_t id : kIds) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<InputRecorder>(this, &InputRecorder::Note), 100, 1);
        }
    }
    ~InputRecorder() {
        if (gKvGameMessageMgr) {
            for (uint16_t id : kIds) {
                gKvGameMessageMgr->UnregisterProcessor(id, this);
            }
        }
    }
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    void Note(KvGameMessage* message) {
        InputSeen seen;
        seen.mId = message->GetId();
        for (int32_t i = 0; i < message->GetParamCount(); ++i) {
            const KvObject* param = message->GetParam(i);
            const uint16_t type = param->GetClassId();
            seen.mParams.emplace_back(type, type == kClassId_KvBool ? (param->GetBool() ? 1 : 0)
                                                                    : param->GetLong());
        }
        mSeen.push_back(seen);
    }
    std::vector<InputSeen> Take() {
        std::vector<InputSeen> seen;
        seen.swap(mSeen);
        return seen;
    }

private:
    std::vector<InputSeen> mSeen;
};

using Params = std::vector<std::pair<uint16_t, int32_t>>;

// The screenshot key's action.
constexpr uint16_t kInputScreenshot = 111;

class InputGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
    }
    void TearDown() override {
        mRecorder.reset();
        TsRunningGameTest::TearDown();
    }
    // The game started and in the training mission, with its instructor as the player's soldier.
    void StartMission(const char* commandLine = "") {
        if (std::string(commandLine).empty()) {
            ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        } else {
            ASSERT_EQ(StartGame(commandLine), 0) << mLog.Text();
        }
        gOruGameMgr->Start();
        gOruGameMgr->Reset(0);
        mRecorder = std::make_unique<InputRecorder>();
        // The menus' keys until the mission starts.
        Frame();
        // Into the mission state as the menus ask for it: every manager hears of the change.
        KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
        request->AddULong((gKvGameStateView->GetGameState() & 0x00FFFFFFu) | 0x06000000u);
        KvPostToLocalPlayer(request);
        Frame();
        for (const uint16_t id : {kMsgID_LoadMission, kMsgID_LoadMissionFile}) {
            KvGameMessage* load = KvGameMessage::Create(id);
            load->AddStr("training_yard.mis");
            if (id == kMsgID_LoadMission) {
                load->AddBool(false);
            }
            KvPostToLocalPlayer(load);
        }
        Frame();
        ASSERT_TRUE(KvIsInMission());
        for (int32_t id = 0; id <= 256 && mSoldier < 0; ++id) {
            if (dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id))) {
                mSoldier = id;
            }
        }
        ASSERT_GE(mSoldier, 0) << mLog.Text();
        KvGameMessage* controlled = KvGameMessage::Create(kMsgID_ControlledObject);
        controlled->AddLong(mSoldier);
        KvPostToLocalPlayer(controlled);
        Frame();
        ASSERT_EQ(KvControlledObjectId(), mSoldier);
        mRecorder->Take();
    }
    void Frame() {
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    }
    // A key pressed in one frame and let go in the next: what each frame posted.
    std::pair<std::vector<InputSeen>, std::vector<InputSeen>> Tap(int32_t sdlScanCode) {
        TsPushSdlKey(sdlScanCode, true);
        Frame();
        std::vector<InputSeen> pressed = mRecorder->Take();
        TsPushSdlKey(sdlScanCode, false);
        Frame();
        return {pressed, mRecorder->Take()};
    }
    static void Post(uint16_t id, bool value) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddBool(value);
        KvPostToLocalPlayer(message);
    }
    Params Soldier(bool pressed) const {
        return {{kClassId_KvLong, mSoldier}, {kClassId_KvBool, pressed ? 1 : 0}};
    }
    static Params Pressed(bool pressed) { return {{kClassId_KvBool, pressed ? 1 : 0}}; }
    static std::vector<std::tuple<uint16_t, Params>> Of(const std::vector<InputSeen>& seen) {
        std::vector<std::tuple<uint16_t, Params>> out;
        for (const InputSeen& s : seen) {
            out.emplace_back(s.mId, s.mParams);
        }
        return out;
    }

    std::unique_ptr<InputRecorder> mRecorder;
    int32_t mSoldier = -1;
};

TEST_F(InputGameTest, TheLeftButtonFiresForTheControlledSoldierUntilTheGameLosesTheFocusOrTheDesktop) {
    ASSERT_NO_FATAL_FAILURE(StartMission());
    using Seen = std::vector<std::tuple<uint16_t, Params>>;
    TsPushSdlButton(SDL_BUTTON_LEFT, true);
    Frame();
    EXPECT_EQ(Of(mRecorder->Take()), (Seen{{kMsgID_UseItem, Soldier(true)}}));
    TsPushSdlButton(SDL_BUTTON_LEFT, false);
    Frame();
    EXPECT_EQ(Of(mRecorder->Take()), (Seen{{kMsgID_UseItem, Soldier(false)}}));

    struct Case {
        uint16_t id;
        Seen posted;
    };
    const Case cases[] = {
        // The desktop took the game away: the soldier lets go of what he held.
        {kMsgID_AppActive, {{kMsgID_ReleaseAllControls, {{kClassId_KvLong, mSoldier}}}}},
        {kMsgID_WindowFocus, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Post(c.id, false);
        Frame();
        EXPECT_EQ(Of(mRecorder->Take()), c.posted);
        TsPushSdlButton(SDL_BUTTON_LEFT, true);
        Frame();
        TsPushSdlButton(SDL_BUTTON_LEFT, false);
        Frame();
        EXPECT_TRUE(mRecorder->Take().empty()) << "no input is taken meanwhile";
        Post(c.id, true);
        Frame();
        TsPushSdlButton(SDL_BUTTON_LEFT, true);
        Frame();
        EXPECT_EQ(Of(mRecorder->Take()), (Seen{{kMsgID_UseItem, Soldier(true)}}));
        TsPushSdlButton(SDL_BUTTON_LEFT, false);
        Frame();
        mRecorder->Take();
    }
}

// While control is restricted the soldier takes no movement; the zoom and night-vision keys
// post their actions that need no soldier, and the keys of the player's own screen work on.
TEST_F(InputGameTest, WithControlRestrictedMovementPostsNothingAndTheZoomKeysPostTheirOwnActions) {
    ASSERT_NO_FATAL_FAILURE(StartMission());
    // Weapon zoom in has no key of its own by default: the player gives it G.
    gIOruInputMgr->GetKeyMapping()->AddBinding(96, -1, kMsgID_WeaponZoomIn);
    gIOruInputMgr->SetGameBindings();
    gOruStateMgr->SetHoldInput(true);
    struct Case {
        const char* what;
        int32_t sdl;
        uint16_t id;
        Params pressed;
    };
    const Case cases[] = {
        {"forward", SDL_SCANCODE_W, 0, {}},
        {"weapon zoom in", SDL_SCANCODE_G, kMsgID_ZoomPresetIn, Pressed(true)},
        {"weapon zoom out", SDL_SCANCODE_LSHIFT, kMsgID_ZoomPresetOut, Pressed(true)},
        {"night vision", SDL_SCANCODE_V, kMsgID_ObserverNightVision, Pressed(true)},
        {"the minimap", SDL_SCANCODE_F7, 509, Pressed(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [pressed, released] = Tap(c.sdl);
        if (c.id == 0) {
            EXPECT_TRUE(pressed.empty());
            EXPECT_TRUE(released.empty());
            continue;
        }
        EXPECT_EQ(Of(pressed), (std::vector<std::tuple<uint16_t, Params>>{{c.id, c.pressed}}));
        EXPECT_EQ(Of(released), (std::vector<std::tuple<uint16_t, Params>>{{c.id, Pressed(false)}}));
    }
    // The wheel's two directions are the analog zoom's.
    TsPushSdlWheel(1);
    Frame();
    TsPushSdlWheel(-1);
    Frame();
    Frame();
    TsPushSdlMotion(30, 4);
    Frame();
    EXPECT_EQ(Of(mRecorder->Take()),
              (std::vector<std::tuple<uint16_t, Params>>{{kMsgID_ZoomStepIn, Pressed(true)},
                                                         {kMsgID_ZoomStepIn, Pressed(false)},
                                                         {kMsgID_ZoomStepOut, Pressed(true)},
                                                         {kMsgID_ZoomStepOut, Pressed(false)}}))
        << "and the mouse turns nobody";

    gOruStateMgr->SetHoldInput(false);
    EXPECT_EQ(Of(Tap(SDL_SCANCODE_W).first), (std::vector<std::tuple<uint16_t, Params>>{{1, Soldier(true)}}));
}

// Escape leaves a mission for the menu whatever the player's key file put on it.
TEST_F(InputGameTest, EscapePostsItsOwnActionAlthoughTheKeyFileBindsItToAnother) {
    const std::string keys = mRoot.File("data/player/defPlayr.keys");
    std::ofstream(keys)
        << "<KeyMapping>\n\t<ActionKeys>\n\t\t<bind action = \"forward\" key1 = \"Escape\"/>\n"
           "\t\t<bind action = \"toggle_camera\" key1 = \"W\"/>\n\t</ActionKeys>\n</KeyMapping>\n";
    ASSERT_NO_FATAL_FAILURE(StartMission());
    // Leaving for the menu, the soldier lets go of what he held.
    EXPECT_EQ(
        Of(Tap(SDL_SCANCODE_ESCAPE).first),
        (std::vector<std::tuple<uint16_t, Params>>{
            {kMsgID_EscapeKey, Pressed(true)}, {kMsgID_ReleaseAllControls, {{kClassId_KvLong, mSoldier}}}}));
    // The menu it opened takes the menus' keys until Escape closes it again.
    ASSERT_TRUE(gOruUIMgr->IsRootChildVisible("ACTION_MENU"));
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_FALSE(gOruUIMgr->IsRootChildVisible("ACTION_MENU"));
    EXPECT_EQ(Of(Tap(SDL_SCANCODE_W).first),
              (std::vector<std::tuple<uint16_t, Params>>{{kMsgID_ToggleCamera, Pressed(true)}}))
        << "the rest of the file is the player's";
}

// A dedicated server's screen keeps the menus' keys in a mission: the screenshot on F4's
// release, Escape, and no soldier's keys.
TEST_F(InputGameTest, ADedicatedServerKeepsTheMenusKeysDuringAMission) {
    ASSERT_NO_FATAL_FAILURE(StartMission("-autoserve"));
    using Seen = std::vector<std::tuple<uint16_t, Params>>;
    const auto [f4Down, f4Up] = Tap(SDL_SCANCODE_F4);
    EXPECT_TRUE(f4Down.empty());
    EXPECT_EQ(Of(f4Up), (Seen{{kInputScreenshot, {}}}));
    EXPECT_EQ(Of(Tap(SDL_SCANCODE_ESCAPE).first),
              (Seen{{kMsgID_EscapeKey, Pressed(true)},
                    {kMsgID_ReleaseAllControls, {{kClassId_KvLong, mSoldier}}}}));
    const auto [wDown, wUp] = Tap(SDL_SCANCODE_W);
    EXPECT_TRUE(wDown.empty());
    EXPECT_TRUE(wUp.empty());
    // A click is the menus' button with the cursor's place: the middle of the 640 x 480 display,
    // where the input manager put it when it started.
    TsPushSdlButton(SDL_BUTTON_LEFT, true);
    Frame();
    TsPushSdlButton(SDL_BUTTON_LEFT, false);
    Frame();
    const Params cursor = {{kClassId_KvLong, 320}, {kClassId_KvLong, 240}};
    EXPECT_EQ(Of(mRecorder->Take()), (Seen{{kMsgID_ButtonDown, cursor}, {kMsgID_ButtonUp, cursor}}));
}

// The player's key file replaces the defaults at start-up; without one, or with no file named
// in the options, the defaults stay.
TEST_F(InputGameTest, ThePlayersKeyFileReplacesTheDefaultsWhenThereIsOne) {
    struct Case {
        const char* what;
        bool writeFile;
        const char* optionName;
        bool defaults;
    };
    const Case cases[] = {
        {"the player's own file", true, nullptr, false},
        {"no file", false, nullptr, true},
        {"no file named", true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string keys = mRoot.File("data/player/defPlayr.keys");
        std::filesystem::remove(keys);
        if (c.writeFile) {
            std::ofstream(keys)
                << "<KeyMapping><ActionKeys><bind action = \"run\" key1 = \"R\"/></ActionKeys>"
                   "</KeyMapping>\n";
        }
        std::filesystem::remove(mRoot.File("options.xml"));
        if (c.optionName) {
            std::ofstream(mRoot.File("options.xml"))
                << "<OptionsFile>\n\t<DefaultKeyMappingFilename>" << c.optionName
                << "</DefaultKeyMappingFilename>\n</OptionsFile>\n";
        }
        ASSERT_EQ(StartGame(""), 0) << mLog.Text();
        const KeyMapping* mapping = gIOruInputMgr->GetKeyMapping();
        const KeyMapping* defaults = gIOruInputMgr->GetDefaultKeyMapping();
        ASSERT_NE(mapping, nullptr);
        ASSERT_EQ(defaults->GetBindingCount(), 53);
        if (c.defaults) {
            ASSERT_EQ(mapping->GetBindingCount(), defaults->GetBindingCount());
            for (int32_t i = 0; i < mapping->GetBindingCount(); ++i) {
                EXPECT_EQ(mapping->GetBinding(i).mAction, defaults->GetBinding(i).mAction) << i;
                EXPECT_EQ(mapping->GetBinding(i).mKey1, defaults->GetBinding(i).mKey1) << i;
            }
        } else {
            ASSERT_EQ(mapping->GetBindingCount(), 1);
            EXPECT_EQ(mapping->GetBinding(0).mAction, kMsgID_Run);
            EXPECT_EQ(mapping->GetBinding(0).mKey1, 81);
        }
        EXPECT_EQ(mapping->GetKeyName(81), KvString("R")) << "the names come from the keyboard";
        TsStopGame();
    }
}

} // namespace
