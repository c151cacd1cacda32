/*
 * Draws text through FontMgr into an off-screen frame and compares each pixel with a picture
 * worked out on the CPU. The fixture writes the sample fonts, keeps its own decoded copy of the
 * glyph texture and loads the fonts from the same files; the test then walks the strings with the
 * font's widths and copies lit texels into the expected picture. A second test covers loading with
 * no glyph file, where later draw and flush calls must do nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "render/device/gl_renderer.h"
#include "render/images/image.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/foundation/log_capture.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/sample_fonts_test.h"

// The sample fonts drawn into an off-screen frame: what lights up must be the glyphs' own pixels
// in the text colour, inside their quads, and nothing else.

namespace {

class FontDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mFrame.Open(kTsUIFrameWidth, kTsUIFrameHeight, &error))
            << "no off-screen OpenGL renderer: " << error;
        const std::vector<uint8_t> texture = TsWriteSampleFonts(mFrame);
        KvBinaryReader in(texture.data(), texture.size(), FontMgr::kGlyphTexture);
        ASSERT_TRUE(mTexture.Read(in));
        // Comes after the files are written and before LoadGlyphSet, which looks its file up by
        // name among the scanned sources.
        mFrame.ScanSources();
        mFonts.Initialize(1024);
        mFonts.LoadGlyphSet("font.res");
        ASSERT_EQ(mFonts.GetFontCount(), 4) << mLog.Text();
    }

    // Whether the texel of the glyph texture is lit.
    bool Texel(uint32_t x, uint32_t y) const {
        int r = 0;
        int g = 0;
        int b = 0;
        int a = 0;
        mTexture.GetPixel(mTexture.mPixels.data() +
                              (size_t{y} * mTexture.mWidth + x) * mTexture.mBytesPerPixel,
                          r, g, b, a);
        // Alpha alone decides: the colour on screen comes from the text, not from the texture.
        return a > 0;
    }

    TsLogCapture mLog;
    TsUIFrame mFrame;
    FontMgr mFonts;
    KvImage mTexture;
};

TEST_F(FontDrawTest, GlyphsLightTheirOwnPixelsInTheTextColourInsideTheirQuadsInOneDraw) {
    const struct {
        const char16_t* text;
        int32_t x;
        int32_t y;
        uint32_t argb;
    } texts[] = {
        {u"Tessaryne 183", 4, 6, 0xFFFF4020u},
        {u"gjq{|}~ @#$%", 10, 40, 0xFF20FF60u},
        {u"READY?", 30, 90, 0xFFFFFFFFu},
    };
    KvFont* font = mFonts.GetFont(0);
    mFrame.BeginFrame();
    KvRenderer* renderer = mFrame.GetRenderer();
    const uint32_t before = renderer->mFrameTotals[KvRenderer::kScreenTrianglesDrawn];
    for (const auto& t : texts) {
        mFonts.DrawText(t.text, static_cast<float>(t.x), static_cast<float>(t.y), t.argb, font, 0, 0, 0);
    }
    mFonts.FlushText(nullptr);
    // The counter grows by the whole mesh, 1024 + 128 = 1152 quads of two triangles, although just
    // 29 glyphs are queued; a second draw would double the 2304.
    EXPECT_EQ(renderer->mFrameTotals[KvRenderer::kScreenTrianglesDrawn] - before, 2u * 1152u)
        << "every queued glyph in one draw of the text mesh";
    EXPECT_EQ(mFonts.GetQueuedCount(), 0);
    mFrame.Dump("font_sample_glyphs");

    // What each pixel of the frame should be: the glyph texel under it in the text's colour,
    // black outside every quad.
    std::vector<uint32_t> expected(size_t{kTsUIFrameWidth} * kTsUIFrameHeight, kTsUIFrameBlack);
    for (const auto& t : texts) {
        int32_t cursor = t.x;
        for (const char16_t* c = t.text; *c; ++c) {
            const int32_t advance = font->GetCharWidth(*c);
            if (*c != u' ') {
                const int32_t i = font->FindGlyph(*c);
                // Glyph i sits in cell i of a grid 51 cells wide, each 10 pixels square: glyph 52
                // is in column 1 of row 1, at pixel 10, 10.
                const auto cellX = static_cast<uint32_t>(i % 51 * 10);
                const auto cellY = static_cast<uint32_t>(i / 51 * 10);
                for (uint32_t row = 0; row < 10; ++row) {
                    for (uint32_t column = 0; column < static_cast<uint32_t>(advance); ++column) {
                        if (Texel(cellX + column, cellY + row)) {
                            expected[(t.y + row) * kTsUIFrameWidth + static_cast<uint32_t>(cursor) + column] =
                                t.argb;
                        }
                    }
                }
            }
            // Spaces move the cursor too, though they light nothing.
            cursor += advance + font->mSpacing;
        }
    }
    int32_t lit = 0;
    int32_t wrong = 0;
    for (uint32_t y = 0; y < kTsUIFrameHeight; ++y) {
        for (uint32_t x = 0; x < kTsUIFrameWidth; ++x) {
            const uint32_t seen = mFrame.Pixel(x, y);
            lit += seen != kTsUIFrameBlack ? 1 : 0;
            // wrong++ runs for each mismatch, so the total is complete while only the first eight
            // are reported in detail.
            if (seen != expected[y * kTsUIFrameWidth + x] && wrong++ < 8) {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << seen << " not "
                              << expected[y * kTsUIFrameWidth + x];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // Without this, an empty glyph texture would pass: the expected and the drawn frame would both
    // be black.
    EXPECT_GT(lit, 200) << "the glyphs drew";
}

// With no fonts GetFont(0) is null, so DrawTextNormalized returns early and nothing is queued;
// FlushText then returns before it asks for a camera.
TEST(FontMgrLoadTest, AMissingGlyphFileIsLoggedAndLeavesNoFontsSoTextDrawsNothing) {
    TsLogCapture log;
    TsUIFrame frame;
    FontMgr fonts;
    fonts.Initialize(1024);
    fonts.LoadGlyphSet("font.res");
    EXPECT_TRUE(log.Contains("ERROR: cannot open  for read.")) << log.Text();
    EXPECT_EQ(fonts.GetFontCount(), 0);
    EXPECT_EQ(fonts.GetMesh(), nullptr);
    fonts.DrawTextNormalized(u"A", 0.0f, 0.0f, 0xFFFFFFFFu, fonts.GetFont(0), 640, 480, 0);
    fonts.FlushText(nullptr);
    EXPECT_EQ(fonts.GetQueuedCount(), 0);
}

} // namespace
