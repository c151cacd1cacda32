#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/maths/matrix33.h"
#include "foundation/maths/matrix44.h"
#include "foundation/maths/vector.h"
#include "render/camera/camera.h"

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
    // Each entry starts a cache line of its own, so the fields every flush reads, first and
    // together, take two lines; what only a placed entry keeps comes last.
    struct alignas(64) Item {
        float mDistanceSq = 0.0f;
        // The camera's lights when it was queued: a run of the queue's light list, which entries
        // queued under the same lights share.
        uint32_t mFirstLight = 0;
        KvSortedDrawable* mDrawable = nullptr;
        uint32_t mLightCount = 0;
        uint32_t mDrawMode = 0;
        // 1 when queued with its matrix, 0 when queued by its position and rotation.
        uint32_t mForm = 1;
        // 1 when the entry was queued with the centre it is measured from; else the drawable's
        // GetWorldCentre answers at the flush.
        uint32_t mHasCentre = 0;
        KvVector3 mCentre;
        KvMatrix44 mTransform;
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
        ForgetLights();
    }
    // Measures each item's squared distance from its drawable's world centre to the camera, then
    // Sort and Draw; the queue is empty afterwards. An empty queue does nothing.
    virtual void Flush(KvCamera& camera);
    // 1 when queued, with the camera's lights of now; 0 for a null drawable, one of another kind,
    // or while the queue draws.
    virtual uint32_t AddMatrix(KvCamera& camera, KvSortedDrawable* drawable, const KvMatrix44& matrix,
                               uint32_t drawMode);
    // As AddMatrix for a mesh (its kind is not looked at, which would fetch it for nothing),
    // measured from `centre` (where it stood when it was queued) rather than from its
    // GetWorldCentre. Inline, as the geometry drawer queues every see-through sub-mesh through it.
    inline uint32_t AddMatrixAt(KvCamera& camera, KvSortedDrawable* drawable, const KvMatrix44& matrix,
                                const KvVector3& centre, uint32_t drawMode);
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
    // The entry's lights from `first` on that the camera has not on, pushed; their count.
    [[gnu::noinline]] uint32_t PushLightsFrom(KvCamera& camera, const Item& item, uint32_t first);

private:
    inline Item* Append(KvCamera& camera, KvSortedDrawable* drawable, uint32_t drawMode);
    // The next entry, for a drawable that may be queued.
    inline Item& Enter(KvCamera& camera, KvSortedDrawable* drawable, uint32_t drawMode);
    // Room for one more entry, kept out of the way of the common add that needs none.
    void Grow();
    // The camera's lights of now as the newest run of the light list.
    void StartLightRun(const std::vector<KvLight*>& active);
    void ForgetLights() {
        mLights.clear();
        mLastRunFirst = 0;
        mLastRunCount = 0;
        mLitRunFirst = kNoRun;
    }

    // Items are reused frame after frame; only the first mCount are queued. The add reads the
    // storage through the two copies below, which Grow keeps up to date.
    std::vector<Item> mItems;
    Item* mItemData = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mCount = 0;
    std::vector<KvLight*> mLights;
    uint32_t mLastRunFirst = 0;
    uint32_t mLastRunCount = 0;
    // The run whose lights the camera was last found to have on, the first mLitCount of them,
    // while it had mLitActiveCount on.
    static constexpr uint32_t kNoRun = ~0u;
    uint32_t mLitRunFirst = kNoRun;
    uint32_t mLitRunCount = 0;
    size_t mLitActiveCount = 0;
    uint32_t mLitCount = 0;
    // The drawing order: each key holds the distance, farthest first, above the queued index.
    std::vector<uint64_t> mOrder;
    bool mFlushing = false;
};

inline KvSortedDrawQueue::Item* KvSortedDrawQueue::Append(KvCamera& camera, KvSortedDrawable* drawable,
                                                          uint32_t drawMode) {
    if (!drawable || drawable->mKind > 1 || mFlushing) {
        return nullptr;
    }
    return &Enter(camera, drawable, drawMode);
}

inline KvSortedDrawQueue::Item& KvSortedDrawQueue::Enter(KvCamera& camera, KvSortedDrawable* drawable,
                                                         uint32_t drawMode) {
    if (mCount == mCapacity) {
        Grow();
    }
    Item& item = mItemData[mCount++];
    item.mDrawable = drawable;
    item.mDrawMode = drawMode;
    // A pass queues its drawables under one set of lights, so most entries share the run of the
    // one before.
    const std::vector<KvLight*>& active = camera.mActiveLights;
    const size_t count = active.size();
    size_t same = 0;
    if (count == mLastRunCount) {
        const KvLight* const* run = mLights.data() + mLastRunFirst;
        while (same < count && run[same] == active[same]) {
            ++same;
        }
    }
    if (same != count || count != mLastRunCount) {
        StartLightRun(active);
    }
    item.mFirstLight = mLastRunFirst;
    item.mLightCount = mLastRunCount;
    return item;
}

inline uint32_t KvSortedDrawQueue::AddMatrixAt(KvCamera& camera, KvSortedDrawable* drawable,
                                               const KvMatrix44& matrix, const KvVector3& centre,
                                               uint32_t drawMode) {
    if (!drawable || mFlushing) {
        return 0;
    }
    Item& item = Enter(camera, drawable, drawMode);
    item.mForm = 1;
    item.mHasCentre = 1;
    item.mCentre = centre;
    item.mTransform = matrix;
    return 1;
}

// The one queue every camera shares unless given its own.
extern KvSortedDrawQueue gKvSortedDrawQueue;
