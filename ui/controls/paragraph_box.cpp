#include "ui/controls/paragraph_box.h"

#include <algorithm>
#include <string>
#include <string_view>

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
    const char16_t* units = mText.Units();
    const int32_t length = mText.Length();
    if (length == 0) {
        return;
    }
    const auto find = [&](char16_t c, int32_t at) {
        for (; at < length; ++at) {
            if (units[at] == c) {
                return at;
            }
        }
        return -1;
    };
    const auto tagIs = [&](int32_t open, int32_t close, std::u16string_view name) {
        return close > open &&
               std::u16string_view(units + open + 1, static_cast<size_t>(close - open - 1)) == name;
    };
    const auto piece = [&](int32_t from, int32_t to) {
        return KvWString::KvWStringUnits(
            std::u16string(units + from, static_cast<size_t>(to - from)).c_str());
    };
    // The rest of the text starts at `from`: no copy of it per tag, and each brace is searched
    // for once, so a long text of many tags lays out in one pass.
    int32_t from = 0;
    int32_t open = -1;
    for (;;) {
        // A '{' past the last '}' is still the first of the rest: no search of the text again.
        if (open < from) {
            open = find(u'{', from);
        }
        const int32_t close = find(u'}', from);
        if (open < 0 || close < 0) {
            break;
        }
        const bool paragraph = tagIs(open, close, u"p");
        if (paragraph || tagIs(open, close, u"br")) {
            AppendWrapped(piece(from, open));
            if (paragraph) {
                mLines.emplace_back();
            }
        }
        // Any other tag drops the text before it with it.
        from = close + 1;
    }
    AppendWrapped(piece(from, length));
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
