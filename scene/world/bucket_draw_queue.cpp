/*
 * Spreads the queued drawables over depth slices and draws them back to front, so nearer
 * see-through surfaces blend over farther ones. Sort picks each item's slice with BucketOf and
 * places it with Insert; Draw walks the slices from last to first and empties them. Slices hold
 * pointers to the queue's items, so the items must stay in place from Sort until Draw.
 */
#include "scene/world/bucket_draw_queue.h"

#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "render/camera/camera.h"
#include "render/lights/light.h"
#include "render/renderer/renderer.h"

KvBucketDrawQueue::KvBucketDrawQueue() {
    if (!mBuckets.SetSize(kBucketCount)) {
        KvLog("KvBucketDrawQueue: no storage for its buckets, see-through drawables are not drawn");
        return;
    }
    for (KvDrawBucket& bucket : mBuckets) {
        bucket.mItems.SetSize(KvDrawBucket::kStep);
    }
}

int32_t KvBucketDrawQueue::BucketOf(float distanceSq, float nearClip, float farClip) {
    const float span = farClip - nearClip;
    if (!(span != 0.0f) || !std::isfinite(span)) {
        return 0;
    }
    float b = (FastSqrt(distanceSq) - nearClip) * 32.0f / span;
    // Negated so that NaN lands in slice 0 too, along with distances short of the near clip.
    if (!(b >= 0.0f)) {
        return 0;
    }
    if (b >= 32.0f) {
        return kBucketCount - 1;
    }
    // Halfway goes to the even neighbour, as the rounding mode does.
    const long rounded = std::lrint(b);
    // With clips 1 and 33, distance 32.6 gives 31.6, which rounds to 32 and is held at 31.
    return rounded >= kBucketCount ? kBucketCount - 1 : static_cast<int32_t>(rounded);
}

void KvBucketDrawQueue::Sort(KvCamera& camera) {
    if (GetCount() == 0 || mBuckets.GetCount() < kBucketCount) {
        return;
    }
    for (uint32_t i = 0; i < GetCount(); ++i) {
        Item& item = ItemAt(i);
        Insert(mBuckets[BucketOf(item.mDistanceSq, camera.mNearClip, camera.mFarClip)], item);
    }
}

void KvBucketDrawQueue::Insert(KvDrawBucket& bucket, Item& item) {
    const auto used = static_cast<int32_t>(bucket.mUsed);
    if (used >= bucket.mItems.GetCount() && !bucket.mItems.SetSize(used + KvDrawBucket::kStep)) {
        // The item is not drawn this frame rather than written past the storage.
        if (!mFullLogged) {
            KvLog("KvBucketDrawQueue: a bucket could not grow past ", used, " items, the rest are not drawn");
            mFullLogged = true;
        }
        return;
    }
    int32_t at = used;
    for (int32_t i = 0; i < used; ++i) {
        // Strictly less, so an item at an equal distance goes after those already there and ties
        // keep their queue order.
        if (bucket.mItems[i]->mDistanceSq < item.mDistanceSq) {
            at = i;
            break;
        }
    }
    for (int32_t i = used; i > at; --i) {
        bucket.mItems[i] = bucket.mItems[i - 1];
    }
    bucket.mItems[at] = &item;
    ++bucket.mUsed;
}

void KvBucketDrawQueue::Draw(KvCamera& camera) {
    for (int32_t b = mBuckets.GetCount() - 1; b >= 0; --b) {
        KvDrawBucket& bucket = mBuckets[b];
        for (uint32_t i = 0; i < bucket.mUsed; ++i) {
            DrawItem(camera, *bucket.mItems[static_cast<int32_t>(i)]);
        }
        // Sort appends to what a slice holds, so the count must be cleared here; the storage
        // stays.
        bucket.mUsed = 0;
    }
}
