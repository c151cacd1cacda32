#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_source.h"
#include "sound/device/sound_mgr_pc.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/loopback_audio.h"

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
