#include "ui/controls/paragraph_box.h"

#include <algorithm>

void UIParagraphBox::SetText(const KvWString& text) {
    mText = text;
    BuildLines();
}

void UIParagraphBox::AppendWrapped(const KvWString& piece) {
    WrapText(piece);
    const int32_t length = piece.Length();
    KvWString line;
    for (size_t i = 0; i + 1 < mLineStarts.size(); ++i) {
        const int32_t from = std::clamp(mLineStarts[i], 0, length);
        const int32_t to = std::clamp(mLineStarts[i + 1], from, length);
        piece.Substring(from, to, line);
        mLines.push_back(line);
    }
}

void UIParagraphBox::BuildLines() {
    mLines.clear();
    if (mText.Length() == 0) {
        return;
    }
    static const KvWString kLineBreak("br");
    static const KvWString kParagraphBreak("p");
    KvWString piece;
    KvWString tag;
    // The rest of the text starts at `from`: no copy of it per tag, and each brace is searched
    // for once, so a long text of many tags lays out in one pass.
    int32_t from = 0;
    int32_t open = -1;
    for (;;) {
        // A '{' past the last '}' is still the first of the rest: no search of the text again.
        if (open < from) {
            open = mText.FindUnitFrom(u'{', from);
        }
        const int32_t close = mText.FindUnitFrom(u'}', from);
        if (open < 0 || close < 0) {
            break;
        }
        if (close > open) {
            mText.Substring(open + 1, close, tag);
        } else {
            tag.Clear();
        }
        const bool paragraph = tag.EqualsString(kParagraphBreak);
        if (paragraph || tag.EqualsString(kLineBreak)) {
            mText.Substring(from, open, piece);
            AppendWrapped(piece);
            if (paragraph) {
                mLines.emplace_back();
            }
        }
        // Any other tag drops the text before it with it.
        from = close + 1;
    }
    mText.Substring(from, mText.Length(), piece);
    AppendWrapped(piece);
}

void UIParagraphBox::PositionLine(const KvWString& line) {
    PlaceLine(line, TextHeightFor(static_cast<int32_t>(mLines.size())));
}

void UIParagraphBox::Draw() {
    KvComponent::Draw();
    DrawLines();
}

void UIParagraphBox::DrawLines() {
    const auto count = static_cast<int32_t>(mLines.size());
    int32_t first = 0;
    int32_t last = count;
    if (HasAlignment(kScrolling)) {
        first = std::clamp(mFirstLine, 0, count);
        last = std::min(first + VisibleLines(), count);
    }
    // The margins only narrow the wrap; the lines start at the box's own corner.
    mOffsetX = 0;
    mOffsetY = 0;
    const int32_t lineHeight = GetLineHeight();
    for (int32_t i = first; i < last; ++i) {
        DrawLine(mLines[static_cast<size_t>(i)]);
        mOffsetY += lineHeight;
    }
}

void UIParagraphBox::UpdateScrollButtons(KvComponent* up, KvComponent* down) {
    if (up) {
        up->SetState(kEnabled, mFirstLine > 0);
    }
    if (down) {
        down->SetState(kEnabled, mFirstLine + VisibleLines() < static_cast<int32_t>(mLines.size()));
    }
}
