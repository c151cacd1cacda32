/*
 * Checks the pass planning, the lighting modes, the stage caches and the surface calls of
 * KvMaterialState without a real device. The recording state logs device calls as strings in
 * mCalls, so tests compare both which calls were made and their order. FillPasses builds the pass
 * list by hand, and PlanPasses must then run before textures are bound. The counting queue stands
 * in for texture memory with a fixed budget.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/renderer/material_state.h"
#include "render/renderer/primitive_drawer.h"
#include "render/surfaces/surface.h"
#include "testsupport/render/counting_streaming_queue.h"
#include "testsupport/render/recording_renderer.h"

namespace {

struct PassRecord {
    uint32_t mOperation;
    // Zero by default, so {4} may share a pass while {4, 1} may not.
    uint8_t mNoCombine = 0;
};

// Fills the pass list as PrepareDrawState would: operations as given, passes A and B counted as
// asked.
void FillPasses(KvMaterialState& state, const std::vector<PassRecord>& records, bool passA, bool passB) {
    state.mPasses.SetSize(0);
    for (const PassRecord& record : records) {
        KvTexturePass& pass =
            state.mPasses.AddTexturePass(nullptr, 0, 0, 1, KvTexturePass::kNoValue3, record.mNoCombine, 1, 0);
        pass.mOperation = record.mOperation;
        // A marker that planning never assigns: a record still holding 9 was left untouched.
        pass.mPassStage = 9;
    }
    for (uint32_t& count : state.mPassCounts) {
        count = 0;
    }
    state.mPassCounts[KvMaterialState::kPassCountA] = passA ? 1 : 0;
    state.mPassCounts[KvMaterialState::kPassCountB] = passB ? 1 : 0;
}

TEST(KvMaterialState, DevicePassesArePlannedFromTheRecordsAndTheStages) {
    // mStages lists the expected stage of each record and mPasses the expected pass counter. For
    // operations 3, 4, 6 on two stages, 4 joins 3 and fills the pass, so 6 starts another: stages
    // 0, 1, 0 and two passes.
    struct Case {
        const char* mName;
        uint32_t mMaxTextures;
        bool mPassA;
        bool mPassB;
        bool mModulated;
        std::vector<PassRecord> mRecords;
        std::vector<uint32_t> mStages;
        uint32_t mPasses;
    };
    const Case cases[] = {
        {"pass A with a pass C record", 2, true, false, false, {{0}, {4}}, {0, 1}, 1},
        {"pass A then operation 8", 2, true, false, false, {{0}, {8}}, {0, 0}, 2},
        {"3 with 4, then 6", 2, false, false, false, {{3}, {4}, {6}}, {0, 1, 0}, 2},
        {"a fourth joins 6 unmodulated", 2, false, false, false, {{3}, {4}, {6}, {7}}, {0, 1, 0, 1}, 2},
        {"but not modulated", 2, false, false, true, {{3}, {4}, {6}, {7}}, {0, 1, 0, 0}, 3},
        {"one stage: a pass each", 1, false, false, false, {{0}, {4}, {6}, {7}}, {0, 0, 0, 0}, 4},
        {"B joins A, C starts", 2, true, true, false, {{0}, {2}, {4}}, {0, 1, 0}, 2},
        {"B alone then 2 joins it", 2, false, true, false, {{2}, {2}}, {0, 1}, 1},
        {"B alone then 4 does not", 2, false, true, false, {{2}, {4}}, {0, 0}, 2},
        {"both A and B keep the third out", 2, true, true, false, {{5}, {2}, {2}}, {0, 0, 0}, 3},
        {"no-combine", 2, true, false, false, {{0}, {4, 1}}, {0, 0}, 2},
        {"operations 13 to 15 take no second",
         2,
         false,
         false,
         false,
         {{13}, {0}, {15}, {1}},
         {0, 0, 0, 0},
         4},
        {"one record", 2, true, false, false, {{0}}, {0}, 1},
        {"no records", 2, false, false, false, {}, {}, 1},
        {"a device of no stages plans nothing", 0, false, false, false, {{0}, {4}}, {9, 9}, 77},
    };
    for (const Case& c : cases) {
        TsRecordingRenderer renderer;
        TsRecordingMaterialState state(c.mMaxTextures);
        KvPrimitiveDrawer drawer(&renderer);
        // Preset to a value no plan here produces, so the last case can show that the counter was
        // not written.
        drawer.mPassCounter = 77;
        state.mDrawer = &drawer;
        FillPasses(state, c.mRecords, c.mPassA, c.mPassB);
        state.mColorModulation = c.mModulated ? 1 : 0;
        state.PlanPasses();
        std::vector<uint32_t> stages;
        for (uint32_t i = 0; i < state.mPasses.GetCount(); ++i) {
            stages.push_back(state.mPasses[i].mPassStage);
        }
        EXPECT_EQ(stages, c.mStages) << c.mName;
        EXPECT_EQ(drawer.mPassCounter, c.mPasses) << c.mName;
    }
}

TEST(KvMaterialState, TheLightingModeSwitchesLightingAndTheColourModulation) {
    // mLighting is the one device call expected, or null when the mode must make none.
    struct Case {
        uint32_t mMode;
        uint32_t mValue;
        KvColor mColor;
        float mFactor;
        const char* mLighting;
        uint8_t mModulation;
    };
    const Case cases[] = {
        {0, 0, {1, 1, 1, 0.5f}, 1.0f, "lighting 0", 0}, // alpha is not looked at
        {1, 0, {1, 0.5f, 1, 1}, 1.0f, "lighting 0", 1}, {0, 2, {1, 1, 1, 1}, 1.0f, "lighting 0", 1},
        {0, 0, {1, 1, 1, 1}, 0.5f, "lighting 0", 1},    {3, 0, {1, 1, 1, 1}, 1.0f, "lighting 1", 1},
        {2, 5, {0, 0, 0, 0}, 0.0f, nullptr, 0},         {7, 5, {0, 0, 0, 0}, 0.0f, nullptr, 0},
    };
    for (const Case& c : cases) {
        TsRecordingMaterialState state;
        // Starts at 1, so an expected 0 proves that the mode cleared it. Modes 2 and 7 do so even
        // with layer values that would turn modulation on in mode 0.
        state.mColorModulation = 1;
        state.mLayerColorValue = c.mValue;
        state.mLayerColor = c.mColor;
        state.mLayerColorFactor = c.mFactor;
        state.ApplyLightingMode(c.mMode);
        EXPECT_EQ(state.mColorModulation, c.mModulation) << "mode " << c.mMode;
        const std::vector<std::string> expected =
            c.mLighting ? std::vector<std::string>{c.mLighting} : std::vector<std::string>{};
        EXPECT_EQ(state.mCalls, expected) << "mode " << c.mMode;
    }
}

TEST(KvMaterialState, StageValuesGoToTheDeviceOnlyWhenTheyChange) {
    TsRecordingMaterialState state;
    FillPasses(state, {{0}, {4}}, true, false);
    state.mPasses[0].mValue1 = 2;
    state.mPasses[0].mValue2 = 5;
    state.mPasses[1].mValue1 = 4; // 4 and 6 select nothing, as a new stage holds
    state.mPasses[1].mValue2 = 6;
    state.mPasses[1].mTexCoordIndex = -1;
    state.PlanPasses();
    // Runs one draw's set-up in the order NextPass uses after BeginPass. Clearing the log first
    // makes the result hold this run's calls only, while the caches carry over between runs.
    auto setUp = [&state] {
        state.mCalls.clear();
        state.BindPassTextures();
        state.SetStagesUsed();
        state.ApplyTexcoordIndices();
        state.ApplyAddressModes();
        state.ApplyFilters();
        state.CommitStages();
        return state.mCalls;
    };
    // Calls that match the reset caches are missing: texcoord 0 for stage 0, and address 4 and
    // filter 6 for stage 1.
    const std::vector<std::string> first = {"texture 0",   "texture 1",  "texcoord 1 -1",
                                            "address 0 2", "filter 0 5", "commit 2"};
    EXPECT_EQ(setUp(), first);
    // Textures and the commit are not cached, so they recur. Texcoord 1 recurs because its index
    // is -1.
    const std::vector<std::string> again = {"texture 0", "texture 1", "texcoord 1 -1", "commit 2"};
    EXPECT_EQ(setUp(), again) << "only the reflection vectors are set every time";
    state.ResetStages();
    // ResetStages zeroed the limit along with the caches; without this line no texture would be
    // bound and no stage value sent.
    state.mMaxSimultaneousTextures = 2;
    EXPECT_EQ(setUp(), first) << "after a reset every stage is sent again";

    // A one-stage device binds the first record of the pass only.
    TsRecordingMaterialState single(1);
    FillPasses(single, {{0}, {4}}, true, false);
    single.PlanPasses();
    single.BindPassTextures();
    single.SetStagesUsed();
    EXPECT_EQ(single.mStagesUsed, 1u);
}

} // namespace

namespace {

TEST(KvMaterialState, SurfacesGoThroughTheStreamingQueue) {
    KvSurface drawn;
    KvSurface queued;
    for (KvSurface* surface : {&drawn, &queued}) {
        surface->mWidth = 16;
        surface->mHeight = 16;
        surface->mMemorySize = 100;
    }
    TsRecordingMaterialState state;
    // Both start at 1 so that the zero written when there is no queue can be seen.
    uint32_t total = 1;
    uint32_t free = 1;
    EXPECT_FALSE(state.GetTextureMemory(&total, &free)) << "no queue yet";
    EXPECT_EQ(total, 0u);
    EXPECT_FALSE(state.QueueSurface(&queued));
    EXPECT_TRUE(state.QueueSurface(nullptr));
    state.SetStreamingQueue(std::make_unique<TsCountingStreamingQueue>(1000));
    // The downcast is valid because the queue was created as this type just above. The state owns
    // it, so the reference lasts only as long as the state keeps that queue.
    auto& queue = static_cast<TsCountingStreamingQueue&>(*state.GetStreamingQueue());

    ASSERT_TRUE(state.QueueSurface(&queued));
    EXPECT_EQ(queued.mQueued, 1);
    ASSERT_TRUE(state.QueueSurface(&queued));
    EXPECT_EQ(queue.mUploads, 1u) << "an already queued surface is not touched again";

    FillPasses(state, {{0}}, true, false);
    // FillPasses adds records with a null surface, which binding does not pass to the queue, so
    // the surface is set by hand.
    state.mPasses[0].mSurface = &drawn;
    state.PlanPasses();
    state.BindPassTextures();
    EXPECT_EQ(drawn.mQueued, 1) << "a bound surface is made resident";
    ASSERT_TRUE(state.GetTextureMemory(&total, &free));
    EXPECT_EQ(total, 1000u);
    // Two resident surfaces of 100 each leave 800 of the 1000.
    EXPECT_EQ(free, 800u);

    state.mTexCoordCache[0] = 7;
    EXPECT_TRUE(state.ReleaseDeviceTextures());
    EXPECT_EQ(queue.mFreeMemory, 1000u);
    // Releasing device textures gives all the memory back but keeps the staging texture; only
    // removing the surface clears that.
    EXPECT_NE(drawn.mStagingTexture, 0u);
    EXPECT_TRUE(state.RemoveSurface(&drawn));
    EXPECT_EQ(drawn.mStagingTexture, 0u);
    EXPECT_TRUE(state.RemoveSurface(nullptr));
    // A removed surface can be queued again, which gives RemoveAllSurfaces something to take out.
    ASSERT_TRUE(state.QueueSurface(&drawn));
    EXPECT_TRUE(state.RemoveAllSurfaces());
    EXPECT_EQ(drawn.mQueued, 0);
    EXPECT_EQ(queue.mFreeMemory, 1000u);
}

} // namespace
