/*
 * These tests hear the mixer without a sound card: a tone is placed in the world, rendered into
 * memory on a loopback device, and judged by how loud it is on the left against the right. A
 * shared helper builds the device, buffer and source in the order they depend on each other, and
 * every case starts from a fresh set.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_source.h"
#include "testsupport/platform/loopback_audio.h"

namespace {

// Members are destroyed from last to first: the source lets go of the buffer, the buffer is
// deleted, and only then does the device go.
struct TsLoopbackVoice {
    std::unique_ptr<PlatAudioDevice> device;
    std::unique_ptr<PlatAudioBuffer> buffer;
    std::unique_ptr<PlatAudioSource> source;
};

// A looping 440 Hz tone at `at`, on a started loopback device.
void TsStartTone(TsLoopbackVoice& voice, const PlatAudioVec& at) {
    int32_t error = kPlatAudioFailed;
    voice.device = PlatAudioDevice::OpenLoopback(kTsLoopbackRate, &error);
    ASSERT_NE(voice.device, nullptr) << PlatAudioErrorName(error);
    ASSERT_EQ(voice.device->Start(), kPlatAudioOk);
    const std::vector<int16_t> tone = TsSineSamples(kTsLoopbackRate, 441.0, 0.5, kTsLoopbackRate / 10);
    voice.buffer = std::make_unique<PlatAudioBuffer>();
    // One channel matters, since OpenAL by default places only mono sounds in space. Each sample
    // is two bytes, hence the doubled size.
    ASSERT_EQ(
        voice.buffer->Upload({1, 16, kTsLoopbackRate}, tone.data(), static_cast<uint32_t>(tone.size() * 2)),
        kPlatAudioOk);
    voice.source = std::make_unique<PlatAudioSource>();
    ASSERT_EQ(voice.source->SetBuffer(*voice.buffer), kPlatAudioOk);
    ASSERT_EQ(voice.source->SetLooping(true), kPlatAudioOk);
    ASSERT_EQ(voice.source->SetPosition(at), kPlatAudioOk);
    ASSERT_EQ(voice.source->Play(), kPlatAudioOk);
}

TEST(PlatAudioDevice, TheLoopbackDeviceMixesAVoiceFromTheSideItIsOn) {
    struct Case {
        PlatAudioVec at;
        int side; // -1 left, 1 right, 0 both alike
    };
    const Case cases[] = {{{-3.0f, 0.0f, 0.0f}, -1}, {{3.0f, 0.0f, 0.0f}, 1}, {{0.0f, 0.0f, -3.0f}, 0}};
    for (const Case& c : cases) {
        TsLoopbackVoice voice;
        // An ASSERT inside the helper ends only the helper, so this check stops the test before a
        // null device is used.
        ASSERT_NO_FATAL_FAILURE(TsStartTone(voice, c.at));
        const std::vector<float> mixed = TsRenderLoopback(*voice.device, kTsLoopbackRate / 5);
        const TsStereoLevels level = TsLevels(mixed, 0, mixed.size() / 2);
        EXPECT_GT(level.left + level.right, 0.05) << c.at.x << " " << c.at.z << ": the tone is heard";
        if (c.side == 0) {
            EXPECT_NEAR(level.left, level.right, 0.01 * level.left) << "straight ahead";
        } else {
            // The near side is divided by the far one, so one threshold serves both directions:
            // 0.3 against 0.1 gives 3 and passes.
            EXPECT_GT(c.side < 0 ? level.left / level.right : level.right / level.left, 2.0) << c.at.x;
        }
    }
}

TEST(PlatAudioDevice, TheListenerTurnsInTheMixAtItsCommitOnly) {
    TsLoopbackVoice voice;
    ASSERT_NO_FATAL_FAILURE(TsStartTone(voice, {-3.0f, 0.0f, 0.0f}));
    // Turned about: what lies to the world's left is on the listener's right.
    voice.device->SetListener({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f});
    std::vector<float> mixed = TsRenderLoopback(*voice.device, kTsLoopbackRate / 10);
    TsStereoLevels level = TsLevels(mixed, 0, mixed.size() / 2);
    EXPECT_GT(level.left, level.right) << "not committed yet";

    ASSERT_EQ(voice.device->CommitListener(), kPlatAudioOk);
    mixed = TsRenderLoopback(*voice.device, kTsLoopbackRate / 5);
    level = TsLevels(mixed, mixed.size() / 4, mixed.size() / 2);
    EXPECT_GT(level.right, 2.0 * level.left);

    // A single bad coordinate refuses the commit, and the mixer keeps the position committed
    // before.
    voice.device->SetListener({0.0f, NAN, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(voice.device->CommitListener(), kPlatAudioInvalidValue) << "never a NaN into the mixer";
    EXPECT_EQ(voice.device->GetMixerListenerPosition().y, 0.0f);
}

} // namespace
