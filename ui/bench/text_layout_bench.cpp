// Laying out a text of 2000 units in words of one to nine letters into a box 300 pixels wide,
// against only adding up the widths of its glyphs once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/controls/text_box.h"
#include "ui/framework/font_mgr.h"

namespace {

// Times UITextBox::WrapText against a plain sum of GetCharWidth, both over the same generated text
// and font. UseLayoutFont rebuilds the FontMgr singleton with that font at index 0, which both
// benchmarks then use. Each prepares its text before the timed loop and destroys the singleton at
// the end, so neither depends on which runs first.
constexpr int32_t kUnits = 2000;
constexpr int32_t kBoxWidth = 300;

void UseLayoutFont() {
    FontMgr::Destroy();
    FontMgr& fonts = FontMgr::Instance();
    fonts.Initialize(1024);
    auto set = std::make_unique<KvGlyphSet>();
    FontMgr::SetGlyphSetLayout(*set);
    for (int32_t i = 0; i < 95; ++i) {
        // Widths cycle through 3, 4, 5 and 6 pixels: the space (i = 0) is 3 wide, 'a' (i = 65) is
        // 4.
        set->mGlyphs.push_back({static_cast<char16_t>(32 + i), 0, static_cast<uint8_t>(3 + i % 4)});
    }
    fonts.AddGlyphSet(std::move(set));
    KvFont font;
    font.SetDefaults();
    fonts.AddFont(font);
}

std::u16string Text() {
    std::u16string text;
    uint32_t seed = 12345;
    while (text.size() < kUnits) {
        // The fixed seed makes every call return the same text. The first step gives 3554416254,
        // whose upper half 54236 leaves 2 when divided by 9, so the first word has three letters.
        seed = seed * 1103515245u + 12345u;
        const uint32_t letters = 1 + (seed >> 16) % 9;
        for (uint32_t i = 0; i < letters && text.size() < kUnits; ++i) {
            text.push_back(static_cast<char16_t>(u'a' + (seed >> (i + 3)) % 26));
        }
        // No space follows once the text is full, which keeps it at exactly kUnits units.
        if (text.size() < kUnits) {
            text.push_back(u' ');
        }
    }
    return text;
}

void BM_WrapText2000UnitsIn300Pixels(benchmark::State& state) {
    UseLayoutFont();
    UITextBox box;
    box.SetSize(kBoxWidth, 400);
    box.SetFont(0);
    const KvWString text = KvWString::KvWStringUnits(Text().c_str());
    for (auto _ : state) {
        box.WrapText(text);
        benchmark::DoNotOptimize(box.GetLineStarts().data());
    }
    state.counters["lines"] = static_cast<double>(box.GetLineCount());
    FontMgr::Destroy();
}
BENCHMARK(BM_WrapText2000UnitsIn300Pixels);

void BM_SumGlyphWidthsOf2000Units(benchmark::State& state) {
    UseLayoutFont();
    const KvFont* font = FontMgr::Instance().GetFont(0);
    const std::u16string text = Text();
    for (auto _ : state) {
        int32_t sum = 0;
        for (char16_t unit : text) {
            sum += font->GetCharWidth(unit);
        }
        benchmark::DoNotOptimize(sum);
    }
    FontMgr::Destroy();
}
BENCHMARK(BM_SumGlyphWidthsOf2000Units);

} // namespace
