/*
 * Plays generated wave files through a loopback device and compares the mixed samples with what
 * was written. The fixture's Stream writes the file and creates the stream, MixLeft draws the mix
 * forward, and PlayOut keeps mixing until the stream stops or its limit is reached. The tests
 * cover a long file with its closing silence, files shorter than a chunk in both sample sizes, a
 * short loop, and streams whose file is null or cannot be loaded.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sound/device/wave_file.h"
#include "sound/device/wave_stream.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/sound/loopback_sound.h"
#include "tools/sample_sounds/sample_sounds.h"

namespace {

class KvWaveStreamTest : public TsLoopbackSoundTest {
protected:
    // A stream of the file, made and ready.
    KvWaveStream& Stream(uint16_t bits, const std::vector<uint8_t>& data) {
        mFolder.Write("s.wav", SampleWaveBytes(1, bits, kTsLoopbackRate, data));
        mWave = std::make_unique<KvWaveFile>(KvString(mFolder.File("s.wav").c_str()));
        mStream = std::make_unique<KvWaveStream>(&Device(), mWave.get(), false);
        EXPECT_EQ(mStream->Create(), kPlatAudioOk);
        return *mStream;
    }
    // The left channel of the next `frames` mixed.
    std::vector<float> MixLeft(size_t frames) {
        const std::vector<float> mixed = TsRenderLoopback(Device(), frames);
        std::vector<float> left;
        for (size_t i = 0; i < mixed.size(); i += 2) {
            left.push_back(mixed[i]);
        }
        return left;
    }
    // Mixes at least `atLeast` frames and on until the stream has stopped, ten seconds at most.
    std::vector<float> PlayOut(size_t atLeast) {
        std::vector<float> left;
        for (int block = 0; block < 100 && (left.size() < atLeast || mStream->IsPlaying()); ++block) {
            const std::vector<float> more = MixLeft(kTsLoopbackRate / 10);
            left.insert(left.end(), more.begin(), more.end());
        }
        return left;
    }

    // Members are destroyed from the last up: the stream ends before the file it reads, and the
    // file before the folder that holds it.
    TsTempDir mFolder;
    std::unique_ptr<KvWaveFile> mWave;
    std::unique_ptr<KvWaveStream> mStream;
};

// A 16-bit ramp from -25000 to 24999, low byte first, that starts over after 50000 samples.
// Neighbours differ by one step, so a dropped or repeated sample shows as a shift.
std::vector<uint8_t> RampBytes(size_t samples) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < samples; ++i) {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int32_t>(i % 50000) - 25000));
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    return bytes;
}

// The stream's samples as the mixer hears them from the middle: the file's values at one gain.
void ExpectHeardAsWritten(const std::vector<float>& heard, const std::vector<float>& written,
                          const char* what) {
    ASSERT_GE(heard.size(), written.size()) << what;
    size_t reference = 0;
    // The gain is measured at the first sample of at least 0.1 in size, where rounding weighs
    // little; the ramp starts at -25000 / 32768, about -0.76, so there it is sample 0.
    while (reference < written.size() && std::fabs(written[reference]) < 0.1f) {
        ++reference;
    }
    ASSERT_LT(reference, written.size()) << what;
    const float gain = heard[reference] / written[reference];
    ASSERT_GT(gain, 0.3f) << what;
    size_t wrong = 0;
    size_t first = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        // One ramp step is 1 / 32768, about 3.05e-5; at a gain of 0.5 a shift by one sample is off
        // by 1.5e-5 and exceeds the tolerance. The count goes up only on a mismatch, so first
        // keeps the earliest.
        if (std::fabs(heard[i] - gain * written[i]) > 1e-5f && wrong++ == 0) {
            first = i;
        }
    }
    EXPECT_EQ(wrong, 0u) << what << ": first at sample " << first;
}

TEST_F(KvWaveStreamTest, FiveSecondsComeOutSampleForSampleThenOneSilentChunkAndTheStreamStops) {
    // Five seconds are ten half-second chunks, more than the four buffers, so the worker has to
    // refill them for the ramp to come out whole.
    const size_t samples = static_cast<size_t>(kTsLoopbackRate) * 5;
    KvWaveStream& stream = Stream(16, RampBytes(samples));
    EXPECT_EQ(stream.GetChunkSize(), static_cast<uint32_t>(kTsLoopbackRate))
        << "half a second of 16-bit mono";
    ASSERT_EQ(stream.Play(false), kPlatAudioOk);
    std::vector<float> heard = MixLeft(kTsLoopbackRate);
    // Playing it again while it plays changes nothing: it goes on where it was.
    EXPECT_EQ(stream.Play(false), kPlatAudioOk);
    const std::vector<float> rest = PlayOut(samples);
    heard.insert(heard.end(), rest.begin(), rest.end());
    EXPECT_FALSE(stream.IsPlaying()) << mLog.Text();
    EXPECT_TRUE(stream.IsFinished());

    std::vector<float> written(samples);
    const std::vector<uint8_t> ramp = RampBytes(samples);
    for (size_t i = 0; i < samples; ++i) {
        written[i] = static_cast<float>(static_cast<int16_t>(ramp[i * 2] | ramp[i * 2 + 1] << 8)) / 32768.0f;
    }
    ExpectHeardAsWritten(heard, written, "the ramp");
    for (size_t i = samples; i < heard.size(); ++i) {
        ASSERT_EQ(heard[i], 0.0f) << "silence after the data, at " << i;
    }
    EXPECT_FALSE(mLog.Contains("KvStreamWave")) << mLog.Text();
}

TEST_F(KvWaveStreamTest, AFileShorterThanAChunkPlaysPaddedWithItsSilence) {
    struct Case {
        uint16_t bits;
        std::vector<uint8_t> data;
        float first; // the first sample as the mixer reads it
    };
    // The byte 0xC0 is 192, and (192 - 128) / 128 = 0.5.
    const Case cases[] = {
        {8, std::vector<uint8_t>(2205, 0xC0), 0.5f},
        {16, RampBytes(2205), -25000.0f / 32768.0f},
    };
    for (const Case& c : cases) {
        KvWaveStream& stream = Stream(c.bits, c.data);
        ASSERT_EQ(stream.Play(false), kPlatAudioOk);
        const std::vector<float> heard = PlayOut(kTsLoopbackRate);
        EXPECT_FALSE(stream.IsPlaying()) << c.bits;
        EXPECT_NE(heard[0], 0.0f) << c.bits;
        // Both sides are the mixer's gain, taken from samples 0 and 1, so the check does not
        // depend on what that gain is.
        EXPECT_NEAR(heard[0] / c.first, heard[1] / (c.bits == 8 ? c.first : -24999.0f / 32768.0f), 1e-4f)
            << c.bits;
        // The 8-bit silence is 0x80, the mixer's zero.
        for (size_t i = 2205; i < heard.size(); ++i) {
            ASSERT_EQ(heard[i], 0.0f) << c.bits << " at " << i;
        }
    }
}

TEST_F(KvWaveStreamTest, ALoopShorterThanAChunkComesRoundSeamlessly) {
    // A round is 0.3 seconds and a chunk 0.5, so the first chunk ends 0.2 seconds into the second
    // round and the joins fall at changing places in the chunks.
    const size_t period = static_cast<size_t>(kTsLoopbackRate) * 3 / 10;
    KvWaveStream& stream = Stream(16, RampBytes(period));
    ASSERT_EQ(stream.Play(true), kPlatAudioOk);
    const size_t length = static_cast<size_t>(kTsLoopbackRate) * 3;
    const std::vector<float> heard = MixLeft(length);
    EXPECT_TRUE(stream.IsPlaying()) << "a loop goes on";
    std::vector<float> written(length);
    for (size_t i = 0; i < length; ++i) {
        written[i] = static_cast<float>(static_cast<int32_t>(i % period % 50000) - 25000) / 32768.0f;
    }
    ExpectHeardAsWritten(heard, written, "the loop");
    EXPECT_EQ(stream.Stop(), kPlatAudioOk);
    EXPECT_FALSE(stream.IsPlaying());
    EXPECT_EQ(stream.Play(true), kPlatAudioOk) << "it starts again once stopped";
    EXPECT_TRUE(stream.IsPlaying());
}

// A null file makes Create succeed without a voice, and Play then does nothing. With a missing
// file Create fails before the voice is made, so Play has nothing to start and also returns
// kPlatAudioOk.
TEST_F(KvWaveStreamTest, WithoutAFileThereIsNothingToMakeAndAnUnloadableOneFails) {
    KvWaveStream none(&Device(), nullptr, false);
    EXPECT_EQ(none.Create(), kPlatAudioOk);
    EXPECT_EQ(none.Play(false), kPlatAudioOk);
    EXPECT_FALSE(none.IsPlaying());
    KvWaveFile missing(KvString(mFolder.File("none.wav").c_str()));
    KvWaveStream stream(&Device(), &missing, false);
    EXPECT_EQ(stream.Create(), kPlatAudioFailed);
    EXPECT_EQ(stream.Play(false), kPlatAudioOk) << "no voice, nothing to play";
}

} // namespace
