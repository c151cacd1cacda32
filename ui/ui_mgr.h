#pragma once

#include <cstdint>
#include <memory>

#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/input_device.h"
#include "framework/managers/manager.h"
#include "ui/root_container.h"

#include "foundation/strings/wide_string.h"
#include "render/images/color.h"

class FontMgr;
class KvComponent;
class KvGameMessage;
struct PlatEvent;
class MPPCClientJoin;
class UIConnectScreen;
class UIGameScreen;

// The UI manager: screens, fonts and the root container, and the first to see every window
// event. It brings up the display, effects, sound and UI data managers it drives, fills the root
// from "oru.res" and draws the screens each frame, and counts the window events it is shown; it
// has no text tables yet, so it answers the UI interface as the default does. The UI subsystem
// grows it here.
class OruUIMgr : public KvManager, public OruDefaultUIMgr, public IKvCursorSink {
public:
    // The layout of every screen, found by its bare name.
    static constexpr const char* kLayoutFile = "oru.res";
    // Its presence says the game has fonts; their glyphs come from the glyph file.
    static constexpr const char* kFontResource = "font.res";
    // Glyphs one flush draws, beside the font manager's own slack.
    static constexpr int32_t kTextGlyphs = 1024;
    // The mouse arrow's picture, drawn this many pixels square from its point.
    static constexpr const char* kCursorTexture = "arrow.kvb";
    static constexpr int32_t kCursorSide = 32;

    // Where the arrow lies, in fractions of a width x height screen, for its point at pixel (x, y):
    // left, top, right, bottom.
    struct CursorSpan {
        float mLeft;
        float mTop;
        float mRight;
        float mBottom;
    };
    static CursorSpan ComputeCursorSpan(int32_t x, int32_t y, int32_t width, int32_t height);

    OruUIMgr();
    ~OruUIMgr() override;

