#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/interfaces/font_mgr_interface.h"

// The font manager, as far as the renderer's overlays use it: the loaded fonts by name, and the
// queue of text placed for the frame. Positions are kept as fractions of the frame's width and
// height, so the queue is drawn the same at any size. Glyphs are not drawn from the queue yet.
class FontMgr : public IKvFontMgr {
public:
    struct QueuedText {
        std::u16string mText;
        float mX = 0.0f;
        float mY = 0.0f;
        uint32_t mArgb = 0;
        const KvFont* mFont = nullptr;
    };
    // A frame that never empties its queue stops queueing here, logged once.
    static constexpr size_t kMaxQueued = 4096;

    void DrawText(const char16_t* text, float x, float y, uint32_t argb, KvFont* font, uint32_t option1,
                  uint32_t option2, uint32_t option3) override;
    void RegisterFont(KvFont* font) override;
    void DrawTextNormalized(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                            float referenceWidth, float referenceHeight, uint32_t flags) override;
    void BeginFrame() override { mQueue.clear(); }
    void DiscardText() override { mQueue.clear(); }

    // A loaded font's glyph table under its name; the caller keeps the table.
    void AddLoadedFont(const KvString& name, const void* glyphs);
    void SetTextOutput(bool on) { mTextOutput = on; }
    const std::vector<QueuedText>& GetQueue() const { return mQueue; }

private:
    std::map<std::string, const void*> mLoadedFonts;
    std::vector<QueuedText> mQueue;
    bool mTextOutput = true;
    bool mFullLogged = false;
};
