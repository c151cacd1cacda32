/*
 * Wraps a text into lines when it is set, then draws those lines aligned in the box. SetText
 * stores the text and WrapText fills mLineStarts, where line i runs from entry i to entry i + 1.
 * Draw takes the offsets from the margins, DrawText picks the lines in view, and DrawLine places
 * and paints each one. Wrapping uses the width, font and horizontal margin of that moment, so a
 * later change of them shows only once the text is wrapped again.
 */
#include "ui/controls/text_box.h"

#include <algorithm>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "ui/framework/font_mgr.h"

namespace {

// Each axis is a field of two bits, and its centred value contains the far edge's bit: 3 holds 2,
// and 12 holds 8. PlaceLine therefore masks the field and compares the whole value.
constexpr uint32_t kBoxHorizontal = 0x3;
constexpr uint32_t kBoxVertical = 0xC;
constexpr uint32_t kBoxRight = 2;
constexpr uint32_t kBoxCentredX = 3;
constexpr uint32_t kBoxBottom = 8;
constexpr uint32_t kBoxCentredY = 12;

const KvColor kShadowBlack(0.0f, 0.0f, 0.0f, 1.0f);

// The units that end a word, as the default tokenizer's; '"' groups nothing here.
bool IsWordDelimiter(char16_t unit) {
    return unit == u'#' || unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

void ReadBoxColor(KvBinaryReader& in, KvColor& color) {
    color.r = in.ReadF32();
    color.g = in.ReadF32();
    color.b = in.ReadF32();
    color.a = in.ReadF32();
}

void WriteBoxColor(KvBinaryWriter& out, const KvColor& color) {
    out.WriteF32(color.r);
    out.WriteF32(color.g);
    out.WriteF32(color.b);
    out.WriteF32(color.a);
}

} // namespace

UITextBox::UITextBox() = default;

// The index is kept as asked for, even when the manager answers with another font, so WriteRecord
// puts out the same number. It is capped because anything above INT32_MAX would turn negative in
// the cast. Without a font or glyph set the line height stays as it was.
void UITextBox::SetFont(uint32_t index) {
    mFontIndex = index;
    mFont = FontMgr::Instance().GetFont(static_cast<int32_t>(std::min<uint32_t>(index, INT32_MAX)));
    if (mFont && mFont->mGlyphSet) {
        mLineHeight = mFont->mGlyphSet->mLinePitch;
    }
}

KvFont* UITextBox::GetFont() const {
    // The fonts may have been loaded after the box was read.
    if (!mFont) {
        mFont = FontMgr::Instance().GetFont(static_cast<int32_t>(std::min<uint32_t>(mFontIndex, INT32_MAX)));
        if (mFont && mFont->mGlyphSet) {
            mLineHeight = mFont->mGlyphSet->mLinePitch;
        }
    }
    return mFont;
}

int32_t UITextBox::GetLineHeight() const {
    GetFont();
    // A glyph set of no pitch would stack every line on the first and divide by nothing.
    return mLineHeight > 0 ? mLineHeight : kDefaultLineHeight;
}

void UITextBox::SetTextId(uint32_t id) {
    mTextId = id;
    if (id == kNoStringId) {
        return;
    }
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    SetText(text);
}

void UITextBox::Read(KvBinaryReader& in) {
    KvComponent::Read(in);
    const uint32_t font = in.ReadU32();
    SetFont(font);
    mTextId = in.ReadU32();
    if (mTextId == kNoStringId) {
        KvWString text;
        KvReadUIWString(in, text);
        // SetText is virtual, so a derived box's own version runs here, before that class has read
        // its own fields.
        SetText(text);
    } else if (in.Ok()) {
        SetTextId(mTextId);
    }
    mMarginX = in.ReadU8();
    mMarginY = in.ReadU8();
    ReadBoxColor(in, mHighlightedColor);
    ReadBoxColor(in, mNormalColor);
}

void UITextBox::WriteRecord(KvBinaryWriter& out) const {
    KvComponent::WriteRecord(out);
    out.WriteU32(mFontIndex);
    out.WriteU32(mTextId);
    // With a string id only the id is stored, and Read looks the text up again.
    if (mTextId == kNoStringId) {
        KvWriteUIWString(out, mText);
    }
    out.WriteU8(mMarginX);
    out.WriteU8(mMarginY);
    WriteBoxColor(out, mHighlightedColor);
    WriteBoxColor(out, mNormalColor);
}

void UITextBox::SetText(const KvWString& text) {
    mText = text;
    WrapText(mText);
}

int32_t UITextBox::RangeWidth(const char16_t* units, int32_t from, int32_t to) const {
    const KvFont* font = GetFont();
    if (!font || to <= from) {
        return 0;
    }
    if (font->mFixedSize) {
        return (to - from) * font->mFixedWidth;
    }
    int32_t sum = 0;
    for (int32_t i = from; i < to; ++i) {
        sum += font->GetCharWidth(units[i]);
    }
    return sum + (to - from - 1) * font->mSpacing;
}

bool UITextBox::WiderThan(const char16_t* units, int32_t length, int32_t limit) const {
    const KvFont* font = GetFont();
    if (!font || length == 0) {
        return 0 > limit;
    }
    if (font->mFixedSize) {
        return length * font->mFixedWidth > limit;
    }
    // A long text is known to be wider long before its end.
    int32_t sum = -font->mSpacing;
    for (int32_t i = 0; i < length; ++i) {
        sum += font->GetCharWidth(units[i]) + font->mSpacing;
        if (sum > limit) {
            return true;
        }
    }
    return false;
}

void UITextBox::ResetLineStarts() {
    mLineStarts.assign(1, 0);
}

// Lays out word by word: `remaining` is the room left in the current line, and `p` is where a new
// line would begin if the word at hand does not fit. A newline character only parts words and
// forces no break. A text without words ends as {0, length}, which is one line.
void UITextBox::WrapText(const KvWString& text) {
    mLineStarts.assign(1, 0);
    const char16_t* units = text.Units();
    const int32_t length = text.Length();
    const KvFont* font = GetFont();
    const int32_t sp = font ? font->mSpacing : 0;
    const int32_t space = (font ? font->mSpaceWidth : 0) + sp;
    int32_t avail = GetWidth() - mMarginX;
    // A text too wide for one line is laid out in a thirtieth less: 90 pixels become 87, while
    // below 30 the integer division takes nothing off.
    if (WiderThan(units, length, avail)) {
        avail -= avail / 30;
    }
    int32_t remaining = avail;
    bool allowance = true;
    // Once a word has been accepted into a line, the next line opened gets a space's width extra,
    // a single time: with 87 pixels, a word of 29 and a space of 3, it has 58 + 3 = 61 left.
    const auto newLineAllowance = [&]() {
        if (!allowance) {
            allowance = true;
            remaining += space;
        }
    };
    const auto skipDelimiters = [&](int32_t at) {
        while (at < length && IsWordDelimiter(units[at])) {
            ++at;
        }
        return at;
    };
    int32_t p = 0;
    int32_t start = skipDelimiters(0);
    while (start < length) {
        int32_t end = start;
        while (end < length && !IsWordDelimiter(units[end])) {
            ++end;
        }
        const int32_t next = skipDelimiters(end);
        const int32_t w = RangeWidth(units, start, end);
        if (w > avail) {
            // Cut glyph by glyph; a line takes at least one unit, so even a glyph wider than the
            // whole line moves the cut on and the layout ends.
            int32_t piece = start;
            int32_t sum = 0;
            for (int32_t i = start; i < end; ++i) {
                sum += (font ? font->GetCharWidth(units[i]) : 0) + sp;
                if (sum < remaining) {
                    continue;
                }
                int32_t cut = i;
                // If not even the piece's first glyph fits, the cut falls at the piece's start.
                // That is right while the line holds something before it; otherwise the cut would
                // make no progress.
                if (cut == piece && mLineStarts.back() == piece) {
                    cut = i + 1;
                }
                if (cut >= end) {
                    break;
                }
                mLineStarts.push_back(cut);
                allowance = true;
                remaining = avail + space;
                piece = cut;
                sum = 0;
                // The loop's ++i leads back to the glyph at the cut, which has to be measured
                // again as the first of the new piece.
                i = cut - 1;
            }
            remaining = avail - RangeWidth(units, piece, end);
            newLineAllowance();
            p = next;
        } else if (w >= remaining) {
            // `p` lies past the delimiters, so these stay at the end of the line before. A word
            // exactly as wide as the room left also moves: 29 pixels do not go into 29.
            mLineStarts.push_back(p);
            remaining = avail - w;
            newLineAllowance();
            p = next;
        } else {
            remaining -= sp + w;
            if (remaining > 0) {
                allowance = false;
                // The first delimiter after a word costs nothing more; only further spaces are
                // charged. For "ab  cd" in 25 pixels, 25 - 12 - 3 leaves 10, too little for the 11
                // of "cd".
                for (int32_t i = end + 1; i < length && units[i] == u' '; ++i) {
                    remaining -= space;
                }
                p = next;
            } else {
                p = next;
                mLineStarts.push_back(p);
                remaining = avail;
                newLineAllowance();
            }
        }
        start = next;
    }
    mLineStarts.push_back(length);
}

int32_t UITextBox::GetTextHeight() const {
    return TextHeightFor(GetLineCount());
}

// Lines count as stacked only in a box higher than two of them. At 12 pixels a line, three lines
// in a box 25 high make 36, but in one 24 high the font's own height is taken.
int32_t UITextBox::TextHeightFor(int32_t lines) const {
    const KvFont* font = GetFont();
    const int32_t lineHeight = GetLineHeight();
    if (!font) {
        return lineHeight;
    }
    if (lines >= 2 && GetHeight() > 2 * lineHeight) {
        return lineHeight * lines;
    }
    return static_cast<int32_t>(font->GetLineHeight());
}

void UITextBox::PositionLine(const KvWString& line) {
    PlaceLine(line, GetTextHeight());
}

void UITextBox::PlaceLine(const KvWString& line, int32_t blockHeight) {
    mTextX = GetX() + GetChildOffsetX();
    mTextY = GetY() + GetChildOffsetY();
    const uint32_t alignment = GetAlignment();
    if ((alignment & kBoxHorizontal) == kBoxCentredX) {
        mTextX += (GetWidth() - Width(line)) / 2;
    } else if ((alignment & kBoxHorizontal) == kBoxRight) {
        mTextX += GetWidth() - Width(line);
    }
    if ((alignment & kBoxVertical) == kBoxCentredY) {
        mTextY += (GetHeight() - blockHeight) / 2;
    } else if ((alignment & kBoxVertical) == kBoxBottom) {
        mTextY += GetHeight() - blockHeight;
    }
    mTextX += mOffsetX;
    mTextY += mOffsetY;
}

// The shadow's distance is bits 4 to 7 of the alignment, 0 to 15 pixels right and down, so 0x20
// gives 2. It is painted first for the text to lie over it. An empty line still sets the place and
// mDrawColor, which a text field needs for its caret.
void UITextBox::DrawLine(const KvWString& line) {
    PositionLine(line);
    const auto shadow = static_cast<int32_t>((GetAlignment() & kShadowMask) >> 4);
    FontMgr& fonts = FontMgr::Instance();
    if (shadow != 0 && line.Length() > 0) {
        fonts.DrawText(line.Units(), mTextX + shadow, mTextY + shadow, kShadowBlack, GetFont(), 0);
    }
    mDrawColor = HasState(kHighlighted) ? mHighlightedColor : mNormalColor;
    if (line.Length() > 0) {
        fonts.DrawText(line.Units(), mTextX, mTextY, mDrawColor, GetFont(), 0);
    }
}

void UITextBox::DrawText(const KvWString& text) {
    const int32_t lineHeight = GetLineHeight();
    const int32_t lines = GetLineCount();
    // The count is 0 after ResetLineStarts; then, as with a single line, the text given is drawn
    // whole.
    if (lines < 2) {
        DrawLine(text);
        mOffsetY += lineHeight;
        return;
    }
    int32_t first = 0;
    int32_t last = lines;
    if (HasAlignment(kScrolling)) {
        // Scrolled past either end by its buttons, the box shows what lies within its lines.
        first = std::max(mFirstLine, 0);
        last = std::min(GetHeight() / lineHeight + mFirstLine - 1, lines);
    }
    const int32_t length = text.Length();
    KvWString line;
    for (int32_t i = first; i < last; ++i) {
        const int32_t k = i - first;
        if (k > 0 && GetHeight() <= lineHeight * (k + 1)) {
            break;
        }
        const auto at = static_cast<size_t>(i);
        // The line starts were made for mText, but the text given may be shorter, such as the
        // visible tail of a text field, so both ends are held within it.
        const int32_t from = std::clamp(mLineStarts[at], 0, length);
        const int32_t to = std::clamp(mLineStarts[at + 1], from, length);
        text.Substring(from, to, line);
        DrawLine(line);
        mOffsetY += lineHeight;
    }
}

void UITextBox::Draw() {
    KvComponent::Draw();
    // Both offsets start anew on each draw, because DrawText moves mOffsetY down as it goes.
    mOffsetX = HasAlignment(kBoxRight) ? -mMarginX : mMarginX;
    mOffsetY = HasAlignment(kBoxBottom) ? -mMarginY : mMarginY;
    DrawText(mText);
}

void UITextBox::ScrollDown(KvComponent* up, KvComponent* down) {
    ++mFirstLine;
    UpdateScrollButtons(up, down);
}

void UITextBox::ScrollUp(KvComponent* up, KvComponent* down) {
    --mFirstLine;
    UpdateScrollButtons(up, down);
}

int32_t UITextBox::GetPageLines() const {
    const int32_t lines = GetHeight() / GetLineHeight() - 1;
    return lines > 1 ? lines : 1;
}

// Moves only if the next page would begin within the text: with 9 lines and pages of 7 it goes
// from 0 to 7 and then stays, since 14 is past the end.
void UITextBox::NextPage(KvComponent* up, KvComponent* down) {
    const int32_t page = GetPageLines();
    if (mFirstLine + page < GetLineCount()) {
        mFirstLine += page;
    }
    UpdateScrollButtons(up, down);
}

void UITextBox::PreviousPage(KvComponent* up, KvComponent* down) {
    mFirstLine = mFirstLine > GetPageLines() ? mFirstLine - GetPageLines() : 0;
    UpdateScrollButtons(up, down);
}

void UITextBox::UpdateScrollButtons(KvComponent* up, KvComponent* down) {
    const int32_t visible = GetHeight() / GetLineHeight() - 1;
    if (up) {
        up->SetState(kEnabled, mFirstLine > 0);
    }
    if (down) {
        down->SetState(kEnabled, visible + mFirstLine < GetLineCount());
    }
}
