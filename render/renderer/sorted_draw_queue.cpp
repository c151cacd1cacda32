#include "render/renderer/sorted_draw_queue.h"

#include <algorithm>

#include "render/camera/camera.h"
#include "render/lights/light.h"
#include "render/renderer/renderer.h"

KvSortedDrawQueue gKvSortedDrawQueue;

KvSortedDrawQueue::Item* KvSortedDrawQueue::Append(KvCamera& camera, KvSortedDrawable* drawable,
                                                   uint32_t drawMode) {
    if (!drawable || drawable->mKind > 1 || mFlushing) {
        return nullptr;
    }
    if (mCount == mItems.size()) {
        mItems.emplace_back();
    }
    Item& item = mItems[mCount++];
    item.mDrawable = drawable;
    item.mDrawMode = drawMode;
    item.mLights.assign(camera.mActiveLights.begin(), camera.mActiveLights.end());
    return &item;
}

uint32_t KvSortedDrawQueue::AddMatrix(KvCamera& camera, KvSortedDrawable* drawable, const KvMatrix44& matrix,
                                      uint32_t drawMode) {
    Item* item = Append(camera, drawable, drawMode);
    if (!item) {
        return 0;
    }
    item->mForm = 1;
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
        item.mDistanceSq = DistanceSquaredVector3(item.mDrawable->GetWorldCentre(), camera.mWorldPosition);
    }
    mFlushing = true;
    Sort(camera);
    Draw(camera);
    mFlushing = false;
    mCount = 0;
}

void KvSortedDrawQueue::Sort(KvCamera& /*camera*/) {
    mOrder.resize(mCount);
    for (uint32_t i = 0; i < mCount; ++i) {
        mOrder[i] = i;
    }
    // Equal distances keep their queued order by the index itself, so the sort needs no buffer of
    // its own frame after frame.
    std::sort(mOrder.begin(), mOrder.end(), [this](uint32_t a, uint32_t b) {
        const float da = mItems[a].mDistanceSq;
        const float db = mItems[b].mDistanceSq;
        return da > db || (!(da < db) && a < b);
    });
}

void KvSortedDrawQueue::Draw(KvCamera& camera) {
    for (uint32_t k = 0; k < mCount && k < mOrder.size(); ++k) {
        DrawItem(camera, mItems[mOrder[k]]);
    }
}

void KvSortedDrawQueue::DrawItem(KvCamera& camera, Item& item) {
    if (gKvRenderer) {
        gKvRenderer->SetWorldTransform(&item.mTransform);
    }
    uint32_t pushed = 0;
    for (KvLight* light : item.mLights) {
        const bool projector = light->mKind == KvLight::kProjector;
        // One still on from the pass that queued the entry lights it already, as it did then.
        if (!projector && std::find(camera.mActiveLights.begin(), camera.mActiveLights.end(), light) !=
                              camera.mActiveLights.end()) {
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
    item.mDrawable->DrawSorted(camera, item.mTransform);
    for (uint32_t i = 0; i < pushed; ++i) {
        camera.PopLight();
    }
    item.mLights.clear();
}
