/*
 * Lays out tagged texts in paragraph boxes and checks the lines kept, the scroll buttons and the
 * height at which the last line is placed. The boxes measure with a countable font set up before
 * each test, so the expected positions can be worked out by hand. GetTextY after a draw gives the
 * place of the last line drawn, which is how the number of visible lines is checked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/ui/test_fonts.h"
#include "ui/controls/paragraph_box.h"

namespace {

class UIParagraphBoxTest : public ::testing::Test {
protected:
    void SetUp() override { TsUseCountableFont(); }
    void TearDown() override { FontMgr::Destroy(); }

    static std::unique_ptr<UIParagraphBox> Box(int32_t width, int32_t height, const char16_t* text,
                                               uint32_t alignment = 0) {
        auto box = std::make_unique<UIParagraphBox>();
        box->SetSize(width, height);
        box->SetFont(0);
        box->SetAlignment(alignment, true);
        // Comes last, as it wraps the text at once with the size and font set above.
        box->SetText(KvWString::KvWStringUnits(text));
        return box;
    }
    static std::vector<std::u16string> Lines(const UIParagraphBox& box) {
        std::vector<std::u16string> lines;
        for (const KvWString& line : box.GetLines()) {
            lines.emplace_back(line.Units(), static_cast<size_t>(line.Length()));
        }
        return lines;
    }
};

// The countable font: letters 5 pixels, one between glyphs, lines 12 apart.
TEST_F(UIParagraphBoxTest, TagsBreakLinesAndParagraphsAndTheBoxShowsWhatFitsItsHeight) {
    const struct {
        const char* what;
        const char16_t* text;
        int32_t height;
        std::vector<std::u16string> lines;
        // The lines a draw places, blank ones too: the last is placed this many lines down less one.
        int32_t shown;
    } cases[] = {
        {"a line break parts the words", u"ab{br}cd", 100, {u"ab", u"cd"}, 2},
        {"a paragraph break leaves a blank line between them", u"ab{p}cd", 100, {u"ab", u"", u"cd"}, 3},
        {"an unknown tag drops the text before it", u"ab{b}cd", 100, {u"cd"}, 1},
        {"a lone '{' is text", u"ab {cd", 100, {u"ab {cd"}, 1},
        {"a break first is one empty line", u"{br}ab", 100, {u"", u"ab"}, 2},
        {"a '}' before the '{' is an empty tag", u"ab}cd{br}ef", 100, {u"cd", u"ef"}, 2},
        {"a scrolling box 100 high shows 8 of 10 lines",
         u"a{br}b{br}c{br}d{br}e{br}f{br}g{br}h{br}i{br}j",
         100,
         {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"},
         8},
        {"an empty text has no lines", u"", 100, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto box = Box(100, c.height, c.text, UITextBox::kScrolling);
        EXPECT_EQ(Lines(*box), c.lines);
        box->Draw();
        // Lines lie 12 apart from the top of the box, so 8 shown lines put the last at 7 * 12 =
        // 84; one line or none leaves 0.
        EXPECT_EQ(box->GetTextY(), c.shown > 0 ? (c.shown - 1) * 12 : 0);
    }
}

TEST_F(UIParagraphBoxTest, ScrollButtonsFollowTheEightLinesOfABox100High) {
    auto box = Box(100, 100, u"a{br}b{br}c{br}d{br}e{br}f{br}g{br}h{br}i{br}j", UITextBox::kScrolling);
    KvComponent up;
    KvComponent down;
    box->UpdateScrollButtons(&up, &down);
    EXPECT_FALSE(up.HasState(KvComponent::kEnabled));
    EXPECT_TRUE(down.HasState(KvComponent::kEnabled));
    box->ScrollDown(&up, &down);
    EXPECT_TRUE(up.HasState(KvComponent::kEnabled));
    EXPECT_TRUE(down.HasState(KvComponent::kEnabled));
    box->ScrollDown(&up, &down);
    EXPECT_FALSE(down.HasState(KvComponent::kEnabled)) << "lines 2 to 9 show: nothing is left below";
    box->Draw();
    // Counted from the top of the window: the tenth line lands at 84, not at 9 * 12 = 108.
    EXPECT_EQ(box->GetTextY(), 7 * 12) << "the window of 8 lines from the third";
}

// Three lines in a box 100 high: the block is 36 pixels, not the one line of the last piece.
TEST_F(UIParagraphBoxTest, CentresAndBottomAlignsOnAllItsLines) {
    // The last line starts 24 below the top of the block. Centred, the block starts at 32 and the
    // line at 56; at the bottom, 64 and 88.
    const struct {
        const char* what;
        uint32_t alignment;
        int32_t lastLineY;
    } cases[] = {
        {"centred", 12, (100 - 36) / 2 + 24},
        {"bottom", 8, 100 - 36 + 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto box = Box(100, 100, u"ab{br}cd{br}ef", c.alignment);
        box->Draw();
        EXPECT_EQ(box->GetTextY(), c.lastLineY);
    }
}

// A text of many unknown tags and braces lays out in one pass and keeps what follows the last.
TEST_F(UIParagraphBoxTest, ManyTagsLayOutWithoutCopyingTheRest) {
    std::u16string text;
    // In each round the first '}' closes no tag and has no text before it to drop; then "{q}" is
    // unknown and drops the x. The final "{end" has no '}' after it, so it stays as text.
    for (int i = 0; i < 20000; ++i) {
        text += u"}x{q}";
    }
    text += u"{end";
    auto box = Box(100, 100, text.c_str());
    EXPECT_EQ(Lines(*box), (std::vector<std::u16string>{u"{end"}));
}

} // namespace
