/*
 * Checks the map overlay by drawing it into an off-screen OpenGL frame and reading pixels back,
 * with build counters showing when meshes were made. The fixture owns the frame, a recording
 * message manager and one overlay, whose state carries over from draw to draw within a test. Most
 * tests hand Draw a frame they filled themselves, so no running mini map is needed. Key presses go
 * straight to ProcessMessage.
 */
#include "display/hud/map_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "render/device/gl_renderer.h"
#include "testsupport/display/hud_test_world.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

// The three channels differ, so a mix-up between them would show in the dimmed colour too.
constexpr uint32_t kClear = 0xFF4080C0u;
// The same colour as the overlay's bytes 242, 174, 93; the two have to change together.
constexpr uint32_t kOrange = 0xFFF2AE5Du;
constexpr uint32_t kOverlayRed = 0xFFFF0000u;

// Palette reference r reads as (r, 2r, 3r).
class MapPaletteUI final : public OruDefaultUIMgr {
public:
    // Takes the place of the global UI manager for the object's lifetime and puts the previous one
    // back at the end, so nested instances must end in reverse order.
    MapPaletteUI() : mPrevious(gIOruUIMgr) { gIOruUIMgr = this; }
    ~MapPaletteUI() { gIOruUIMgr = mPrevious; }
    MapPaletteUI(const MapPaletteUI&) = delete;
    MapPaletteUI& operator=(const MapPaletteUI&) = delete;
    uint32_t GetPaletteColor(uint32_t reference) const override {
        // Reference 17 gives 17, 34, 51. The channels stay apart up to reference 85, where blue
        // reaches 255.
        return 0xFF000000u | reference << 16 | (2 * reference) << 8 | (3 * reference);
    }

private:
    IOruUIMgr* mPrevious;
};

class HudMapOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here makes the test framework skip the test body, so no test draws
        // without a renderer.
        ASSERT_TRUE(mFrame.Open(640, 480, &error)) << "no off-screen OpenGL renderer: " << error;
        mFrame.GetRenderer()->mClearColor = kClear;
    }
    void DrawFrame(const std::string& tag, const OruMapOverlayFrame& frame) {
        mFrame.BeginFrame();
        mOverlay.Draw(frame);
        mFrame.Dump("map_overlay_" + tag);
    }
    // A pixel at fractions of the screen.
    uint32_t At(float x, float y) const {
        // Fractions are cut down to whole pixels, so (0.5, 0.79) reads column 320, row 379. Both
        // have to stay below 1. Bars are about two pixels thick, so the tests sample them on their
        // centre line.
        return mFrame.Pixel(static_cast<uint32_t>(x * 640.0f), static_cast<uint32_t>(y * 480.0f));
    }
    size_t CountNear(uint32_t argb) const {
        size_t n = 0;
        for (uint32_t pixel : mFrame.Pixels()) {
            n += HudNear(pixel, argb) ? 1 : 0;
        }
        return n;
    }
    void Press(uint16_t id, bool down) {
        KvGameMessage* message = KvGameMessage::Create(id);
        // This becomes parameter 0, which the overlay reads as pressed or released.
        message->AddBool(down);
        mOverlay.ProcessMessage(message);
        message->RemoveRef();
    }

    // Members are destroyed in reverse order, so the overlay goes first, while the message manager
    // it unregisters from and the renderer its meshes were drawn with still exist.
    TsUIFrame mFrame;
    TsRecordingMessageMgr mMessages;
    OruHudMapOverlay mOverlay;
};

// The map's middle, clear of lines and bars.
uint32_t Dimmed() {
    // Black at three quarters leaves a quarter of the clear colour. Adding 2 before dividing by 4
    // rounds to the nearest value: 0x40, 0x80 and 0xC0 become 0x10, 0x20 and 0x30.
    return 0xFF000000u | ((0x40 + 2) / 4) << 16 | ((0x80 + 2) / 4) << 8 | ((0xC0 + 2) / 4);
}

