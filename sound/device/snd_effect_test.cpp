/*
 * Plays tones through sound effects on a loopback device, then measures the rendered mix or looks
 * at the records of the sample behind them. The fixture's helpers go in a fixed order: the device
 * first, then the tone, then the effects, since an effect is loaded with the path that writing the
 * tone leaves behind. The tests count time by the amount of sound they render, so successive
 * renders add up to how long a voice has played. Effects made by the fixture share slot 0 and so
 * one sample, which is why the record one play takes depends on the plays before it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/device/snd_effect.h"
#include "sound/device/snd_sample.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/device/volume_law.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/sound/loopback_sound.h"

namespace {

// Effects of one manager on the loopback device, playing tones written to a folder of the test.
class KvSndEffectTest : public ::testing::Test {
protected:
    // The device as the options make it, with room effects.
    void Open(bool alternateCache, bool software) {
        // The loopback device is chosen before the device is created, and the sample table is
        // sized after it. Four samples give slots 0 to 3, of which the tests use 0 and 1.
        mSound.UseLoopbackDevice(kTsLoopbackRate);
        ASSERT_TRUE(mSound.CreateDevice(true, alternateCache, software)) << mLog.Text();
        mSound.SetSampleCount(4);
    }
    // Slot 0 plays a 441 Hz tone of `seconds` at `rate`.
    void WriteTone(double seconds, int32_t rate = kTsLoopbackRate) {
        mFolder.Write("tone.wav", TsToneWave(rate, 441.0, seconds));
        mTone = mFolder.File("tone.wav");
    }
    // A new effect of slot 0, heard from one unit ahead of the listener at full volume.
    std::unique_ptr<KvSndEffect> Effect(bool is3D) {
        // The effect is only loaded and given its parameters here. It holds no voice until a test
        // plays it, so a test can still change the parameters first.
        std::unique_ptr<KvSndEffect> effect = mSound.CreateEffect(is3D);
        effect->Load(0, mTone.c_str(), false);
        KvEffectParams params;
        params.mReferenceDistance = 1.0f;
        params.mDeviceMaxDistance = 100.0f;
        params.mSourcePosition = KvVector3(1.0f, 0.0f, 0.0f);
        effect->SetParams(params);
        return effect;
    }
    PlatAudioDevice& Device() { return *mSound.GetDevice(); }
    // The sample of slot 0, asked for without a name; the tests call this only once an effect has
    // loaded a file into that slot.
    KvSndSample& Sample() { return *mSound.LoadSample(0, nullptr, false); }

    // Members are destroyed in reverse order, so the manager goes first while the log capture and
    // the folder still exist. Effects are locals of the test bodies and go before all of these.
    TsLogCapture mLog;
    TsTempDir mFolder;
    std::string mTone;
    KvSoundMgrPC mSound;
};

TEST_F(KvSndEffectTest, PlaysOfOneSlotShareAMasterOfTheirKindAndTheFileIsReadOnce) {
    struct Case {
        bool is3D;
        bool alternateCache;
        // The record the first, second and (after both gave their voices back) third play take.
        int32_t first, second, third;
    };
    // The expected records follow from the search for a voice, which takes the lowest free record
    // and passes over the other kind's master. Placed plays therefore see 0, 2, 3 and flat ones 1,
    // 2, 3. Without the alternate cache the third play finds its master free again; with it, the
    // master and record 2 still hold their voices and are passed over, which leaves 3.
    const Case cases[] = {
        {true, false, 0, 2, 0},
        {false, false, 1, 2, 1},
        // A voice given back waits for the idle collection: the third play makes another.
        {true, true, 0, 2, 3},
        {false, true, 1, 2, 3},
    };
    // All cases run on the fixture's one manager, so each begins by releasing the device. The
    // effects of the case before are gone by then, being locals of the loop body.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "3D " << c.is3D << ", alternate cache " << c.alternateCache);
        KvSoundMgrPC& sound = mSound;
        sound.ReleaseDevice();
        Open(c.alternateCache, false);
        WriteTone(0.2);
        std::unique_ptr<KvSndEffect> a = Effect(c.is3D);
        std::unique_ptr<KvSndEffect> b = Effect(c.is3D);
        a->Play(0);
        b->Play(0);
        EXPECT_EQ(a->GetVoice().mBufferIndex, c.first);
        EXPECT_EQ(b->GetVoice().mBufferIndex, c.second);
        EXPECT_TRUE(a->IsPlaying());
        EXPECT_TRUE(b->IsPlaying());
        const int32_t master = c.is3D ? KvSndSample::kPlacedMaster : KvSndSample::kFlatMaster;
        const int32_t other = c.is3D ? KvSndSample::kFlatMaster : KvSndSample::kPlacedMaster;
        EXPECT_TRUE(Sample().GetRecordState(master).mHasData);
        EXPECT_FALSE(Sample().GetRecordState(other).mHasVoice) << "no master of the other kind";
        // Only a master owns data. A spare record has a voice of its own over the master's buffer,
        // so its data stays null even while it plays.
        EXPECT_FALSE(Sample().GetRecordState(c.second).mHasData)
            << "the second voice plays the master's data";
        EXPECT_FALSE(Sample().GetWaveFile().IsLoaded()) << "read into the master once, then let go";
        EXPECT_EQ(Sample().GetActiveCount(), 2);

        a->ReleaseVoice();
        b->ReleaseVoice();
        EXPECT_EQ(Sample().GetActiveCount(), 0);
        // The first two effects still exist but hold no voices, so the third competes only with
        // what their records kept.
        std::unique_ptr<KvSndEffect> third = Effect(c.is3D);
        third->Play(0);
        EXPECT_EQ(third->GetVoice().mBufferIndex, c.third);
        EXPECT_EQ(third->GetVoice().mPlaced, c.is3D);
        EXPECT_FALSE(Sample().GetWaveFile().IsLoaded());

        // The collection passes over lent records and keeps a master while a voice of its kind is
        // lent, so the last voice has to be given back before every record can be expected empty.
        third->ReleaseVoice();
        sound.ReleaseIdleBuffers();
        for (int32_t i = 0; i < KvSndSample::kRecordCount; ++i) {
            EXPECT_FALSE(Sample().GetRecordState(i).mHasVoice) << "record " << i << " idle and collected";
        }
        EXPECT_FALSE(mLog.Contains("KvSndMgr")) << mLog.Text();
    }
}

// Flat plays leave a voice of the wrong kind in record 2, and a placed play must then replace that
// voice instead of borrowing it.
TEST_F(KvSndEffectTest, APlacedPlayNeverTakesASpareFlatVoice) {
    Open(false, false);
    WriteTone(0.5);
    std::unique_ptr<KvSndEffect> flatA = Effect(false);
    std::unique_ptr<KvSndEffect> flatB = Effect(false);
    flatA->Play(-1);
    flatB->Play(-1);
    ASSERT_EQ(flatB->GetVoice().mBufferIndex, 2);
    // Both flat voices go back, yet records 1 and 2 keep them made. The first placed play then
    // takes record 0, its own master, and the second comes to record 2 with its flat voice.
    flatB->ReleaseVoice();
    flatA->ReleaseVoice();

    std::unique_ptr<KvSndEffect> placedA = Effect(true);
    std::unique_ptr<KvSndEffect> placedB = Effect(true);
    KvEffectParams left = placedB->GetParams();
    // Three units along y is to the listener's left, so a voice that is really placed is louder on
    // that side, while one left at the listener's head would be equal on both.
    left.mSourcePosition = KvVector3(0.0f, 3.0f, 0.0f);
    placedB->SetParams(left);
    placedA->Play(-1);
    placedB->Play(-1);
    ASSERT_EQ(placedB->GetVoice().mBufferIndex, 2) << "the spare record, made again of master 0";
    EXPECT_TRUE(Sample().GetRecordState(2).mIs3D);
    EXPECT_TRUE(placedB->GetVoice().mPlaced);
    // The first placed effect sits straight ahead and would even out the two sides, so it is
    // silenced before the mix is measured.
    placedA->Stop();
    const std::vector<float> mixed = TsRenderLoopback(Device(), kTsLoopbackRate / 5);
    // The mix holds two values a frame, so half its size is the frame count. The first twentieth
    // of a second is left out of the measurement.
    const TsStereoLevels level = TsLevels(mixed, kTsLoopbackRate / 20, mixed.size() / 2);
    EXPECT_GT(level.left, 2.0 * level.right) << "heard from its place on the left";
}

TEST_F(KvSndEffectTest, AFullPoolLendsASilentVoiceWithoutAWord) {
    Open(false, false);
    WriteTone(0.5);
    // Master 0 and the thirty spare records.
    std::vector<std::unique_ptr<KvSndEffect>> playing;
    // Of the 32 records a placed play may take all but the flat master, which makes 31 voices:
    // record 0 first, then 2 to 31.
    for (int32_t i = 0; i < KvSndSample::kRecordCount - 1; ++i) {
        playing.push_back(Effect(true));
        playing.back()->Play(-1);
        ASSERT_TRUE(playing.back()->IsPlaying()) << i << "\n" << mLog.Text();
    }
    // With no record free the sample reports success and leaves the voice empty. The effect stays
    // loaded, so a later play can ask again.
    std::unique_ptr<KvSndEffect> late = Effect(true);
    late->Play(-1);
    EXPECT_TRUE(late->GetVoice().IsEmpty());
    EXPECT_FALSE(late->IsPlaying());
    EXPECT_TRUE(late->IsLoaded());
    EXPECT_EQ(Sample().GetActiveCount(), KvSndSample::kRecordCount - 1);
    EXPECT_FALSE(mLog.Contains("KvSndMgr")) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("KvndMgr")) << mLog.Text();

    // The front effect was the first to play and so holds record 0, the lowest one the next search
    // can find.
    playing.front()->ReleaseVoice();
    late->Play(-1);
    EXPECT_EQ(late->GetVoice().mBufferIndex, 0) << "master 0, given back, is lent again";
    EXPECT_TRUE(late->IsPlaying());
}

TEST_F(KvSndEffectTest, OnlyLoopsOfMinusOneGoOnAfterTheFilesEnd) {
    Open(false, false);
    WriteTone(0.1);
    struct Case {
        int32_t loops;
        bool heardLater;
    };
    // Counts of 1 and 2 are here to show that they do not repeat the file: anything but -1 is
    // played once.
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {-1, true}};
    for (const Case& c : cases) {
        std::unique_ptr<KvSndEffect> effect = Effect(false);
        effect->Play(c.loops);
        // Half a second is rendered from a tone of a tenth. The later window, from 0.3 to 0.5
        // seconds, lies well past the end of a single play, so sound there can only come from
        // looping.
        const std::vector<float> left = TsMixLeft(Device(), kTsLoopbackRate / 2);
        EXPECT_GT(TsRms(left, 0, kTsLoopbackRate / 20), 0.1) << "loops " << c.loops << " start at once";
        const double later = TsRms(left, kTsLoopbackRate * 3 / 10, kTsLoopbackRate / 2);
        EXPECT_EQ(later > 0.1, c.heardLater) << "loops " << c.loops << ": " << later;
        EXPECT_EQ(effect->IsPlaying(), c.heardLater) << c.loops;
    }
}

TEST_F(KvSndEffectTest, AnUnforcedRateOnAPlayingVoiceWaitsForTheNextPlay) {
    Open(false, false);
    // 441 Hz recorded at half the mixer's rate: played at the mixer's rate it is an octave up.
    WriteTone(1.0, kTsLoopbackRate / 2);
    std::unique_ptr<KvSndEffect> effect = Effect(false);
    // Each call renders another fifth of a second and so moves the voice on. The pitch is taken
    // from zero crossings after the first fiftieth of a second.
    const auto pitch = [&] {
        const std::vector<float> left = TsMixLeft(Device(), kTsLoopbackRate / 5);
        return TsZeroCrossingHertz(left, kTsLoopbackRate / 50, left.size());
    };
    effect->Play(-1);
    EXPECT_NEAR(pitch(), 441.0, 15.0) << "as recorded";
    effect->SetFrequency(kTsLoopbackRate, false);
    EXPECT_NEAR(pitch(), 441.0, 15.0) << "unforced: the playing voice keeps its rate";
    // The voice is still held and playing from the first play, so this checks that a play on a
    // held voice brings the waiting rate in.
    effect->Play(-1);
    EXPECT_NEAR(pitch(), 882.0, 15.0) << "from the next play";
    effect->SetFrequency(kTsLoopbackRate / 2, true);
    EXPECT_NEAR(pitch(), 441.0, 15.0) << "forced: at once";
    effect->Stop();
    effect->SetFrequency(kTsLoopbackRate, false);
    effect->Play(-1);
    EXPECT_NEAR(pitch(), 882.0, 15.0) << "a stopped voice takes it at once";
    // Forced, because the voice is playing and an unforced rate would wait; the refusal is then
    // logged at once.
    effect->SetFrequency(5, true);
    EXPECT_TRUE(mLog.Contains("KvSndMgr: Error setting frequency Invalid Value\n")) << mLog.Text();
}

TEST_F(KvSndEffectTest, AVolumeOfAHalfIsTenDecibelsDownInTheMix) {
    Open(false, false);
    WriteTone(1.0);
    struct Case {
        float volume;
        int32_t millibels;
    };
    // Full volume comes first because the next case divides by its level. A half is -1000
    // millibels, or -10 dB, and 10^(-10/20) is 0.3162. The last case must be true silence: -100 dB
    // would leave 0.00001 of a level above 0.1, which is still more than the 0.000001 allowed.
    const Case cases[] = {{1.0f, 0}, {0.5f, -1000}, {0.01f, -10000}};
    double full = 0.0;
    for (const Case& c : cases) {
        EXPECT_EQ(KvVolumeToMillibels(c.volume), c.millibels);
        std::unique_ptr<KvSndEffect> effect = Effect(false);
        effect->SetVolume(c.volume);
        effect->Play(-1);
        const std::vector<float> left = TsMixLeft(Device(), kTsLoopbackRate / 5);
        const double level = TsRms(left, kTsLoopbackRate / 20, left.size());
        if (c.millibels == 0) {
            full = level;
            EXPECT_GT(full, 0.1);
        } else if (c.millibels == -1000) {
            // Half the loudness a listener hears: a third of the amplitude.
            EXPECT_NEAR(level / full, 0.3162, 0.01) << level << " against " << full;
        } else {
            EXPECT_LT(level, 1e-6) << "silent";
        }
    }
}

// The owner hands its volume over in the parameters between plays; the voice lent for the last
// play is still held when the next one starts.
TEST_F(KvSndEffectTest, AnEndedVoicePlayedAgainTakesTheVolumeOfItsNewParameters) {
    Open(false, false);
    WriteTone(0.2);
    std::unique_ptr<KvSndEffect> effect = Effect(false);
    KvEffectParams params = effect->GetParams();
    params.mOutputVolume = 0.5f;
    effect->SetParams(params);
    effect->Play(0);
    std::vector<float> left = TsMixLeft(Device(), kTsLoopbackRate / 10);
    const double half = TsRms(left, kTsLoopbackRate / 50, left.size());
    // With the tenth already rendered this makes 0.3 seconds, past the end of the 0.2 second tone.
    // The voice has ended by itself and has not been given back.
    TsMixLeft(Device(), kTsLoopbackRate / 5);
    ASSERT_FALSE(effect->IsPlaying());
    params.mOutputVolume = 1.0f;
    // The new volume is only kept here; the play that follows has to send it to the voice it
    // already holds. Were the old gain left in place, the ratio below would be 1 and not 0.3162.
    effect->SetParams(params);
    effect->Play(0);
    left = TsMixLeft(Device(), kTsLoopbackRate / 10);
    EXPECT_NEAR(half / TsRms(left, kTsLoopbackRate / 50, left.size()), 0.3162, 0.01);
}

// Distances follow the listener along x: 20 units at first, 5 once the listener stands at 15, and
// 25 after the source moves to 40, against a maximum of 10. Both moves take effect only at the
// commit.
TEST_F(KvSndEffectTest, APlacedVoiceBeyondItsMaximumDistanceIsMuted) {
    Open(false, false);
    WriteTone(1.0);
    std::unique_ptr<KvSndEffect> effect = Effect(true);
    KvEffectParams params = effect->GetParams();
    params.mDeviceMaxDistance = 10.0f;
    params.mSourcePosition = KvVector3(20.0f, 0.0f, 0.0f);
    effect->SetParams(params);
    // Looped, because the five measurements render a full second, as long as the tone itself.
    effect->Play(-1);
    // The mixer fades a change in over its first tenth of a second.
    const auto level = [&] {
        const std::vector<float> left = TsMixLeft(Device(), kTsLoopbackRate / 5);
        return TsRms(left, kTsLoopbackRate / 10, left.size());
    };
    EXPECT_TRUE(effect->IsMuted());
    EXPECT_LT(level(), 1e-6) << "20 units off, 10 at most";
    ASSERT_EQ(mSound.SetListener(KvVector3(15, 0, 0), KvVector3(1, 0, 0), KvVector3(0, 0, 1)), 0);
    EXPECT_LT(level(), 1e-6) << "not before the listener's commit";
    mSound.CommitDeferredSettings();
    EXPECT_FALSE(effect->IsMuted());
    const double near = level();
    EXPECT_GT(near, 0.01) << "5 units off";

    effect->SetPosition(KvVector3(40.0f, 0.0f, 0.0f));
    EXPECT_NEAR(level(), near, near * 0.05) << "a move waits for the commit too";
    mSound.CommitDeferredSettings();
    EXPECT_LT(level(), 1e-6) << "25 units off";
}

// Software mixing makes even a 3D effect's voice flat. Its position and distances are still kept
// in the parameters, but they must neither mute the voice nor pan it.
TEST_F(KvSndEffectTest, SoftwareMixingKeepsPositionsAndDistancesWithoutPlacingTheVoice) {
    Open(false, true);
    WriteTone(1.0);
    std::unique_ptr<KvSndEffect> effect = Effect(true);
    effect->Play(-1);
    EXPECT_FALSE(effect->GetVoice().mPlaced);
    effect->SetPosition(KvVector3(0.0f, 5.0f, 0.0f));
    effect->SetDistances(2.0f, 3.0f);
    EXPECT_EQ(effect->GetParams().mSourcePosition.y, 5.0f);
    EXPECT_EQ(effect->GetParams().mReferenceDistance, 2.0f);
    EXPECT_EQ(effect->GetParams().mDeviceMaxDistance, 3.0f);
    mSound.CommitDeferredSettings();
    EXPECT_FALSE(effect->IsMuted()) << "5 units off and 3 at most, but nothing is placed";
    const std::vector<float> mixed = TsRenderLoopback(Device(), kTsLoopbackRate / 5);
    const TsStereoLevels level = TsLevels(mixed, kTsLoopbackRate / 20, mixed.size() / 2);
    EXPECT_GT(level.left, 0.1);
    EXPECT_NEAR(level.left, level.right, level.left * 0.01) << "heard at the listener's head";
}

TEST_F(KvSndEffectTest, AFileThatDoesNotLoadLogsEachPlayAndTheSamplesGoingDropsEveryVoice) {
    Open(false, false);
    WriteTone(0.5);
    std::unique_ptr<KvSndEffect> missing = mSound.CreateEffect(false);
    missing->Load(1, mFolder.File("none.wav").c_str(), false);
    // Played twice because a failed load is not remembered: each play tries the file again and
    // logs its own line.
    missing->Play(0);
    missing->Play(0);
    const std::string text = mLog.Text();
    const std::string line = "KvSndMgr: Error downloading effect No Data\n";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    // The second search starts behind the first match, so one logged line cannot count twice.
    EXPECT_NE(text.find(line, first + line.size()), std::string::npos) << "each play: " << text;
    EXPECT_FALSE(missing->IsPlaying());

    std::unique_ptr<KvSndEffect> effect = Effect(false);
    effect->Play(-1);
    ASSERT_TRUE(effect->IsPlaying());
    // Setting the count again, even to the same number, replaces the sample table. The effect
    // loses its sample and voice but keeps its slot and file name, from which the next play loads
    // again.
    mSound.SetSampleCount(4);
    EXPECT_FALSE(effect->IsLoaded()) << "its sample went with the table";
    EXPECT_TRUE(effect->GetVoice().IsEmpty());
    effect->Play(-1);
    EXPECT_TRUE(effect->IsPlaying()) << "loaded again from its slot and name";
    EXPECT_STREQ(effect->GetName(), mTone.c_str());
}

} // namespace
