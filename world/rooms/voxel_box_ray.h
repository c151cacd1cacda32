#pragma once

#include <cfloat>
#include <cstdint>

#include "world/rooms/partition_group.h"

// The box of a face that reaches out of its group's bounds: a ray may strike it beyond them, in
// no voxel at all, so every ray tests it. No box has its low step above its high one.
inline constexpr uint32_t kVoxelBoxAlways = kVoxelBoxSteps - 1;

// A ray against the face boxes of one voxel: for each axis, which corner of a box the ray meets
// first and the ray's parameter as a function of that corner's step.
struct KvVoxelBoxTest {
    uint32_t mEnterShift[3] = {0, 0, 0};
    uint32_t mLeaveShift[3] = {0, 0, 0};
    float mInverse[3] = {0.0f, 0.0f, 0.0f};
    float mEnter[3] = {0.0f, 0.0f, 0.0f};
    float mLeave[3] = {0.0f, 0.0f, 0.0f};

    // False when no point of the ray from its origin on lies within a step of the box, so that
    // the rounding of the face test cannot reach past it.
    bool Meets(uint32_t box) const {
        if (box == kVoxelBoxAlways) {
            return true;
        }
        float nearest = 0.0f;
        float farthest = FLT_MAX;
        for (int axis = 0; axis < 3; ++axis) {
            const auto enterStep = static_cast<float>(static_cast<int32_t>((box >> mEnterShift[axis]) & 31u));
            const auto leaveStep = static_cast<float>(static_cast<int32_t>((box >> mLeaveShift[axis]) & 31u));
            const float enter = enterStep * mInverse[axis] + mEnter[axis];
            const float leave = leaveStep * mInverse[axis] + mLeave[axis];
            nearest = enter > nearest ? enter : nearest;
            farthest = leave < farthest ? leave : farthest;
        }
        return nearest <= farthest;
    }
};

// A ray in the units of a group's face boxes, from the group's low corner.
struct KvVoxelBoxRay {
    float mOrigin[3] = {0.0f, 0.0f, 0.0f};
    float mInverse[3] = {0.0f, 0.0f, 0.0f};

    KvVoxelBoxTest InVoxel(int32_t i, int32_t j, int32_t k) const {
        const int32_t index[3] = {i, j, k};
        KvVoxelBoxTest test;
        for (int axis = 0; axis < 3; ++axis) {
            const float origin = mOrigin[axis] - static_cast<float>(index[axis] * int32_t{kVoxelBoxSteps});
            const float inverse = mInverse[axis];
            // A box reaches from its low step less one to its high step plus two: a step of
            // margin on each side beyond the steps it covers.
            const float low = (-1.0f - origin) * inverse;
            const float high = (2.0f - origin) * inverse;
            const bool up = inverse >= 0.0f;
            test.mEnterShift[axis] = static_cast<uint32_t>(up ? 5 * axis : 15 + 5 * axis);
            test.mLeaveShift[axis] = static_cast<uint32_t>(up ? 15 + 5 * axis : 5 * axis);
            test.mInverse[axis] = inverse;
            test.mEnter[axis] = up ? low : high;
            test.mLeave[axis] = up ? high : low;
        }
        return test;
    }
};
