/*
 * Checks the text box's wrapping, scrolling, alignment and font choice, the byte layout of several
 * controls' records, and a framed container read with too few frames. The fixture installs a font
 * whose glyph widths are easy to add up, so the expected line starts and positions can be worked
 * out by hand. Wrapping cases compare the whole list of line starts, and record cases write, read
 * back and write again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/ui/test_fonts.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/controls/image.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/framed_container.h"

namespace {

class UITextBoxTest : public ::testing::Test {
protected:
    // The fonts live in a singleton, so each test sets them up anew and destroys them afterwards,
    // leaving nothing for the next one.
    void SetUp() override { TsUseCountableFont(); }
    void TearDown() override { FontMgr::Destroy(); }

    // Size and font are set before the caller gives the box a text, because SetText wraps at once
    // with whatever the box has then.
    static std::unique_ptr<UITextBox> Box(int32_t width, int32_t height) {
        auto box = std::make_unique<UITextBox>();
        box->SetSize(width, height);
        box->SetFont(0);
        return box;
    }

    // Captures the log, for the test that expects a message about missing frames.
    TsLogCapture mLog;
};

// Letters and '#' are 5 pixels, one pixel between glyphs, a space 2 (3 with its spacing), 'W' 200.
TEST_F(UITextBoxTest, LinesBreakWhereTheWordsNoLongerFit) {
    // The last entry of `starts` is the text's length, so {0, 17} is one line. Three words of five
    // letters measure 15 * 5 + 2 * 2 + 16 = 95. At 90 the line shrinks to 87; two words take 30
    // each, and the 27 left are too few for the third word's 29, so it starts a line at 12.
    const struct {
        const char* what;
        const char16_t* text;
        int32_t width;
        std::vector<int32_t> starts;
    } cases[] = {
        {"an empty text is one empty line", u"", 100, {0, 0}},
        {"a text of exactly the box's width keeps it all", u"abcde abcde abcde", 95, {0, 17}},
        {"a text wider than the box loses a thirtieth of the line", u"abcde abcde abcde", 90, {0, 12, 17}},
        {"a first word as wide as the line leaves the first line empty", u"abcde", 29, {0, 0, 5}},
        {"one space after a word costs nothing more", u"ab cd", 25, {0, 5}},
        {"a second space costs a space: the next line starts at the word", u"ab  cd", 25, {0, 4, 6}},
        {"'#' parts words as a space does", u"ab#cd", 20, {0, 3, 5}},
        {"a double quote is a letter and groups nothing", u"\"ab cd\"", 20, {0, 4, 7}},
        {"a word longer than the line is cut before the glyph that reaches the end",
         u"abcdefghij kl",
         30,
         {0, 4, 9, 13}},
        {"a glyph wider than the line still takes a line of its own", u"WW ab", 30, {0, 1, 3, 5}},
    };
    // In the case of the long word, the line of 30 shrinks to 29. Glyphs add up to 6, 12, 18, 24
    // and 30, so the fifth is cut off at index 4. The next line has 29 + 3 = 32 pixels and takes
    // five glyphs, up to index 9.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto box = Box(c.width, 100);
        box->SetText(KvWString::KvWStringUnits(c.text));
        EXPECT_EQ(box->GetLineStarts(), c.starts);
    }
}

// 35 - 6 leaves 29 pixels, exactly the width of "abcde", which is the case of the first line left
// empty. The margin is set before the text because setting it does not wrap again.
TEST_F(UITextBoxTest, MarginXNarrowsTheLine) {
    auto box = Box(35, 100);
    box->SetMargins(6, 0);
    box->SetText(KvWString("abcde"));
    EXPECT_EQ(box->GetLineStarts(), (std::vector<int32_t>{0, 0, 5}));
}

// Nine one-word lines in a box 100 high stepping 12: seven show, so the down button is enabled
// until the third line is on top; the up button once the first is scrolled away.
TEST_F(UITextBoxTest, ScrollButtonsFollowTheSevenLinesABox100HighShows) {
    // A word is 11 pixels wide and takes 12 with its spacing, so 13 leaves too little for a second
    // one and every word gets its own line.
    auto box = Box(13, 100);
    box->SetAlignment(UITextBox::kScrolling, true);
    box->SetText(KvWString("aa bb cc dd ee ff gg hh ii"));
    ASSERT_EQ(box->GetLineCount(), 9);
    ASSERT_EQ(box->GetLineHeight(), 12);
    KvComponent up;
    KvComponent down;
    // The first row is the state before any scrolling; each later row is reached from the one
    // before it by one step, down twice and then up twice. With seven lines showing, the down
    // button goes off at 7 + 2 = 9.
    const struct {
        int32_t first;
        bool upOn, downOn;
    } steps[] = {{0, false, true}, {1, true, true}, {2, true, false}, {1, true, true}, {0, false, true}};
    // The buttons get their states only from the box, so it has to be asked once before the first
    // row is compared.
    box->UpdateScrollButtons(&up, &down);
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            if (steps[i].first > steps[i - 1].first) {
                box->ScrollDown(&up, &down);
            } else {
                box->ScrollUp(&up, &down);
            }
        }
        EXPECT_EQ(box->GetFirstLine(), steps[i].first);
        EXPECT_EQ(up.HasState(KvComponent::kEnabled), steps[i].upOn);
        EXPECT_EQ(down.HasState(KvComponent::kEnabled), steps[i].downOn);
    }
}

// One line "ab" (11 pixels) in a box at (100, 50) of 60 x 40 with margins of 4; the block of one
// line is the font's glyph height (10) high.
TEST_F(UITextBoxTest, AlignmentAndMarginsPlaceTheLine) {
    // Margins push centred text too: x is 100 + 24 + 4 = 128, with 49 / 2 rounded down, and y is
    // 50 + 15 + 4 = 69. For right and bottom they pull inwards instead.
    const struct {
        const char* what;
        uint32_t alignment;
        int32_t x, y;
    } cases[] = {
        {"left and top", 0, 104, 54},
        {"centred both ways", 3 | 12, 100 + (60 - 11) / 2 + 4, 50 + (40 - 10) / 2 + 4},
        {"right ends 4 pixels inside", 2, 100 + 60 - 11 - 4, 54},
        {"bottom ends 4 pixels inside", 8, 104, 50 + 40 - 10 - 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto box = Box(60, 40);
        box->SetRelativePosition(100, 50);
        box->UpdateLayout();
        box->SetMargins(4, 4);
        box->SetAlignment(c.alignment, true);
        box->SetText(KvWString("ab"));
        // Drawing is what works out the text's place, so GetTextX and GetTextY mean nothing before
        // it.
        box->Draw();
        EXPECT_EQ(box->GetTextX(), c.x);
        EXPECT_EQ(box->GetTextY(), c.y);
    }
}

// What each new class adds to the base component's record, byte for byte, and that the factory
// reads it back to the same fields.
TEST_F(UITextBoxTest, RecordsOfTheNewTypesAfterTheBaseFields) {
    auto image = std::make_unique<UIImage>();
    image->SetFlags(true, false, true);
    auto box = std::make_unique<UITextBox>();
    box->SetFont(2);
    box->SetText(KvWString("Hi"));
    box->SetMargins(3, 4);
    box->SetHighlightedColor(KvColor(1.0f, 0.5f, 0.0f, 1.0f));
    box->SetNormalColor(KvColor(0.0f, 0.0f, 1.0f, 0.5f));
    auto field = std::make_unique<UITextField>();
    field->SetText(KvWString("x"));
    field->SetFlags(true, false, true);
    auto edit = std::make_unique<UIEditBox>();
    // The fields stand in the order WriteRecord puts them out, with the highlighted colour before
    // the normal one. The text is stored here because no string id was set.
    const std::string boxTail = "02000000"
                                "ffffffff"
                                "02000000"
                                "4869"
                                "0304"
                                "0000803f0000003f000000000000803f"
                                "00000000000000000000803f0000003f";
    const std::string whiteColours = "0000803f0000803f0000803f0000803f"
                                     "0000803f0000803f0000803f0000803f";
    const struct {
        const char* what;
        uint8_t type;
        KvComponent* component;
        std::string tail;
    } cases[] = {
        {"image: tile across, tile down, indexed frame", kUIType_Image, image.get(), "010001"},
        {"text box: font, string id, text, margins, two colours", kUIType_TextBox, box.get(), boxTail},
        {"text field: the text box's, then sideways, password, file name only", kUIType_TextField,
         field.get(),
         "00000000ffffffff0100000078"
         "0000" +
             whiteColours + "010001"},
        {"edit box: exactly the text box's, its first letter A", kUIType_EditBox, edit.get(),
         "00000000ffffffff0100000041"
         "0000" +
             whiteColours},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The qualified call skips the override and writes the base fields alone; their size tells
        // where the tail of the whole record begins.
        KvBinaryWriter base;
        c.component->KvComponent::WriteRecord(base);
        KvBinaryWriter whole;
        c.component->WriteRecord(whole);
        // Has to stop the test, since the tail is cut out by an iterator moved on by the base's
        // size.
        ASSERT_GT(whole.Size(), base.Size());
        const std::vector<uint8_t> tail(whole.Bytes().begin() + static_cast<std::ptrdiff_t>(base.Size()),
                                        whole.Bytes().end());
        EXPECT_EQ(tail, TsFromHex(c.tail)) << TsHex(tail);

        // Reading must use up the record exactly, and writing the copy must give the same bytes,
        // so a field lost or swapped by Read shows without comparing each one.
        std::unique_ptr<KvComponent> again = UIComponentFactory(c.type);
        KvBinaryReader in(whole.Data(), whole.Size(), "test.res");
        again->Read(in);
        EXPECT_TRUE(in.Ok() && in.AtEnd());
        KvBinaryWriter rewritten;
        again->WriteRecord(rewritten);
        EXPECT_EQ(rewritten.Bytes(), whole.Bytes());
    }
}

TEST_F(UITextBoxTest, AFontIndexPastTheFontsIsFontZero) {
    auto box = std::make_unique<UITextBox>();
    box->SetFont(99);
    // The index asked for is kept although font 0 stands in for it.
    EXPECT_EQ(box->GetFontIndex(), 99u);
    EXPECT_EQ(box->GetFont(), FontMgr::Instance().GetFont(0));
    EXPECT_EQ(box->GetLineHeight(), 12);
}

// Frames short of five, or no colour at all, read nothing past the lists: the missing frames are
// the whole texture, and the frame colour is none.
TEST_F(UITextBoxTest, AFramedContainerShortOfFramesUsesTheWholeTexture) {
    // The corner size is shared by all framed containers. Clearing it first shows that the 8 x 4
    // found below comes from the first frame read, not from an earlier container.
    UIFramedContainer::SetCornerSize(0, 0);
    UIFramedContainer written;
    written.SetName(KvWString("PANEL"));
    written.SetTextureSize(64.0f, 32.0f);
    written.AddFrame({0.0f, 0.0f, 8.0f, 4.0f});
    written.AddFrame({8.0f, 0.0f, 16.0f, 4.0f});
    KvBinaryWriter out;
    written.WriteRecord(out);
    UIFramedContainer framed;
    KvBinaryReader in(out.Data(), out.Size(), "short.res");
    framed.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(UIFramedContainer::GetCornerWidth(), 8);
    EXPECT_EQ(UIFramedContainer::GetCornerHeight(), 4);
    // Frames are held as fractions of the texture: 8 / 64 = 0.125, 16 / 64 = 0.25 and 4 / 32 =
    // 0.125.
    EXPECT_EQ(framed.GetTextureFrame(1), (KvUIRect{0.125f, 0.0f, 0.25f, 0.125f}));
    for (uint32_t i = 2; i < UIFramedContainer::kFrames; ++i) {
        EXPECT_EQ(framed.GetTextureFrame(i), (KvUIRect{0.0f, 0.0f, 1.0f, 1.0f})) << i;
    }
    EXPECT_TRUE(mLog.Contains("UIFramedContainer::Read: [short.res] [PANEL] at offset 0 has 2 frames, fewer "
                              "than 5; the missing ones show the whole texture"))
        << mLog.Text();
    const KvColor none = framed.GetListColor(0);
    EXPECT_EQ(none.a, 0.0f);
}

} // namespace
