#include "framework/interfaces/font_mgr_interface.h"

IKvFontMgr* gIKvFontMgr = &KvDefaultFontMgr::Instance();

KvDefaultFontMgr& KvDefaultFontMgr::Instance() {
    static KvDefaultFontMgr fontMgr;
    return fontMgr;
}

float KvFont::GetTextWidth(const char16_t* text) const {
    if (!text) {
        return 0.0f;
    }
    uint32_t count = 0;
    while (text[count]) {
        ++count;
    }
    if (count == 0) {
        return 0.0f;
    }
    if (mFixedSize) {
        return static_cast<float>(count * mFixedWidth) * mScaleX;
    }
    return static_cast<float>((count - 1) * mSpacing) * mScaleX;
}

float KvFont::GetLineHeight() const {
    return static_cast<float>(mFixedHeight) * mScaleY;
}
