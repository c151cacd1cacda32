/*
 * Plays a one-second test track through KvMusic on the loopback device and judges it by the level
 * of what is mixed. Track loads the slot as a stream or, after an effect, as a buffer, and each
 * call of Level mixes a tenth of a second and so moves the sound on by that much. The order and
 * number of Level calls therefore decide which part of the track is measured.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/device/music.h"
#include "sound/device/snd_effect.h"
#include "sound/device/snd_sample.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/sound/loopback_sound.h"
#include "tools/sample_sounds/sample_sounds.h"

namespace {

class KvMusicTest : public TsLoopbackSoundTest {
protected:
    void SetUp() override {
        TsLoopbackSoundTest::SetUp();
        mSound.SetSampleCount(2);
        // A fifth of a second of tone, then silence to a second.
        std::string tone = TsToneWave(kTsLoopbackRate, 441.0, 0.2);
        // Leaves out the first 44 bytes, the tone file's header, as SampleWaveBytes writes one of
        // its own around the longer data.
        std::vector<uint8_t> data(tone.begin() + 44, tone.end());
        // One channel of 16 bits is two bytes a frame, so this is one second; the added bytes are
        // zero, which is silence.
        data.resize(static_cast<size_t>(kTsLoopbackRate) * 2, 0);
        mFolder.Write("track.wav", SampleWaveBytes(1, 16, kTsLoopbackRate, data));
        mTrack = mFolder.File("track.wav");
    }
    // A track of slot 0; with `buffered` an effect has loaded the slot first.
    std::unique_ptr<KvMusic> Track(bool buffered) {
        if (buffered) {
            // The effect is gone at the end of this block, but the slot keeps its buffered sample
            // and the track then gets that one.
            std::unique_ptr<KvSndEffect> effect = mSound.CreateEffect(false);
            effect->Load(0, mTrack.c_str(), false);
        }
        std::unique_ptr<KvMusic> music = mSound.CreateMusic();
        music->Load(0, mTrack.c_str());
        return music;
    }
    // The level of the next tenth of a second.
    double Level() {
        const std::vector<float> left = TsMixLeft(Device(), kTsLoopbackRate / 10);
        // Leaves out the first hundredth of a second, so the start of a sound does not pull the
        // level down.
        return TsRms(left, kTsLoopbackRate / 100, left.size());
    }

    TsTempDir mFolder;
    std::string mTrack;
};

TEST_F(KvMusicTest, PlayNeedsLoadTheVolumeWaitsForPlayAndAPlayingTrackStartsAgain) {
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered by an effect first" : "streamed");
        // Empties the table, so that the second round does not find the sample the first one
        // streamed.
        mSound.SetSampleCount(2);
        std::unique_ptr<KvMusic> unloaded = mSound.CreateMusic();
        unloaded->SetVolume(1.0f);
        unloaded->Play(0);
        EXPECT_FALSE(unloaded->IsPlaying());
        EXPECT_FALSE(unloaded->IsLoaded());
        EXPECT_EQ(mSound.LoadSample(0, nullptr, false), nullptr) << "Play before Load loads nothing";

        std::unique_ptr<KvMusic> music = Track(buffered);
        ASSERT_NE(music->GetSample(), nullptr);
        EXPECT_EQ(music->GetSample()->IsStream(), !buffered);
        music->Play(0);
        const double full = Level();
        EXPECT_GT(full, 0.1);
        EXPECT_TRUE(music->IsPlaying());
        // The tone ends at 0.2 seconds. These two calls reach 0.3, so the next one measures 0.3 to
        // 0.4, well inside the silence.
        Level();
        Level();
        EXPECT_LT(Level(), 1e-6) << "the tone is over";
        music->Play(0);
        EXPECT_NEAR(Level(), full, full * 0.02) << "started again from the beginning";
        music->Stop();

        music->SetVolume(0.5f);
        EXPECT_EQ(music->GetVolume(), 0.5f);
        music->Unload();
        EXPECT_FALSE(music->IsLoaded());
        music->Load(0, mTrack.c_str());
        music->SetVolume(0.5f);
        EXPECT_FALSE(music->IsLoaded()) << "no voice before Play: the volume is only kept";
        music->Play(0);
        // Half volume is 10 dB down: 10 to the power of -0.5 is 0.3162.
        EXPECT_NEAR(Level() / full, 0.3162, 0.01) << "applied at Play";
        EXPECT_FALSE(mLog.Contains("KvMusic")) << mLog.Text();
        EXPECT_FALSE(mLog.Contains("KvndMgr")) << mLog.Text();
    }
}

TEST_F(KvMusicTest, ALoopingStreamedTrackGoesOnAndADroppedTableSilencesIt) {
    std::unique_ptr<KvMusic> music = Track(false);
    music->Play(-1);
    std::vector<double> levels;
    for (int i = 0; i < 15; ++i) {
        levels.push_back(Level());
    }
    // Entry i covers the tenth of a second from i / 10: entry 5 lies in the silence, and entry 10
    // starts at 1.0, where the tone comes round again.
    EXPECT_GT(levels[0], 0.1);
    EXPECT_LT(levels[5], 1e-6);
    EXPECT_GT(levels[10], 0.1) << "round again after a second";
    mSound.SetSampleCount(2);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_EQ(music->GetSample(), nullptr);
    EXPECT_LT(Level(), 1e-6);
    music->Play(0);
    EXPECT_FALSE(music->IsPlaying()) << "a track with no sample waits for Load";
}

} // namespace
