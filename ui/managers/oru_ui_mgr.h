#pragma once

#include <cstdint>
#include <memory>

#include "framework/managers/input_device.h"
#include "ui/managers/ui_mgr.h"
#include "ui/screens/root_container.h"

class FontMgr;
class KvComponent;
class KvGameMessage;
struct PlatEvent;
class DedServerBlockEntry;
class DedServerMapEntry;
class DedServerOptionsEntry;
class DedServerScript;
class KvMediaPlayer;
class MPPCClientJoin;
class UIConnectScreen;

// The game's UI manager: the font file, the root container with every screen of "oru.res", and
// the mouse arrow; the first to see every window event. It draws each frame (the world or the
// menus, the screens, the queued text, the arrow), turns the mouse into the controlled soldier's
// turns and steps, and runs console text typed into the interface.
class OruUIMgr : public KvUIMgr, public IKvCursorSink {
public:
    // The string tables, found by their bare name, and the keyed texts of the shell folder.
    static constexpr const char* kStringsFile = "strings.res";
    static constexpr const char* kKeyStringsFile = "strings.txt";
    // The layout of every screen, found by its bare name.
    static constexpr const char* kLayoutFile = "oru.res";
    // Its presence says the game has fonts; their glyphs come from the glyph file.
    static constexpr const char* kFontResource = "font.res";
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

    // The managers it drives come up first (the first failing code is returned); then the glyph
    // set of "font.res" and the root container, which reads "oru.res", both found through the
    // data sources (a missing file is logged and the game goes on without it).
    int32_t Initialize(const char* title, bool flag);
    using KvManager::Initialize;
    // The arrow exists before the screens are read.
    void OnInitialized() override { CreateCursor(); }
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
    // The root's "CONNECTING" and "CLIENT_JOIN"; null when the interface has none.
    UIConnectScreen* GetConnectScreen() const;
    MPPCClientJoin* GetClientJoinScreen() const;
    OruRootContainer* GetRootContainer() const { return mOruRootContainer.get(); }
    int32_t AddChildren() override;
    int32_t RegisterHandlers() override;
    // The fonts and the text placed each frame; the renderer's overlays reach it as gIKvFontMgr.
    FontMgr* GetFontMgr() const;
    void SetCursor(int32_t x, int32_t y) override { SetCursorPosition(x, y); }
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
    // What the screens make through the interface: a movie player whose sound plays on the
    // game's sound device, and a dedicated server's rotation and its entries. An entry is
    // inserted at a place from 0 to the list's count, else none is made (null).
    static std::unique_ptr<KvMediaPlayer> CreateMediaPlayer();
    static std::unique_ptr<DedServerScript> CreateDedServerScript();
    // Not empty, every nested list valid, and something besides options. False for none.
    static bool IsDedServerScriptValid(const DedServerScript* script);
    static bool LoadDedServerScript(DedServerScript* script, int32_t fileId);
    static bool SaveDedServerScript(DedServerScript* script, int32_t fileId);
    static DedServerBlockEntry* InsertListEntry(DedServerBlockEntry* list, int32_t position);
    static DedServerOptionsEntry* InsertOptionsEntry(DedServerBlockEntry* list, int32_t position);
    static DedServerMapEntry* InsertFilesEntry(DedServerBlockEntry* list, int32_t position);
    // The entry at the place goes; nothing past the list.
    static void RemoveEntry(DedServerBlockEntry* list, int32_t position);

    // The keyed texts again from every "strings.txt" of the shell folder; the tables stay.
    void ReloadKeyStrings();
    // The string tables again from the data sources as they now stand, then the keyed texts; the
    // interface's texts the layout named by string id take the new ones.
    void ReloadStringTables() override;

private:
    void CreateCursor();

    std::unique_ptr<KvComponent> mCursor;
    uint8_t mRenderingEnabled = 1;
    uint8_t mMouseSteering = 1;
    int32_t mWindowEventCount = 0;
    std::unique_ptr<OruRootContainer> mOruRootContainer;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruUIMgr* gOruUIMgr;
