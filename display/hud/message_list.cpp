/*
 * Splits incoming text into lines that fit the frame, stores them oldest first in two parallel
 * arrays and draws them. Add hands each piece to AddLine, which drops the oldest line once the
 * count passes kMaxLines. Draw also does the ageing, so there is no separate update call. Both
 * ways of losing a line go through RemoveOldest, which restarts the one age timer that the lines
 * share.
 */
#include "display/hud/message_list.h"

#include "display/hud/hud_primitives.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "framework/objects/clock.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"

namespace {

float HudGameTime() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

KvFont* HudListFont() {
    return gIKvFontMgr->GetFont(1);
}

// Whole steps only: a frame 640 wide gives 1, 1024 still gives 1 and 1280 gives 2.
uint32_t HudTextScale() {
    return gKvRenderer ? gKvRenderer->GetWidth() / 640 : 0;
}

} // namespace

// One line more than are kept: the one that pushes the oldest out.
OruHudMessageList::OruHudMessageList() : mLines(kMaxLines + 1), mColors(kMaxLines + 1, KvColor::Yellow) {}

void OruHudMessageList::Add(const KvWString& text, int32_t channel, const KvColor& color) {
    if (mFilterMode == 1 && channel != mFilterChannel) {
        return;
    }
    // The timer belongs to the oldest line, so it starts here only for an empty list; a line added
    // behind others leaves it running.
    if (mLineCount == 0) {
        mAgeStart = HudGameTime();
        mActive = 1;
    }
    mFont = HudListFont();
    const float screenWidth = gKvRenderer ? static_cast<float>(gKvRenderer->GetWidth()) : 0.0f;
    const uint32_t scale = HudTextScale();
    // Measured as drawn, glyphs scaled and the left edge placed, so no line runs off the right.
    const HudFontScale scaled(mFont, static_cast<float>(scale), static_cast<float>(scale));
    const float left =
        static_cast<float>(static_cast<int32_t>(screenWidth * static_cast<float>(mLeft) * 0.0015625f));
    KvWString rest = text;
    for (;;) {
        KvWString line = rest;
        KvWString tail;
        const int32_t n = rest.Length();
        const float width = mFont ? mFont->GetTextWidth(rest.Units()) : 0.0f;
        if (mFont && left + width > screenWidth) {
            // Shortens from the end, so the first fit is the longest. With 8 pixel glyphs at 640
            // wide, i = 78 gives 10 + 624 = 634 and is taken. The tail is shorter than rest by at
            // least one character, so the outer loop ends.
            for (int32_t i = n - 1; i >= 1; --i) {
                KvWString end;
                rest.Right(n - i, end);
                if (left + width - mFont->GetTextWidth(end.Units()) < screenWidth) {
                    rest.Left(i, line);
                    tail = end;
                    break;
                }
            }
        }
        AddLine(line, color);
        if (tail.Length() == 0) {
            return;
        }
        rest = tail;
    }
}

void OruHudMessageList::AddLine(const KvWString& line, const KvColor& color) {
    // The count is at most 6 on entry, so a full list writes to the spare slot at index 6 and
    // RemoveOldest then brings the count back from 7 to 6.
    mLines[static_cast<size_t>(mLineCount)] = line;
    mColors[static_cast<size_t>(mLineCount)] = color;
    ++mLineCount;
    if (mLineCount > kMaxLines) {
        RemoveOldest();
    }
}

void OruHudMessageList::Draw() {
    // The size checks matter because the text positions below are divided by width and height.
    if (!mActive || !gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return;
    }
    const auto width = static_cast<float>(gKvRenderer->GetWidth());
    const auto height = static_cast<float>(gKvRenderer->GetHeight());
    const uint32_t scale = HudTextScale();
    {
        const HudFontScale scaled(mFont, static_cast<float>(scale), static_cast<float>(scale));
        const auto x =
            static_cast<float>(static_cast<int32_t>(width * static_cast<float>(mLeft) * 0.0015625f));
        const auto y0 =
            static_cast<float>(static_cast<int32_t>(height * static_cast<float>(mTop) * 0.0020833334f));
        for (int32_t i = 0; i < mLineCount; ++i) {
            const float y = y0 + static_cast<float>(i * mLineHeight * static_cast<int32_t>(scale));
            const size_t k = static_cast<size_t>(i);
            gIKvFontMgr->DrawTextNormalized(mLines[k].Units(), x / width, y / height, KvPackColor(mColors[k]),
                                            mFont, 0, 0, 0);
        }
    }
    if (mLineCount == 0) {
        mActive = 0;
    }
    // Tested after drawing, so an overdue line is shown one last time, and at most one line ages
    // out per call.
    if (HudGameTime() > mAgeStart + kLineLifetime) {
        RemoveOldest();
    }
}

void OruHudMessageList::RemoveOldest() {
    if (mLineCount < 1) {
        return;
    }
    for (int32_t i = 0; i + 1 < mLineCount; ++i) {
        const size_t k = static_cast<size_t>(i);
        mLines[k] = mLines[k + 1];
        mColors[k] = mColors[k + 1];
    }
    --mLineCount;
    if (mLineCount == 0) {
        mActive = 0;
    }
    // The next line now counts as the oldest from this moment, however long ago it was added.
    mAgeStart = HudGameTime();
}

void OruHudMessageList::Reset() {
    mAgeStart = 0.0f;
    mLineCount = 0;
    mActive = 0;
    // After a reset the list accepts channel 0 alone.
    mFilterMode = 1;
    mFilterChannel = 0;
    for (size_t k = 0; k < mLines.size(); ++k) {
        mLines[k] = KvWString();
        mColors[k] = KvColor::Yellow;
    }
}

void OruHudMessageList::ResetWithFont() {
    Reset();
    mFont = HudListFont();
}
