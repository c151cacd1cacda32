/*
 * Drives the global state defaults against a renderer that writes each setter call down as a line
 * of text. The expected lines hold device codes, while the layers are asked for in the program's
 * codes, so the conversion is tested along with order and selection. Layers come from the
 * fixture's renderer, whose registry gives the same pointer for the same values; the push and pop
 * tests rely on that identity and compare pointers. Since the defaults are global, each test has
 * to start and end with the prototypes in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/layers/layer_registry.h"
#include "render/layers/render_state_defaults.h"
#include "render/surfaces/surface.h"
#include "testsupport/render/recording_setter_renderer.h"

namespace {

// A renderer whose setters record, behind gKvRenderer, and the state defaults at the prototypes.
class KvRenderStateDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
    }
    void TearDown() override {
        // Must come before the renderer member is destroyed, as the slots may still point at
        // layers from its registry.
        gKvRenderStateDefaults.Reset();
        // Reset leaves these counts alone, so a test that stopped between push and pop would pass
        // them on to the next.
        std::fill(std::begin(gKvRenderStateDefaults.mHeld), std::end(gKvRenderStateDefaults.mHeld), 0u);
        gKvRenderer = nullptr;
    }
    // A copy of all fifteen slots, the two null ones included, so that one comparison shows a
    // change in any of them.
    static std::vector<KvRenderLayer*> Current() {
        return {std::begin(gKvRenderStateDefaults.mCurrent), std::end(gKvRenderStateDefaults.mCurrent)};
    }
    // The pointers a list holds at this moment: its own layers before a push and after the pop,
    // the replaced ones in between.
    static std::vector<KvRenderLayer*> Elements(const KvLayerList& list) {
        std::vector<KvRenderLayer*> layers;
        for (const KvLayerList::Node* node = list.Begin(); node; node = node->mNext) {
            layers.push_back(node->mValue);
        }
        return layers;
    }

    // Before the renderer: its layers let go of the surface when it goes.
    KvSurface mWall;
    TsRecordingSetterRenderer mRenderer;
};

// The prototypes in their fixed order, in the device's codes.
TEST_F(KvRenderStateDefaultsTest, ApplySendsTheThirteenPrototypesInOrder) {
    // Cull code 0 would be sent as 1. The expected ApplyCullMode 3 comes from the prototype's code
    // 2, which shows that Apply resets before it sends.
    KvRenderLayer* elsewhere = mRenderer.GetCullModeLayer(0);
    gKvRenderStateDefaults.mCurrent[KvRenderLayer::kCullMode] = elsewhere;
    gKvRenderStateDefaults.Apply();
    // Traced from the defaults: blend 1, 2, 3 becomes 0 5 6, alpha function 6 becomes 7, depth
    // function 3 becomes 4, and 4294967295 is the passes' third value, 0xFFFFFFFF.
    const std::vector<std::string> want = {
        "ApplyBlend 0 5 6",
        "ApplyAlphaTest 0 7 0",
        "SetTexturePassA none 0 0 4294967295",
        "SetTexturePassB none 0 0 4294967295",
        "ApplyFillMode 3",
        "ApplyCullMode 3",
        "ApplyFog 0 0 0 0 0 1 1",
        "ApplyLightingMaterial colors",
        "SetTextureList none",
        "SetTexturePassC none 0 0",
        "SetLayerColor 0 1 1 1 1 1",
        "ApplyDepth 1 4 1 0",
        "SetTexturePassD none 0 0",
    };
    EXPECT_EQ(mRenderer.mSetterCalls, want);
    for (uint32_t type = 0; type < KvRenderLayer::kTypeCount; ++type) {
        EXPECT_EQ(gKvRenderStateDefaults.mCurrent[type], gKvRenderStateDefaults.mApplied[type]) << type;
        EXPECT_EQ(gKvRenderStateDefaults.mCurrent[type]->GetPrototype(),
                  gKvRenderStateDefaults.mCurrent[type])
            << type;
    }

    // Without a renderer it only resets.
    gKvRenderer = nullptr;
    // The foreign layer is put back so that the second Apply has something to reset; the count of
    // recorded calls must not grow.
    gKvRenderStateDefaults.mCurrent[KvRenderLayer::kCullMode] = elsewhere;
    gKvRenderStateDefaults.Apply();
    EXPECT_EQ(gKvRenderStateDefaults.mCurrent[KvRenderLayer::kCullMode], KvCullModeLayer::Prototype());
    EXPECT_EQ(mRenderer.mSetterCalls.size(), want.size());
}

// Every layer differs from the applied one once; the same snapshot again costs no setter.
TEST_F(KvRenderStateDefaultsTest, ApplyChangedSendsOnlyWhatDiffers) {
    KvSurface& wall = mWall;
    // The recorder prints a surface by this name, and a pass without one as "none".
    wall.mName = "wall";
    // SetUp has marked the prototypes as applied, so each layer below must be a different one from
    // its prototype, or its setter would be skipped.
    KvRenderLayer* snapshot[KvRenderStateDefaults::kSlotCount] = {};
    snapshot[KvRenderLayer::kBlend] = mRenderer.GetBlendLayer(0, 2, 3);
    snapshot[KvRenderLayer::kTextureA] = mRenderer.GetTextureALayer(&wall, 1, 2, 7);
    snapshot[KvRenderLayer::kFillMode] = mRenderer.GetFillModeLayer(1);
    snapshot[KvRenderLayer::kFog] = mRenderer.GetFogLayer(3, 255, 0, 0, 10.0f, 100.0f, 1.0f);
    snapshot[KvRenderLayer::kMaterial] = mRenderer.GetMaterialLayer({});
    snapshot[KvRenderLayer::kTextureList] =
        mRenderer.GetTextureListLayer(std::vector<KvSurface*>{&wall}, {1}, {0}, {1}, {0xFFFFFFFFu});
    // The first value, 4, doesn't appear in the expected line, which shows only the 0 and the 1
    // after the name.
    snapshot[KvRenderLayer::kTextureC] = mRenderer.GetTextureCLayer(&wall, 4, 0, 1);
    snapshot[KvRenderLayer::kColor] = mRenderer.GetColorLayer(1, KvColor(1, 0, 0, 1), 0.5f);
    // Bias code 1 lets the value 2 through as the last number of the ApplyDepth line.
    snapshot[KvRenderLayer::kDepth] = mRenderer.GetDepthLayer(1, 3, 0, 1, 2);
    snapshot[KvRenderLayer::kCullMode] = mRenderer.GetCullModeLayer(0);
    snapshot[KvRenderLayer::kTextureB] = mRenderer.GetTextureBLayer(&wall, 0, 1, 7);
    snapshot[KvRenderLayer::kAlphaTest] = mRenderer.GetAlphaTestLayer(0, 6, 128);
    snapshot[KvRenderLayer::kTextureD] = mRenderer.GetTextureDLayer(&wall, 0, 2, 1);
    gKvRenderStateDefaults.ApplyChanged(snapshot);
    // Pass C comes first here, whereas Apply sends it tenth. Alpha test 0, 6, 128 turns into 1 7
    // 128, fill 1 into 2 and cull 0 into 1; the texture list shows its entry count.
    const std::vector<std::string> want = {
        "SetTexturePassC wall 0 1",
        "ApplyBlend 1 5 6",
        "ApplyAlphaTest 1 7 128",
        "SetTexturePassA wall 1 2 7",
        "SetTexturePassB wall 0 1 7",
        "ApplyFillMode 2",
        "ApplyCullMode 1",
        "ApplyFog 3 255 0 0 10 100 1",
        "ApplyLightingMaterial colors",
        "SetTextureList 1",
        "SetLayerColor 1 1 0 0 1 0.5",
        "ApplyDepth 1 4 0 2",
        "SetTexturePassD wall 2 1",
    };
    EXPECT_EQ(mRenderer.mSetterCalls, want);
    // Emptied so that the lines below see only what the repeated snapshot causes.
    mRenderer.mSetterCalls.clear();
    gKvRenderStateDefaults.ApplyChanged(snapshot);
    EXPECT_TRUE(mRenderer.mSetterCalls.empty());

    // One slot changes, so the quick comparison no longer ends the call, yet only the cull setter
    // may run: code 2, sent as 3.
    snapshot[KvRenderLayer::kCullMode] = mRenderer.GetCullModeLayer(2);
    gKvRenderStateDefaults.ApplyChanged(snapshot);
    EXPECT_EQ(mRenderer.mSetterCalls, (std::vector<std::string>{"ApplyCullMode 3"}));
}

// Two blend layers pushed over a held one: both refused, both counted, and the pops hand each
// node its own layer back.
TEST_F(KvRenderStateDefaultsTest, AHeldLayerRefusesPushesAndThePopsUndoThem) {
    KvBlendLayer* held = mRenderer.GetBlendLayer(0, 4, 5);
    held->mLock = 1;
    // Written straight into the slot, not pushed, so no list holds the layer it replaced and
    // TearDown's Reset is what removes it.
    gKvRenderStateDefaults.mCurrent[KvRenderLayer::kBlend] = held;
    KvRenderLayer* first = mRenderer.GetBlendLayer(0, 2, 3);
    KvRenderLayer* second = mRenderer.GetBlendLayer(0, 1, 1);
    KvRenderLayer* depth = mRenderer.GetDepthLayer(1, 3, 0, 0);
    KvLayerList material;
    // Two blend layers in one list work here only because both are refused: nothing is swapped for
    // them, and the count goes from 0 to 2 and back.
    material.Append(first);
    material.Append(depth);
    material.Append(second);
    const std::vector<KvRenderLayer*> before = Current();
    EXPECT_EQ(gKvRenderStateDefaults.mHeld[KvRenderLayer::kBlend], 0u);
    gKvRenderStateDefaults.PushLayers(material);
    EXPECT_EQ(gKvRenderStateDefaults.mHeld[KvRenderLayer::kBlend], 2u);
    EXPECT_EQ(gKvRenderStateDefaults.mCurrent[KvRenderLayer::kBlend], held);
    // The lock holds for its own type alone, so the depth layer between the two refused ones is
    // swapped in as usual.
    EXPECT_EQ(gKvRenderStateDefaults.mCurrent[KvRenderLayer::kDepth], depth);
    gKvRenderStateDefaults.PopLayers(material);
    EXPECT_EQ(gKvRenderStateDefaults.mHeld[KvRenderLayer::kBlend], 0u);
    EXPECT_EQ(Current(), before);
    // The refused nodes never changed, and the depth node has its layer back in exchange for the
    // one it kept meanwhile.
    EXPECT_EQ(Elements(material), (std::vector<KvRenderLayer*>{first, depth, second}));
}

// A node's material, then a child's over it: each pop gives back what its push found.
TEST_F(KvRenderStateDefaultsTest, PushesAndPopsNestThroughASubtree) {
    KvRenderLayer* parentBlend = mRenderer.GetBlendLayer(0, 2, 3);
    KvRenderLayer* parentCull = mRenderer.GetCullModeLayer(0);
    // The child replaces the parent's blend, adds a fog of its own and says nothing about culling,
    // which covers an overridden, a new and an inherited type.
    KvRenderLayer* childBlend = mRenderer.GetBlendLayer(0, 1, 1);
    KvFogLayer* childFog = mRenderer.GetFogLayer(1, 0, 0, 0, 0.0f, 1.0f, 0.5f);
    KvLayerList parent;
    parent.Append(parentBlend);
    parent.Append(parentCull);
    KvLayerList child;
    child.Append(childBlend);
    child.Append(childFog);
    const std::vector<KvRenderLayer*> start = Current();

    gKvRenderStateDefaults.PushLayers(parent);
    const std::vector<KvRenderLayer*> inParent = Current();
    EXPECT_EQ(inParent[KvRenderLayer::kBlend], parentBlend);
    gKvRenderStateDefaults.PushLayers(child);
    EXPECT_EQ(gKvRenderStateDefaults.mCurrent[KvRenderLayer::kBlend], childBlend);
    EXPECT_EQ(gKvRenderStateDefaults.mCurrent[KvRenderLayer::kCullMode], parentCull) << "inherited";
    EXPECT_EQ(gKvRenderStateDefaults.mCurrent[KvRenderLayer::kFog], childFog);
    // The inner list goes first. Popping the parent while the child was still pushed would put the
    // starting blend in force and leave the child's blend in the parent's node.
    gKvRenderStateDefaults.PopLayers(child);
    EXPECT_EQ(Current(), inParent);
    // A sibling sees the parent's state only.
    KvLayerList sibling;
    // The fog layer can go into a second list because the child's pop has already put it back into
    // the child's own node.
    sibling.Append(childFog);
    gKvRenderStateDefaults.PushLayers(sibling);
    EXPECT_EQ(gKvRenderStateDefaults.mCurrent[KvRenderLayer::kBlend], parentBlend);
    gKvRenderStateDefaults.PopLayers(sibling);
    gKvRenderStateDefaults.PopLayers(parent);
    EXPECT_EQ(Current(), start);
    // Both lists hold their own layers again, in order, so the same materials can be pushed on the
    // next walk.
    EXPECT_EQ(Elements(parent), (std::vector<KvRenderLayer*>{parentBlend, parentCull}));
    EXPECT_EQ(Elements(child), (std::vector<KvRenderLayer*>{childBlend, childFog}));
}

} // namespace
