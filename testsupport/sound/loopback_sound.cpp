#include "testsupport/sound/loopback_sound.h"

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
