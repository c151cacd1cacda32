#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_source.h"
#include "sound/device/sound_mgr_pc.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/loopback_audio.h"
#include "tools/sample_sounds/sample_sounds.h"

// A device manager of the test's own on the loopback device, its device created with room effects
// as the sound options ask by default.
class TsLoopbackSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        mSound.UseLoopbackDevice(kTsLoopbackRate);
        ASSERT_TRUE(mSound.CreateDevice(true, false, false)) << mLog.Text();
    }
    PlatAudioDevice& Device() { return *mSound.GetDevice(); }

    TsLogCapture mLog;
    KvSoundMgrPC mSound;
};

// A voice of the loopback device playing 16-bit mono samples once or looped.
struct TsLoopbackVoice {
    TsLoopbackVoice(const std::vector<int16_t>& samples, bool loop);

    PlatAudioBuffer buffer;
    PlatAudioSource source;
};

// Half a second that starts with a click of ten full-scale samples and is silent after it.
std::vector<int16_t> TsClickSamples();

// A wave file of one 16-bit mono sine of `hertz` at `rate`, `seconds` long. Inline: only the
// tests that link the sample sounds' writer use it.
inline std::string TsToneWave(int32_t rate, double hertz, double seconds, double amplitude = 0.5) {
    const auto count = static_cast<size_t>(std::lround(rate * seconds));
    std::vector<uint8_t> bytes;
    for (const int16_t sample : TsSineSamples(rate, hertz, amplitude, count)) {
        const auto word = static_cast<uint16_t>(sample);
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return SampleWaveBytes(1, 16, static_cast<uint32_t>(rate), bytes);
}
// The left channel of the next `frames` the loopback device mixes.
std::vector<float> TsMixLeft(PlatAudioDevice& device, size_t frames);
// Root-mean-square level of samples [from, to).
double TsRms(const std::vector<float>& samples, size_t from, size_t to);
// The pitch of a tone in samples [from, to) of a loopback mix, by its sign changes.
double TsZeroCrossingHertz(const std::vector<float>& samples, size_t from, size_t to);
