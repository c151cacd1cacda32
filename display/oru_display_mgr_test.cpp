/*
 * Runs OruDisplayMgr through gtest cases, from single messages on a display with no window to
 * whole frames drawn off-screen on a shared GL context. A test puts the display in a known state,
 * sends it a message or has it draw, then compares what recorders and doubles took down with a
 * table of expected calls. The recorders are not handed to the display: while one exists, the
 * effects calls, texts or messages land in it. Tests that need a state manager, clock, scene or
 * simulation point the global at one of their own and put the old pointer back at the end. Tests
 * that open a window give the display its fake displays before Initialize.
 */
#include "display/oru_display_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display_switches.h"
#include "display/hud/leaderboard.h"
#include "display/hud/map_overlay.h"
#include "display/hud/progress_indicator.h"
#include "display/hud/soldier_panel.h"
#include "display/screen_labels_test.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "scene/world/sky.h"
#include "scene/world/world_scene.h"
#include "state/default_state_mgr.h"
#include "state/game_state_mgr.h"
#include "testsupport/effects/frame_call_recorder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/display_double.h"
#include "testsupport/render/recording_font_mgr.h"

namespace {

// Both good lines go to the same display, so the second must replace the id and text of the first.
// The malformed third must leave the second in place.
TEST(OruDisplayMgrTextLine, TheLastTextLineIsKeptByItsIdOrItsOwnText) {
    TsLogCapture log;
    OruDisplayMgr display(0);
    const struct {
        uint32_t id;
        const char* text;
    } cases[] = {{(12u << 20) + 1u, ""}, {0xFFFFFFFFu, "Stand by"}};
    for (const auto& c : cases) {
        KvGameMessage* line = KvGameMessage::Create(kMsgID_TextLine);
        // The id goes in before the text, and the handler depends on that order and on both being
        // there. The message further down carries a string alone and is dropped.
        line->AddUInt(c.id);
        line->AddStr(c.text);
        display.HandleTextLine(line);
        // The test gives up its reference before it checks, so the id and text below are read from
        // what the display holds and not from a message still in the test's hands.
        line->RemoveRef();
        EXPECT_EQ(display.GetTextLineId(), c.id);
        EXPECT_STREQ(display.GetTextLine().Chars(), c.text);
    }
    KvGameMessage* bad = KvGameMessage::Create(kMsgID_TextLine);
    bad->AddStr("no id");
    display.HandleTextLine(bad);
    bad->RemoveRef();
    EXPECT_STREQ(display.GetTextLine().Chars(), "Stand by");
    EXPECT_TRUE(log.Contains("OruDisplayMgr::HandleTextLine: message 478 lacks its parameters, dropped"));
    // Both reached the HUD's messages in yellow, the message's own text as it came; the dropped
    // one did not.
    OruHudMessageList& messages = display.GetHudMessages();
    ASSERT_EQ(messages.GetLineCount(), 2);
    EXPECT_STREQ(messages.GetLine(1).ToKvString().Chars(), "Stand by");
    EXPECT_EQ(messages.GetLineColor(1).b, 0.0f);
    EXPECT_EQ(messages.GetLineColor(1).g, 1.0f);
}

// The effects manager's frame calls, in order; a dedicated server only sets the map up and
// updates; the map is set up once until a reset clears the mark.
TEST(OruDisplayMgrEffects, EachFrameMakesTheEffectsCallsInTheirOrder) {
    // The seven calls of a drawn frame whose map is already set up. The first case puts
    // SetUpMapEffects in front of them and so expects eight.
    const std::vector<std::string> drawn = {"Update",
                                            "BeginSceneEffects",
                                            "DrawWorldEffects",
                                            "ApplyProjectileLights",
                                            "DrawWeatherAndHalos",
                                            "EndSceneEffects",
                                            "DrawScreenOverlays"};
    const struct {
        const char* mName;
        bool mDedicated;
        bool mSetUp;
        std::vector<std::string> mCalls;
    } cases[] = {
        {"a map to set up", false, false,
         [&drawn] {
             std::vector<std::string> calls = {"SetUpMapEffects"};
             calls.insert(calls.end(), drawn.begin(), drawn.end());
             return calls;
         }()},
        {"a map set up", false, true, drawn},
        {"a dedicated server", true, false, {"SetUpMapEffects", "Update"}},
        {"a dedicated server's map set up", true, true, {"Update"}},
    };
    // Declared outside the loop so that one state manager outlives the displays made inside it.
    // The global goes back to its previous value before this one is destroyed.
    KvGameStateMgr state;
    KvGameStateMgr* previous = gKvGameStateMgr;
    gKvGameStateMgr = &state;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        // Set from the case both ways, true or false, because the state manager is shared and a
        // flag left from the case before would change the calls.
        state.SetModeFlag(kStateFlag_AutoServe, c.mDedicated);
        OruDisplayMgr display(0);
        TsFrameCallRecorder effects;
        if (c.mSetUp) {
            // Calling the recorder directly leaves the mark that the map is set up. The record is
            // then emptied, so this call is not taken for one the display made.
            effects.SetUpMapEffects();
            effects.mCalls.clear();
            effects.mCameras.clear();
        }
        display.Update();
        EXPECT_EQ(effects.mCalls, c.mCalls);
        effects.mCalls.clear();
        display.Update();
        // The second frame must make the same calls without the set-up. For a dedicated server
        // {"SetUpMapEffects", "Update"} becomes {"Update"}. Erasing the first entry is right
        // because the lists of cases not yet set up begin with SetUpMapEffects.
        std::vector<std::string> again = c.mCalls;
        if (!c.mSetUp) {
            again.erase(again.begin());
        }
        EXPECT_EQ(effects.mCalls, again) << "set up once";
    }
    gKvGameStateMgr = previous;
}