TEST_F(HudMapOverlayTest, TheBackgroundDimsTheFrameAndTheBarsTurnRedOnlyWithTheSetting) {
    OruMapOverlayFrame frame;
    // Sector 0 has a single straight bar and sector 2 a bar with a corner piece, so both kinds are
    // covered.
    frame.mThreats[0] = 1;
    frame.mThreats[2] = 1;
    struct Case {
        bool mThreatOn;
        uint32_t mFlagged;
    };
    // Both cases use the same overlay, so the second one also checks that bars already red are
    // painted orange again.
    for (const Case& c : {Case{true, kOverlayRed}, Case{false, kOrange}}) {
        frame.mThreatIndicatorOn = c.mThreatOn;
        DrawFrame(c.mThreatOn ? "threat_on" : "threat_off", frame);
        SCOPED_TRACE(c.mThreatOn ? "threat on" : "threat off");
        EXPECT_PRED2(HudNear, At(0.45f, 0.85f), Dimmed()) << "three quarters black over the clear colour";
        EXPECT_EQ(At(0.3f, 0.85f), kClear) << "outside the map";
        EXPECT_EQ(At(0.5f, 0.79f), c.mFlagged) << "sector 0, straight up";
        EXPECT_EQ(At(0.585f, 0.79f), c.mFlagged) << "sector 2 along the top";
        EXPECT_EQ(At(0.6f, 0.805f), c.mFlagged) << "sector 2's corner piece down the right edge";
        EXPECT_EQ(At(0.6f, 0.89f), kOrange) << "sector 4, to the right, not flagged";
        EXPECT_EQ(At(0.5f, 0.99f), kOrange) << "sector 8, straight down";
        EXPECT_EQ(At(0.4f, 0.89f), kOrange) << "sector 12, to the left";
    }
    // The corners fall in the middle of sectors 2, 6, 10 and 14 and are numbered clockwise from
    // the top right.
    const int32_t corners[16] = {-1, -1, 0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3, -1};
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(mOverlay.GetCornerOfSector(i), corners[i]) << "sector " << i;
    }
}

TEST_F(HudMapOverlayTest, LineCodesAndMarkerTypesHaveTheirColours) {
    // Has to be in place before line codes 8 to 12 are asked for, since those come from the
    // palette.
    MapPaletteUI palette;
    struct Case {
        int32_t mCode;
        int r, g, b;
    };
    // Codes 7, 13 and -1 have no colour of their own and must give opaque black.
    const Case lines[] = {{0, 198, 129, 51},  {1, 66, 53, 192}, {2, 56, 188, 185}, {3, 217, 215, 9},
                          {4, 254, 254, 254}, {5, 255, 255, 0}, {6, 0, 255, 0},    {7, 0, 0, 0},
                          {8, 17, 34, 51},    {9, 18, 36, 54},  {10, 19, 38, 57},  {11, 20, 40, 60},
                          {12, 3, 6, 9},      {13, 0, 0, 0},    {-1, 0, 0, 0}};
    for (const Case& c : lines) {
        KvColor expected;
        expected.SetFromBytes(c.r, c.g, c.b, 255);
        const KvColor got = OruHudMapOverlay::GetLineColor(c.mCode);
        EXPECT_EQ(KvPackColor(got), KvPackColor(expected)) << "line code " << c.mCode;
    }
    const Case markers[] = {{0, 254, 254, 254}, {1, 74, 204, 72}, {2, 255, 0, 0}, {3, 254, 254, 254},
                            {4, 129, 129, 129}, {5, 4, 112, 24},  {6, 144, 9, 6}, {7, 129, 129, 129},
                            {8, 0, 0, 0},       {-1, 0, 0, 0}};
    for (const Case& c : markers) {
        KvColor expected;
        expected.SetFromBytes(c.r, c.g, c.b, 255);
        EXPECT_EQ(KvPackColor(OruHudMapOverlay::GetMarkerColor(c.mCode)), KvPackColor(expected))
            << "marker type " << c.mCode;
    }
}

TEST_F(HudMapOverlayTest, LinesAndMarkersAreMadeOnlyInFramesWithDataAndTheFrameOnlyOnARectangleChange) {
    // A green line across the map's lower half and a red diamond in its middle; a marker of an
    // unknown type is skipped.
    const std::vector<KvVector3> lines = {{0.42f, 0.95f, 0.0f}, {0.58f, 0.95f, 0.0f}};
    // Styles are given per vertex, so both ends of the line need one.
    const std::vector<int32_t> styles = {6, 6};
    const std::vector<KvVector3> markers = {{0.5f, 0.85f, 0.0f}, {0.45f, 0.85f, 0.0f}};
    // Type 9 is outside 0 to 7, so the list holds 2 line vertices and 8 for the one diamond.
    const std::vector<int32_t> types = {2, 9};
    OruMapOverlayFrame frame;
    frame.mLines = lines.data();
    frame.mLineStyles = styles.data();
    frame.mLineCount = 2;
    frame.mMarkers = markers.data();
    frame.mMarkerTypes = types.data();
    frame.mMarkerCount = 2;
    frame.mMarkerHalfSize = 0.02f;
    DrawFrame("lines", frame);
    EXPECT_EQ(At(0.5f, 0.95f), 0xFF00FF00u) << "the line";
    // No threat is set in this frame, so the bars are orange and the red pixels come from the
    // diamond alone.
    EXPECT_GT(CountNear(kOverlayRed), 20u) << "the diamond's four sides";
    // The counters count frames that had such data, not single lines or markers.
    EXPECT_EQ(mOverlay.GetLineBuildCount(), 1u);
    EXPECT_EQ(mOverlay.GetMarkerBuildCount(), 1u);
    EXPECT_EQ(mOverlay.GetFrameBuildCount(), 1u);

    // A default frame has null arrays and zero counts. The overlay keeps its filled line list but
    // must not draw it.
    DrawFrame("empty", OruMapOverlayFrame());
    EXPECT_PRED2(HudNear, At(0.5f, 0.95f), Dimmed()) << "no line without data";
    EXPECT_EQ(CountNear(kOverlayRed), 0u) << "no marker without data";
    EXPECT_EQ(mOverlay.GetLineBuildCount(), 1u);
    EXPECT_EQ(mOverlay.GetMarkerBuildCount(), 1u);
    EXPECT_EQ(mOverlay.GetFrameBuildCount(), 1u) << "the same rectangle keeps its meshes";

    DrawFrame("again", frame);
    // The same data again still counts as a new filling, while the background and bars are kept.
    EXPECT_EQ(mOverlay.GetLineBuildCount(), 2u);
    EXPECT_EQ(mOverlay.GetFrameBuildCount(), 1u);
}

