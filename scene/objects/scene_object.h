#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "scene/objects/named_object.h"

// A placed, drawable object of the scene. For now the part the renderer's draw routines read;
// the material, the walk and the draw come with the world scene.
class KvSceneObject : public KvNamedObject {
public:
    // The statistics category of an object that counts in none.
    static constexpr uint32_t kNoCategory = 4;

    // Set on a sub-mesh, the first keeps it out of batches.
    uint8_t mSceneFlag0 = 1;
    uint8_t mSceneFlag1 = 1;
    float mDrawDistance = 0.0f;
    uint32_t mSceneTypeCode = 0;
    // 0 and 1 draw unlit, 3 lit, 2 as the draw before.
    uint32_t mLightingMode = 0;
    uint32_t mCategory = kNoCategory;
    KvVector3 mBoundsCentre;
    float mBoundsRadius = 0.0f;
};

// A scene object placed by its own transform under a parent's.
class KvTransformObject : public KvSceneObject {
public:
    KvVector3 mWorldPosition;
    float mWorldRotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float mWorldScale = 1.0f;
    KvVector3 mLocalPosition;
    float mLocalRotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float mLocalScale = 1.0f;
};
