#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/vector.h"
#include "render/images/color.h"

class KvSceneObject;

// One object a ray met. A hit recorded at sphere level fills only the object and its serial.
struct KvRayHit {
    KvSceneObject* mObject = nullptr;
    uint32_t mSerial = 0;
    uint32_t mTriangle = 0;
    KvVector3 mPoint;
    float mDistance = 0.0f;
    float mTexCoord[2] = {};
    KvVector3 mNormal;
    KvColor mColor;
};

// Collects what a ray hits under a root and in an optional list of further candidates.
class KvRayQuery {
public:
    virtual ~KvRayQuery() = default;

    // Sorted by distance unless first-hit or sphere-level hits were asked for; closest-only
    // keeps the first of equal nearest hits. Keep leaves earlier hits in place.
    bool Run(const KvVector3& origin, const KvVector3& direction, uint8_t keep);
    KvRayHit& RecordHit(KvSceneObject& object);

    uint32_t mHitCount = 0;
    std::vector<std::unique_ptr<KvRayHit>> mHits;
    uint32_t mClosestOnly = 0;
    uint32_t mFirstHit = 0;
    uint32_t mDrawablesOnly = 1;
    uint8_t mFacingOnly = 1;
    KvSceneObject* mRoot = nullptr;
    std::vector<KvSceneObject*>* mExtra = nullptr;
    uint8_t mWantTexCoords = 0;
    uint8_t mWantNormal = 0;
    uint8_t mWantColor = 0;
};
