#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/interfaces/font_mgr_interface.h"

// Records every text the renderer hands the font manager, installed as gIKvFontMgr while it
// lives.
class TsRecordingFontMgr : public IKvFontMgr {
public:
    struct Text {
        std::string mText;
        float mX;
        float mY;
        uint32_t mArgb;
        bool operator==(const Text& other) const {
            return mText == other.mText && mX == other.mX && mY == other.mY && mArgb == other.mArgb;
        }
    };

    TsRecordingFontMgr() : mPrevious(gIKvFontMgr) { gIKvFontMgr = this; }
    ~TsRecordingFontMgr() override { gIKvFontMgr = mPrevious; }
    TsRecordingFontMgr(const TsRecordingFontMgr&) = delete;
    TsRecordingFontMgr& operator=(const TsRecordingFontMgr&) = delete;

    void DrawText(const char16_t* text, float x, float y, uint32_t argb, KvFont* font, uint32_t /*option1*/,
                  uint32_t /*option2*/, uint32_t /*option3*/) override {
        std::string narrow;
        for (; text && *text; ++text) {
            narrow.push_back(static_cast<char>(*text));
        }
        mTexts.push_back({narrow, x, y, argb});
        mLastFont = font;
    }
    void RegisterFont(KvFont* font) override { mRegistered.push_back(font); }

    std::vector<Text> mTexts;
    std::vector<KvFont*> mRegistered;
    KvFont* mLastFont = nullptr;

private:
    IKvFontMgr* mPrevious;
};
