#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/display/ui_frame.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/framework/ui_file_writer.h"

// UI files written by the writer, read back by the reader and drawn through the overlay camera
// into an off-screen frame of 160 x 120; the pixels are read back and, with TESS_UI_FRAME_DUMP
// set, written out as pictures.

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFFFFFF00u;

std::vector<uint32_t> Solid(uint32_t size, uint32_t argb) {
    return std::vector<uint32_t>(size_t{size} * size, argb);
}

// Left half red, right half yellow.
std::vector<uint32_t> Halves(uint32_t size) {
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            pixels.push_back(x < size / 2 ? kRed : kYellow);
        }
    }
    return pixels;
}

class UIDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mFrame.Open(kTsUIFrameWidth, kTsUIFrameHeight, &error))
            << "no off-screen OpenGL renderer: " << error;
        mFrame.WriteTexture("blue.kvb", 16, 16, Solid(16, kBlue));
        mFrame.WriteTexture("green.kvb", 16, 16, Solid(16, kGreen));
        mFrame.WriteTexture("white.kvb", 16, 16, Solid(16, kWhite));
        mFrame.WriteTexture("halves.kvb", 16, 16, Halves(16));
        mFrame.ScanSources();
        UIColorPalette::Destroy();
    }
    void TearDown() override { UIColorPalette::Destroy(); }

    // The screen written as a UI file with a palette of {white, red, half-transparent red}, read back into a
    // root and drawn as one frame of the tree.
    void Draw(std::unique_ptr<KvComponent> screen, const std::string& tag) {
        KvRootContainer written;
        written.SetStateWord(0x13);
        written.SetSize(static_cast<int32_t>(kTsUIFrameWidth), static_cast<int32_t>(kTsUIFrameHeight));
        written.AddChild(std::move(screen));
        const std::vector<uint8_t> bytes = KvUIFileBytes(written, *TsUIPalette({kWhite, kRed, 0x80FF0000u}));

        mRoot = std::make_unique<KvRootContainer>();
        ASSERT_TRUE(TsReadUIFile(bytes, *mRoot, UIColorPalette::Instance())) << mLog.Text();
        ASSERT_EQ(mRoot->Initialize(), 0);
        mRoot->UpdateLayout();
        mRoot->CreateGraphics();
        mFrame.BeginFrame();
        mRoot->UpdateFrame();
        mFrame.Dump(tag);
    }

    uint32_t Pixel(uint32_t x, uint32_t y) const { return mFrame.Pixel(x, y); }

    // The columns of row y that hold the colour, as [first, last]; {-1, -1} when none do.
    std::pair<int32_t, int32_t> Span(uint32_t y, uint32_t argb) const {
        std::pair<int32_t, int32_t> span{-1, -1};
        for (uint32_t x = 0; x < kTsUIFrameWidth; ++x) {
            if (Pixel(x, y) == argb) {
                if (span.first < 0) {
                    span.first = static_cast<int32_t>(x);
                }
                span.second = static_cast<int32_t>(x);
            }
        }
        return span;
    }

    TsLogCapture mLog;
    TsUIFrame mFrame;
    std::unique_ptr<KvRootContainer> mRoot;
};

constexpr uint32_t kNoTint = 0xFFFFFFFFu;
constexpr uint32_t kTintRed = 1;     // table 0, entry 1
constexpr uint32_t kTintHalfRed = 2; // table 0, entry 2

// A blue panel at (20,20) 80 x 60 holding a green child at (60,50) 80 x 60: they overlap over
// (60..99, 50..79). The draw-order byte decides which of the two lies on top there.
TEST_F(UIDrawTest, TheDrawOrderByteDecidesWhichOfTwoOverlappingQuadsShows) {
    const struct {
        uint8_t drawAfterChildren;
        uint32_t overlap;
    } cases[] = {
        {0, kGreen}, // the panel first, its child over it
        {1, kBlue},  // the children first, the panel over them
    };
    for (const auto& k : cases) {
        auto panel = TsUIComponent(kUIType_Container, "PANEL", 20, 20, 80, 60);
        panel->SetStateWord(0x13);
        TsUIQuad(*panel, "blue.kvb", 16, kNoTint);
        static_cast<KvContainer&>(*panel).SetDrawAfterChildren(k.drawAfterChildren != 0);
        auto child = TsUIComponent(kUIType_Component, "CHILD", 40, 30, 80, 60);
        child->SetStateWord(0x13);
        TsUIQuad(*child, "green.kvb", 16, kNoTint);
        panel->AddChild(std::move(child));
        Draw(std::move(panel), "draw_order_" + std::to_string(k.drawAfterChildren));

        const std::string what = "draw-order byte " + std::to_string(k.drawAfterChildren);
        EXPECT_EQ(Pixel(80, 65), k.overlap) << what;
        EXPECT_EQ(Pixel(30, 30), kBlue) << what;
        EXPECT_EQ(Pixel(130, 100), kGreen) << what;
        EXPECT_EQ(Pixel(5, 5), kTsUIFrameBlack) << what;
        EXPECT_EQ(Pixel(150, 30), kTsUIFrameBlack) << what;
        // Each quad covers exactly its pixels: the panel columns 20-99 in a row only it holds,
        // the child columns 60-139.
        EXPECT_EQ(Span(30, kBlue), std::make_pair(20, 99)) << what;
        EXPECT_EQ(Span(100, kGreen), std::make_pair(60, 139)) << what;
    }
}

