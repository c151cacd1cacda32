// Laying out a tree of 500 components and building their quads, as a frame of the interface
// does, against writing the same 2000 vertices into a plain array.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/materials/layered_material.h"
#include "render/objects/color_mesh.h"
#include "render/objects/scene_object.h"
#include "render/objects/sub_mesh.h"
#include "testsupport/render/recording_renderer.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"

namespace {

constexpr int32_t kScreens = 20;
constexpr int32_t kControlsPerScreen = 24; // 20 screens and 480 controls: 500 components

// The renderer the quads are sized by: 640 x 480, drawing nothing.
struct BenchRenderer {
    BenchRenderer() {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        renderer.Create(nullptr, 0);
        renderer.UseFakeTextures();
        gKvRenderer = &renderer;
    }
    ~BenchRenderer() {
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }
    TsRecordingRenderer renderer;
};

// Screens in a row of panels, each holding a grid of tinted buttons cut from a texture's frame.
std::unique_ptr<KvRootContainer> Tree() {
    UIColorPalette::Destroy();
    UIColorPalette::Instance().AddTable(std::make_unique<UIColorTable>());
    UIColorPalette::Instance().GetTable(0)->AddColor(0xFFFFFFFFu);
    UIColorPalette::Instance().GetTable(0)->AddColor(0xFF4080FFu);
    auto root = std::make_unique<KvRootContainer>();
    root->SetStateWord(0x13);
    root->SetSize(640, 480);
    for (int32_t s = 0; s < kScreens; ++s) {
        auto screen = TsUIComponent(kUIType_Container, "SCREEN", 8 * s, 4 * s, 300, 400);
        screen->SetStateWord(0x13);
        TsUIQuad(*screen, "panel.kvb", 16, 1);
        for (int32_t c = 0; c < kControlsPerScreen; ++c) {
            auto control =
                TsUIComponent(kUIType_Component, "BUTTON", 10 + 70 * (c % 4), 10 + 60 * (c / 4), 64, 48);
            control->SetStateWord(0x13);
            TsUIQuad(*control, "panel.kvb", 16, 0);
            control->AddFrame({0.0f, 0.0f, 16.0f, 4.0f});
            screen->AddChild(std::move(control));
        }
        root->AddChild(std::move(screen));
    }
    root->UpdateLayout();
    root->CreateGraphics();
    return root;
}

// Every quad of the tree built anew: each screen's, then its controls'.
void BuildQuads(KvRootContainer& root) {
    for (int32_t s = 0; s < root.GetChildCount(); ++s) {
        auto* screen = static_cast<KvContainer*>(root.GetChild(s));
        screen->UpdateGraphics();
        for (int32_t c = 0; c < screen->GetChildCount(); ++c) {
            screen->GetChild(c)->UpdateGraphics();
        }
    }
}

void BM_LayOutAndBuildQuads(benchmark::State& state) {
    BenchRenderer renderer;
    std::unique_ptr<KvRootContainer> root = Tree();
    KvComponent* last = root->GetChild(kScreens - 1);
    for (auto _ : state) {
        root->UpdateLayout();
        BuildQuads(*root);
        benchmark::DoNotOptimize(last->GetMesh()->mVertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kScreens + kScreens * kControlsPerScreen));
    UIColorPalette::Destroy();
}
BENCHMARK(BM_LayOutAndBuildQuads);

// The yardstick: the same rectangles, each moved by its parent, written as four vertices of
// position, texture coordinates and colour (as floats and packed, once a quad) into one array.
struct PlainVertex {
    float x, y, z, u, v;
    KvColor color;
    uint32_t packed;
};
struct PlainRect {
    int32_t x, y, width, height, parent;
    float u0, v0, u1, v1;
    KvColor color;
};

void BM_PlainVertexArray(benchmark::State& state) {
    std::vector<PlainRect> rects;
    for (int32_t s = 0; s < kScreens; ++s) {
        const auto screen = static_cast<int32_t>(rects.size());
        rects.push_back({8 * s, 4 * s, 300, 400, -1, 0, 0, 1, 1, {0.25f, 0.5f, 1, 1}});
        for (int32_t c = 0; c < kControlsPerScreen; ++c) {
            rects.push_back(
                {10 + 70 * (c % 4), 10 + 60 * (c / 4), 64, 48, screen, 0, 0, 1, 0.25f, {1, 1, 1, 1}});
        }
    }
    std::vector<int32_t> absoluteX(rects.size());
    std::vector<int32_t> absoluteY(rects.size());
    std::vector<PlainVertex> vertices(rects.size() * 4);
    const float w = 640.0f;
    const float h = 480.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < rects.size(); ++i) {
            const PlainRect& r = rects[i];
            const auto parent = static_cast<size_t>(r.parent);
            absoluteX[i] = r.x + (r.parent < 0 ? 0 : absoluteX[parent]);
            absoluteY[i] = r.y + (r.parent < 0 ? 0 : absoluteY[parent]);
            const float left = static_cast<float>(absoluteX[i]) / w;
            const float top = static_cast<float>(absoluteY[i]) / h;
            const float right = left + static_cast<float>(r.width) / w;
            const float bottom = top + static_cast<float>(r.height) / h;
            const uint32_t packed = KvPackColor(r.color);
            PlainVertex* v = &vertices[i * 4];
            v[0] = {left, top, 0.01f, r.u0, r.v0, r.color, packed};
            v[1] = {right, top, 0.01f, r.u1, r.v0, r.color, packed};
            v[2] = {left, bottom, 0.01f, r.u0, r.v1, r.color, packed};
            v[3] = {right, bottom, 0.01f, r.u1, r.v1, r.color, packed};
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rects.size()));
}
BENCHMARK(BM_PlainVertexArray);

} // namespace
