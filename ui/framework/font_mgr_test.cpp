/*
 * Tests the font manager on the CPU: text is queued and the mesh's vertices are read back, with
 * nothing drawn. The fixture loads a set of four glyphs and two fonts, one proportional and one
 * with fixed cells, and its helpers turn vertex fractions back into whole pixels. Further tests
 * cover the queue's limit, the fallbacks for bad indices and missing setup, the code lookup, and
 * the glyph file format through byte arrays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/objects/color_mesh.h"
#include "testsupport/foundation/log_capture.h"
#include "ui/framework/font_mgr.h"

namespace {

constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;

// Glyph 0 is what a character without a glyph draws.
const std::vector<KvGlyph> kGlyphs = {{u'?', 0, 4}, {u'A', 0, 6}, {u'B', 0, 7}, {u'#', 0, 5}};

// A glyph's place in the list is its cell, so the texture's left edges are 0 for '?', 10 for 'A',
// 20 for 'B' and 30 for '#'.
std::unique_ptr<KvGlyphSet> TestGlyphSet() {
    auto set = std::make_unique<KvGlyphSet>();
    FontMgr::SetGlyphSetLayout(*set);
    set->mGlyphs = kGlyphs;
    return set;
}

KvFont TestFont(bool fixed) {
    KvFont font;
    font.SetDefaults();
    font.mFixedSize = fixed ? 1 : 0;
    return font;
}

class FontMgrTest : public ::testing::Test {
protected:
    // Initialize comes first so that the mesh built by AddGlyphSet has all 1152 quads. Font 0 is
    // the proportional one and font 1 the fixed one, as the cases expect.
    void SetUp() override {
        mFonts.Initialize(1024);
        mFonts.AddGlyphSet(TestGlyphSet());
        mFonts.AddFont(TestFont(false));
        mFonts.AddFont(TestFont(true));
    }

    // The screen size is passed in, so the result does not depend on a renderer. y is 0.1 to keep
    // the line inside the screen, leaving x to decide what the edges drop.
    void Queue(const char16_t* text, float x, int32_t fontIndex, int32_t clip = 0,
               int32_t width = kScreenWidth) {
        mFonts.DrawTextNormalized(text, x, 0.1f, 0xFF102030u, mFonts.GetFont(fontIndex), width, kScreenHeight,
                                  clip);
    }
    // Quad k's left edge and its texture's left edge, in pixels.
    int32_t QuadLeft(int32_t k) const {
        const float x = mFonts.GetMesh()->mVertices[static_cast<size_t>(4 * k)].mPosition.x;
        // Rounded because dividing by 640 and multiplying back may miss the whole number slightly.
        return static_cast<int32_t>(std::lround(x * kScreenWidth));
    }
    int32_t QuadTextureLeft(int32_t k) const {
        const float u = mFonts.GetMesh()->mVertices[static_cast<size_t>(4 * k)].mTexCoords[0][0];
        return static_cast<int32_t>(std::lround(u * 512.0f));
    }

    TsLogCapture mLog;
    FontMgr mFonts;
};

// Each case checks the measured width and the queued quads separately, since they can differ: five
// fixed cells measure 50 pixels even where the clip lets two through. In "A B" the proportional B
// starts at 6 + 1 + 2 + 1 = 10, and the string measures 17, with no spacing after its last glyph.
TEST_F(FontMgrTest, WidthsAndQuadsOfProportionalAndFixedFontsSpacesNewlinesClipsAndScreenEdges) {
    const struct {
        const char* what;
        const char16_t* text;
        float x;
        int32_t font; // 0 proportional, 1 fixed
        int32_t clip;
        int32_t width;
        std::vector<int32_t> quadLefts;    // pixels from the text's start
        std::vector<int32_t> textureLefts; // pixels of the glyph texture
    } cases[] = {
        {"6 + 1 + 7", u"AB", 0.0f, 0, 0, 14, {0, 7}, {10, 20}},
        {"two fixed cells", u"AB", 0.0f, 1, 0, 20, {0, 10}, {10, 20}},
        {"a newline draws '#' on the line", u"A\nB", 0.0f, 0, 0, 6 + 1 + 5 + 1 + 7, {0, 7, 13}, {10, 30, 20}},
        {"a proportional space: no quad, 2 + 1", u"A B", 0.0f, 0, 0, 6 + 2 + 7 + 2, {0, 10}, {10, 20}},
        {"a fixed space: no quad, 10", u"A B", 0.0f, 1, 0, 30, {0, 20}, {10, 20}},
        {"no glyph draws glyph 0", u"Z", 0.0f, 0, 0, 4, {0}, {0}},
        {"a clip of 25 keeps two cells", u"AAAAA", 0.0f, 1, 25, 50, {0, 10}, {10, 10}},
        {"at x 1.0 still drawn", u"A", 1.0f, 0, 0, 6, {0}, {10}},
        {"at x 1.01 dropped", u"A", 1.01f, 0, 0, 6, {}, {}},
        {"ending left of the screen dropped", u"AB", -0.03f, 0, 0, 14, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mFonts.GetFont(c.font)->GetTextWidth(c.text), c.width);
        // Emptied for each case, so quad 0 is the first glyph of this string.
        mFonts.ClearQueue();
        Queue(c.text, c.x, c.font, c.clip);
        ASSERT_EQ(mFonts.GetQueuedCount(), static_cast<int32_t>(c.quadLefts.size()));
        const int32_t start = static_cast<int32_t>(std::lround(c.x * kScreenWidth));
        for (size_t k = 0; k < c.quadLefts.size(); ++k) {
            EXPECT_EQ(QuadLeft(static_cast<int32_t>(k)) - start, c.quadLefts[k]) << "quad " << k;
            EXPECT_EQ(QuadTextureLeft(static_cast<int32_t>(k)), c.textureLefts[k]) << "quad " << k;
        }
    }
    EXPECT_EQ(mFonts.GetFont(0)->GetTextWidth(nullptr), 0);
    EXPECT_EQ(mFonts.GetFont(0)->GetTextWidth(u""), 0);
    EXPECT_EQ(mFonts.GetFont(0)->GetLineHeight(), 10);
}

TEST_F(FontMgrTest, AGlyphQuadIsItsAdvanceWideALineHighInTheTextColour) {
    Queue(u"B", 0.5f, 0);
    const std::vector<KvColorVertex>& v = mFonts.GetMesh()->mVertices;
    // Corner 1 is top right, 2 bottom left and 3 bottom right, so these differences are the quad's
    // width and height.
    EXPECT_NEAR((v[1].mPosition.x - v[0].mPosition.x) * kScreenWidth, 7.0f, 1e-4f);
    EXPECT_NEAR((v[2].mPosition.y - v[0].mPosition.y) * kScreenHeight, 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(v[0].mPosition.z, 1.0f);
    // Glyph 2 in cell (2, 0): its 7 columns of the cell's 10 rows.
    EXPECT_FLOAT_EQ(v[3].mTexCoords[0][0], 27.0f / 512.0f);
    EXPECT_FLOAT_EQ(v[3].mTexCoords[0][1], 10.0f / 512.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[static_cast<size_t>(i)].mPackedColor, 0xFF102030u);
    }
}

TEST_F(FontMgrTest, TheQueueHolds1152GlyphsAndDropsTheRestUntilItIsEmptied) {
    ASSERT_EQ(mFonts.GetCapacity(), 1152);
    // A screen wide enough that no glyph reaches the limit.
    const int32_t wide = 1 << 20;
    // 1100 + 60 = 1160 glyphs are 8 more than fit, so the second string is cut after 52. On 640
    // pixels the limit of 1.1 screens would have stopped the first near glyph 100.
    const std::u16string first(1100, u'A');
    const std::u16string second(60, u'B');
    Queue(first.c_str(), 0.0f, 0, 0, wide);
    Queue(second.c_str(), 0.0f, 0, 0, wide);
    EXPECT_EQ(mFonts.GetQueuedCount(), 1152) << "the 1153rd glyph and later are dropped";
    Queue(u"A", 0.0f, 0, 0, wide);
    EXPECT_EQ(mFonts.GetQueuedCount(), 1152) << "a later string is dropped too";
    mFonts.ClearQueue();
    // Vertex 4 starts quad 1, which stood at 7 pixels; quad 0 starts at 0 anyway and would prove
    // nothing.
    EXPECT_EQ(mFonts.GetMesh()->mVertices[4].mPosition.x, 0.0f) << "emptied quads are reset";
    Queue(u"A", 0.0f, 0, 0, wide);
    EXPECT_EQ(mFonts.GetQueuedCount(), 1);
}

TEST_F(FontMgrTest, FontIndicesPastTheFontsAreFontZeroAndNothingQueuesBeforeInitialize) {
    EXPECT_EQ(mFonts.GetFont(7), mFonts.GetFont(0));
    EXPECT_EQ(mFonts.GetFont(-1), mFonts.GetFont(0));
    FontMgr empty;
    EXPECT_EQ(empty.GetFont(0), nullptr);
    empty.DrawTextNormalized(u"A", 0.0f, 0.0f, 0, nullptr, kScreenWidth, kScreenHeight, 0);
    EXPECT_EQ(empty.GetQueuedCount(), 0);
    // This one has a mesh, a set and a font, so the missing Initialize is what keeps the queue
    // empty.
    FontMgr uninitialised;
    uninitialised.AddGlyphSet(TestGlyphSet());
    uninitialised.AddFont(TestFont(false));
    uninitialised.DrawTextNormalized(u"A", 0.0f, 0.0f, 0, uninitialised.GetFont(0), kScreenWidth,
                                     kScreenHeight, 0);
    EXPECT_EQ(uninitialised.GetQueuedCount(), 0);
    KvFont unnamed;
    mFonts.RegisterFont(&unnamed);
    EXPECT_EQ(unnamed.mGlyphSet, nullptr) << "no set of an empty name";
}

// Among repeated codes the first entry wins: U+0416 is entry 2, not the later 6. A newline gives
// the entry of '#', and codes without a glyph give 0. U+0141 has the low byte of 'A', so a lookup
// by 8 bits would wrongly find entry 1.
TEST(FontMgrGlyphLookupTest, ALoadedSetFindsTheFirstGlyphOfACodeAsItsTableSearchWould) {
    // Codes past the 8-bit range, repeated codes and a code on its last entry.
    const std::vector<KvGlyph> glyphs = {{u'?', 0, 4}, {u'A', 0, 6},      {u'\u0416', 0, 8}, {u'A', 0, 9},
                                         {u'#', 0, 5}, {u'\u00FF', 0, 3}, {u'\u0416', 0, 2}};
    FontMgr fonts;
    auto set = std::make_unique<KvGlyphSet>();
    FontMgr::SetGlyphSetLayout(*set);
    set->mGlyphs = glyphs;
    fonts.AddGlyphSet(std::move(set));
    fonts.AddFont(TestFont(false));
    const KvFont& font = *fonts.GetFont(0);
    const struct {
        char16_t code;
        int32_t glyph;
    } cases[] = {{u'?', 0},      {u'A', 1}, {u'\u0416', 2}, {u'#', 4}, {u'\n', 4},
                 {u'\u00FF', 5}, {u'Z', 0}, {u'\u0141', 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_EQ(font.FindGlyph(c.code), c.glyph);
    }
    EXPECT_EQ(font.GetCharWidth(u'A'), 6) << "the first A's width, not the second's";
}

// The bytes are copied out because the writer ends with the function.
std::vector<uint8_t> GlyphFileBytes(const std::vector<KvGlyph>& glyphs) {
    KvBinaryWriter out;
    FontMgr::WriteGlyphFile(out, glyphs);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

TEST(FontMgrGlyphFileTest, RecordsAreReadByteForByteAndDamageOrExcessIsRefusedOrDropped) {
    // count, then code, 0, 0, width, 0 per glyph; only the low bits of code and width count.
    const std::vector<uint8_t> bytes = {1, 0, 0, 0, 0x41, 0, 1, 0, 9, 0, 0, 0,
                                        9, 0, 0, 0, 0x06, 1, 0, 0, 7, 0, 0, 0};
    {
        KvBinaryReader in(bytes.data(), bytes.size(), "jp.txt");
        KvGlyphSet set;
        FontMgr::SetGlyphSetLayout(set);
        // The code word 0x00010041 loses its upper half and becomes 0x41, the width word 0x106
        // becomes 6, and the 9s and the 7 sit in skipped words.
        ASSERT_TRUE(FontMgr::ReadGlyphFile(in, set));
        ASSERT_EQ(set.mGlyphs.size(), 1u);
        EXPECT_EQ(set.mGlyphs[0].mCode, 0x41);
        EXPECT_EQ(set.mGlyphs[0].mWidth, 6);
        EXPECT_EQ(set.mGlyphs[0].mOffsetX, 0);
    }
    EXPECT_EQ(GlyphFileBytes({{0x41, 0, 6}}), (std::vector<uint8_t>{1, 0, 0, 0, 0x41, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 6,    0, 0, 0, 0, 0, 0, 0}));

    // A count too big for the bytes and a missing count fail with no glyphs; 2605 glyphs against
    // 51 * 51 = 2601 cells still succeed, with the last 4 dropped.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        bool ok;
        size_t glyphs;
        const char* log;
    } cases[] = {
        {"a count past the bytes left",
         {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3},
         false,
         0,
         "FontMgr::LoadGlyphSet: [jp.txt] holds 3 bytes after offset 0, too few for its 2147483647 glyphs; "
         "no "
         "glyphs are read"},
        {"no count",
         {1, 2},
         false,
         0,
         "FontMgr::LoadGlyphSet: [jp.txt] is cut short at offset 0 before its glyph count; no glyphs are "
         "read"},
        {"more glyphs than cells", GlyphFileBytes(std::vector<KvGlyph>(2605, KvGlyph{u'A', 0, 5})), true,
         2601,
         "FontMgr::LoadGlyphSet: [jp.txt] has 2605 glyphs, the texture only 2601 cells; the glyphs past them "
         "are "
         "dropped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TsLogCapture log;
        KvBinaryReader in(c.file.data(), c.file.size(), "jp.txt");
        KvGlyphSet set;
        // The layout has to be set first, because ReadGlyphFile takes the number of cells from it.
        FontMgr::SetGlyphSetLayout(set);
        EXPECT_EQ(FontMgr::ReadGlyphFile(in, set), c.ok);
        EXPECT_EQ(set.mGlyphs.size(), c.glyphs);
        EXPECT_TRUE(log.Contains(c.log)) << log.Text();
        EXPECT_EQ(log.Messages().size(), 1u) << "logged once: " << log.Text();
    }
}

} // namespace
