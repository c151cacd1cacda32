#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/interfaces/font_mgr_interface.h"

// Records every text the renderer and the HUD hand the font manager, installed as gIKvFontMgr
// while it lives. Its fonts are fixed-size, 8 x 16 pixels a glyph at scale 1.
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

    // A text placed at fractions of the frame, with its font's scale at that moment.
    struct NormalizedText {
        std::string mText;
        float mX;
        float mY;
        uint32_t mArgb;
        const KvFont* mFont;
        float mScaleX;
        float mScaleY;
    };

    TsRecordingFontMgr() : mPrevious(gIKvFontMgr) {
        gIKvFontMgr = this;
        for (KvFont& font : mFonts) {
            font.mFixedSize = 1;
            font.mFixedWidth = 8;
            font.mFixedHeight = 16;
        }
    }
    ~TsRecordingFontMgr() override { gIKvFontMgr = mPrevious; }
    TsRecordingFontMgr(const TsRecordingFontMgr&) = delete;
    TsRecordingFontMgr& operator=(const TsRecordingFontMgr&) = delete;

    void DrawText(const char16_t* text, float x, float y, uint32_t argb, KvFont* font, uint32_t /*option1*/,
                  uint32_t /*option2*/, uint32_t /*option3*/) override {
        mTexts.push_back({Narrow(text), x, y, argb});
        mLastFont = font;
    }
    void RegisterFont(KvFont* font) override { mRegistered.push_back(font); }
    void DrawTextNormalized(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                            int32_t /*screenWidth*/, int32_t /*screenHeight*/,
                            int32_t /*clipWidth*/) override {
        mNormalized.push_back(
            {Narrow(text), x, y, argb, font, font ? font->mScaleX : 0.0f, font ? font->mScaleY : 0.0f});
    }
    KvFont* GetFont(int32_t index) override {
        return index >= 0 && index < static_cast<int32_t>(mFonts.size()) ? &mFonts[static_cast<size_t>(index)]
                                                                         : &mFonts[0];
    }
    // The texts placed at fractions whose text is `text`.
    std::vector<NormalizedText> Find(const std::string& text) const {
        std::vector<NormalizedText> found;
        for (const NormalizedText& placed : mNormalized) {
            if (placed.mText == text) {
                found.push_back(placed);
            }
        }
        return found;
    }

    std::vector<Text> mTexts;
    std::vector<NormalizedText> mNormalized;
    std::array<KvFont, 4> mFonts;
    std::vector<KvFont*> mRegistered;
    KvFont* mLastFont = nullptr;

private:
    static std::string Narrow(const char16_t* text) {
        std::string narrow;
        for (; text && *text; ++text) {
            narrow.push_back(static_cast<char>(*text));
        }
        return narrow;
    }

    IKvFontMgr* mPrevious;
};
