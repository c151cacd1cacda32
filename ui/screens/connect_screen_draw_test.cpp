#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "framework/objects/clock.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/ui/skin_draw_fixture.h"
#include "testsupport/ui/ui_builder.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/root_container.h"
#include "ui/screens/connect_screen.h"

namespace {

// The sample frame texture's colours, by rectangle.
constexpr uint32_t kTitleLeft = 0xFF803828u;
constexpr uint32_t kTitleEnd = 0xFF602818u;
constexpr uint32_t kTitleFill = 0xFF703020u;
constexpr uint32_t kUpperBlock = 0xFF9A9050u;
constexpr uint32_t kLowerBlock = 0xFF6E6A48u;
constexpr uint32_t kSide = 0xFF505848u;
constexpr uint32_t kTopOrnament = 0xFFB08838u;
constexpr uint32_t kTopEdge = 0xFF786030u;
constexpr uint32_t kBottomOrnament = 0xFFA07C34u;
constexpr uint32_t kBottomEdge = 0xFF685428u;
constexpr uint32_t kBlack = 0xFF000000u;

// The connect screen of the shipped sample as a player's 1024 x 768 display shows it: the frame
// from the sample's "load-screen.kvb", read back by the colours of its rectangles.
class UIConnectScreenDrawTest : public TsSkinDrawTest {
protected:
    static constexpr uint32_t kDisplayWidth = 1024;
    static constexpr uint32_t kDisplayHeight = 768;

    UIConnectScreenDrawTest() {
        mFrameWidth = kDisplayWidth;
        mFrameHeight = kDisplayHeight;
    }
    void SetUp() override {
        TsSkinDrawTest::SetUp();
        const auto [name, bytes] = SampleConnectFrameFile();
        std::ofstream(mFrame.GetFolder().File("data/textures/" + name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_NO_FATAL_FAILURE(
            Load(TsUIComponent(UIConnectScreen::kUIType, "CONNECTING", 0x92u), {0xFFFFFFFFu}));
        mScreen = dynamic_cast<UIConnectScreen*>(mRoot->GetChild(0));
        ASSERT_NE(mScreen, nullptr);
        // As the root opens it: the graphics restored, then shown.
        mScreen->Show();
    }

    UIConnectScreen* mScreen = nullptr;
};

TEST_F(UIConnectScreenDrawTest, TheFrameLiesAlongTheDisplaysEdgesWithItsOrnamentsOnTheCentre) {
    Frame(20, "connect_frame");
    EXPECT_EQ(mScreen->GetWidth(), 1024) << "the display's size";
    EXPECT_EQ(mScreen->GetHeight(), 768);
    const struct {
        const char* mText;
        int32_t mX, mY;
        uint32_t mColour;
    } points[] = {
        // The title bar spans the width, 25 rows: its left piece, the stretched fill, its end.
        {"title left", 0, 0, kTitleLeft},
        {"title left, last row and column", 255, 24, kTitleLeft},
        {"title fill", 600, 12, kTitleFill},
        {"title end", 992, 0, kTitleEnd},
        {"title end, last pixel", 1023, 24, kTitleEnd},
        {"under the title, the upper block", 10, 25, kUpperBlock},
        {"the upper right block, mirrored", 1013, 152, kUpperBlock},
        {"the sides between the blocks", 10, 400, kSide},
        {"the right side", 1013, 400, kSide},
        // The lower blocks take the last 128 rows.
        {"lower left block, first row", 100, 640, kLowerBlock},
        {"lower left block, last row", 100, 767, kLowerBlock},
        {"lower right block", 900, 640, kLowerBlock},
        // The ornaments sit on the centre line, 32 pixels each side; their first texel columns
        // are the edge's, so a mirrored half shows them on its far side.
        {"bottom ornament left half starts at 480", 480, 750, kBottomEdge},
        {"bottom ornament left half", 496, 750, kBottomOrnament},
        {"bottom ornament right half", 527, 750, kBottomOrnament},
        {"bottom ornament right half ends at 542", 542, 750, kBottomEdge},
        {"bottom edge, left", 380, 750, kBottomEdge},
        {"bottom edge, right", 650, 750, kBottomEdge},
        {"top ornament left half starts at 480", 480, 25, kTopEdge},
        {"top ornament left half", 496, 40, kTopOrnament},
        {"top ornament right half", 527, 56, kTopOrnament},
        {"top ornament right half ends at 543", 543, 40, kTopEdge},
        {"top edge, left", 380, 40, kTopEdge},
        {"top edge, right", 650, 40, kTopEdge},
        // Nothing covers the middle.
        {"below the top ornament", 512, 57, kBlack},
        {"the middle", 512, 400, kBlack},
        {"above the bottom ornament", 512, 735, kBlack},
    };
    for (const auto& p : points) {
        EXPECT_EQ(At(p.mX, p.mY), p.mColour) << p.mText << " at " << p.mX << ", " << p.mY;
    }
    // The ornament's own colour runs over both halves but for the edge's two texel columns at
    // their outer ends: the bottom's right half starts a pixel left of the centre, so its run
    // ends a pixel before the top's.
    const auto run = [this](int32_t y, uint32_t colour) {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = 0; x < static_cast<int32_t>(kDisplayWidth); ++x) {
            if (At(x, y) == colour) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        return std::to_string(first) + "-" + std::to_string(last);
    };
    EXPECT_EQ(run(750, kBottomOrnament), "482-540");
    EXPECT_EQ(run(40, kTopOrnament), "482-541");
    EXPECT_EQ(run(12, kTitleFill), "256-991");
}

TEST_F(UIConnectScreenDrawTest, HiddenItLetsTheFrameGoAndShownAgainItBuildsItAnew) {
    ASSERT_NE(mScreen->GetFrameMesh(), nullptr);
    mScreen->SetVisible(false);
    EXPECT_EQ(mScreen->GetFrameMesh(), nullptr);
    Frame(20, "connect_hidden");
    EXPECT_EQ(At(10, 10), kBlack);
    mScreen->Show();
    Frame(20, "connect_shown_again");
    EXPECT_EQ(At(10, 10), kTitleLeft);
}

} // namespace
