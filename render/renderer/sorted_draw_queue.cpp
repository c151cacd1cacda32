#include "render/renderer/sorted_draw_queue.h"

#include <algorithm>

#include "render/lights/light.h"
#include "render/lights/light_mgr.h"
#include "render/renderer/renderer.h"

KvSortedDrawQueue gKvSortedDrawQueue;

uint32_t KvSortedDrawQueue::Add(KvSortedDrawable* drawable, const KvMatrix44& transform,
                                const std::vector<KvLight*>& lights) {
    if (!drawable || drawable->mKind > 1 || mFlushing) {
        return 0;
    }
    if (mCount == mItems.size()) {
        mItems.emplace_back();
    }
    Item& item = mItems[mCount++];
    item.mDrawable = drawable;
    item.mTransform = transform;
    item.mLights.assign(lights.begin(), lights.end());
    return 1;
}

void KvSortedDrawQueue::SortAndDraw(KvCamera& camera, const KvVector3& eye) {
    for (uint32_t i = 0; i < mCount; ++i) {
        Item& item = mItems[i];
        item.mDistanceSq = DistanceSquaredVector3(item.mDrawable->GetWorldCentre(), eye);
    }
    mFlushing = true;
    Sort(camera);
    DrawSorted(camera);
    mFlushing = false;
    mCount = 0;
}

void KvSortedDrawQueue::Sort(KvCamera& /*camera*/) {
    mOrder.resize(mCount);
    for (uint32_t i = 0; i < mCount; ++i) {
        mOrder[i] = i;
    }
    std::stable_sort(mOrder.begin(), mOrder.end(), [this](uint32_t a, uint32_t b) {
        return mItems[a].mDistanceSq > mItems[b].mDistanceSq;
    });
}

void KvSortedDrawQueue::DrawSorted(KvCamera& camera) {
    KvLightMgr* lights = gKvRenderer ? gKvRenderer->GetLightMgr() : nullptr;
    for (uint32_t k = 0; k < mCount && k < mOrder.size(); ++k) {
        const Item& item = mItems[mOrder[k]];
        if (lights) {
            for (const KvLight* light : item.mLights) {
                lights->SetLightEnabled(*light, true);
            }
        }
        item.mDrawable->DrawSorted(camera, item.mTransform);
        if (lights) {
            for (auto it = item.mLights.rbegin(); it != item.mLights.rend(); ++it) {
                lights->SetLightEnabled(**it, false);
            }
        }
    }
}
