#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PlatAudioDevice;

// The rate every loopback test mixes at.
inline constexpr int32_t kTsLoopbackRate = 22050;

// Mixes `frames` stereo frames of the loopback device, in blocks of a tenth of a second at most,
// as a sound card would take them: interleaved left, right.
std::vector<float> TsRenderLoopback(PlatAudioDevice& device, size_t frames);

// Root-mean-square level of each channel over frames [from, to).
struct TsStereoLevels {
    double left = 0.0;
    double right = 0.0;
};
TsStereoLevels TsLevels(const std::vector<float>& stereo, size_t from, size_t to);

// 16-bit mono samples of a sine of `hertz` at `rate`, of full scale `amplitude` (0 to 1).
std::vector<int16_t> TsSineSamples(int32_t rate, double hertz, double amplitude, size_t count);
