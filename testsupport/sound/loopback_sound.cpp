/*
 * Plays samples on the loopback device and measures what it mixes. A TsLoopbackVoice loads its
 * buffer before tying the source to it, and TsMixLeft() renders the next frames and keeps one
 * channel. The level and pitch helpers then work on plain sample ranges, with the end cut to the
 * samples there are.
 */
#include "testsupport/sound/loopback_sound.h"

#include <cmath>

TsLoopbackVoice::TsLoopbackVoice(const std::vector<int16_t>& samples, bool loop) {
    EXPECT_EQ(
        buffer.Upload({1, 16, kTsLoopbackRate}, samples.data(), static_cast<uint32_t>(samples.size() * 2)),
        kPlatAudioOk);
    EXPECT_EQ(source.SetBuffer(buffer), kPlatAudioOk);
    EXPECT_EQ(source.SetLooping(loop), kPlatAudioOk);
}

std::vector<int16_t> TsClickSamples() {
    std::vector<int16_t> samples(kTsLoopbackRate / 2);
    for (size_t i = 0; i < 10; ++i) {
        samples[i] = 32767;
    }
    return samples;
}

std::vector<float> TsMixLeft(PlatAudioDevice& device, size_t frames) {
    const std::vector<float> mixed = TsRenderLoopback(device, frames);
    std::vector<float> left;
    left.reserve(frames);
    // The mix interleaves left and right, so the even indexes are the left channel.
    for (size_t i = 0; i < mixed.size(); i += 2) {
        left.push_back(mixed[i]);
    }
    return left;
}

double TsRms(const std::vector<float>& samples, size_t from, size_t to) {
    double sum = 0.0;
    to = std::min(to, samples.size());
    for (size_t i = from; i < to; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    // An empty range counts as silence instead of dividing by zero.
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

double TsZeroCrossingHertz(const std::vector<float>& samples, size_t from, size_t to) {
    to = std::min(to, samples.size());
    int32_t crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f)) {
            ++crossings;
        }
    }
    const double seconds = static_cast<double>(to - from) / kTsLoopbackRate;
    // A full wave changes sign twice: 441 changes in half a second give 441 / 2 / 0.5 = 441 Hz.
    return seconds > 0.0 ? crossings / 2.0 / seconds : 0.0;
}
