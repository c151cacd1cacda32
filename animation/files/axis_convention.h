#pragma once

#include <cstdint>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"

// How the character and motion files' vectors map to the game's axes; human characters use 2.
inline KvVector3 ConvertAxes(uint32_t convention, const KvVector3& v) {
    switch (convention) {
    case 0:
        return {-v.x, v.z, -v.y};
    case 1:
        return {v.x, -v.y, v.z};
    case 3:
        return {-v.y, -v.x, v.z};
    default:
        return v;
    }
}

// The vector part turns with the axes, and outside convention 2 the rotation's sense flips.
inline KvQuaternion ConvertAxes(uint32_t convention, const KvQuaternion& q) {
    KvVector3 v = ConvertAxes(convention, KvVector3(q.x, q.y, q.z));
    if (convention != 2) {
        v = -v;
    }
    return {v.x, v.y, v.z, q.w};
}
