#include "render/renderer/sorted_draw_queue.h"

#include <algorithm>
#include <cstring>

#include "render/camera/camera.h"
#include "render/lights/light.h"
#include "render/renderer/renderer.h"

KvSortedDrawQueue gKvSortedDrawQueue;

void KvSortedDrawQueue::Grow() {
    mItems.emplace_back();
    mItemData = mItems.data();
    mCapacity = static_cast<uint32_t>(mItems.size());
}

void KvSortedDrawQueue::StartLightRun(const std::vector<KvLight*>& active) {
    mLastRunFirst = static_cast<uint32_t>(mLights.size());
    mLastRunCount = static_cast<uint32_t>(active.size());
    mLights.insert(mLights.end(), active.begin(), active.end());
}

uint32_t KvSortedDrawQueue::AddMatrix(KvCamera& camera, KvSortedDrawable* drawable, const KvMatrix44& matrix,
                                      uint32_t drawMode) {
    Item* item = Append(camera, drawable, drawMode);
    if (!item) {
        return 0;
    }
    item->mForm = 1;
    item->mHasCentre = 0;
    item->mTransform = matrix;
    return 1;
}

uint32_t KvSortedDrawQueue::AddPlaced(KvCamera& camera, KvSortedDrawable* drawable, const KvVector3& position,
                                      const KvMatrix33& rotation, uint32_t placedValue, uint32_t drawMode) {
    Item* item = Append(camera, drawable, drawMode);
    if (!item) {
        return 0;
    }
    item->mForm = 0;
    item->mHasCentre = 0;
    item->mPosition = position;
    item->mRotation = rotation;
    item->mPlacedValue = placedValue;
    // Drawn where it was placed: the rotation's columns and the position, as a transform's world
    // matrix holds them.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            item->mTransform.m[i * 4 + j] = rotation(j, i);
        }
        item->mTransform.m[i * 4 + 3] = 0.0f;
    }
    item->mTransform.m[12] = position.x;
    item->mTransform.m[13] = position.y;
    item->mTransform.m[14] = position.z;
    item->mTransform.m[15] = 1.0f;
    return 1;
}

void KvSortedDrawQueue::Flush(KvCamera& camera) {
    if (mCount == 0) {
        return;
    }
    for (uint32_t i = 0; i < mCount; ++i) {
        Item& item = mItems[i];
        const KvVector3 centre = item.mHasCentre ? item.mCentre : item.mDrawable->GetWorldCentre();
        item.mDistanceSq = DistanceSquaredVector3(centre, camera.mWorldPosition);
    }
    mFlushing = true;
    mLitRunFirst = kNoRun;
    Sort(camera);
    Draw(camera);
    mFlushing = false;
    mCount = 0;
    ForgetLights();
}

namespace {

// The float's bits turned so that they order as the floats do, every value included: a key the
// sort compares as one integer, without reaching back into the entries.
uint32_t OrderedBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

} // namespace

void KvSortedDrawQueue::Sort(KvCamera& /*camera*/) {
    // A view queues the same drawables in the same turn frame after frame and they move little,
    // so the last frame's order, when it was of as many entries, is nearly this one's already.
    if (mOrder.size() != mCount) {
        mOrder.resize(mCount);
        for (uint32_t i = 0; i < mCount; ++i) {
            mOrder[i] = i;
        }
    }
    // Farthest first, and equal distances in their queued order, by the index below the distance.
    // Each key is made as the walk reaches it and moved back to its place while that stays
    // cheap; an order that changed much goes to the full sort instead.
    uint64_t* const order = mOrder.data();
    const Item* const items = mItems.data();
    const auto keyOf = [items](uint64_t last) {
        const auto i = static_cast<uint32_t>(last);
        return (static_cast<uint64_t>(~OrderedBits(items[i].mDistanceSq)) << 32) | i;
    };
    size_t budget = 4 * static_cast<size_t>(mCount) + 16;
    for (size_t k = 0; k < mCount; ++k) {
        const uint64_t key = keyOf(order[k]);
        size_t at = k;
        while (at > 0 && order[at - 1] > key && budget > 0) {
            order[at] = order[at - 1];
            --at;
            --budget;
        }
        order[at] = key;
        if (budget == 0) {
            for (size_t rest = k + 1; rest < mCount; ++rest) {
                order[rest] = keyOf(order[rest]);
            }
            std::sort(mOrder.begin(), mOrder.end());
            return;
        }
    }
}

void KvSortedDrawQueue::Draw(KvCamera& camera) {
    const uint32_t count = std::min<uint32_t>(mCount, static_cast<uint32_t>(mOrder.size()));
    // Nothing is queued while the queue draws, so neither storage moves under the walk.
    Item* const items = mItems.data();
    const uint64_t* const order = mOrder.data();
    for (uint32_t k = 0; k < count; ++k) {
        // The order jumps about the entries: the next one is fetched while this one draws.
        if (k + 1 < count) {
            const Item& next = items[static_cast<uint32_t>(order[k + 1])];
            __builtin_prefetch(&next);
            __builtin_prefetch(&next.mTransform);
            __builtin_prefetch(next.mDrawable);
        }
        DrawItem(camera, items[static_cast<uint32_t>(order[k])]);
    }
}

uint32_t KvSortedDrawQueue::PushLightsFrom(KvCamera& camera, const Item& item, uint32_t first) {
    const std::span<KvLight* const> lights = GetLights(item);
    const std::vector<KvLight*>& active = camera.mActiveLights;
    uint32_t pushed = 0;
    for (size_t i = first; i < lights.size(); ++i) {
        KvLight* light = lights[i];
        const bool projector = light->mKind == KvLight::kProjector;
        // One still on from the pass that queued the entry lights it already, as it did then.
        if (!projector && std::find(active.begin(), active.end(), light) != active.end()) {
            continue;
        }
        ++pushed;
        if (projector) {
            light->mKind = KvLight::kPointQuadratic;
            ++light->mChangeCounter;
        }
        camera.PushLight(light);
        if (projector) {
            light->mKind = KvLight::kProjector;
            ++light->mChangeCounter;
        }
    }
    return pushed;
}

void KvSortedDrawQueue::DrawItem(KvCamera& camera, Item& item) {
    if (gKvRenderer) {
        gKvRenderer->SetWorldTransform(&item.mTransform);
    }
    // Mostly the camera still has on every light the entry was queued with, as the pass that
    // queued it had them: then there is nothing to push.
    KvLight* const* lights = mLights.data() + item.mFirstLight;
    const uint32_t count = item.mLightCount;
    const std::vector<KvLight*>& active = camera.mActiveLights;
    // Entries of one run drawn one after another find the camera's lights as the one before
    // did, as a drawable leaves them as it found them: those still on are counted once a run.
    uint32_t lit = mLitCount;
    if (item.mFirstLight != mLitRunFirst || count != mLitRunCount || active.size() != mLitActiveCount) {
        const size_t comparable = std::min<size_t>(count, active.size());
        lit = 0;
        while (lit < comparable && lights[lit] == active[lit] && lights[lit]->mKind != KvLight::kProjector) {
            ++lit;
        }
        mLitRunFirst = item.mFirstLight;
        mLitRunCount = count;
        mLitActiveCount = active.size();
        mLitCount = lit;
    }
    const uint32_t pushed = lit < count ? PushLightsFrom(camera, item, lit) : 0;
    item.mDrawable->DrawSorted(camera, item.mTransform, item.mDrawMode);
    for (uint32_t i = 0; i < pushed; ++i) {
        camera.PopLight();
    }
    item.mLightCount = 0;
}