// Adds the values as parameters in the order given, which is the order the handler reads them in.
// The caller owns the reference returned and must give it up with RemoveRef.
KvGameMessage* MakeMessage(uint16_t id, std::initializer_list<uint32_t> longs) {
    KvGameMessage* message = KvGameMessage::Create(id);
    for (uint32_t value : longs) {
        message->AddULong(value);
    }
    return message;
}

// The state the game leaves and the one it enters, with what the HUD shows after.
TEST(OruDisplayMgrMessages, StateChangesRemakeOrHideTheHudAndOrdersNeedALeader) {
    // Made before the display so that it is there for whatever the display sends, and destroyed
    // after it.
    TsRecordingMessageMgr messages;
    OruDisplayMgr display(0);
    // Put up beforehand, so that finding it down after the HUD is remade shows that the remake
    // took it away.
    display.GetLeaderboard()->SetShown(true);
    // The top byte of a state is its main state, with 6 for a mission. Going from 0x06011A00 to
    // 0x06020000 stays within 6 and keeps the HUD's parts. Going from 0x06020000 to 0x07010000
    // leaves 6, so the parts are made anew and the HUD is hidden until the next change, to
    // 0x03010000, shows it again.
    const struct {
        const char* what;
        uint32_t next;
        uint32_t previous;
        bool remade;
        bool visible;
    } cases[] = {
        {"into a mission", 0x06011A00u, 0x03010000u, false, true},
        {"from one mission state to another", 0x06020000u, 0x06011A00u, false, true},
        {"out of the mission", 0x07010000u, 0x06020000u, true, false},
        {"into the shell", 0x03010000u, 0x07010000u, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // These pointers are kept to be compared with the ones after the change. They must not be
        // read through then, since a remake replaces the objects they point to.
        const OruHudProgressIndicator* ring = display.GetProgressIndicator();
        const OruHudSoldierPanel* panel = display.GetSoldierPanel();
        const OruHudMapOverlay* map = display.GetMapOverlay();
        // The entered state comes first and the one being left second, the reverse of how the case
        // names read.
        KvGameMessage* change = MakeMessage(kMsgID_GameStateChanging, {c.next, c.previous});
        display.OnGameStateChanging(change);
        change->RemoveRef();
        EXPECT_EQ(display.GetProgressIndicator() != ring, c.remade);
        EXPECT_EQ(display.GetSoldierPanel() != panel, c.remade);
        EXPECT_EQ(display.GetMapOverlay() != map, c.remade);
        ASSERT_NE(display.GetProgressIndicator(), nullptr);
        ASSERT_NE(display.GetSoldierPanel(), nullptr);
        ASSERT_NE(display.GetMapOverlay(), nullptr);
        EXPECT_EQ(display.IsHudVisible(), c.visible);
        if (c.remade) {
            EXPECT_FALSE(display.GetLeaderboard()->IsShown());
        }
    }

    // The key actions, each pressed twice: the wire frame stays, the HUD switch flips back.
    display.RegisterHandlers();
    for (int press = 0; press < 2; ++press) {
        for (uint16_t id : {kMsgID_ToggleRendererFillMode, kMsgID_ToggleActionInterface}) {
            KvGameMessage* key = KvGameMessage::Create(id);
            key->AddBool(true);
            display.ProcessMessage(key);
            key->RemoveRef();
        }
        EXPECT_EQ(display.GetFillMode(), 2);
        // The last state change left the HUD visible, so the first press (0) hides it and the
        // second (1) shows it again. The fill mode is 2 after both.
        EXPECT_EQ(display.IsHudVisible(), press == 1);
    }

    // No soldier is viewed, so nobody leads: an order key sends nothing.
    for (uint16_t id = kMsgID_AllTeamsHold; id <= kMsgID_AllTeamsSuppress; ++id) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddBool(true);
        display.ProcessMessage(key);
        key->RemoveRef();
    }
    EXPECT_EQ(messages.Count(kMsgID_OrderMovementROE) + messages.Count(kMsgID_OrderCombatROE), 0u);

    // The loading line to the local player alone, then the screens' redraw.
    messages.Clear();
    KvGameMessage* loading = KvGameMessage::Create(kMsgID_QuickLoadBegins);
    display.ProcessMessage(loading);
    loading->RemoveRef();
    ASSERT_EQ(messages.Messages().size(), 2u);
    const TsRecordedMessage& line = messages.Messages()[0];
    EXPECT_EQ(line.id, kMsgID_TextLine);
    // The recipients are a mask with one bit per player slot. Equality, and not a test of the bit,
    // is what proves that nobody else gets the line.
    EXPECT_EQ(line.recipients, KvSlotBit(KvLocalPlayerSlot()));
    ASSERT_EQ(line.ParamCount(), 2);
    EXPECT_EQ(line.Param(0)->GetUInt(), 39846317u);
    EXPECT_EQ(messages.Messages()[1].id, kMsgID_RedrawScreens);
}

