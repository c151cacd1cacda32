#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

// A font record: the font manager attaches the glyphs of the loaded font of the same name.
struct KvFont {
    KvString mName;
    uint32_t mFixedWidth = 0;
    uint32_t mFixedHeight = 0;
    // 2, as the font manager's own defaults.
    uint32_t mFormat = 2;
    uint32_t mSpacing = 0;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    uint8_t mFixedSize = 0;
    // The font manager's; null while no loaded font has the name.
    const void* mGlyphs = nullptr;

    // Pixels at the current scale; 0 for a null text. Glyphs without their widths measure
    // nothing but the spacing between them.
    float GetTextWidth(const char16_t* text) const;
    float GetLineHeight() const;
};

// What the renderer asks of the font manager, which sits in the UI above it.
class IKvFontMgr {
public:
    virtual ~IKvFontMgr() = default;
    // Queues the text at pixel coordinates of the frame; `argb` is the colour. Nothing while text
    // output is off.
    virtual void DrawText(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                          uint32_t option1, uint32_t option2, uint32_t option3) = 0;
    // Attaches the glyphs of the loaded font of the record's name.
    virtual void RegisterFont(KvFont* font) = 0;
    // A new frame: what was queued for the last one is done with.
    virtual void BeginFrame() {}
    // As DrawText, at fractions of the frame; reference sizes of 0 mean the frame's own.
    virtual void DrawTextNormalized(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                                    float referenceWidth, float referenceHeight, uint32_t flags) {
        (void)text, (void)x, (void)y, (void)argb, (void)font, (void)referenceWidth, (void)referenceHeight,
            (void)flags;
    }
    // Empties the queue without drawing it.
    virtual void DiscardText() {}
    // Null for an index past the fonts.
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
