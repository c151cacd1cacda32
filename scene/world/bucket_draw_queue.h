#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "render/renderer/sorted_draw_queue.h"

// One depth slice of the bucket queue: its first mUsed items, farthest first.
struct KvDrawBucket {
    static constexpr int32_t kStep = 200;

    uint32_t mUsed = 0;
    KvArray<KvSortedDrawQueue::Item*> mItems{kStep};
};

// The world view's queue of see-through drawables: instead of one full sort, 32 slices between
// the camera's near and far distances, each kept farthest first, drawn from the farthest slice
// to the nearest.
class KvBucketDrawQueue : public KvSortedDrawQueue {
public:
    static constexpr int32_t kBucketCount = 32;

    KvBucketDrawQueue();
    ~KvBucketDrawQueue() override = default;

    void Sort(KvCamera& camera) override;
    void Draw(KvCamera& camera) override;
    // The slice a distance falls in between near and far; everything in slice 0 when the two
    // are equal.
    static int32_t BucketOf(float distanceSq, float nearClip, float farClip);

    KvArray<KvDrawBucket> mBuckets{1};

private:
    void Insert(KvDrawBucket& bucket, Item& item);

    bool mFullLogged = false;
};
