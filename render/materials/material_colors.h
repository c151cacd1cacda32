#pragma once

#include "render/images/color.h"

// The colours a lit draw takes from its material, and the sharpness of its highlight, laid out
// as the device's material record.
struct KvMaterialColors {
    KvColor mDiffuse;
    KvColor mAmbient;
    KvColor mSpecular;
    KvColor mEmissive;
    float mPower = 0.0f;

    void Assign(const KvMaterialColors& other) {
        if (&other != this) {
            *this = other;
        }
    }
    // A pair in which either number is not a number does not count as different.
    bool Equals(const KvMaterialColors& other) const {
        return Same(mDiffuse, other.mDiffuse) && Same(mAmbient, other.mAmbient) &&
               Same(mSpecular, other.mSpecular) && Same(mEmissive, other.mEmissive) &&
               Same(mPower, other.mPower);
    }

private:
    static bool Same(float x, float y) { return !(x < y || x > y); }
    static bool Same(const KvColor& x, const KvColor& y) {
        return Same(x.r, y.r) && Same(x.g, y.g) && Same(x.b, y.b) && Same(x.a, y.a);
    }
};
