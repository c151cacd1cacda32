#pragma once

#include <cstdint>

// The sound volume law: a linear volume v becomes hundredths of a decibel as 1000 x log2(v),
// truncated toward zero, so halving a volume takes 10 dB off; 0.01 and below is -10000 (silent),
// 1 and above 0.
int32_t KvVolumeToMillibels(float volume);
// The mixer's linear gain for a level in hundredths of a decibel.
float KvMillibelsToGain(int32_t millibels);
inline float KvVolumeToGain(float volume) {
    return KvMillibelsToGain(KvVolumeToMillibels(volume));
}
