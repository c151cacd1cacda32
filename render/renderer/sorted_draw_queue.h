#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/matrix44.h"
#include "foundation/maths/vector.h"

class KvCamera;
class KvLight;

// What the distance-sorted queue draws: a see-through drawable of the scene or the effects. Its
// kind says what it is (0 a mesh, 1 a point list); other kinds are not queued.
class KvSortedDrawable {
public:
    virtual ~KvSortedDrawable() = default;
    // Draws with `transform` as the world transform and the queued lights switched on.
    virtual void DrawSorted(KvCamera& camera, const KvMatrix44& transform) = 0;
    // Where it is measured from when the queue sorts: the middle of what it draws. A drawable
    // whose corners are already in world space stands at no translation, so it says otherwise.
    virtual KvVector3 GetWorldCentre() const {
        return KvVector3(mTransform.m[12], mTransform.m[13], mTransform.m[14]);
    }

    uint32_t mKind = 0;
    // Where it is drawn.
    KvMatrix44 mTransform;
};

// See-through drawables wait here until the opaque scene is drawn, then go back to front: the
// farthest from the camera first, each with the lights that were on when it was queued.
class KvSortedDrawQueue {
public:
    struct Item {
        KvSortedDrawable* mDrawable = nullptr;
        KvMatrix44 mTransform;
        std::vector<KvLight*> mLights;
        float mDistanceSq = 0.0f;
    };

    KvSortedDrawQueue() = default;
    virtual ~KvSortedDrawQueue() = default;
    KvSortedDrawQueue(const KvSortedDrawQueue&) = delete;
    KvSortedDrawQueue& operator=(const KvSortedDrawQueue&) = delete;

    void Reset() { mCount = 0; }
    // Measures each item's squared distance from its drawable's world centre to `eye`, then
    // Sort and DrawSorted; the queue is empty afterwards.
    void SortAndDraw(KvCamera& camera, const KvVector3& eye);
    // Back to front by the measured distances; equal distances keep the order they were queued
    // in.
    virtual void Sort(KvCamera& camera);
    virtual void DrawSorted(KvCamera& camera);
    // 1 when queued; 0 for a null drawable, one of another kind, or while the queue draws.
    virtual uint32_t Add(KvSortedDrawable* drawable, const KvMatrix44& transform,
                         const std::vector<KvLight*>& lights);

    uint32_t GetCount() const { return mCount; }
    const Item& GetItem(uint32_t index) const { return mItems[index]; }

protected:
    Item& ItemAt(uint32_t index) { return mItems[index]; }

private:
    // Items are reused frame after frame; only the first mCount are queued.
    std::vector<Item> mItems;
    uint32_t mCount = 0;
    std::vector<uint32_t> mOrder;
    bool mFlushing = false;
};

// The one queue every camera shares unless given its own.
extern KvSortedDrawQueue gKvSortedDrawQueue;
