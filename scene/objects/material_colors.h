#pragma once

#include "render/images/color.h"

// The colours a lit draw takes from its material, and the sharpness of its highlight.
struct KvMaterialColors {
    KvColor mDiffuse;
    KvColor mAmbient;
    KvColor mSpecular;
    KvColor mEmissive;
    float mPower = 0.0f;
};