TEST_F(UIDrawTest, AComponentWithoutTheMeshByteDrawsNothing) {
    auto panel = TsUIComponent(kUIType_Container, "PANEL", 20, 20, 80, 60);
    panel->SetStateWord(0x13);
    TsUIQuad(*panel, "blue.kvb", 16, kNoTint);
    panel->SetHasMesh(false);
    auto child = TsUIComponent(kUIType_Component, "CHILD", 40, 30, 80, 60);
    child->SetStateWord(0x13);
    TsUIQuad(*child, "green.kvb", 16, kNoTint);
    child->SetHasMesh(false);
    panel->AddChild(std::move(child));
    Draw(std::move(panel), "no_mesh");
    EXPECT_EQ(mFrame.Pixels(),
              std::vector<uint32_t>(size_t{kTsUIFrameWidth} * kTsUIFrameHeight, kTsUIFrameBlack));
    EXPECT_EQ(mRoot->GetChild(0)->GetMesh(), nullptr);
}

// The halves texture (red | yellow) on a quad at (16,16) 128 x 64.
TEST_F(UIDrawTest, TheFirstFrameMapsItsPartOfTheTextureAndNoFramesMapTheWhole) {
    const struct {
        const char* what;
        std::vector<KvUIRect> frames;
        const char* tag;
        uint32_t left, right;
        std::pair<int32_t, int32_t> red;
    } cases[] = {
        {"no frames: the whole texture", {}, "frames_none", kRed, kYellow, {16, 79}},
        {"the left half", {{0, 0, 8, 16}}, "frames_left", kRed, kRed, {16, 143}},
        {"the right half; only the first frame counts",
         {{8, 0, 16, 16}, {0, 0, 8, 16}},
         "frames_right",
         kYellow,
         kYellow,
         {-1, -1}},
        {"mirrored", {{16, 0, 0, 16}}, "frames_mirrored", kYellow, kRed, {80, 143}},
    };
    for (const auto& k : cases) {
        auto quad = TsUIComponent(kUIType_Component, "QUAD", 16, 16, 128, 64);
        quad->SetStateWord(0x13);
        TsUIQuad(*quad, "halves.kvb", 16, kNoTint);
        for (const KvUIRect& frame : k.frames) {
            quad->AddFrame(frame);
        }
        Draw(std::move(quad), k.tag);
        EXPECT_EQ(Pixel(30, 48), k.left) << k.what;
        EXPECT_EQ(Pixel(130, 48), k.right) << k.what;
        EXPECT_EQ(Pixel(8, 48), kTsUIFrameBlack) << k.what;
        EXPECT_EQ(Span(48, kRed), k.red) << k.what;
    }
}

// A white texture on a quad at (40,30) 80 x 60 over the black frame: the colour reference tints
// the vertices and the reference of no colour keeps them white; render mode 0 draws opaque, the
// others blend by the colour's alpha. The colour seen, without the frame's alpha.
TEST_F(UIDrawTest, TheColourReferenceTintsTheQuadAndNoColourKeepsItsVerticesWhite) {
    const struct {
        uint32_t reference;
        uint8_t renderMode;
        uint32_t seen;
    } cases[] = {
        {kNoTint, 1, 0xFFFFFF},
        {kTintRed, 1, 0xFF0000},
        {0, 1, 0xFFFFFF}, // entry 0 is white
        {kNoTint, 0, 0xFFFFFF},
        {kTintRed, 0, 0xFF0000},
        {kTintHalfRed, 1, 0x800000}, // half of the red over black
        {kTintHalfRed, 0, 0xFF0000}, // opaque: the alpha does not show
    };
    for (const auto& k : cases) {
        auto quad = TsUIComponent(kUIType_Component, "QUAD", 40, 30, 80, 60);
        quad->SetStateWord(0x13);
        TsUIQuad(*quad, "white.kvb", 16, k.reference, k.renderMode);
        Draw(std::move(quad),
             "tint_" + std::to_string(k.reference & 0xFF) + "_" + std::to_string(k.renderMode));
        const std::string what =
            "colour " + std::to_string(k.reference) + ", mode " + std::to_string(k.renderMode);
        std::pair<int32_t, int32_t> span{-1, -1};
        for (uint32_t x = 0; x < kTsUIFrameWidth; ++x) {
            if ((Pixel(x, 60) & 0xFFFFFFu) == k.seen) {
                span = {span.first < 0 ? static_cast<int32_t>(x) : span.first, static_cast<int32_t>(x)};
            }
        }
        EXPECT_EQ(Pixel(80, 60) & 0xFFFFFFu, k.seen) << what;
        EXPECT_EQ(span, std::make_pair(40, 119)) << what;
    }
}

} // namespace
