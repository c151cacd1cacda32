#include "scene/world/bucket_draw_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/camera/camera.h"
#include "render/lights/light.h"
#include "render/lights/light_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

std::vector<std::string> gBucketDraws;

// Stands `distance` ahead of the camera on the x axis and writes its name when drawn, with the
// kinds the light manager was given for the lights it was drawn under.
class NamedDrawable final : public KvSortedDrawable {
public:
    NamedDrawable(std::string name, float distance) : mName(std::move(name)) { mTransform.m[12] = distance; }
    void DrawSorted(KvCamera& camera, const KvMatrix44& /*transform*/, uint32_t /*drawMode*/) override {
        std::string line = mName;
        for (const KvLight* light : camera.mActiveLights) {
            const KvLight* entry = gKvRenderer->GetLightMgr()->FindEntry(light->mId);
            line +=
                " light " + std::to_string(entry ? entry->mKind : 99) + "/" + std::to_string(light->mKind);
        }
        gBucketDraws.push_back(line);
    }
    std::string mName;
};

class KvBucketDrawQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        gKvRenderer = &mRenderer;
        gBucketDraws.clear();
        // 32 buckets of one unit each between 1 and 33.
        mCamera.mNearClip = 1.0f;
        mCamera.mFarClip = 33.0f;
        mCamera.mSortedQueue = &mQueue;
        mCamera.UpdateTransform();
    }
    void TearDown() override { gKvRenderer = nullptr; }

    void Queue(NamedDrawable& drawable) { mQueue.AddMatrix(mCamera, &drawable, drawable.mTransform, 0); }

    TsRecordingRenderer mRenderer;
    KvBucketDrawQueue mQueue;
    KvCamera mCamera;
};

TEST(KvBucketDrawQueueBucketTest, DistancesToBuckets) {
    struct Case {
        float distance;
        float nearClip;
        float farClip;
        int32_t bucket;
    } cases[] = {
        {1.0f, 1.0f, 33.0f, 0},
        {0.5f, 1.0f, 33.0f, 0},
        {0.0f, 1.0f, 33.0f, 0},
        {2.5f, 1.0f, 33.0f, 2},
        {3.5f, 1.0f, 33.0f, 2},
        {4.5f, 1.0f, 33.0f, 4},
        {3.6f, 1.0f, 33.0f, 3},
        {32.4f, 1.0f, 33.0f, 31},
        {33.0f, 1.0f, 33.0f, 31},
        {500.0f, 1.0f, 33.0f, 31},
        {0.1f, 0.1f, 1000.0f, 0},
        {1000.0f, 0.1f, 1000.0f, 31},
        // Far equal to near: no division by zero, everything near.
        {7.0f, 5.0f, 5.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KvBucketDrawQueue::BucketOf(c.distance * c.distance, c.nearClip, c.farClip), c.bucket)
            << c.distance << " in " << c.nearClip << " to " << c.farClip;
    }
}

// Farthest bucket first, and within a bucket farthest first with equal distances in queue order;
// the buckets are empty afterwards and keep their storage.
TEST_F(KvBucketDrawQueueTest, FarBucketsDrawFirstAndEmptyAfterwards) {
    NamedDrawable near("near", 1.2f);
    NamedDrawable tie1("tie1", 10.2f);
    NamedDrawable closer("closer", 9.8f);
    NamedDrawable tie2("tie2", 10.2f);
    NamedDrawable far31("far31", 32.6f);
    NamedDrawable near30("near30", 31.4f);
    NamedDrawable beyond("beyond", 200.0f);
    for (NamedDrawable* d : {&near, &tie1, &closer, &tie2, &far31, &near30, &beyond}) {
        Queue(*d);
    }
    mCamera.FlushSortedQueue();
    EXPECT_EQ(gBucketDraws,
              (std::vector<std::string>{"beyond", "far31", "near30", "tie1", "tie2", "closer", "near"}));
    for (const KvDrawBucket& bucket : mQueue.mBuckets) {
        EXPECT_EQ(bucket.mUsed, 0u);
        EXPECT_EQ(bucket.mItems.GetCount(), KvDrawBucket::kStep);
    }
    EXPECT_EQ(mQueue.GetCount(), 0u);

    // More than one bucket's storage at one distance: it grows by a step and keeps them all.
    std::vector<NamedDrawable> crowd;
    crowd.reserve(250);
    for (int i = 0; i < 250; ++i) {
        crowd.emplace_back("c" + std::to_string(i), 5.0f);
    }
    for (NamedDrawable& d : crowd) {
        Queue(d);
    }
    gBucketDraws.clear();
    mCamera.FlushSortedQueue();
    ASSERT_EQ(gBucketDraws.size(), 250u);
    EXPECT_EQ(gBucketDraws.front(), "c0");
    EXPECT_EQ(gBucketDraws.back(), "c249");
    EXPECT_EQ(mQueue.mBuckets[4].mItems.GetCount(), 2 * KvDrawBucket::kStep);
}

// A projector lights a queued drawable as a point light: the light manager takes it as kind 3,
// and the light itself is a projector again afterwards.
TEST_F(KvBucketDrawQueueTest, AProjectorIsPushedAsKindThreeAndLeftAsKindEight) {
    KvLight projector;
    projector.mKind = KvLight::kProjector;
    KvLight spot;
    spot.mKind = KvLight::kSpot;
    mCamera.mActiveLights = {&projector, &spot};
    NamedDrawable lit("lit", 5.0f);
    Queue(lit);
    mCamera.mActiveLights.clear();
    const int32_t counter = projector.mChangeCounter;
    mCamera.FlushSortedQueue();
    EXPECT_EQ(gBucketDraws, (std::vector<std::string>{"lit light 3/8 light 5/5"}));
    EXPECT_EQ(projector.mKind, KvLight::kProjector);
    EXPECT_EQ(projector.mChangeCounter, counter + 2);
    EXPECT_TRUE(mCamera.mActiveLights.empty()) << "every pushed light is popped";
    EXPECT_TRUE(mQueue.GetLights(mQueue.GetItem(0)).empty()) << "the item's lights are let go";
}

} // namespace