    KvManager* AsManager() { return this; }
    // Initialises the display manager (which opens the game window), the effects, sound and UI
    // data managers, then itself; the first failing code is returned. Then the root container
    // reads "oru.res", found through the data sources (a missing file is logged and the game goes
    // on without screens).
    int32_t Initialize(const char* title, bool flag);
    using KvManager::Initialize;
    // Sees every window event while the game runs, before the game turns any into a game
    // message, and hands it to the root container (keys and characters go to the top screen).
    void HandleWindowEvent(const PlatEvent& event);
    // One frame: the display manager begins it, the display, effects, sound and UI data managers
    // take their step, the root container draws the screens over the world, and the display
    // manager ends and shows it.
    void Update() override;
    int32_t GetWindowEventCount() const { return mWindowEventCount; }
    uint32_t GetPaletteColor(uint32_t reference) const override;
    bool IsRootChildVisible(const char* name) const override;
    const char* GetClassName() const override { return "UI"; }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }
    UIConnectScreen* GetConnectScreen() const { return mConnectScreen.get(); }
    MPPCClientJoin* GetClientJoinScreen() const { return mClientJoin.get(); }
    OruRootContainer* GetRootContainer() const { return mOruRootContainer.get(); }
    int32_t AddChildren() override;
    int32_t RegisterHandlers() override;
    void HandleTeamEvent(KvGameMessage* message);
    // The root container's messages: the screens opened and closed, the game's phases and the
    // outcome of a join.
    void HandleOpenScreen(KvGameMessage* message) { mOruRootContainer->HandleOpenScreen(message); }
    void HandleCloseScreen(KvGameMessage* message) { mOruRootContainer->HandleCloseScreen(message); }
    void HandleCloseAllScreens(KvGameMessage* message) { mOruRootContainer->HandleCloseAllScreens(message); }
    void HandleGameStateChange(KvGameMessage* message) { mOruRootContainer->HandleGameStateChange(message); }
    void HandleConnectionResult(KvGameMessage* message) {
        mOruRootContainer->HandleConnectionResult(message);
    }
    UIGameScreen* GetGameScreen() const { return mGameScreen.get(); }
    // The fonts and the text placed each frame; the renderer's overlays reach it as gIKvFontMgr.
    FontMgr* GetFontMgr() const;
    // Whether the mouse cursor is to be shown over the screens; the new value is returned.
    uint8_t SetCursorVisible(uint8_t on) { return mCursorVisible = on; }
    bool IsCursorVisible() const { return mCursorVisible != 0; }
    // The pointer moved: kept for the arrow, and told to the screens (168) so the control under
    // it lights up.
    void SetCursorPosition(int32_t x, int32_t y);
    void SetCursor(int32_t x, int32_t y) override { SetCursorPosition(x, y); }
    int32_t GetCursorX() const { return mCursorX; }
    int32_t GetCursorY() const { return mCursorY; }
    // The arrow over everything drawn this frame; a dedicated server draws none.
    void DrawCursor();

    // The mouse steering the controlled soldier: the turn (radians) for a mouse delta, slower
    // the narrower the soldier's view; false for an object that is not a soldier in the game.
    static bool ComputeMouseTurn(int32_t delta, int32_t objectId, float* angle);
    // The gait a mouse delta asks for: 2 fast, 1 normal, 3 shuffle, 0 none.
    static int32_t ClassifyMouseMove(int32_t delta);
    bool IsRenderingEnabled() const { return mRenderingEnabled != 0; }
    bool IsMouseSteering() const { return mMouseSteering != 0; }
    // 196, 197, 209 and 210 steer; 170 stops and starts the drawing, 172 the steering; 175 runs
    // console text; 191 draws a frame at once.
    void ProcessMessage(KvGameMessage* message) override;
    void DrawFrameNow() override { Update(); }

    // The on-screen messages: chat and server lines, newest first.
    static constexpr int32_t kMessageLines = 20;
    struct MessageLine {
        int8_t mSenderSlot = -1;
        KvWString mText;
        uint8_t mGroup = 0xFF;
        uint8_t mKind = 0xFF;
        KvWString mSenderName;
        bool mHasText = false;
        bool IsShown() const { return mGroup != 0xFF && mSenderSlot != -1 && mHasText; }
    };
    // 89, 90 and 103 {KvChar slot, KvChar group, KvUIStr text, KvChar kind}: a line at the top and
    // the HUD shows it, coloured by its kind.
    void AddMessageLine(KvGameMessage* message);
    void ClearMessageLines();
    void HandleClearMessageLines(KvGameMessage*) { ClearMessageLines(); }
    int32_t GetMessageLineCount() const;
    // Null at 20 and beyond.
    const MessageLine* GetMessageLine(int32_t index) const;
    const KvColor& GetMessageColor(int32_t kind) const;

private:
    void CreateCursor();

    IKvEffectsMgr* mEffectsMgr = nullptr;
    std::unique_ptr<KvComponent> mCursor;
    MessageLine mMessageLines[kMessageLines];
    // Kinds 0, 2 and 3, then kind 1 and every other.
    KvColor mMessageColors[4] = {KvColor(1.0f, 0.0f, 0.0f, 1.0f), KvColor(0.0f, 1.0f, 0.0f, 1.0f),
                                 KvColor(0.0f, 0.0f, 1.0f, 1.0f), KvColor(1.0f, 1.0f, 0.0f, 1.0f)};
    uint8_t mRenderingEnabled = 1;
    uint8_t mMouseSteering = 1;
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
    int32_t mWindowEventCount = 0;
    uint8_t mCursorVisible = 0;
    std::unique_ptr<UIConnectScreen> mConnectScreen;
    std::unique_ptr<MPPCClientJoin> mClientJoin;
    std::unique_ptr<UIGameScreen> mGameScreen;
    std::unique_ptr<OruRootContainer> mOruRootContainer;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruUIMgr* gOruUIMgr;
