#include "sound/device/volume_law.h"

#include <cmath>

int32_t KvVolumeToMillibels(float volume) {
    // NaN lands here too: a volume nobody can reason about is no sound.
    if (!(volume > 0.01f)) {
        return -10000;
    }
    if (volume >= 1.0f) {
        return 0;
    }
    return static_cast<int32_t>(1000.0 * std::log2(static_cast<double>(volume)));
}

float KvMillibelsToGain(int32_t millibels) {
    if (millibels <= -10000) {
        return 0.0f;
    }
    return static_cast<float>(std::pow(10.0, static_cast<double>(millibels) / 2000.0));
}
