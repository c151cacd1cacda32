/*
 * Checks the residency rules of the streaming queue: recency order, takeover of a like texture,
 * eviction order, release of everything and failed steps. The tests build a counting queue with a
 * budget, touch surfaces with made-up memory sizes, then check things such as list order, free
 * memory, the renderer's statistics by performance type and the queue's own counters. MakeQueue
 * has to run before the first Touch, as mQueue is null until then.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/device/headless_renderer.h"
#include "render/surfaces/surface.h"
#include "render/surfaces/texture_category.h"
#include "testsupport/render/counting_streaming_queue.h"

namespace {

// Members are destroyed in reverse order, so the queue goes first, while the surfaces its
// destructor unlinks are still alive.
class KvStreamingQueueTest : public ::testing::Test {
protected:
    // ChargeMemory and RefundMemory report to gKvRenderer, so without this the statistics would
    // stay at zero.
    void SetUp() override { gKvRenderer = &mRenderer; }
    void TearDown() override { gKvRenderer = nullptr; }
    // A square 32-bit surface of `side` pixels that takes `bytes` of texture memory.
    KvSurface* Surface(uint32_t side, uint32_t bytes, uint32_t performanceType = 0,
                       KvSurfaceFormat format = kKvSurfaceFormat_A8R8G8B8) {
        auto surface = std::make_unique<KvSurface>();
        surface->mWidth = side;
        surface->mHeight = side;
        surface->mFormat = format;
        // The size is independent of the dimensions, which keeps the sums simple; Evict still aims
        // at width x height x 2.
        surface->mMemorySize = bytes;
        surface->mPerformanceType = performanceType;
        // The vector owns the surfaces through pointers, so an address handed out stays valid when
        // it grows.
        mSurfaces.push_back(std::move(surface));
        return mSurfaces.back().get();
    }
    // The surfaces of a category, most recently used first.
    std::vector<KvSurface*> List(uint32_t category) const {
        std::vector<KvSurface*> list;
        for (KvSurface* s = mQueue->GetMostRecent(category); s; s = s->mNext) {
            list.push_back(s);
        }
        return list;
    }
    void MakeQueue(uint32_t budget) { mQueue = std::make_unique<TsCountingStreamingQueue>(budget); }

    KvHeadlessRenderer mRenderer;
    std::vector<std::unique_ptr<KvSurface>> mSurfaces;
    std::unique_ptr<TsCountingStreamingQueue> mQueue;
};

TEST_F(KvStreamingQueueTest, ATouchMakesASurfaceResidentAndTheMostRecentlyUsed) {
    MakeQueue(1000);
    KvSurface* a = Surface(16, 100);
    KvSurface* b = Surface(16, 100, 1);
    ASSERT_TRUE(mQueue->Touch(a));
    ASSERT_TRUE(mQueue->Touch(b));
    const uint32_t category = a->mCategory;
    ASSERT_EQ(category, KvFindTextureCategory(16, 16, false));
    EXPECT_EQ(List(category), (std::vector<KvSurface*>{b, a}));
    // 1000 less two textures of 100; the statistics split the 200 by performance type.
    EXPECT_EQ(mQueue->mFreeMemory, 800u);
    EXPECT_EQ(mRenderer.GetTextureMemory(0), 100u);
    EXPECT_EQ(mRenderer.GetTextureMemory(1), 100u);
    EXPECT_EQ(mQueue->mUploads, 2u);
    EXPECT_EQ(a->mNeedsUpload, 0);

    ASSERT_TRUE(mQueue->Touch(a));
    EXPECT_EQ(List(category), (std::vector<KvSurface*>{a, b})) << "touched again: to the front";
    EXPECT_EQ(mQueue->mUploads, 2u) << "nothing to upload";
    EXPECT_EQ(mQueue->mAllocations, 2u);
    // A resident surface with this flag set is uploaded into the texture it already has.
    b->mNeedsUpload = 1;
    ASSERT_TRUE(mQueue->Touch(b));
    EXPECT_EQ(mQueue->mUploads, 3u);
    EXPECT_EQ(List(category), (std::vector<KvSurface*>{b, a}));
}

TEST_F(KvStreamingQueueTest, WithoutFreeMemoryASameShapedTextureIsTakenOver) {
    // Room for two textures of 100 bytes, so the third touch finds no free memory.
    MakeQueue(200);
    KvSurface* older = Surface(16, 100);
    KvSurface* newer = Surface(16, 100);
    // Same size and so same category, but another format: newer cannot take its texture, and it
    // must stay listed.
    KvSurface* other = Surface(16, 100, 0, kKvSurfaceFormat_R5G6B5);
    ASSERT_TRUE(mQueue->Touch(older));
    ASSERT_TRUE(mQueue->Touch(other));
    ASSERT_EQ(mQueue->mFreeMemory, 0u);
    const uint32_t texture = older->mDeviceTexture;
    ASSERT_TRUE(mQueue->Touch(newer));
    EXPECT_EQ(newer->mDeviceTexture, texture);
    EXPECT_EQ(older->mDeviceTexture, 0u);
    EXPECT_EQ(older->mQueued, 0);
    EXPECT_EQ(List(newer->mCategory), (std::vector<KvSurface*>{newer, other}));
    EXPECT_TRUE(mQueue->mReleased.empty()) << "nothing was evicted";
    EXPECT_EQ(mQueue->mFreeMemory, 0u);
}

TEST_F(KvStreamingQueueTest, EvictionRunsFromTheOwnCategoryUpThenFromTheSmallest) {
    MakeQueue(4000);
    KvSurface* tiny = Surface(8, 1000);
    KvSurface* small = Surface(16, 1000);
    KvSurface* smallOlder = Surface(16, 1000);
    KvSurface* large = Surface(64, 1000, 0, kKvSurfaceFormat_R5G6B5);
    // smallOlder is touched before small, which puts it at the tail of their shared list.
    for (KvSurface* s : {tiny, smallOlder, small, large}) {
        ASSERT_TRUE(mQueue->Touch(s));
    }
    ASSERT_LT(tiny->mCategory, small->mCategory);
    ASSERT_LT(small->mCategory, large->mCategory);
    // 32 x 32: evicts until 2048 bytes are free.
    KvSurface* wanted = Surface(32, 2048);
    ASSERT_TRUE(mQueue->Touch(wanted));
    // Free memory climbs to 1000, 2000 and 3000 with these three releases; only the last passes
    // 2048, so small survives. Taking 2048 from 3000 leaves 952.
    EXPECT_EQ(mQueue->mReleased, (std::vector<KvSurface*>{large, tiny, smallOlder}))
        << "the larger category first, then up from the smallest, least recently used first";
    EXPECT_EQ(List(small->mCategory), (std::vector<KvSurface*>{small}));
    EXPECT_EQ(mQueue->mFreeMemory, 952u);
    EXPECT_EQ(mRenderer.GetTextureMemory(0), 3048u);

    // More than the whole budget: everything is given up trying, and the touch still fails.
    KvSurface* more = Surface(128, 5000);
    // The eviction aims at 128 x 128 x 2 = 32768 bytes, out of reach for this budget, so every
    // list is drained.
    EXPECT_FALSE(mQueue->Touch(more));
    EXPECT_EQ(more->mQueued, 0);
    EXPECT_EQ(more->mDeviceTexture, 0u);
    EXPECT_EQ(mQueue->mFreeMemory, 4000u);

    // When the last surface's memory is enough although less than the eviction aims at, the
    // texture is made.
    KvSurface* first = Surface(16, 4000);
    ASSERT_TRUE(mQueue->Touch(first));
    // 64 x 64 x 2 = 8192 is over the budget, so Evict reports false after releasing first, yet the
    // 4000 bytes it freed are just what second takes.
    KvSurface* second = Surface(64, 4000, 0, kKvSurfaceFormat_R5G6B5);
    EXPECT_TRUE(mQueue->Touch(second));
    EXPECT_EQ(mQueue->mReleased.back(), first);
}

TEST_F(KvStreamingQueueTest, ReleasingAllDeviceTexturesGivesTheBudgetBackAndKeepsTheStagingCopies) {
    MakeQueue(1000);
    // The surfaces cover all four performance types, and the two of 16 pixels share a list.
    std::vector<KvSurface*> surfaces = {Surface(8, 50, 0), Surface(16, 60, 1), Surface(16, 70, 3),
                                        Surface(256, 80, 2)};
    for (KvSurface* s : surfaces) {
        ASSERT_TRUE(mQueue->Touch(s));
    }
    mQueue->ReleaseAllDeviceTextures();
    EXPECT_EQ(mQueue->mFreeMemory, 1000u);
    for (int32_t type = 0; type < 4; ++type) {
        EXPECT_EQ(mRenderer.GetTextureMemory(type), 0u) << type;
    }
    for (uint32_t category = 0; category < kKvTextureCategoryCount; ++category) {
        ASSERT_EQ(mQueue->GetMostRecent(category), nullptr) << category;
    }
    for (KvSurface* s : surfaces) {
        EXPECT_NE(s->mStagingTexture, 0u);
        EXPECT_EQ(s->mQueued, 0);
    }
    // Touched again after the reset, each uploads from its staging copy.
    ASSERT_TRUE(mQueue->Touch(surfaces[1]));
    // Still one load per surface: the touch after the release finds the staging copy and adds only
    // a fifth upload.
    EXPECT_EQ(mQueue->mStagingLoads, 4u);
    EXPECT_EQ(mQueue->mUploads, 5u);

    mQueue->RemoveAll();
    EXPECT_EQ(surfaces[1]->mStagingTexture, 0u);
    EXPECT_EQ(mQueue->mFreeMemory, 1000u);
    EXPECT_NE(surfaces[0]->mStagingTexture, 0u) << "RemoveAll takes only the listed surfaces";
    EXPECT_TRUE(mQueue->Remove(surfaces[0]));
    EXPECT_EQ(surfaces[0]->mStagingTexture, 0u) << "an unlisted surface loses its staging copy";
    EXPECT_EQ(mQueue->mFreeMemory, 1000u);
}

TEST_F(KvStreamingQueueTest, FailedStepsLeaveTheSurfaceUnlistedAndTheBudgetWhole) {
    MakeQueue(1000);
    KvSurface* surface = Surface(16, 100);
    mQueue->mFailStaging = true;
    EXPECT_FALSE(mQueue->Touch(surface));
    // The staging copy comes before the device texture, so nothing has been allocated yet.
    EXPECT_EQ(mQueue->mAllocations, 0u);
    mQueue->mFailStaging = false;
    mQueue->mFailUpload = true;
    EXPECT_FALSE(mQueue->Touch(surface));
    EXPECT_EQ(surface->mQueued, 0);
    EXPECT_EQ(surface->mDeviceTexture, 0u);
    // This time the 100 bytes were taken before the upload failed, so they had to be given back.
    EXPECT_EQ(mQueue->mFreeMemory, 1000u);
    EXPECT_EQ(mRenderer.GetTextureMemory(0), 0u);
    EXPECT_FALSE(mQueue->Touch(nullptr));
    KvSurface* sizeless = Surface(0, 100);
    EXPECT_FALSE(mQueue->Touch(sizeless)) << "no size class, no list";
}

} // namespace
