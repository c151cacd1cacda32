/*
 * Draws multi-image and header decorations into a test frame and reads single pixels back to prove
 * where their texture pieces land. The fixture writes one picture whose five pieces differ in
 * colour, so the colour of a pixel names the piece that covers it. Components go into the screen
 * before it is loaded, and a frame has to be drawn before pixels are read. The same checks run
 * unscaled and at a scale of one half, as these decorations must not follow the scale.
 */
#include <set>

#include "testsupport/ui/skin_draw_fixture.h"
#include "ui/controls/multi_image.h"

namespace {

constexpr uint32_t kBarRed = 0xFFFF0000u;
constexpr uint32_t kBarGreen = 0xFF00FF00u;
constexpr uint32_t kBarBlue = 0xFF0000FFu;
constexpr uint32_t kBarYellow = 0xFFFFFF00u;
constexpr uint32_t kBarMagenta = 0xFFFF00FFu;
constexpr uint32_t kBarBlack = kTsUIFrameBlack;

class UIMultiImageDrawTest : public TsSkinDrawTest {
protected:
    void SetUp() override {
        TsSkinDrawTest::SetUp();
        // The bar's pieces side by side, each of its own colour and height: left cap 8 x 12, left
        // fill 8 x 16, middle 24 x 16, right fill 8 x 16, right cap 8 x 20.
        mFrame.WriteTexture("bar.kvb", 64, 32,
                            TsSkinPicture(64, 32, 0xFF404040u,
                                          {{0, 0, 8, 12, kBarRed},
                                           {8, 0, 16, 16, kBarGreen},
                                           {16, 0, 40, 16, kBarBlue},
                                           {40, 0, 48, 16, kBarYellow},
                                           {48, 0, 56, 20, kBarMagenta}}));
    }
    // The texture size matches the 64 x 32 picture SetUp writes, so frame edges count in its
    // pixels.
    static std::unique_ptr<KvComponent> Decoration(uint8_t type, const char* name, int32_t x, int32_t y,
                                                   int32_t w, int32_t h,
                                                   const std::vector<KvUIRect>& frames) {
        auto component = TsUIComponent(type, name, x, y, w, h);
        component->SetStateWord(0x13);
        component->SetTextureName(KvWString("bar.kvb"));
        component->SetTextureSize(64, 32);
        component->SetHasMesh(true);
        component->AddColorListEntry(0);
        for (const KvUIRect& frame : frames) {
            component->AddFrame(frame);
        }
        return component;
    }
    // The rectangles SetUp paints, as left, top, right and bottom, from left cap to right cap; a
    // change to one list needs the same change in the other.
    static std::vector<KvUIRect> BarPieces() {
        return {{0, 0, 8, 12}, {8, 0, 16, 16}, {16, 0, 40, 16}, {40, 0, 48, 16}, {48, 0, 56, 20}};
    }
    bool AnyLit(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                if (At(x, y) != kBarBlack) {
                    return true;
                }
            }
        }
        return false;
    }
    // A set, so a skipped piece shows as a missing colour and a gap as an extra black.
    std::set<uint32_t> ColoursInRow(int32_t y, int32_t x0, int32_t x1) const {
        std::set<uint32_t> colours;
        for (int32_t x = x0; x < x1; ++x) {
            colours.insert(At(x, y));
        }
        return colours;
    }
    void ScaleAll(float s) {
        for (const char16_t* name : {u"TWICE", u"HEADER"}) {
            Find(name)->SetScale(s, s, 0.5f, 0.5f);
        }
    }
};

TEST_F(UIMultiImageDrawTest, PlacementsAndTheBarDrawFromTheirFramesAndIgnoreTheScale) {
    auto screen = Screen();
    // The blue middle piece at two places of the component at (20, 10).
    screen->AddChild(Decoration(kUIType_MultiImage, "TWICE", 20, 10, 100, 40,
                                {{16, 0, 40, 16}, {0, 0, 20, 20}, {50, 10, 30, 10}}));
    // Frame 0 alone says what to cut and nothing says where to put it, so no mesh is built even
    // though Decoration sets the mesh flag.
    screen->AddChild(Decoration(kUIType_MultiImage, "ONCE", 20, 60, 100, 20, {{16, 0, 40, 16}}));
    screen->AddChild(Decoration(kUIType_HeaderContainer, "HEADER", 20, 100, 200, 40, BarPieces()));
    // The pieces add up to 8 + 8 + 24 + 8 + 8 = 56 pixels, the caps and middle alone to 40,
    // against a width of 30.
    screen->AddChild(Decoration(kUIType_HeaderContainer, "NARROW", 20, 160, 30, 40, BarPieces()));
    screen->AddChild(Decoration(kUIType_HeaderContainer, "SHORT", 120, 160, 100, 40,
                                {{0, 0, 8, 12}, {8, 0, 16, 16}, {16, 0, 40, 16}, {40, 0, 48, 16}}));
    Load(std::move(screen), {0xFFFFFFFFu});
    Frame(16, "multi_image");

    const auto check = [this](const char* when) {
        SCOPED_TRACE(when);
        // Placement frames hold x, y, width and height, unlike the edges in frame 0: {50, 10, 30,
        // 10} covers x 50 to 79 and y 10 to 19, so (65, 15) is lit and (65, 5) is not.
        EXPECT_EQ(At(20 + 10, 10 + 10), kBarBlue) << "first placement";
        EXPECT_EQ(At(20 + 65, 10 + 15), kBarBlue) << "second placement";
        EXPECT_EQ(At(20 + 40, 10 + 10), kBarBlack) << "between the placements";
        EXPECT_EQ(At(20 + 65, 10 + 5), kBarBlack) << "above the second";
        // Pieces at left cap, left fill, middle, right fill and right cap.
        const int32_t xs[] = {24, 60, 120, 170, 215};
        const uint32_t colours[] = {kBarRed, kBarGreen, kBarBlue, kBarYellow, kBarMagenta};
        for (int i = 0; i < 5; ++i) {
            // The container's top is at 100 and the left cap is 12 tall, so row 111 is the last of
            // the bar and 112 lies below it, also for the pieces cut 16 and 20 tall.
            EXPECT_EQ(At(xs[i], 106), colours[i]) << "piece " << i;
            EXPECT_EQ(At(xs[i], 111), colours[i]) << "piece " << i << ", its last row";
            EXPECT_EQ(At(xs[i], 112), kBarBlack) << "piece " << i << ": the bar is as tall as the left cap";
        }
    };
    check("unscaled");
    EXPECT_EQ(Find(u"ONCE")->GetMesh(), nullptr);
    EXPECT_FALSE(AnyLit(20, 60, 120, 80)) << "one frame: a rectangle with no place";
    EXPECT_EQ(ColoursInRow(166, 21, 49),
              (std::set<uint32_t>{kBarRed, kBarGreen, kBarBlue, kBarYellow, kBarMagenta}))
        << "a bar narrower than its pieces overlaps them, none skipped";
    EXPECT_FALSE(AnyLit(120, 160, 220, 200)) << "four pieces are no bar";

    ScaleAll(0.5f);
    Frame(16, "multi_image_scaled");
    check("scaled by half");
}

} // namespace
