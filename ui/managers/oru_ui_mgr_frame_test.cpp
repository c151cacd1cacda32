#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/oru_display_mgr.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/text/str_mgr.h"
#include "framework/managers/game_state_view.h"
#include "render/objects/color_mesh.h"
#include "render/objects/color_vertex.h"
#include "sound/sound_mgr.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/render/recording_font_mgr.h"
#include "testsupport/render/recording_renderer.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/root_container.h"

namespace {

// Every call of a frame, in the order made, by each double.
using UIFrameCalls = std::vector<std::string>;

class UIFrameRenderer final : public TsRecordingRenderer {
public:
    explicit UIFrameRenderer(UIFrameCalls* calls) : mCalls(calls) {}
    bool BeginScene() override {
        mCalls->push_back("begin scene");
        return true;
    }
    bool CheckFrame() override {
        mCalls->push_back("frame check");
        return true;
    }

private:
    UIFrameCalls* mCalls;
};

// The display's frame and its step; it opens no window.
class UIFrameDisplay final : public OruDisplayMgr {
public:
    explicit UIFrameDisplay(UIFrameCalls* calls) : OruDisplayMgr(0), mCalls(calls) {}
    void ApplyStateRenderSettings() override { mCalls->push_back("begin frame"); }
    void Update() override { mCalls->push_back("display"); }
    void EndFrame() override { mCalls->push_back("end frame"); }

private:
    UIFrameCalls* mCalls;
};

class UIFrameEffects final : public OruEffectsMgr {
public:
    explicit UIFrameEffects(UIFrameCalls* calls) : mCalls(calls) {}
    int32_t Initialize() override { return 0; }
    using OruEffectsMgr::Update;
    void Update() override { mCalls->push_back("effects"); }

private:
    UIFrameCalls* mCalls;
};

class UIFrameSound final : public OruSoundMgr {
public:
    explicit UIFrameSound(UIFrameCalls* calls) : mCalls(calls) {}
    void Update() override { mCalls->push_back("sound"); }

private:
    UIFrameCalls* mCalls;
};

class UIFrameData final : public OruUIDataMgr {
public:
    explicit UIFrameData(UIFrameCalls* calls) : mCalls(calls) {}
    void Update() override { mCalls->push_back("ui data"); }

private:
    UIFrameCalls* mCalls;
};

class UIFrameFonts final : public TsRecordingFontMgr {
public:
    explicit UIFrameFonts(UIFrameCalls* calls) : mCalls(calls) {}
    void FlushText() override { mCalls->push_back("text queue"); }

private:
    UIFrameCalls* mCalls;
};

// The only flat mesh drawn in these frames is the arrow's: the screen below draws none.
class UIFrameFlatHost final : public KvNullFlatDrawHost {
public:
    explicit UIFrameFlatHost(UIFrameCalls* calls) : mCalls(calls), mPrevious(gIKvFlatDrawHost) {
        gIKvFlatDrawHost = this;
    }
    ~UIFrameFlatHost() override { gIKvFlatDrawHost = mPrevious; }
    UIFrameFlatHost(const UIFrameFlatHost&) = delete;
    UIFrameFlatHost& operator=(const UIFrameFlatHost&) = delete;
    void DrawColorMesh(KvColorMesh& /*mesh*/, int32_t /*category*/) override { mCalls->push_back("cursor"); }

private:
    UIFrameCalls* mCalls;
    IKvFlatDrawHost* mPrevious;
};

// An open screen of the root, noting its drawing.
class UIFrameScreen final : public KvContainer {
public:
    explicit UIFrameScreen(UIFrameCalls* calls) : mCalls(calls) {
        SetName(KvWString("MENU"));
        SetStateWord(0x92);
        SetSize(640, 480);
    }
    void Draw() override { mCalls->push_back("screens"); }

private:
    UIFrameCalls* mCalls;
};

// The phase the frame is drawn in.
class UIFrameState final : public IKvGameStateView {
public:
    UIFrameState() : mPrevious(gKvGameStateView) { gKvGameStateView = this; }
    ~UIFrameState() { gKvGameStateView = mPrevious; }
    UIFrameState(const UIFrameState&) = delete;
    UIFrameState& operator=(const UIFrameState&) = delete;
    uint32_t GetGameState() const override { return mMission ? 0x06000000u : 0x03000000u; }
    bool IsInMission() const override { return mMission; }
    bool HasCommandLineFlag(uint32_t /*mask*/) const override { return false; }
    int32_t GetModeValue() const override { return 0; }
    int32_t GetControlledObjectId() const override { return -1; }
    bool IsHoldInput() const override { return false; }
    KvString GetLocalPlayerName() const override { return KvString(""); }
    bool mMission = false;

private:
    IKvGameStateView* mPrevious;
};

// One frame of the interface, as each manager and the device hear it: the display begins it, the
// scene begins, the display (whose step draws the world), effects, sound and interface data
// managers take theirs, the open screens draw, the queued text, the arrow, the frame check, and
// the display ends it. In a mission with nothing open over the world no screen and no arrow
// draws; a menu opened over it brings both.
TEST(OruUIMgrFrame, AFrameRunsInItsOrderInTheMenusAndInAMission) {
    TsLogCapture log;
    TsRecordingMessageMgr messages;
    messages.SetPassThrough(true);
    CreateStrMgr();
    UIFrameCalls calls;
    UIFrameState state;
    UIFrameEffects effects(&calls);
    UIFrameRenderer renderer(&calls);
    OruUIMgr ui;
    ASSERT_EQ(ui.Initialize("test", false), 0) << log.Text();
    ASSERT_TRUE(renderer.Create(nullptr, 0));
    gKvRenderer = &renderer;
    TsUIDisplay overlay(640, 480);
    UIFrameDisplay display(&calls);
    UIFrameSound sound(&calls);
    UIFrameData data(&calls);
    UIFrameFonts fonts(&calls);
    UIFrameFlatHost flat(&calls);
    gOruDisplayMgr = &display;
    gOruEffectsMgr = &effects;
    gOruSoundMgr = &sound;
    gOruUIDataMgr = &data;
    OruRootContainer& root = *ui.GetRootContainer();
    root.AddChild(std::make_unique<UIFrameScreen>(&calls));
    ui.SetCursorVisible(1);

    const struct {
        const char* name;
        bool mission;
        bool menuOpen;
        UIFrameCalls frame;
    } cases[] = {
        {"a menu frame",
         false,
         true,
         {"begin frame", "begin scene", "display", "effects", "sound", "ui data", "screens", "text queue",
          "cursor", "frame check", "end frame"}},
        {"a mission frame",
         true,
         false,
         {"begin frame", "begin scene", "display", "effects", "sound", "ui data", "text queue", "frame check",
          "end frame"}},
        {"a menu over the mission",
         true,
         true,
         {"begin frame", "begin scene", "display", "effects", "sound", "ui data", "screens", "text queue",
          "cursor", "frame check", "end frame"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.mMission = c.mission;
        root.CloseEveryScreen();
        if (c.menuOpen) {
            root.OpenScreenByName("MENU");
        }
        ui.SetCursorVisible(1);
        calls.clear();
        ui.Update();
        EXPECT_EQ(calls, c.frame);
    }

    gOruDisplayMgr = nullptr;
    gOruEffectsMgr = nullptr;
    gOruSoundMgr = nullptr;
    gOruUIDataMgr = nullptr;
    gKvRenderer = nullptr;
    DestroyStrMgr();
}

} // namespace
