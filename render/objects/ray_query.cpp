/*
 * Sends a ray through a root and extra candidates, which add hits through RecordHit, then reduces
 * or orders those hits.
 */
#include "render/objects/ray_query.h"

#include <utility>

#include "render/objects/scene_object.h"

KvRayHit& KvRayQuery::RecordHit(KvSceneObject& object) {
    auto hit = std::make_unique<KvRayHit>();
    hit->mObject = &object;
    hit->mSerial = object.mSerial;
    // The count decides how many entries are valid; stale ones beyond it are dropped before
    // appending.
    mHits.resize(mHitCount);
    mHits.push_back(std::move(hit));
    ++mHitCount;
    return *mHits.back();
}

bool KvRayQuery::Run(const KvVector3& origin, const KvVector3& direction, uint8_t keep) {
    if (!keep) {
        mHits.clear();
        mHitCount = 0;
    }
    if (mRoot) {
        mRoot->RayQuery(origin, direction, *this);
    }
    if (mExtra) {
        for (KvSceneObject* object : *mExtra) {
            if (object) {
                object->RayQuery(origin, direction, *this);
            }
        }
    }
    // With keep set, earlier hits count too, so a ray meeting nothing new can still answer true.
    if (mHitCount == 0) {
        return false;
    }
    // Sphere-level hits carry no distance to order by.
    if (mFirstHit == 1 || mDrawablesOnly == 0) {
        return true;
    }
    if (mHitCount > 1) {
        if (mClosestOnly) {
            uint32_t best = 0;
            for (uint32_t i = 1; i < mHitCount; ++i) {
                // Strictly less: distances 5, 3, 3 keep index 1.
                if (mHits[i]->mDistance < mHits[best]->mDistance) {
                    best = i;
                }
            }
            // Moved out first, since clear would destroy it.
            std::unique_ptr<KvRayHit> kept = std::move(mHits[best]);
            mHits.clear();
            mHits.push_back(std::move(kept));
            mHitCount = 1;
        } else {
            for (uint32_t i = 0; i < mHitCount; ++i) {
                for (uint32_t j = i + 1; j < mHitCount; ++j) {
                    if (mHits[j]->mDistance < mHits[i]->mDistance) {
                        std::swap(mHits[i], mHits[j]);
                    }
                }
            }
        }
    }
    return true;
}
