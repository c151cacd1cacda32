#pragma once

#include <memory>
#include <vector>

#include "ui/framework/font_mgr.h"

// The program's font manager holding one font whose widths a test can add up by hand: every
// lower-case letter, '#' and glyph 0 ('?') 5 pixels, 'W' 200 (wider than any box of the tests),
// one pixel between glyphs and 2-pixel spaces; its glyph set steps 12 pixels between lines.
inline void TsUseCountableFont() {
    FontMgr::Destroy();
    FontMgr& fonts = FontMgr::Instance();
    fonts.Initialize(1024);
    auto set = std::make_unique<KvGlyphSet>();
    FontMgr::SetGlyphSetLayout(*set);
    set->mLinePitch = 12;
    set->mGlyphs.push_back({u'?', 0, 5});
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        set->mGlyphs.push_back({c, 0, 5});
    }
    set->mGlyphs.push_back({u'#', 0, 5});
    set->mGlyphs.push_back({u'*', 0, 5});
    set->mGlyphs.push_back({u'_', 0, 5});
    set->mGlyphs.push_back({u'W', 0, 200});
    fonts.AddGlyphSet(std::move(set));
    KvFont font;
    font.SetDefaults();
    fonts.AddFont(font);
}
