// The glyph file ("jp.txt") read into the glyph set every glyph file describes. What reads is
// written, read again and written again, and the two writes must match (not against the input:
// the skipped words and the high bits of code and width are not kept). Then the set is given to
// a font manager whose fonts measure and queue a text of every glyph and of units without one.
#include <string>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "ui/framework/font_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvBinaryReader in(data, size, "jp.txt");
    auto set = std::make_unique<KvGlyphSet>();
    FontMgr::SetGlyphSetLayout(*set);
    if (!FontMgr::ReadGlyphFile(in, *set)) {
        return 0;
    }
    FzCheck(set->mGlyphs.size() <= static_cast<size_t>(FontMgr::kGridColumns * FontMgr::kGridRows),
            "no glyph past the texture's cells");
    KvBinaryWriter out;
    FontMgr::WriteGlyphFile(out, set->mGlyphs);
    KvBinaryReader back(out.Data(), out.Size(), "written.txt");
    KvGlyphSet again;
    FontMgr::SetGlyphSetLayout(again);
    FzCheck(FontMgr::ReadGlyphFile(back, again) && back.AtEnd(), "a written glyph file reads back whole");
    KvBinaryWriter outAgain;
    FontMgr::WriteGlyphFile(outAgain, again.mGlyphs);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a glyph file writes back to the same bytes");

    std::u16string text;
    for (const KvGlyph& glyph : set->mGlyphs) {
        text.push_back(glyph.mCode != 0 ? glyph.mCode : u'?');
    }
    text += u" \n\uFFFF";
    FontMgr fonts;
    fonts.Initialize(1024);
    fonts.AddGlyphSet(std::move(set));
    for (int fixed = 0; fixed < 2; ++fixed) {
        KvFont font;
        font.SetDefaults();
        font.mFixedSize = static_cast<uint8_t>(fixed);
        fonts.AddFont(font);
        KvFont* added = fonts.GetFont(fixed);
        FzCheck(added->GetTextWidth(text.c_str()) >= 0.0f, "a width is never negative");
        for (char16_t c : text) {
            float left = 0.0f;
            float top = 0.0f;
            float right = 0.0f;
            float bottom = 0.0f;
            added->GetGlyphRect(c, &left, &top, &right, &bottom);
            // A width past its cell reaches into the next cells, never before its own.
            FzCheck(left >= 0.0f && left < 1.0f && top >= 0.0f && top < 1.0f && right >= left && bottom > top,
                    "a glyph's cell lies within the texture");
        }
        fonts.DrawTextNormalized(text.c_str(), 0.0f, 0.5f, 0xFFFFFFFFu, added, 1 << 20, 480, 0);
        FzCheck(fonts.GetQueuedCount() <= fonts.GetCapacity(), "the queue never overflows");
    }
    fonts.ClearQueue();
    return 0;
}
