#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/strings/string.h"

// One glyph of a glyph texture: its character, and where in its cell it lies.
struct KvGlyph {
    uint16_t mCode = 0;
    uint8_t mOffsetX = 0;
    uint8_t mWidth = 0;
};

// The layout of one glyph texture: a grid of equal cells, one glyph per cell in table order.
struct KvGlyphSet {
    int32_t mColumns = 0;
    int32_t mRows = 0;
    int32_t mFixedAdvance = 0;
    int32_t mGlyphHeight = 0;
    int32_t mCellWidth = 0;
    int32_t mCellHeight = 0;
    int32_t mAdjustX = 0;
    int32_t mAdjustY = 0;
    int32_t mUnused = 0;
    // What a text box steps down by between lines.
    int32_t mLinePitch = 0;
    float mTextureWidth = 0.0f;
    float mTextureHeight = 0.0f;
    float mOriginX = 0.0f;
    float mOriginY = 0.0f;
    std::vector<KvGlyph> mGlyphs;
    KvString mName;

    // Indexes the glyphs of the 8-bit codes, so text of them needs no search of the table; call
    // again after changing the glyphs.
    void IndexCodes();
    // The index of the first glyph of the code, -1 when there is none.
    int32_t FindCode(char16_t code) const;

private:
    // -1: no glyph of that code.
    std::array<int32_t, 256> mCodeIndex{};
    bool mCodesIndexed = false;
};

// A font: sizes and spacing over a glyph set, which the font manager finds by the font's name.
// A font without a glyph set measures its fixed sizes and spaces only, and draws nothing.
struct KvFont {
    virtual ~KvFont() = default;

    // The font every glyph file makes: proportional, 2-pixel spaces, a pixel between glyphs.
    void SetDefaults();
    // The glyph-table index of the character, a newline as '#'; 0 when the set has none.
    int32_t FindGlyph(char16_t c) const;
    int32_t GetGlyphWidth(char16_t c) const;
    // The glyph's texture rectangle in fractions of the texture; zeros without a glyph set.
    void GetGlyphRect(char16_t c, float* left, float* top, float* right, float* bottom) const;
    // The same for glyph-table index i, found once by the caller.
    void GetGlyphRectAt(int32_t i, float* left, float* top, float* right, float* bottom) const;
    // Pixels at the current scale.
    int32_t GetCharWidth(char16_t c) const;
    // The same with the character's glyph-table index, found once by the caller.
    int32_t GetCharWidthAt(char16_t c, int32_t i) const;
    // Whole pixels at the current scale, as floats because callers place text at fractions.
    float GetTextWidth(const char16_t* text) const;
    float GetLineHeight() const;

    KvString mName;
    int32_t mFixedWidth = 0;
    int32_t mFixedHeight = 0;
    int32_t mSpaceWidth = 0;
    int32_t mSpacing = 0;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    uint8_t mFixedSize = 0;
    // The font manager's; null while no glyph set has the name.
    const KvGlyphSet* mGlyphSet = nullptr;
};

// What the layers below the interface ask of the font manager, which sits in the UI above them.
class IKvFontMgr {
public:
    virtual ~IKvFontMgr() = default;
    // Queues the text at pixel coordinates of the frame; `argb` is the colour.
    virtual void DrawText(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                          uint32_t option1, uint32_t option2, uint32_t option3) = 0;
    // Queues the text with its top-left corner at fractions of a screen of the given pixel size
    // (0: the renderer's), cut at `clipWidth` pixels when that is positive.
    virtual void DrawTextNormalized(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                                    int32_t screenWidth, int32_t screenHeight, int32_t clipWidth) {
        (void)text, (void)x, (void)y, (void)argb, (void)font, (void)screenWidth, (void)screenHeight,
            (void)clipWidth;
    }
    // Gives the font the glyph set of its name.
    virtual void RegisterFont(KvFont* font) = 0;
    // Draws what is queued over the frame and empties the queue.
    virtual void FlushText() {}
    // Empties the queue without drawing it.
    virtual void DiscardText() {}
    // A new frame: what was queued for the last one is done with.
    void BeginFrame() { DiscardText(); }
    // Font 0 for an index past the fonts; null while there are none.
    virtual KvFont* GetFont(int32_t index) {
        (void)index;
        return nullptr;
    }
};

// Draws nothing until the UI's font manager is wired in.
class KvDefaultFontMgr : public IKvFontMgr {
public:
    static KvDefaultFontMgr& Instance();
    void DrawText(const char16_t* /*text*/, float /*x*/, float /*y*/, uint32_t /*argb*/, KvFont* /*font*/,
                  uint32_t /*option1*/, uint32_t /*option2*/, uint32_t /*option3*/) override {}
    void RegisterFont(KvFont* /*font*/) override {}
};

extern IKvFontMgr* gIKvFontMgr;