TEST_F(HudMapOverlayTest, TheFullScreenKeySwitchesOnPressAndTheMiniMapsFlagWins) {
    const OruMapOverlayFrame plain;
    DrawFrame("normal", plain);
    ASSERT_FALSE(mOverlay.IsFullScreen());
    Press(kMsgID_MapFullScreen, true);
    EXPECT_TRUE(mOverlay.IsFullScreen());
    // One build from the first draw and one from the key press itself, before anything is drawn
    // again.
    EXPECT_EQ(mOverlay.GetFrameBuildCount(), 2u);
    Press(kMsgID_MapFullScreen, false);
    EXPECT_TRUE(mOverlay.IsFullScreen()) << "the release changes nothing";
    EXPECT_EQ(mOverlay.GetFrameBuildCount(), 2u);
    DrawFrame("full", plain);
    EXPECT_PRED2(HudNear, At(0.1f, 0.1f), Dimmed()) << "the map covers the screen";
    // The second press goes back to the normal rectangle, whose four edges are checked below.
    Press(kMsgID_MapFullScreen, true);
    EXPECT_FALSE(mOverlay.IsFullScreen());
    EXPECT_FLOAT_EQ(mOverlay.GetLeft(), 0.4f);
    EXPECT_FLOAT_EQ(mOverlay.GetTop(), 0.79f);
    EXPECT_FLOAT_EQ(mOverlay.GetRight(), 0.6f);
    EXPECT_FLOAT_EQ(mOverlay.GetBottom(), 0.99f);
    DrawFrame("normal_again", plain);
    EXPECT_EQ(At(0.1f, 0.1f), kClear);

    OruMapOverlayFrame wide;
    // No key is pressed here; the flag alone must enlarge the map within this draw.
    wide.mFullScreen = true;
    DrawFrame("flagged", wide);
    EXPECT_TRUE(mOverlay.IsFullScreen()) << "the mini map's flag takes the next frame full screen";
    EXPECT_PRED2(HudNear, At(0.1f, 0.1f), Dimmed());
}

TEST_F(HudMapOverlayTest, TheToggleKeyAndTheCommandScreenHideTheMap) {
    OruMapOverlayFrame frame;
    DrawFrame("shown", frame);
    ASSERT_PRED2(HudNear, At(0.45f, 0.85f), Dimmed());
    Press(kMsgID_ToggleMiniMap, true);
    // The release must not undo the press, or the map would be visible again in the next frame.
    Press(kMsgID_ToggleMiniMap, false);
    DrawFrame("hidden", frame);
    EXPECT_EQ(At(0.45f, 0.85f), kClear);
    EXPECT_EQ(At(0.5f, 0.79f), kClear);
    // Shows the map again first, so that the command screen alone accounts for the clear pixel
    // that follows.
    Press(kMsgID_ToggleMiniMap, true);
    frame.mCommandMode = true;
    DrawFrame("command_mode", frame);
    EXPECT_EQ(At(0.45f, 0.85f), kClear) << "the command screen covers the map";
    frame.mCommandMode = false;
    DrawFrame("shown_again", frame);
    EXPECT_PRED2(HudNear, At(0.45f, 0.85f), Dimmed());
    // The first draw registered both ids, and hiding the map did not remove them.
    EXPECT_EQ(mMessages.RegisteredIds(&mOverlay),
              (std::vector<uint16_t>{kMsgID_MapFullScreen, kMsgID_ToggleMiniMap}));
}

} // namespace
