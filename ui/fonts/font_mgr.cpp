/*
 * Queues text for the frame and ties fonts to their glyph tables. DrawText turns pixels into
 * fractions and passes them to DrawTextNormalized, the one place that adds to the queue. Fonts are
 * matched by name when they are registered, so a glyph table has to be added before its font.
 */
#include "ui/fonts/font_mgr.h"

#include "foundation/diagnostics/log_stream.h"
#include "render/renderer/renderer.h"

namespace {

std::string NameOf(const KvString& name) {
    // A std::string cannot be built from a null pointer, so a name without characters becomes the
    // empty key.
    return name.Chars() ? name.Chars() : "";
}

} // namespace

void FontMgr::DrawText(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                       uint32_t /*option1*/, uint32_t /*option2*/, uint32_t /*option3*/) {
    const float width =
        gKvRenderer && gKvRenderer->GetWidth() ? static_cast<float>(gKvRenderer->GetWidth()) : 1.0f;
    const float height =
        gKvRenderer && gKvRenderer->GetHeight() ? static_cast<float>(gKvRenderer->GetHeight()) : 1.0f;
    DrawTextNormalized(text, x / width, y / height, argb, font, 0.0f, 0.0f, 0);
}

void FontMgr::DrawTextNormalized(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                                 float /*referenceWidth*/, float /*referenceHeight*/, uint32_t /*flags*/) {
    if (!mTextOutput || !text) {
        return;
    }
    if (mQueue.size() >= kMaxQueued) {
        // Emptying the queue does not reset the flag, so the line is logged once per manager.
        if (!mFullLogged) {
            KvLog("FontMgr::DrawText: ", kMaxQueued, " texts are queued already; more are dropped");
            mFullLogged = true;
        }
        return;
    }
    QueuedText queued;
    queued.mText = text;
    queued.mX = x;
    queued.mY = y;
    queued.mArgb = argb;
    // The text is copied but the font is kept as a pointer, so it must outlive the entry.
    queued.mFont = font;
    mQueue.push_back(std::move(queued));
}

void FontMgr::RegisterFont(KvFont* font) {
    if (!font) {
        return;
    }
    const auto found = mLoadedFonts.find(NameOf(font->mName));
    font->mGlyphs = found == mLoadedFonts.end() ? nullptr : found->second;
}

void FontMgr::AddLoadedFont(const KvString& name, const void* glyphs) {
    mLoadedFonts[NameOf(name)] = glyphs;
}
