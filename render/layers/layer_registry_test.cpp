/*
 * Tests that a layer registry hands out one shared layer per set of values, and that layers,
 * registry and surfaces let go of each other in the right order. Two tests build a bare registry;
 * the others ask through a recording renderer and then compare pointers, list counts and reference
 * counts. A lookup adds no reference, so a layer can stay listed at a count of 0 and leaves when
 * its last counted reference is released. Where surfaces are used they are declared before the
 * renderer or registry, because layers give their surface references back when they are destroyed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "platform/debug/debug_output.h"
#include "render/layers/layer_registry.h"
#include "render/surfaces/surface.h"
#include "testsupport/foundation/failing_allocation.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Each type asked twice with the same values, and once with one value changed: the change is a
// second layer in the same list.
TEST(KvLayerRegistry, EqualValuesGiveOneSharedLayerAndAnyChangeAnother) {
    KvSurface wall;
    KvSurface floor;
    // After the surfaces: its layers let go of them when it goes.
    TsRecordingRenderer renderer;
    // The cases are plain functions; they reach the fixture through these.
    static KvSurface* sWall;
    static KvSurface* sFloor;
    static KvMaterialColors sLit;
    sWall = &wall;
    sFloor = &floor;
    sLit.mDiffuse = KvColor(1, 1, 1, 1);
    using Get = KvRenderLayer* (*)(KvRenderer&, bool changed);
    struct Case {
        const char* mName;
        uint32_t mType;
        // A plain function pointer: a lambda converts to it only when it captures nothing, hence
        // the static pointers above.
        Get mGet;
    };
    const Case cases[] = {
        {"blend", 0,
         [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetBlendLayer(1, 5, c ? 2 : 6); }},
        {"pass A", 1,
         [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetTextureALayer(sWall, 0, c ? 2 : 1, 7); }},
        {"pass A by name", 1,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetTextureALayer(KvString(c ? "b.kvb" : "a.kvb"), 0, 1, 7);
         }},
        {"fill", 2, [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetFillModeLayer(c ? 2 : 3); }},
        {"fog", 3,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetFogLayer(3, 128, 128, 128, 10.0f, c ? 200.5f : 200.0f, 1.0f);
         }},
        {"fog density", 3,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetFogLayer(1, 0, 0, 0, 0.0f, 1.0f, c ? 1.5f : 1.0f);
         }},
        // Bits, not values: -0 is another layer than 0.
        {"fog sign", 3,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetFogLayer(0, 0, 0, 0, c ? -0.0f : 0.0f, 1.0f, 1.0f);
         }},
        {"material", 4,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             KvMaterialColors colors = sLit;
             colors.mPower = c ? 2.0f : 0.0f;
             return r.GetMaterialLayer(colors);
         }},
        {"list", 5,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             // The change is in the second entry of the last array, so the comparison must reach
             // the end of the arrays. The u suffixes matter: inside braces, a conditional int that
             // is not a constant would be a narrowing conversion to uint32_t.
             return r.GetTextureListLayer(std::vector<KvSurface*>{sWall, sFloor}, {4, 4}, {0, 0}, {1, 1},
                                          {5, c ? 6u : 5u});
         }},
        {"list by name", 5,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetTextureListLayer(std::vector<KvString>{"a.kvb", c ? "c.kvb" : "b.kvb"}, {4, 4},
                                          {0, 0}, {1, 1}, {5, 5});
         }},
        {"pass C", 6,
         [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetTextureCLayer(sWall, 4, 0, c ? 2 : 1); }},
        {"pass C by name", 6,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetTextureCLayer(KvString("a.kvb"), c ? 5 : 4, 0, 1);
         }},
        {"colour", 7,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetColorLayer(1, KvColor(1, 1, 1, c ? 0.5f : 1.0f), 1.0f);
         }},
        {"depth", 8,
         [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetDepthLayer(1, 4, 1, 1, c ? 3 : 2); }},
        {"cull", 9, [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetCullModeLayer(c ? 1 : 3); }},
        {"pass B", 10,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetTextureBLayer(c ? sFloor : sWall, 0, 1, 7);
         }},
        {"pass B by name", 10,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetTextureBLayer(KvString("a.kvb"), 0, 1, c ? 8 : 7);
         }},
        {"alpha", 11,
         [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetAlphaTestLayer(1, 7, c ? 129 : 128); }},
        {"pass D", 12,
         [](KvRenderer& r, bool c) -> KvRenderLayer* { return r.GetTextureDLayer(sWall, c ? 1 : 0, 0, 1); }},
        {"pass D by name", 12,
         [](KvRenderer& r, bool c) -> KvRenderLayer* {
             return r.GetTextureDLayer(KvString(c ? "A.kvb" : "a.kvb"), 0, 0, 1);
         }},
    };
    const KvLayerRegistry& registry = *renderer.GetLayerRegistry();
    for (const Case& c : cases) {
        // Cases of the same type share a list, so growth is measured from here. The three fog
        // cases start at 0, 2 and 4 layers.
        const uint32_t before = registry.GetCount(c.mType);
        KvRenderLayer* first = c.mGet(renderer, false);
        ASSERT_NE(first, nullptr) << c.mName;
        EXPECT_EQ(first->mType, c.mType) << c.mName;
        EXPECT_EQ(first->mRefCount, 0u) << c.mName << ": a lookup adds no reference";
        EXPECT_EQ(c.mGet(renderer, false), first) << c.mName;
        KvRenderLayer* second = c.mGet(renderer, true);
        EXPECT_NE(second, first) << c.mName;
        EXPECT_EQ(second->mType, c.mType) << c.mName;
        // Three requests add two layers: one for the base values, none for the repeat, one for the
        // change.
        EXPECT_EQ(registry.GetCount(c.mType), before + 2) << c.mName;
    }
}

// Every one of the 17 floats is part of the key.
TEST(KvLayerRegistry, ALightingMaterialComparesAllItsFloats) {
    TsRecordingRenderer renderer;
    const KvMaterialColors base = {
        {0.5f, 0.5f, 0.5f, 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 8};
    KvRenderLayer* shared = renderer.GetMaterialLayer(base);
    for (int field = 0; field < 17; ++field) {
        KvMaterialColors changed = base;
        KvColor* colors[] = {&changed.mDiffuse, &changed.mAmbient, &changed.mSpecular, &changed.mEmissive};
        // field / 4 picks the colour and field % 4 the channel, counted from r, which needs r, g,
        // b and a to lie side by side as floats. Field 6 gives colour 1 and channel 2, the blue of
        // mAmbient; field 16 is the power, and colors[4] is never read.
        float* value = field == 16 ? &changed.mPower : &(&colors[field / 4]->r)[field % 4];
        *value += 0.25f;
        EXPECT_NE(renderer.GetMaterialLayer(changed), shared) << "float " << field;
        EXPECT_EQ(renderer.GetMaterialLayer(base), shared) << "float " << field;
    }
    // The base layer and one for each of the 17 changed floats; the repeated base requests added
    // none.
    EXPECT_EQ(renderer.GetLayerRegistry()->GetCount(KvRenderLayer::kMaterial), 18u);
}

// With no entries there is nothing to compare: the value arrays do not count, by surface or by name.
TEST(KvLayerRegistry, ZeroEntryTextureListsAreOneLayer) {
    TsRecordingRenderer renderer;
    KvTextureListLayer* empty = renderer.GetTextureListLayer(std::vector<KvSurface*>{}, {}, {}, {}, {});
    EXPECT_EQ(renderer.GetTextureListLayer(std::vector<KvSurface*>{}, {1, 2}, {3}, {4, 5, 6}, {7}), empty);
    EXPECT_EQ(renderer.GetTextureListLayer(std::vector<KvString>{}, {9}, {}, {}, {}), empty);
    EXPECT_TRUE(empty->mValues.mKinds.empty()) << "sized to the entry count";
    EXPECT_EQ(renderer.GetLayerRegistry()->GetCount(KvRenderLayer::kTextureList), 1u);
}

// A layer made from a surface answers for its file name; one made by name has no surface until
// it acquires it, so a request by surface (a null one included) does not find it.
TEST(KvLayerRegistry, TexturePassesBySurfaceAndByName) {
    KvSurface wall;
    wall.mFileName = KvFileName("wall.kvb");
    KvSurface floor;
    floor.mFileName = KvFileName("floor.kvb");
    TsRecordingRenderer renderer;
    KvTextureALayer* bySurface = renderer.GetTextureALayer(&wall, 2, 1, 7);
    // The layer recorded the surface's file name when it was made, so a request by that name with
    // the same three values finds it.
    EXPECT_EQ(renderer.GetTextureALayer(KvString("wall.kvb"), 2, 1, 7), bySurface);
    EXPECT_NE(renderer.GetTextureALayer(KvString("wall.kvb"), 2, 1, 8), bySurface) << "stage values count";
    EXPECT_NE(renderer.GetTextureALayer(KvString("WALL.kvb"), 2, 1, 7), bySurface) << "case counts";

    KvTextureALayer* byName = renderer.GetTextureALayer(KvString("floor.kvb"), 2, 1, 7);
    EXPECT_EQ(byName->mValues.mSurface, nullptr);
    EXPECT_EQ(byName->mHolds.at(0), KvTextureALayer::kHoldNone);
    // The named layer has the same name but a null surface, and a request by surface compares
    // pointers, so a second layer is made.
    KvTextureALayer* floorLayer = renderer.GetTextureALayer(&floor, 2, 1, 7);
    EXPECT_NE(floorLayer, byName);
    // One reference, from floorLayer; the layer made by name counted nothing on the surface.
    EXPECT_EQ(floor.mReferenceCount, 1u);

    KvTextureALayer* none = renderer.GetTextureALayer(static_cast<KvSurface*>(nullptr), 2, 1, 7);
    EXPECT_NE(none, byName) << "no texture is not the named one";
    EXPECT_EQ(none->mValues.mSurface, nullptr);
    EXPECT_TRUE(none->mTextureNames.at(0).IsEmpty());
    EXPECT_EQ(none->mHolds.at(0), KvTextureALayer::kHoldNone);
    EXPECT_EQ(renderer.GetTextureALayer(static_cast<KvSurface*>(nullptr), 2, 1, 7), none);

    KvTextureListLayer* list =
        renderer.GetTextureListLayer(std::vector<KvSurface*>{&wall, nullptr}, {4, 4}, {0, 0}, {1, 1}, {5, 5});
    ASSERT_EQ(list->mTextureNames.size(), 2u);
    EXPECT_EQ(list->mTextureNames[0], KvString("wall.kvb"));
    EXPECT_TRUE(list->mTextureNames[1].IsEmpty());
    // One from bySurface and one from the list; layers made by name count no surface.
    EXPECT_EQ(wall.mReferenceCount, 2u);
    KvTextureListLayer* named = renderer.GetTextureListLayer(std::vector<KvString>{"wall.kvb", "sky.kvb"},
                                                             {4, 4}, {0, 0}, {1, 1}, {5, 5});
    EXPECT_NE(named, list);
    EXPECT_EQ(named->mValues.mSurfaces, (std::vector<KvSurface*>{nullptr, nullptr}));
    // A request by name is compared entry by entry with the recorded names, so a list made from
    // surfaces can answer it.
    EXPECT_EQ(
        renderer.GetTextureListLayer(std::vector<KvString>{"wall.kvb", ""}, {4, 4}, {0, 0}, {1, 1}, {5, 5}),
        list);
}

// A layer not in its list, or with a type number past the last, leaves every list as it was.
TEST(KvLayerRegistry, RemoveOfAStrangerChangesNoList) {
    TsRecordingRenderer renderer;
    KvLayerRegistry& registry = *renderer.GetLayerRegistry();
    KvBlendLayer* blend = renderer.GetBlendLayer(0, 2, 3);
    renderer.GetFogLayer(1, 0, 0, 0, 0.0f, 1.0f, 1.0f);
    // Types 0 to 12 have lists; 13 and 14 are asked as well, so GetCount must also cope with a
    // type past the last.
    auto counts = [&registry] {
        std::vector<uint32_t> all;
        for (uint32_t type = 0; type < 15; ++type) {
            all.push_back(registry.GetCount(type));
        }
        return all;
    };
    const std::vector<uint32_t> before = counts();
    // Equal in value to blend but a different object: Remove has to look for the pointer, since a
    // match by values would take blend out.
    KvBlendLayer stranger(KvBlendValues{0, 2, 3});
    registry.Remove(&stranger);
    registry.Remove(KvBlendLayer::Prototype());
    registry.Remove(nullptr);
    // With a type past the last there is no list to search, so Remove must leave blend where it
    // is. The true type is put back afterwards, as the last Remove below picks its list by it.
    blend->mType = 13;
    registry.Remove(blend);
    blend->mType = KvRenderLayer::kBlend;
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(renderer.GetBlendLayer(0, 2, 3), blend);
    // Remove unlinks the layer and clears mRegistry but does not destroy it. Release would return
    // at once at a count of 0, so the test has to delete the layer itself.
    registry.Remove(blend);
    EXPECT_EQ(registry.GetCount(KvRenderLayer::kBlend), 0u);
    EXPECT_EQ(blend->mRegistry, nullptr);
    delete blend;
}

// A registry that goes frees its nodes and leaves the layers held elsewhere to their holders.
TEST(KvLayerRegistry, DestroyingTheRegistryLeavesHeldLayersAlive) {
    KvSurface wall;
    KvTextureCLayer* held = nullptr;
    {
        KvLayerRegistry registry;
        held = registry.FindOrCreateTextureCLayer(&wall, 4, 0, 1);
        // The one reference that makes the difference: the blend layer and the second pass C layer
        // below get none and go with the registry.
        held->AddRef();
        registry.FindOrCreateBlendLayer(0, 2, 3);
        registry.FindOrCreateTextureCLayer(&wall, 4, 0, 2);
        // Both pass C layers count the surface; a blend layer has none to count.
        EXPECT_EQ(wall.mReferenceCount, 2u);
    }
    // Cleared by the registry as it goes; otherwise the Release below would call Remove on a
    // registry that no longer exists.
    EXPECT_EQ(held->mRegistry, nullptr);
    EXPECT_EQ(held->mValues.mSurface, &wall) << "still whole";
    EXPECT_EQ(wall.mReferenceCount, 1u) << "the layer nobody held went";
    // Brings the count from 1 to 0, so the layer deletes itself and its destructor gives the last
    // surface reference back.
    held->Release();
    EXPECT_EQ(wall.mReferenceCount, 0u);
}

// A layer or node that cannot be made ends the program with its line: a registry never keeps a
// layer it did not list, nor lists one it could not make.
TEST(KvLayerRegistryDeathTest, AFailedAllocationIsFatalWithALogLine) {
    // mSuccesses is how many allocations succeed before one fails. With 0 the layer itself cannot
    // be made; with 1 the layer is made and the list node for it fails.
    struct Case {
        int mSuccesses;
        const char* mLine;
    } cases[] = {{0, "KvLayerRegistry::FindOrCreate: out of memory"}, {1, "KvSList::Append: out of memory"}};
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                CreateLogStream();
                PlatSetDebugSink(nullptr, nullptr);
                KvLayerRegistry registry;
                TsFailNothrowAllocationAfter(c.mSuccesses);
                registry.FindOrCreateCullModeLayer(1);
            },
            c.mLine);
    }
}

// Covers the key and the hold together: a request by surface matches the pointer, not the name,
// and a new layer adds one reference to its surface while a repeated request adds none.
TEST(KvLayerRegistry, TextureLayersAreKeyedByTheSurfaceAndHoldIt) {
    KvSurface wall;
    // The name is set but not the file name, so the layer falls back on it; the check of
    // mTextureNames below relies on that.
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

// Walks the count through its life: a release at 0 is ignored, two references need two releases,
// and the last one takes the layer out of its list and destroys it.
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
    // The old pointer is dangling by now and is not compared with fresh, because the allocator may
    // hand out the same address again. The reference count of 0 and the list length of 1 show that
    // a new layer was made.
    KvTextureCLayer* fresh = renderer.GetTextureCLayer(&wall, 0, 0, 1);
    EXPECT_EQ(fresh->mRefCount, 0u);
    EXPECT_EQ(renderer.GetLayerRegistry()->GetCount(KvRenderLayer::kTextureC), 1u);
}

} // namespace
