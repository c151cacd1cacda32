#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/wide_string.h"
#include "render/images/color.h"

struct KvFont;

// The game's latest short messages as coloured lines at the top left, the newest at the bottom.
// The oldest line leaves once it has been the oldest for a stretch of game time, counted only
// while the list is drawn, so a paused game or a hidden HUD keeps its lines.
class OruHudMessageList {
public:
    static constexpr int32_t kMaxLines = 6;
    static constexpr float kLineLifetime = 6.2f;

    OruHudMessageList();

    // A text wider than the frame breaks into several lines of the colour, at any character.
    // A channel other than the accepted one is ignored.
    void Add(const KvWString& text, int32_t channel, const KvColor& color);
    void Draw();
    void RemoveOldest();
    void Reset();
    void ResetWithFont();

    int32_t GetLineCount() const { return mLineCount; }
    const KvWString& GetLine(int32_t i) const { return mLines[static_cast<size_t>(i)]; }
    const KvColor& GetLineColor(int32_t i) const { return mColors[static_cast<size_t>(i)]; }
    bool IsActive() const { return mActive != 0; }

private:
    void AddLine(const KvWString& line, const KvColor& color);

    std::vector<KvWString> mLines;
    std::vector<KvColor> mColors;
    int32_t mFilterMode = 1;
    int32_t mFilterChannel = 0;
    int32_t mLineHeight = 18;
    int32_t mLeft = 10;
    int32_t mTop = 25;
    int32_t mLineCount = 0;
    float mAgeStart = 0.0f;
    KvFont* mFont = nullptr;
    uint8_t mActive = 0;
};
