// Queuing a frame's 1152 glyphs (24 lines of 48 printable characters) into the text mesh and
// emptying it, as a flush does after its draw, against writing the same quads' vertices into a
// plain array with the glyphs found by direct index.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/images/color.h"
#include "render/objects/color_mesh.h"
#include "render/objects/sub_mesh.h"
#include "ui/framework/font_mgr.h"

namespace {

constexpr int32_t kLines = 24;
constexpr int32_t kLineUnits = 48;
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
constexpr char16_t kFirst = 32;
constexpr int32_t kGlyphCount = 95;

uint8_t WidthOf(int32_t i) {
    return static_cast<uint8_t>(3 + i % 4);
}

// The printable characters, as the sample glyph file has them.
std::vector<KvGlyph> Glyphs() {
    std::vector<KvGlyph> glyphs;
    for (int32_t i = 0; i < kGlyphCount; ++i) {
        glyphs.push_back({static_cast<char16_t>(kFirst + i), 0, WidthOf(i)});
    }
    return glyphs;
}

// Lines of letters, digits and signs, no spaces: every unit a quad.
std::vector<std::u16string> Lines() {
    std::vector<std::u16string> lines;
    for (int32_t l = 0; l < kLines; ++l) {
        std::u16string line;
        for (int32_t u = 0; u < kLineUnits; ++u) {
            line.push_back(static_cast<char16_t>(kFirst + 1 + (l * 7 + u * 13) % (kGlyphCount - 1)));
        }
        lines.push_back(line);
    }
    return lines;
}

void BM_QueueAndFlushGlyphs(benchmark::State& state) {
    FontMgr fonts;
    fonts.Initialize(1024);
    auto set = std::make_unique<KvGlyphSet>();
    FontMgr::SetGlyphSetLayout(*set);
    set->mGlyphs = Glyphs();
    fonts.AddGlyphSet(std::move(set));
    KvFont font;
    font.SetDefaults();
    fonts.AddFont(font);
    KvFont* used = fonts.GetFont(0);
    const std::vector<std::u16string> lines = Lines();
    for (auto _ : state) {
        for (int32_t l = 0; l < kLines; ++l) {
            fonts.DrawTextNormalized(lines[static_cast<size_t>(l)].c_str(), 0.01f,
                                     static_cast<float>(l) / 25.0f, 0xFFFFCC33u, used, kScreenWidth,
                                     kScreenHeight, 0);
        }
        if (fonts.GetQueuedCount() != kLines * kLineUnits) {
            state.SkipWithError("not every glyph was queued");
            break;
        }
        benchmark::DoNotOptimize(fonts.GetMesh()->mVertices.data());
        fonts.FlushText(nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLines * kLineUnits);
}
BENCHMARK(BM_QueueAndFlushGlyphs);

// The yardstick: each glyph's advance and cell by its index, its quad's four vertices of position,
// texture coordinates and colour (as floats and packed) written into one array, then the
// positions cleared.
struct PlainGlyphVertex {
    float x, y, z, u, v;
    KvColor color;
    uint32_t packed;
};

void BM_PlainGlyphVertices(benchmark::State& state) {
    const std::vector<std::u16string> lines = Lines();
    std::vector<PlainGlyphVertex> vertices(static_cast<size_t>(kLines * kLineUnits) * 4);
    KvColor color;
    color.SetFromARGB(0xFFFFCC33u);
    const float xs = 1.0f / kScreenWidth;
    const float lineHeight = 10.0f / kScreenHeight;
    for (auto _ : state) {
        size_t q = 0;
        for (int32_t l = 0; l < kLines; ++l) {
            const float y = static_cast<float>(l) / 25.0f;
            float cursor = 0.01f;
            for (char16_t c : lines[static_cast<size_t>(l)]) {
                const int32_t i = c - kFirst;
                const float advance = static_cast<float>(WidthOf(i)) * xs;
                const float u0 = static_cast<float>(i % 51 * 10) / 512.0f;
                const float v0 = static_cast<float>(i / 51 * 10) / 512.0f;
                const float u1 = u0 + static_cast<float>(WidthOf(i)) / 512.0f;
                const float v1 = v0 + 10.0f / 512.0f;
                const uint32_t packed = KvPackColor(color);
                PlainGlyphVertex* v = &vertices[q * 4];
                v[0] = {cursor, y, 1.0f, u0, v0, color, packed};
                v[1] = {cursor + advance, y, 1.0f, u1, v0, color, packed};
                v[2] = {cursor, y + lineHeight, 1.0f, u0, v1, color, packed};
                v[3] = {cursor + advance, y + lineHeight, 1.0f, u1, v1, color, packed};
                cursor += advance + xs;
                ++q;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        for (PlainGlyphVertex& v : vertices) {
            v.x = v.y = v.z = 0.0f;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLines * kLineUnits);
}
BENCHMARK(BM_PlainGlyphVertices);

} // namespace