// The display over a window nobody sees on the shared context, with the release of the device's
// resources and the display-changed hook counted.
class CountingDisplay final : public OruDisplayMgr {
public:
    CountingDisplay() : OruDisplayMgr(0) {}
    void ReleaseDeviceResources() override {
        // Counted before the base class does its work. The focus message is then sent from inside
        // the release, which puts a regained focus in the middle of a reset already running.
        ++mReleases;
        OruDisplayMgr::ReleaseDeviceResources();
        if (mFocusDuringRelease) {
            // Cleared before the message goes out, so that a release started by that message could
            // not send another and recurse.
            mFocusDuringRelease = false;
            Focus(kMsgID_WindowFocus, true);
        }
    }
    // Counts without calling the base class, so the display's own answer to a changed display does
    // not run in these tests.
    void OnDisplayChanged() override { ++mChanges; }
    // Window focus and application activation go through the same handler. The id says which of
    // them it is and the flag whether it was gained or lost.
    void Focus(uint16_t id, bool on) {
        KvGameMessage* focus = KvGameMessage::Create(id);
        focus->AddBool(on);
        HandleWindowFocus(focus);
        focus->RemoveRef();
    }
    int mReleases = 0;
    int mChanges = 0;
    bool mFocusDuringRelease = false;
};

// Displays of 640 x 480 and 800 x 600 under a state manager of the test's own, drawn off-screen
// on the shared context.
class OruDisplayMgrDevice : public ::testing::Test {
protected:
    // The context comes first, because a fatal failure here keeps the test body from running and
    // none of the tests can draw without it.
    void SetUp() override {
        std::string error;
        ASSERT_NE(TsSharedGLContext(&error), nullptr) << error;
        // A setting of the class and not of one display, so it holds for displays made later in
        // the test. TearDown has to undo it. The displays are locals of the test bodies and are
        // gone by then.
        KvDisplayMgr::UseOffscreenContext(TsSharedGLContext(nullptr));
        mPrevious = gKvGameStateMgr;
        gKvGameStateMgr = &mState;
        // The options have to be created before full screen can be turned off in them.
        mState.CreateOptions();
        mState.GetOptions()->mFullScreen = 0;
        // The modes the display double offers. Sizes asked for in the tests must be among them to
        // succeed, which is why 40000 x 30000 can serve as the one that fails.
        mDisplays.mDisplays[0].mModes = {{640, 480, kKvFormatX8R8G8B8, 60},
                                         {800, 600, kKvFormatX8R8G8B8, 60}};
    }
    void TearDown() override {
        KvDisplayMgr::UseOffscreenContext(nullptr);
        gKvGameStateMgr = mPrevious;
    }

    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    KvGameStateMgr mState;
    KvGameStateMgr* mPrevious = nullptr;
    TsDisplayDouble mDisplays;
};

