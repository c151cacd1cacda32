/*
 * Runs the manager on a loopback device, which mixes into memory, so that tests can measure what
 * would be heard. Tests on the fixture share its ready-made manager and log; those that need other
 * creation options or watch the manager's lifetime build their own. They check listener axes, room
 * presets, device options, sample slots, idle collection and shutdown order.
 */
#include <gtest/gtest.h>

#include "framework/objects/clock.h"
#include "platform/audio/audio_reverb.h"
#include "sound/device/snd_sample.h"
#include "sound/device/sound_axes.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/device/wave_stream.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/sound/loopback_sound.h"
#include "tools/sample_sounds/sample_sounds.h"

namespace {

using KvSoundDevice = TsLoopbackSoundTest;

// Renders a tone to one side of the listener and compares the two channels, which checks the axis
// conversion together with the listener commit.
TEST_F(KvSoundDevice, AVoiceLeftOfTheListenerIsLouderLeft) {
    struct Case {
        KvVector3 front;
        KvVector3 source;
        bool left;
    };
    // In engine axes left is +y when facing +x, so {0, 5, 0} becomes x = -5 for the mixer. Facing
    // +y, left is -x, which the last case uses.
    const Case cases[] = {
        {{1, 0, 0}, {0, 5, 0}, true},
        {{1, 0, 0}, {0, -5, 0}, false},
        // Facing back the way it came, the listener has the world's left on its right.
        {{-1, 0, 0}, {0, 5, 0}, false},
        {{0, 1, 0}, {-5, 0, 0}, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(mSound.SetListener(KvVector3(0, 0, 0), c.front, KvVector3(0, 0, 1)), 0);
        // SetListener alone reaches no voice; without this commit each case would be heard with
        // the listener of the one before.
        mSound.CommitDeferredSettings();
        TsLoopbackVoice voice(TsSineSamples(kTsLoopbackRate, 441.0, 0.5, kTsLoopbackRate / 10), true);
        ASSERT_EQ(voice.source.SetPosition(KvToAudioAxes(c.source)), kPlatAudioOk);
        ASSERT_EQ(voice.source.Play(), kPlatAudioOk);
        const std::vector<float> mixed = TsRenderLoopback(Device(), kTsLoopbackRate / 5);
        // The mix interleaves two channels, so half its size is the number of frames.
        const TsStereoLevels level = TsLevels(mixed, 0, mixed.size() / 2);
        const double louder = c.left ? level.left : level.right;
        const double quieter = c.left ? level.right : level.left;
        // A factor of two keeps small differences between the channels from passing as a side.
        EXPECT_GT(louder, 2.0 * quieter)
            << c.source.x << " " << c.source.y << " facing " << c.front.x << " " << c.front.y;
    }
}

// The level 100 ms to 200 ms, and 500 ms to 600 ms, after a click straight ahead in the room the
// device is set to.
struct TsClickTail {
    double early = 0.0;
    double late = 0.0;
};
// A negative environment sets no room at all, which gives the silent case to compare with.
TsClickTail TailAfterClick(KvSoundMgrPC& sound, int32_t environment) {
    if (environment >= 0) {
        sound.SetEnvironment(environment, 0);
    }
    TsLoopbackVoice click(TsClickSamples(), false);
    // Engine (2, 0, 0) turns into z = -2 for the mixer, with nothing to either side.
    EXPECT_EQ(click.source.SetPosition(KvToAudioAxes(KvVector3(2, 0, 0))), kPlatAudioOk);
    // The tail can only come through this send, as the click itself is over before the first
    // window opens at 100 ms.
    EXPECT_EQ(click.source.SendToReverb(sound.GetReverb()), kPlatAudioOk);
    EXPECT_EQ(click.source.Play(), kPlatAudioOk);
    // Six tenths of a second, exactly to the end of the late window.
    const std::vector<float> mixed = TsRenderLoopback(*sound.GetDevice(), kTsLoopbackRate * 6 / 10);
    const TsStereoLevels early = TsLevels(mixed, kTsLoopbackRate / 10, kTsLoopbackRate / 5);
    const TsStereoLevels late = TsLevels(mixed, kTsLoopbackRate / 2, kTsLoopbackRate * 6 / 10);
    // Both channels are added, so it does not matter to which side the room spreads the tail.
    return {early.left + early.right, late.left + late.right};
}

// Each room gets a manager of its own, so no ringing or preset carries over from the one before.
TEST(KvSoundDeviceRooms, AClickRingsOnInAHallAndNotWhereNoRoomIsSet) {
    TsLogCapture log;
    TsClickTail tails[3];
    const int32_t environments[3] = {-1, 0, 6};
    for (int i = 0; i < 3; ++i) {
        KvSoundMgrPC sound;
        // Must come before CreateDevice, which reads the rate to choose between loopback and a
        // real output.
        sound.UseLoopbackDevice(kTsLoopbackRate);
        ASSERT_TRUE(sound.CreateDevice(true, false, false));
        ASSERT_NE(sound.GetReverb(), nullptr) << log.Text();
        tails[i] = TailAfterClick(sound, environments[i]);
    }
    EXPECT_LT(tails[0].early, 1e-6) << "no room set: the click is gone";
    EXPECT_GT(tails[2].early, 1e-3) << "the auditorium holds it";
    EXPECT_GT(tails[1].early, 1e-3) << "the generic room too, a little";
    // The early level only shows that both rooms answer; the late one tells a long decay from a
    // short one.
    EXPECT_GT(tails[2].late, 2.0 * tails[1].late) << "but the auditorium rings on far longer";
}

// The cases run in order on one manager, and the last two rely on it: their numbers are refused,
// so preset 25 from the case before must still be in place.
TEST_F(KvSoundDevice, EachEnvironmentNumberSetsItsPresetAtItsSize) {
    struct Case {
        int32_t environment;
        int32_t preset;
        float decay; // the library's preset decay, stretched by the room's size
        bool logged;
    };
    // Forest expects 1.49 * 75 / 42.5, about 2.63 s, and shell shock 2.81 * 0.8 / 1.7, about 1.32
    // s. The concrete room stretches by 25 / 1.8, almost 14 times, and ends at the 20 s limit.
    const Case cases[] = {
        {15, 19, 1.49f * 75.0f / 42.5f, false}, // forest: the plain at 75
        {5, 5, 2.31f, false},                   // stone room as it is
        {19, 19, 1.49f * 100.0f / 42.5f, false},
        {35, 21, 2.81f * 0.8f / 1.7f, false}, // shell shock: the sewer pipe at 0.8
        {34, 12, 20.0f, false},               // concrete room: the hallway at 25, as long as a decay gets
        {25, 25, 7.56f, false},               // the last standard preset
        {26, 25, 7.56f, true},                // beyond the presets: refused, the room stays
        {-3, 25, 7.56f, true},
    };
    for (const Case& c : cases) {
        mLog.Clear();
        mSound.SetEnvironment(c.environment, 0);
        // The number is kept even when the reverb refuses it.
        EXPECT_EQ(mSound.GetEnvironment()->mEnvironment, c.environment);
        EXPECT_EQ(mSound.GetReverb()->GetPreset(), c.preset) << c.environment;
        EXPECT_NEAR(mSound.GetReverb()->GetDecayTime(), c.decay, 1e-3f) << c.environment;
        EXPECT_EQ(mLog.Contains("KvSoundMgr: Unable to set environment Invalid Value"), c.logged)
            << c.environment << ": " << mLog.Text();
    }
}

TEST_F(KvSoundDevice, OnlyANewNumberOrANewDeviceReachesTheRoom) {
    mSound.SetEnvironment(5, 0);
    // What another hand put into the slot stays while the number does not change.
    ASSERT_EQ(mSound.GetReverb()->LoadPreset(0, 1.0f), kPlatAudioOk);
    mSound.SetEnvironment(5, 0);
    // Still 0, not 5: the repeated number returned before touching the reverb.
    EXPECT_EQ(mSound.GetReverb()->GetPreset(), 0);

    EXPECT_TRUE(mSound.CreateDevice(true, false, false)) << "created already";
    EXPECT_EQ(mSound.GetEnvironment()->mEnvironment, 5) << "a second create sets nothing back";
    mSound.ReleaseDevice();
    EXPECT_FALSE(mSound.IsCreated());
    // Returns before recording anything, unlike a device without reverb, where the number is kept.
    mSound.SetEnvironment(7, 0);
    EXPECT_EQ(mSound.GetEnvironment()->mEnvironment, 5) << "nothing happens without a device";
    ASSERT_TRUE(mSound.CreateDevice(true, false, false));
    EXPECT_EQ(mSound.GetEnvironment()->mEnvironment, -1);
    EXPECT_EQ(mSound.GetReverb()->GetPreset(), -1) << "the new device's room starts empty";
    // The same 5 as before the release; it gets through only because CreateDevice put the number
    // back to -1.
    mSound.SetEnvironment(5, 0);
    EXPECT_EQ(mSound.GetReverb()->GetPreset(), 5) << "the first number after CreateDevice reaches it";
}

TEST(KvSoundDeviceOptions, SoftwareMixingAndNoEaxKeepOutOfTheRoomEffects) {
    struct Case {
        bool useEax;
        bool alternateCache;
        bool software;
        bool reverb;
        bool cache;
    };
    // The third case asks for room effects and no alternate cache, yet software mixing turns the
    // first off and the second on.
    const Case cases[] = {
        {true, false, false, true, false},
        {false, false, false, false, false},
        {true, false, true, false, true},
        {true, true, false, true, true},
    };
    for (const Case& c : cases) {
        TsLogCapture log;
        KvSoundMgrPC sound;
        sound.UseLoopbackDevice(kTsLoopbackRate);
        ASSERT_TRUE(sound.CreateDevice(c.useEax, c.alternateCache, c.software));
        EXPECT_EQ(sound.IsEaxAvailable(), c.reverb) << c.useEax << c.software;
        EXPECT_EQ(log.Contains("KvSoundManager: EAX 2.0 Support Detected  \n"), c.reverb) << log.Text();
        EXPECT_EQ(sound.IsAlternateCache(), c.cache) << c.alternateCache << c.software;
        sound.SetEnvironment(6, 0);
        EXPECT_EQ(sound.GetEnvironment()->mEnvironment, 6) << "recorded all the same";
        // Without a reverb no preset is loaded, so there is nothing to fail; with one, 6 is a
        // standard preset.
        EXPECT_FALSE(log.Contains("Unable")) << log.Text();
    }
}

TEST_F(KvSoundDevice, SlotsOutsideTheTableAndUnnamedEmptySlotsGiveNoSample) {
    TsTempDir folder;
    folder.Write("a.wav", SampleWaveBytes(1, 16, 22050, {0, 0}));
    const std::string a = folder.File("a.wav");
    mSound.SetSampleCount(3);
    EXPECT_EQ(mSound.LoadSample(-1, a.c_str(), false), nullptr);
    // Slots run from 0 to 2 here, so 3 is the first one past the end.
    EXPECT_EQ(mSound.LoadSample(3, a.c_str(), false), nullptr);
    EXPECT_EQ(mSound.LoadSample(0, nullptr, false), nullptr) << "nothing loaded without a name";
    KvSndSample* sample = mSound.LoadSample(0, a.c_str(), true);
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->IsStream());
    sample->GetWaveFile().Parse(nullptr);
    EXPECT_TRUE(sample->GetWaveFile().IsLoaded()) << "from the path the name resolved to";
    // No such file was written, and the stream flag differs too: neither is looked at once the
    // slot is filled.
    EXPECT_EQ(mSound.LoadSample(0, "other.wav", false), sample) << "a filled slot keeps its sample";
    EXPECT_EQ(mSound.LoadSample(0, nullptr, false), sample);
    mSound.SetSampleCount(0);
    EXPECT_EQ(mSound.GetSampleCount(), 0);
    EXPECT_EQ(mSound.LoadSample(0, a.c_str(), false), nullptr);
    mSound.SetSampleCount(-4);
    EXPECT_EQ(mSound.GetSampleCount(), 0);
}

// A fake time source moves the clock in steps of 100 ms, so the five seconds are exact and take no
// real waiting.
TEST_F(KvSoundDevice, IdleStreamsGiveTheirFileBackFirstAfterFiveSecondsOrWhenTheClockWentBack) {
    TsFakeTimeSource time(1000000000ull);
    KvClock clock;
    clock.Reset();
    // The manager reads time through this global; it points at a local here, so it is cleared
    // again at the end.
    gKvClock = &clock;
    TsTempDir folder;
    folder.Write("a.wav", SampleWaveBytes(1, 16, 22050, std::vector<uint8_t>(4410, 0)));
    mSound.SetSampleCount(1);
    KvSndSample* sample = mSound.LoadSample(0, folder.File("a.wav").c_str(), true);
    ASSERT_NE(sample, nullptr);
    // Borrows a stream and returns it, which leaves the file loaded with no voice using it: just
    // what a collection should find.
    auto lendAndGiveBack = [&] {
        KvSndVoice voice;
        ASSERT_EQ(sample->AcquireStream(voice, false), kPlatAudioOk);
        ASSERT_NE(voice.mStream, nullptr);
        sample->ReleaseVoice(voice);
        ASSERT_TRUE(sample->GetWaveFile().IsLoaded());
    };
    // Time moves first, then the clock, then the commit, so each commit sees the new time.
    auto runFor = [&](int32_t tenths) {
        for (int32_t i = 0; i < tenths; ++i) {
            time.AdvanceMs(100);
            clock.Update();
            mSound.CommitDeferredSettings();
        }
    };
    lendAndGiveBack();
    // This first commit only starts the interval. The 49 that follow reach 4.9 s, and one more
    // makes the full five.
    runFor(1);
    runFor(49);
    EXPECT_TRUE(sample->GetWaveFile().IsLoaded()) << "4.9 s after the first commit";
    runFor(1);
    EXPECT_FALSE(sample->GetWaveFile().IsLoaded()) << "5 s after it";

    lendAndGiveBack();
    // Two seconds are too few for a collection by age, so the one checked below can only come from
    // the clock going back.
    runFor(20);
    clock.Reset();
    runFor(1);
    EXPECT_FALSE(sample->GetWaveFile().IsLoaded()) << "the clock went back";
    gKvClock = nullptr;
}

TEST(KvSoundDeviceLife, ADeviceCreatedAfterShutdownGoesWithTheManager) {
    {
        KvSoundMgrPC sound;
        sound.UseLoopbackDevice(kTsLoopbackRate);
        // Uses up the one effective Shutdown before any device exists.
        sound.Shutdown();
        ASSERT_TRUE(sound.CreateDevice(true, false, false));
        // The error call serves as a probe: it reports an invalid context when no mixer is
        // current.
        EXPECT_NE(PlatAudioTakeError(), kPlatAudioInvalidContext) << "its mixer is current";
        sound.Shutdown();
        EXPECT_TRUE(sound.IsCreated()) << "a second Shutdown does nothing";
    }
    // The manager has left its scope, and its destructor released the device directly, past the
    // spent Shutdown.
    EXPECT_EQ(PlatAudioTakeError(), kPlatAudioInvalidContext) << "no mixer is left open";
}

} // namespace
