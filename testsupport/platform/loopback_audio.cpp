/*
 * Pulls sound from a device into memory, measures its level per channel and makes sine input.
 * Sizes count frames, so interleaved stereo indexes are doubled.
 */
#include "testsupport/platform/loopback_audio.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_device.h"

std::vector<float> TsRenderLoopback(PlatAudioDevice& device, size_t frames) {
    std::vector<float> out(frames * 2);
    // A tenth of 22050 is 2205, so 5000 frames are rendered as 2205, 2205 and 590.
    const size_t block = static_cast<size_t>(kTsLoopbackRate / 10);
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(block, frames - done);
        device.Render(out.data() + done * 2, static_cast<int32_t>(n));
        done += n;
    }
    return out;
}

TsStereoLevels TsLevels(const std::vector<float>& stereo, size_t from, size_t to) {
    double left = 0.0;
    double right = 0.0;
    to = std::min(to, stereo.size() / 2);
    for (size_t i = from; i < to; ++i) {
        left += static_cast<double>(stereo[i * 2]) * stereo[i * 2];
        right += static_cast<double>(stereo[i * 2 + 1]) * stereo[i * 2 + 1];
    }
    // An empty range divides by 1 and gives levels of 0 instead of NaN.
    const double n = to > from ? static_cast<double>(to - from) : 1.0;
    return {std::sqrt(left / n), std::sqrt(right / n)};
}

std::vector<int16_t> TsSineSamples(int32_t rate, double hertz, double amplitude, size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        // Amplitude must stay within 1, where the peak is 32767, the int16_t maximum.
        samples[i] = static_cast<int16_t>(
            std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * hertz * static_cast<double>(i) / rate)));
    }
    return samples;
}