TEST_F(OruDisplayMgrDevice, FocusAndModeChangesResetTheDeviceOnlyWhenTheyMust) {
    {
        CountingDisplay display;
        // The one double fills both roles, and it has to be in place before Initialize looks for a
        // display.
        display.UseDisplays(&mDisplays, &mDisplays);
        ASSERT_EQ(display.Initialize("Tessaryne"), 0) << mLog.Text();
        auto* renderer = dynamic_cast<KvGLRenderer*>(display.GetRenderer());
        ASSERT_NE(renderer, nullptr);
        // Taken from the running device, so that the mode changes below differ from the current
        // mode in size alone. Guessed depths could make the last case, the mode it already has,
        // look like a new one.
        const uint32_t bits = renderer->GetColorBits();
        const uint32_t depth = renderer->GetDepthBits();
        // The cases run on one display and build on each other. Losing focus or activation costs
        // nothing, while getting either back costs one release and one change. The focus that
        // returns inside a mode change adds a second change but no second release. The last case
        // asks for the 640 the case before it set, so nothing is reset.
        const struct {
            const char* what;
            int kind; // 0 focus, 1 activation, 2 mode change, 3 focus during a mode change
            bool on;
            uint32_t width;
            int releases;
            int changes;
        } cases[] = {
            {"focus lost", 0, false, 0, 0, 0},
            {"focus back", 0, true, 0, 1, 1},
            {"the application active", 1, true, 0, 1, 1},
            {"the application inactive", 1, false, 0, 0, 0},
            {"a new mode", 2, true, 800, 1, 1},
            {"focus back in the middle of a mode change", 3, true, 640, 1, 2},
            {"the mode it has", 2, true, 640, 0, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            display.mReleases = 0;
            display.mChanges = 0;
            if (c.kind <= 1) {
                display.Focus(c.kind == 0 ? kMsgID_WindowFocus : kMsgID_AppActive, c.on);
            } else {
                display.mFocusDuringRelease = c.kind == 3;
                // The height follows from the width at 4 to 3: 800 gives 600 and 640 gives 480,
                // the two modes the fixture offers.
                display.SetDisplayMode(c.width, c.width * 3 / 4, bits, depth);
                EXPECT_EQ(renderer->GetWidth(), c.width);
                EXPECT_EQ(display.GetWidth(), static_cast<int32_t>(c.width));
            }
            EXPECT_EQ(display.mReleases, c.releases);
            EXPECT_EQ(display.mChanges, c.changes);
            // The mark of a reset under way must be down again after each case, including the one
            // where a focus message arrives inside the reset.
            EXPECT_FALSE(display.IsDeviceResetInProgress());
        }
        // A mode the display cannot take keeps the one it has.
        mLog.Clear();
        // Refusal must leave the display and the renderer at the same old size. That is 640 x 480
        // here, set by the last two cases above.
        EXPECT_FALSE(display.SetDisplayMode(40000, 30000, bits, depth));
        EXPECT_EQ(display.GetWidth(), 640);
        EXPECT_EQ(renderer->GetWidth(), 640u);
        EXPECT_TRUE(mLog.Contains("OruDisplayMgr::SetDisplayMode: 40000 x 30000 x " + std::to_string(bits) +
                                  " could not be set; the display stays at 640 x 480"))
            << mLog.Text();
    }
}

// The field of view zooms the camera against the base view of the game's constants.
TEST_F(OruDisplayMgrDevice, TheZoomIsOneAtTheBaseFieldOfViewAndFollowsOnlyAChange) {
    {
        OruDisplayMgr display(0);
        EXPECT_EQ(display.GetCameraZoom(), 0.0f) << "no camera yet";
        display.UseDisplays(&mDisplays, &mDisplays);
        ASSERT_EQ(display.Initialize("Tessaryne"), 0) << mLog.Text();
        // The zoom is the tangent of half the base view over the tangent of half the new one. The
        // base is 90 degrees, 1.5707964, which gives 1. At 30 degrees it is tan 45 over tan 15, 1
        // / 0.2679492 = 3.7320508. The repeated row sets the same view again and must leave the
        // zoom alone instead of applying it twice.
        const struct {
            float fov;
            float zoom;
        } cases[] = {
            {1.5707964f, 1.0f},
            {0.5235988f, 3.7320508f},
            {0.5235988f, 3.7320508f},
            {1.5707964f, 1.0f},
        };
        for (const auto& c : cases) {
            display.SetFieldOfView(c.fov);
            EXPECT_FLOAT_EQ(display.GetFieldOfView(), c.fov);
            EXPECT_NEAR(display.GetCameraZoom(), c.zoom, 1e-5f) << c.fov;
        }
        // Within a metre, or behind, there is no box; ahead, one round the point's screen place.
        KvCamera* camera = display.GetMainCamera();
        ASSERT_NE(camera, nullptr);
        // With the camera at the origin looking along x, a point's x is its distance ahead. The
        // first point below is 0.5 ahead and the second 10 behind.
        camera->mWorldPosition = KvVector3(0.0f, 0.0f, 0.0f);
        camera->mDirection = KvVector3(1.0f, 0.0f, 0.0f);
        // Filled with a value no check would expect, so that a refused projection can be seen to
        // leave the rectangle untouched.
        int32_t rect[4] = {-7, -7, -7, -7};
        EXPECT_FALSE(display.ProjectUnitBox(640, 480, KvVector3(0.5f, 0.5f, 0.0f), rect));
        EXPECT_FALSE(display.ProjectUnitBox(640, 480, KvVector3(-10.0f, 0.0f, 0.0f), rect));
        EXPECT_EQ(rect[0], -7);
        EXPECT_EQ(rect[3], -7);
    }
}

// The world and its second effect pass are drawn in fog, nothing else; main state 7 draws
// nothing; a dedicated server only keeps the effects going.
TEST_F(OruDisplayMgrDevice, AFrameDrawsItsPassesInOrderWithFogAroundTheWorldOnly) {
    OruDisplayMgr display(0);
    display.UseDisplays(&mDisplays, &mDisplays);
    ASSERT_EQ(display.Initialize("Tessaryne"), 0) << mLog.Text();
    // The recorder adds "fog" to a call's name when the renderer it watches has fog on at that
    // moment. The lists therefore check both the order of the passes and the places where fog is
    // switched off and on again.
    const std::vector<std::string> foggy = {"SetUpMapEffects fog",   "Update fog",
                                            "BeginSceneEffects fog", "DrawWorldEffects fog",
                                            "ApplyProjectileLights", "DrawWeatherAndHalos fog",
                                            "EndSceneEffects",       "DrawScreenOverlays"};
    const std::vector<std::string> clear = {"SetUpMapEffects",       "Update",
                                            "BeginSceneEffects",     "DrawWorldEffects",
                                            "ApplyProjectileLights", "DrawWeatherAndHalos",
                                            "EndSceneEffects",       "DrawScreenOverlays"};
    // Leaving out the HUD does not change the effects calls, since the screen overlays come before
    // it. Main state 7 expects an empty list, so not even Update runs there, unlike on a dedicated
    // server.
    const struct {
        const char* what;
        bool fog;
        bool noHud;
        uint32_t state;
        bool dedicated;
        std::vector<std::string> calls;
    } cases[] = {
        {"fog on", true, false, 0x06000000u, false, foggy},
        {"fog on without the HUD", true, true, 0x06000000u, false, foggy},
        {"fog off", false, false, 0x06000000u, false, clear},
        {"main state 7", true, false, 0x07000000u, false, {}},
        {"a dedicated server", true, false, 0x06000000u, true, {"SetUpMapEffects fog", "Update fog"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mState.ChangeState(c.state);
        mState.SetModeFlag(kStateFlag_AutoServe, c.dedicated);
        display.SetFog(c.fog, 10, 20, 30, 5.0f, 50.0f);
        // A new recorder for each case brings back the unset map, which is why the lists begin
        // with SetUpMapEffects although the display stays the same.
        TsFrameCallRecorder effects;
        effects.mFogWatch = display.GetRenderer();
        display.RenderFrame(c.noHud);
        EXPECT_EQ(effects.mCalls, c.calls);
        // Checked in the cases that draw nothing as well: no way out of a frame may leave the
        // override set for the next one.
        EXPECT_EQ(display.GetRenderer()->mFogOverride, 0) << "the renderer's own fog after the frame";
    }
    mState.SetModeFlag(kStateFlag_AutoServe, false);
}

// Answers how much hides the sun, and counts the looks.
class TsSunSimulation final : public OruDefaultSimulationMgr {
public:
    float GetOcclusion(const KvVector3& target, const KvVector3* origin, KvSimRoom* room,
                       uint32_t extraMask) override {
        // Keeps the point asked about, so the number of entries is the number of looks. The checks
        // pin the rest of the question: no origin, no room and an extra mask of 16.
        mTargets.push_back(target);
        EXPECT_EQ(origin, nullptr);
        EXPECT_EQ(room, nullptr);
        EXPECT_EQ(extraMask, 16u);
        return 0.6f;
    }
    std::vector<KvVector3> mTargets;
};

// The sun is looked at through the scene at most once in 0.2 s of game time, at once after a new
// view, whose first answer the flare takes without fading; a moon is never looked at.
TEST_F(OruDisplayMgrDevice, TheSunIsLookedAtNowAndThenAndAtOnceAfterANewView) {
    OruDisplayMgr display(0);
    display.UseDisplays(&mDisplays, &mDisplays);
    ASSERT_EQ(display.Initialize("Tessaryne"), 0) << mLog.Text();
    mState.ChangeState(0x06000000u);
    TsFakeTimeSource time;
    KvClock clock;
    // Initialized while the fake time source exists, so that the clock runs on it and moves only
    // when the test advances the time.
    clock.Initialize();
    KvClock* previousClock = gKvClock;
    gKvClock = &clock;
    TsSunSimulation simulation;
    IOruSimulationMgr* previousSimulation = gIOruSimulationMgr;
    gIOruSimulationMgr = &simulation;
    KvWorldScene scene;
    // The scene's own, which goes with it.
    auto* ownedSky = new KvSky();
    scene.mSky = ownedSky;
    KvSky& sky = *ownedSky;
    sky.mBody = KvSky::kSun;
    // Of length one, since 0.36 + 0.64 = 1, so multiplying it by a distance gives a point exactly
    // that far away.
    sky.mBodyDirection = KvVector3(0.0f, 0.6f, 0.8f);
    KvWorldScene* previousScene = gKvWorldScene;
    gKvWorldScene = &scene;

    // Each step: the game time advanced first, a new view or not, and whether the sun is looked
    // at, with the flare snapping to it or not.
    const struct {
        uint64_t ms;
        uint16_t message;
        bool looked;
        uint8_t snap;
    } steps[] = {
        {0, 0, true, 1},
        {100, 0, false, 0},
        {100, 0, true, 0},
        {50, 0, false, 0},
        {50, kMsgID_FollowNextTeam, true, 1},
        {10, kMsgID_FollowPreviousTeam, true, 1},
        {10, kMsgID_ControlledObject, true, 1},
        {100, 0, false, 0},
        {110, 0, true, 0},
    };
    size_t looks = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(looks);
        // The source is advanced first and the clock updated from it, and the message goes in
        // before the frame. The frame then sees both the new time and the new view.
        time.AdvanceMs(step.ms);
        clock.Update();
        if (step.message) {
            KvGameMessage* message = KvGameMessage::Create(step.message);
            display.ProcessMessage(message);
            message->RemoveRef();
        }
        // Cleared before the frame, so that a snap found afterwards was asked for by this frame.
        sky.mFlareSnap = 0;
        display.RenderFrame(true);
        looks += step.looked ? 1 : 0;
        // Compares the running total, so a look too many is caught in the step that made it. It is
        // fatal because later steps would be wrong as well.
        ASSERT_EQ(simulation.mTargets.size(), looks);
        EXPECT_EQ(sky.mFlareSnap, step.snap);
        if (step.looked) {
            EXPECT_EQ(sky.mSunOcclusion, 0.6f);
            // Wiped after a look, so that the next one has to write the answer again to pass.
            sky.mSunOcclusion = 0.0f;
        }
    }
    // Towards the sun, as far as the view reaches.
    const KvCamera* camera = display.GetMainCamera();
    // The camera's position is taken off the last target to leave the offset from the eye, which
    // should be the sun's direction times the far clip distance.
    const KvVector3 sun = simulation.mTargets.back() - camera->mWorldPosition;
    EXPECT_NEAR(sun.y, 0.6f * camera->mFarClip, 1e-2f);
    EXPECT_NEAR(sun.z, 0.8f * camera->mFarClip, 1e-2f);

    sky.mBody = KvSky::kMoon;
    // Well past the 0.2 s wait, so if there is no look it is because of the moon and not because
    // of the time.
    time.AdvanceMs(1000);
    clock.Update();
    display.RenderFrame(true);
    EXPECT_EQ(simulation.mTargets.size(), looks) << "a moon hides nothing to look for";

    // The globals are put back before the scene, simulation and clock they point to go out of
    // scope.
    gKvWorldScene = previousScene;
    gIOruSimulationMgr = previousSimulation;
    gKvClock = previousClock;
}

// The HUD's texts in their order: the messages, then the target label, then the readout; with
// the HUD hidden the debugging names and the readout stay, the messages and the target label go.
TEST_F(OruDisplayMgrDevice, TheHudsTextsComeInTheirOrderAndOnlyTheDebuggingOnesStayWithTheHudHidden) {
    OruDisplayMgr display(0);
    display.UseDisplays(&mDisplays, &mDisplays);
    ASSERT_EQ(display.Initialize("Tessaryne"), 0) << mLog.Text();
    mState.ChangeState(0x06000000u);
    TsRecordingFontMgr fonts;
    // Copied whole, so that the switches set below can be put back in one assignment at the end.
    const KvDisplaySwitches switches = gKvDisplaySwitches;
    gKvDisplaySwitches.mDebugNames = 1;
    gKvDisplaySwitches.mRangeReadout = 1;
    gKvDisplaySwitches.mTextureReadout = 1;
    TsLabelWorld world;
    world.mTarget.mHuman = true;
    world.mTarget.mName = KvString("Ivanov");
    OruLabelSubject near;
    near.mHuman = true;
    near.mPosition = KvVector3(10.0f, 0.0f, 0.0f);
    near.mName = KvString("Able");
    world.mSubjects = {near};
    display.SetLabelWorld(&world);
    display.AddHudMessage(KvWString("Stand by"));
    // Hands over the texts drawn since the last call and empties the recorder. Texts placed in
    // pixels are listed first, whenever they were drawn, and carry a prefix. The order is
    // therefore checked within each of the two kinds and not between them.
    const auto texts = [&fonts] {
        std::vector<std::string> shown;
        for (const TsRecordingFontMgr::Text& text : fonts.mTexts) {
            shown.push_back("at pixels: " + text.mText);
        }
        for (const TsRecordingFontMgr::NormalizedText& text : fonts.mNormalized) {
            shown.push_back(text.mText);
        }
        fonts.mTexts.clear();
        fonts.mNormalized.clear();
        return shown;
    };
    display.DrawHud();
    // Able is the debugging name and Ivanov the target. When the HUD is hidden below, "Stand by",
    // "Ivanov" and "123.5 M" must drop out and the other four stay.
    EXPECT_EQ(texts(), (std::vector<std::string>{"at pixels: Able", "Stand by", "Ivanov", "123.5 M", "SOLID",
                                                 "Concrete", "7.2"}));
    KvGameMessage* hide = KvGameMessage::Create(kMsgID_ToggleActionInterface);
    hide->AddBool(true);
    display.ProcessMessage(hide);
    hide->RemoveRef();
    ASSERT_FALSE(display.IsHudVisible());
    display.DrawHud();
    EXPECT_EQ(texts(), (std::vector<std::string>{"at pixels: Able", "SOLID", "Concrete", "7.2"}));
    EXPECT_FALSE(display.IsFriendlyTarget());
    // The world was declared after the display and is destroyed before it, so the display has to
    // let go of it here.
    display.SetLabelWorld(nullptr);
    gKvDisplaySwitches = switches;
}

// A mission under way, seen through the viewer's eyes.
class TsHudSimulation final : public OruDefaultSimulationMgr {
public:
    bool IsMissionStarted() const override { return true; }
    bool IsCameraFirstPerson() const override { return true; }
};

// Answers the multiplayer question from a field, so that one object can serve both kinds of case.
// It starts as a game played alone.
class TsMultiplayerState final : public OruDefaultStateMgr {
public:
    bool IsMultiplayer() const override { return mMultiplayer; }
    bool mMultiplayer = false;
};

// Writes each step of the HUD it draws into the effects' record, so one list holds the frame.
class TsHudRecordingDisplay final : public OruDisplayMgr {
public:
    TsHudRecordingDisplay() : OruDisplayMgr(0) {}
    std::vector<std::string>* mCalls = nullptr;

protected:
    void DrawHudPart(HudPart part) override {
        // Indexed by the part's number, so the names must stand in the order of the HudPart
        // values. A part added or moved there needs the same change here.
        static const char* const kNames[] = {"Leaderboard", "Messages", "SoldierPanel", "WeaponPanel",
                                             "Map",         "Ring",     "Reticle",      "Labels"};
        // Null outside a recorded frame, when parts are drawn without being written down.
        if (mCalls) {
            mCalls->push_back(kNames[part]);
        }
        OruDisplayMgr::DrawHudPart(part);
    }
};

// The whole frame as one list per case: the effects' passes around the world, then the HUD's
// parts in their order, the ring or the reticle, and the labels last.
TEST_F(OruDisplayMgrDevice, AFrameDrawsTheHudsPartsInTheirOrderAndLeavesOutWhatItsStateSays) {
    TsHudRecordingDisplay display;
    display.UseDisplays(&mDisplays, &mDisplays);
    ASSERT_EQ(display.Initialize("Tessaryne"), 0) << mLog.Text();
    display.SetWeaponPanelSelection(0, 0);
    display.CreateReticleView();
    TsHudSimulation simulation;
    IOruSimulationMgr* previousSimulation = gIOruSimulationMgr;
    gIOruSimulationMgr = &simulation;
    TsMultiplayerState lobby;
    IOruStateMgr* previousState = gIOruStateMgr;
    gIOruStateMgr = &lobby;
    const KvDisplaySwitches switches = gKvDisplaySwitches;
    TsRecordingFontMgr fonts;
    TsLabelWorld world;
    display.SetLabelWorld(&world);

    const std::vector<std::string> world3d = {"SetUpMapEffects",       "Update",
                                              "BeginSceneEffects",     "DrawWorldEffects",
                                              "ApplyProjectileLights", "DrawWeatherAndHalos",
                                              "EndSceneEffects",       "DrawScreenOverlays"};
    // Puts a case's HUD parts after the eight effects calls, because the HUD is drawn once the
    // world and its screen overlays are done.
    const auto with = [&](std::vector<std::string> hud) {
        std::vector<std::string> all = world3d;
        all.insert(all.end(), hud.begin(), hud.end());
        return all;
    };
    // The ring takes the reticle's place. With the reticle switched off neither appears, even if a
    // ring is up. A full-screen map drops the reticle but lets the ring through. The board
    // replaces the messages, and only in a multiplayer game. Hiding the HUD leaves the reticle and
    // the labels.
    const struct {
        const char* what;
        uint32_t state;
        bool noHud, dedicated, multiplayer, board, reticle, ring, fullMap, hidden;
        std::vector<std::string> calls;
    } cases[] = {
        {"a frame of the mission", 0x06000000u, false, false, false, false, true, false, false, false,
         with({"Messages", "SoldierPanel", "WeaponPanel", "Map", "Reticle", "Labels"})},
        {"stopped after the screen effects", 0x06000000u, true, false, false, false, true, false, false,
         false, world3d},
        {"main state 7", 0x07000000u, false, false, false, false, true, false, false, false, {}},
        {"a dedicated server",
         0x06000000u,
         false,
         true,
         false,
         false,
         true,
         false,
         false,
         false,
         {"SetUpMapEffects", "Update"}},
        {"the board held up in a multiplayer game", 0x06000000u, false, false, true, true, true, false, false,
         false, with({"Leaderboard", "SoldierPanel", "WeaponPanel", "Map", "Reticle", "Labels"})},
        {"the board held up alone", 0x06000000u, false, false, false, true, true, false, false, false,
         with({"Messages", "SoldierPanel", "WeaponPanel", "Map", "Reticle", "Labels"})},
        {"an action's ring", 0x06000000u, false, false, false, false, true, true, false, false,
         with({"Messages", "SoldierPanel", "WeaponPanel", "Map", "Ring", "Labels"})},
        {"togglereticule", 0x06000000u, false, false, false, false, false, true, false, false,
         with({"Messages", "SoldierPanel", "WeaponPanel", "Map", "Labels"})},
        {"a full-screen map", 0x06000000u, false, false, false, false, true, false, true, false,
         with({"Messages", "SoldierPanel", "WeaponPanel", "Map", "Labels"})},
        {"a full-screen map and the ring", 0x06000000u, false, false, false, false, true, true, true, false,
         with({"Messages", "SoldierPanel", "WeaponPanel", "Map", "Ring", "Labels"})},
        {"the HUD hidden", 0x06000000u, false, false, false, false, true, false, false, true,
         with({"Reticle", "Labels"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One display serves the whole table, so each case sets its full state here, including
        // what it wants switched off. Otherwise the rows would depend on their order.
        mState.ChangeState(c.state);
        mState.SetModeFlag(kStateFlag_AutoServe, c.dedicated);
        lobby.mMultiplayer = c.multiplayer;
        gKvDisplaySwitches.mReticle = c.reticle ? 1 : 0;
        KvGameMessage* board = KvGameMessage::Create(kMsgID_Leaderboard);
        board->AddBool(c.board);
        display.HandleLeaderboard(board);
        board->RemoveRef();
        // The inner call is an argument and so runs first, putting the ring up. The outer one then
        // takes it down if the case wants none; with true as its first argument it leaves the ring
        // standing.
        display.HideProgressIndicator(c.ring, display.ShowProgressIndicator(0.5f, 0));
        OruHudMapOverlay* map = display.GetMapOverlay();
        ASSERT_NE(map, nullptr);
        // The message flips the map between its sizes, so it is sent only when the map is not yet
        // as the case wants it. The check after it makes sure that one flip was enough.
        if (map->IsFullScreen() != c.fullMap) {
            KvGameMessage* full = KvGameMessage::Create(kMsgID_MapFullScreen);
            full->AddBool(true);
            map->ProcessMessage(full);
            full->RemoveRef();
        }
        ASSERT_EQ(map->IsFullScreen(), c.fullMap);
        // Equal values mean the HUD is in the wrong state, visible when it should be hidden or the
        // reverse. The key is a switch, so it is pressed only then.
        if (display.IsHudVisible() == c.hidden) {
            KvGameMessage* hide = KvGameMessage::Create(kMsgID_ToggleActionInterface);
            hide->AddBool(true);
            display.ProcessMessage(hide);
            hide->RemoveRef();
        }
        ASSERT_EQ(display.IsHudVisible(), !c.hidden);
        TsFrameCallRecorder effects;
        // The HUD's parts are written into the recorder's own list, between and after the effects
        // calls as they happen. The pointer is cleared after the frame because the recorder ends
        // with this turn of the loop.
        display.mCalls = &effects.mCalls;
        display.RenderFrame(c.noHud);
        display.mCalls = nullptr;
        EXPECT_EQ(effects.mCalls, c.calls);
    }
    mState.SetModeFlag(kStateFlag_AutoServe, false);
    // The label world and the two managers are locals declared after the display and go before it,
    // so the display and the globals are taken off them here.
    display.SetLabelWorld(nullptr);
    gKvDisplaySwitches = switches;
    gIOruStateMgr = previousState;
    gIOruSimulationMgr = previousSimulation;
}

} // namespace
