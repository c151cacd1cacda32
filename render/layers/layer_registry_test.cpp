#include <gtest/gtest.h>

#include "render/layers/layer_registry.h"
#include "render/surfaces/surface.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Each getter asked twice with the same values, and once with one value changed.
TEST(KvLayerRegistry, EqualValuesGiveOneSharedLayerAndAnyChangeAnother) {
    KvSurface wall;
    KvSurface floor;
    // After the surfaces: its layers let go of them when it goes.
    TsRecordingRenderer renderer;
    KvMaterialColors lit;
    lit.mDiffuse = KvColor(1, 1, 1, 1);
    KvMaterialColors dim = lit;
    dim.mPower = 2.0f;
    KvTextureListValues list;
    list.mSurfaces = {&wall, &floor};
    list.mKinds = {4, 4};
    list.mValue1 = {0, 0};
    list.mValue2 = {1, 1};
    list.mValue3 = {5, 5};
    KvTextureListValues otherList = list;
    otherList.mValue3[1] = 6;
    using Get = KvRenderLayer* (*)(KvRenderer&, bool changed);
    struct Case {
        const char* mName;
        uint32_t mType;
        Get mGet;
    };
    const Case cases[] = {
        {"blend", 0,
         [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetBlendLayer(1, 5, c ? 2 : 6); }},
        {"fill", 2, [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetFillModeLayer(c ? 2 : 3); }},
        {"fog", 3,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetFogLayer(3, 128, 128, 128, 10.0f, c ? 200.5f : 200.0f, 1.0f);
         }},
        {"colour", 7,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetColorLayer(1, KvColor(1, 1, 1, c ? 0.5f : 1.0f), 1.0f);
         }},
        {"depth", 8,
         [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetDepthLayer(1, 4, 1, c ? 1 : 0); }},
        {"cull", 9, [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetCullModeLayer(c ? 1 : 3); }},
        {"alpha", 11,
         [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetAlphaTestLayer(1, 7, c ? 129 : 128); }},
        // Bits, not values: -0 is another layer than 0.
        {"fog sign", 3,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetFogLayer(0, 0, 0, 0, c ? -0.0f : 0.0f, 1.0f, 1.0f);
         }},
    };
    for (const Case& c : cases) {
        KvRenderLayer* first = c.mGet(renderer, false);
        ASSERT_NE(first, nullptr) << c.mName;
        EXPECT_EQ(first->mType, c.mType) << c.mName;
        EXPECT_EQ(first->mRefCount, 0u) << c.mName << ": a lookup adds no reference";
        EXPECT_EQ(c.mGet(renderer, false), first) << c.mName;
        EXPECT_NE(c.mGet(renderer, true), first) << c.mName;
    }
    EXPECT_EQ(renderer.GetMaterialLayer(lit), renderer.GetMaterialLayer(lit));
    EXPECT_NE(renderer.GetMaterialLayer(lit), renderer.GetMaterialLayer(dim));
    EXPECT_EQ(renderer.GetTextureListLayer(list), renderer.GetTextureListLayer(list));
    EXPECT_NE(renderer.GetTextureListLayer(list), renderer.GetTextureListLayer(otherList));
    EXPECT_EQ(renderer.GetLayerRegistry()->GetCount(KvRenderLayer::kFog), 4u);
}

TEST(KvLayerRegistry, TextureLayersAreKeyedByTheSurfaceAndHoldIt) {
    KvSurface wall;
    wall.mName = "wall.kvb";
    KvSurface twin;
    twin.mName = "wall.kvb";
    TsRecordingRenderer renderer;
    KvTextureALayer* a = renderer.GetTextureALayer(&wall, 0, 1, 0xFFFFFFFF);
    EXPECT_EQ(renderer.GetTextureALayer(&wall, 0, 1, 0xFFFFFFFF), a);
    EXPECT_NE(renderer.GetTextureALayer(&twin, 0, 1, 0xFFFFFFFF), a) << "another surface of the same name";
    EXPECT_NE(static_cast<KvRenderLayer*>(renderer.GetTextureBLayer(&wall, 0, 1, 0xFFFFFFFF)),
              static_cast<KvRenderLayer*>(a))
        << "pass B has a list of its own";
    EXPECT_EQ(a->mTextureNames.at(0), KvString("wall.kvb"));
    KvTextureCLayer* none = renderer.GetTextureCLayer(nullptr, 9, 0, 1);
    EXPECT_TRUE(none->mTextureNames.at(0).IsEmpty());
    EXPECT_EQ(renderer.GetTextureDLayer(nullptr, 9, 0, 1)->mType, KvRenderLayer::kTextureD);
    EXPECT_EQ(wall.mReferenceCount, 2u) << "passes A and B";
    EXPECT_EQ(twin.mReferenceCount, 1u);
}

TEST(KvLayerRegistry, TheLastReleaseTakesTheLayerOutAndAnUnreferencedOneStays) {
    KvSurface wall;
    TsRecordingRenderer renderer;
    KvTextureCLayer* layer = renderer.GetTextureCLayer(&wall, 0, 0, 1);
    layer->Release();
    EXPECT_EQ(renderer.GetTextureCLayer(&wall, 0, 0, 1), layer) << "never referenced, never destroyed";
    layer->AddRef();
    layer->AddRef();
    layer->Release();
    EXPECT_EQ(renderer.GetLayerRegistry()->GetCount(KvRenderLayer::kTextureC), 1u);
    layer->Release();
    EXPECT_EQ(renderer.GetLayerRegistry()->GetCount(KvRenderLayer::kTextureC), 0u);
    EXPECT_EQ(wall.mReferenceCount, 0u) << "the destroyed layer let go of its surface";
    KvTextureCLayer* fresh = renderer.GetTextureCLayer(&wall, 0, 0, 1);
    EXPECT_EQ(fresh->mRefCount, 0u);
    EXPECT_EQ(renderer.GetLayerRegistry()->GetCount(KvRenderLayer::kTextureC), 1u);
}

} // namespace
