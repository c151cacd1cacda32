#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/maths/matrix33.h"
#include "foundation/maths/matrix44.h"
#include "foundation/maths/vector.h"

class KvCamera;
class KvLight;

// What the distance-sorted queue draws: a see-through drawable of the scene or the effects. Its
// kind says what it is (0 a mesh, 1 a point list); other kinds are not queued.
class KvSortedDrawable {
public:
    virtual ~KvSortedDrawable() = default;
    // Draws with `transform` as the world transform and the queued lights switched on, in the
    // draw mode it was queued with.
    virtual void DrawSorted(KvCamera& camera, const KvMatrix44& transform, uint32_t drawMode) = 0;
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
        // What every flush reads stands first, together; what only a placed entry keeps, last.
        float mDistanceSq = 0.0f;
        // The camera's lights when it was queued: a run of the queue's light list, which entries
        // queued under the same lights share.
        uint32_t mFirstLight = 0;
        KvSortedDrawable* mDrawable = nullptr;
        uint32_t mLightCount = 0;
        uint32_t mDrawMode = 0;
        KvMatrix44 mTransform;
        // 1 when queued with its matrix, 0 when queued by its position and rotation.
        uint32_t mForm = 1;
        KvVector3 mPosition;
        KvMatrix33 mRotation;
        uint32_t mPlacedValue = 0;
    };

    KvSortedDrawQueue() = default;
    virtual ~KvSortedDrawQueue() = default;
    KvSortedDrawQueue(const KvSortedDrawQueue&) = delete;
    KvSortedDrawQueue& operator=(const KvSortedDrawQueue&) = delete;

    virtual void Reset() {
        mCount = 0;
        mLights.clear();
        mLastRunCount = 0;
    }
    // Measures each item's squared distance from its drawable's world centre to the camera, then
    // Sort and Draw; the queue is empty afterwards. An empty queue does nothing.
    virtual void Flush(KvCamera& camera);
    // 1 when queued, with the camera's lights of now; 0 for a null drawable, one of another kind,
    // or while the queue draws.
    virtual uint32_t AddMatrix(KvCamera& camera, KvSortedDrawable* drawable, const KvMatrix44& matrix,
                               uint32_t drawMode);
    // As AddMatrix; it draws with the matrix its position and rotation make.
    virtual uint32_t AddPlaced(KvCamera& camera, KvSortedDrawable* drawable, const KvVector3& position,
                               const KvMatrix33& rotation, uint32_t placedValue, uint32_t drawMode);
    // Back to front by the measured distances; equal distances keep the order they were queued
    // in.
    virtual void Sort(KvCamera& camera);
    virtual void Draw(KvCamera& camera);

    uint32_t GetCount() const { return mCount; }
    const Item& GetItem(uint32_t index) const { return mItems[index]; }
    std::span<KvLight* const> GetLights(const Item& item) const {
        return {mLights.data() + item.mFirstLight, item.mLightCount};
    }

protected:
    Item& ItemAt(uint32_t index) { return mItems[index]; }
    // With its world transform and its lights pushed on the camera, a projector among them as
    // the point light it lights a see-through drawable as; the lights are popped and forgotten
    // after.
    void DrawItem(KvCamera& camera, Item& item);

private:
    Item* Append(KvCamera& camera, KvSortedDrawable* drawable, uint32_t drawMode);

    // Items are reused frame after frame; only the first mCount are queued.
    std::vector<Item> mItems;
    uint32_t mCount = 0;
    std::vector<KvLight*> mLights;
    uint32_t mLastRunCount = 0;
    // The drawing order: each key holds the distance, farthest first, above the queued index.
    std::vector<uint64_t> mOrder;
    bool mFlushing = false;
};

// The one queue every camera shares unless given its own.
extern KvSortedDrawQueue gKvSortedDrawQueue;
