#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/wide_string.h"
#include "render/images/color.h"
#include "ui/framework/component.h"

struct KvFont;

// A block of text in one font, word-wrapped to the box (UI type 5), aligned in it, with an
// optional drop shadow, in one of two colours by the highlight, and scrolled a line at a time by
// two buttons its screen owns. The entry fields are text boxes too.
class UITextBox : public KvComponent {
public:
    static constexpr uint32_t kNoStringId = 0xFFFFFFFFu;
    static constexpr uint32_t kScrolling = 0x20000;
    static constexpr uint32_t kShadowMask = 0xF0;
    static constexpr int32_t kDefaultLineHeight = 12;

    UITextBox();

    void Read(KvBinaryReader& in) override;
    void WriteRecord(KvBinaryWriter& out) const override;
    // The own quad, then the text.
    void Draw() override;

    // ---- the operations a text box adds, in their order ----
    virtual void SetText(const KvWString& text);
    virtual void ScrollDown(KvComponent* up, KvComponent* down);
    virtual void ScrollUp(KvComponent* up, KvComponent* down);
    virtual void UpdateScrollButtons(KvComponent* up, KvComponent* down);
    virtual void ResetScroll() { mFirstLine = 0; }
    // A page further or back, never past either end, and the buttons after it for that page.
    // A page is as many lines as the buttons count the box to show.
    void NextPage(KvComponent* up, KvComponent* down);
    void PreviousPage(KvComponent* up, KvComponent* down);
    void ShowPage(KvComponent* up, KvComponent* down) { UpdateScrollButtons(up, down); }
    void FirstPage() { mFirstLine = 0; }
    int32_t GetPageLines() const;
    virtual void DrawText(const KvWString& text);
    virtual void PositionLine(const KvWString& line);

    // Font `index` of the font manager, font 0 past its fonts; the line height follows it.
    void SetFont(uint32_t index);
    KvFont* GetFont() const;
    uint32_t GetFontIndex() const { return mFontIndex; }
    // The string tables' text of the id, unless it is kNoStringId.
    void SetTextId(uint32_t id);
    uint32_t GetTextId() const { return mTextId; }
    const KvWString& GetText() const { return mText; }
    // Fills the line starts: the text index where each line begins, then the text's length.
    void WrapText(const KvWString& text);
    const std::vector<int32_t>& GetLineStarts() const { return mLineStarts; }
    int32_t GetLineCount() const { return static_cast<int32_t>(mLineStarts.size()) - 1; }
    int32_t GetTextHeight() const;
    void DrawLine(const KvWString& line);
    void SetNormalColor(const KvColor& color) { mNormalColor = color; }
    void SetHighlightedColor(const KvColor& color) { mHighlightedColor = color; }
    const KvColor& GetNormalColor() const { return mNormalColor; }
    void SetMargins(uint8_t x, uint8_t y) {
        mMarginX = x;
        mMarginY = y;
    }
    uint8_t GetMarginX() const { return mMarginX; }
    uint8_t GetMarginY() const { return mMarginY; }
    int32_t GetLineHeight() const;
    int32_t GetFirstLine() const { return mFirstLine; }
    int32_t GetTextX() const { return mTextX; }
    int32_t GetTextY() const { return mTextY; }

protected:
    // The width of units [from, to) of the text in the box's font.
    int32_t RangeWidth(const char16_t* units, int32_t from, int32_t to) const;
    int32_t Width(const KvWString& text) const { return RangeWidth(text.Units(), 0, text.Length()); }
    // Whether the first `length` units are wider than `limit` pixels, found without measuring
    // past the limit.
    bool WiderThan(const char16_t* units, int32_t length, int32_t limit) const;
    // One line: the single entry 0 and the length, so the text is drawn whole.
    void ResetLineStarts();
    // The height a block of that many lines is aligned by.
    int32_t TextHeightFor(int32_t lines) const;
    // The line's place by the alignment, in a block of that height.
    void PlaceLine(const KvWString& line, int32_t blockHeight);

    KvWString mText;
    std::vector<int32_t> mLineStarts;
    KvColor mDrawColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t mTextX = 0;
    int32_t mTextY = 0;
    int32_t mOffsetX = 0;
    int32_t mOffsetY = 0;
    int32_t mFirstLine = 0;

private:
    mutable KvFont* mFont = nullptr;
    uint32_t mFontIndex = 0;
    uint32_t mTextId = kNoStringId;
    uint8_t mMarginX = 0;
    uint8_t mMarginY = 0;
    KvColor mHighlightedColor{1.0f, 1.0f, 1.0f, 1.0f};
    KvColor mNormalColor{1.0f, 1.0f, 1.0f, 1.0f};
    mutable int32_t mLineHeight = kDefaultLineHeight;
};
