/*
 * Runs music and speech through the sound manager and compares the tracks, and the loudness
 * measured on the device, with what was asked. The table test performs one action per case and
 * then looks at the current and the previous track with their levels and output. The later tests
 * also listen: Heard renders a stretch of sound and gives its loudness, and the ratio of two such
 * measurements gives the gain.
 */
#include "sound/music_tracks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "sound/device/music.h"
#include "sound/device/volume_law.h"
#include "testsupport/sound/ambience_world.h"

namespace {

// The sound manager's music and speech over the loopback device, with every piece of music the
// game names by itself a tone of the test's own under that name. Time passes only as the test
// steps the manager.
class MusicTracksTest : public TsGameSoundTest {
protected:
    void SetUp() override {
        TsGameSoundTest::SetUp();
        ASSERT_NE(getcwd(mStartFolder, sizeof(mStartFolder)), nullptr);
        // The tracks are asked for by bare file name, so the folder the tones are written to
        // becomes the working folder.
        ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
        for (const char* name : {"HX_main_theme.wav", "action1.wav", "Load1.wav", "Load3.wav", "action3.wav",
                                 "kitmusic.wav", "other.wav", "speech.wav"}) {
            Named(name, 1.0);
        }
        for (const char* name : {"death1.wav", "death2.wav", "death3.wav", "death4.wav"}) {
            Named(name, 0.25);
        }
    }
    void TearDown() override {
        TsGameSoundTest::TearDown();
        // The working folder belongs to the whole process, so it is put back for the tests that
        // follow.
        EXPECT_EQ(chdir(mStartFolder), 0);
    }
    // Writes the tone and also gives it a volume entry with its length; without an entry a track
    // does not stay, as the nowhere.wav case shows.
    void Named(const std::string& name, double seconds) {
        mFolder.Write(name, TsToneWave(kTsLoopbackRate, 441.0, seconds));
        mVolumes.Add(name, static_cast<float>(seconds));
    }
    const SoundTrack* Current() const { return mSound.GetTracks().GetCurrent(); }
    const SoundTrack* Previous() const { return mSound.GetTracks().GetPrevious(); }

    char mStartFolder[4096] = {};
};

// True when the track's name is one of the names, or when there is neither a track nor a list. The
// bars put round both sides allow whole names only: oad1.wav is not found in Load1.wav|Load3.wav.
bool NameIn(const SoundTrack* track, const char* names) {
    if (!track || !names) {
        return !track && !names;
    }
    const std::string name = track->GetName().Chars();
    const std::string list = std::string("|") + names + "|";
    return list.find("|" + name + "|") != std::string::npos;
}

TEST_F(MusicTracksTest, TracksFollowWhatTheGameAsksAndTheOptionsSay) {
    struct Case {
        const char* label;
        std::function<void(OruSoundMgr&)> act;
        // '|' between the names the track may have; null: no track.
        const char* current;
        // For music the output is the level times the category's volume times 0.8, with the master
        // at 1: 1.0 * 0.5 * 0.8 = 0.4. Speech comes out at its own level, 0.75.
        float level, output;
        bool fadingIn;
        int32_t loops;
        const char* previous;
        float previousLevel;
    };
    // Ten equal steps rather than one, so that the fades advance as they would over frames: 1 s
    // becomes ten steps of 0.1 s.
    auto step = [](OruSoundMgr& sound, float seconds) {
        for (int i = 0; i < 10; ++i) {
            sound.Step(seconds / 10.0f);
        }
    };
    const Case cases[] = {
        {"the playing music asked again",
         [&](OruSoundMgr& s) {
             s.PlayMusic("other.wav", -1, true);
             // 2.5 s outlasts the 2 s fade-in, so the track is at full level when it is asked for
             // again. The second request's 0 loops is not taken over: -1 stays.
             step(s, 2.5f);
             s.PlayMusic("other.wav", 0, true);
         },
         "other.wav", 1.0f, 0.8f, false, -1, nullptr, 0.0f},
        {"a new name crossfades: halfway",
         [&](OruSoundMgr& s) {
             s.PlayMusic("other.wav", -1, false);
             // The old track's fade-out follows the newcomer's fadeIn, so other.wav fades although
             // it was started without a fade.
             s.PlayMusic("kitmusic.wav", -1, true);
             EXPECT_FLOAT_EQ(s.GetTracks().GetCurrent()->GetLevel(), 0.1f) << "from 0.1";
             step(s, 1.0f);
         },
         "kitmusic.wav", 0.5f, 0.4f, true, -1, "other.wav", 0.5f},
        {"a new name crossfades: over after 2 s",
         [&](OruSoundMgr& s) {
             s.PlayMusic("other.wav", -1, false);
             s.PlayMusic("kitmusic.wav", -1, true);
             step(s, 2.2f);
             // After nine steps of 0.22 s the fade is at 1.98 s, and the tenth ends it. Update
             // drops ended tracks before it advances the fades, so one more step is needed to free
             // other.wav.
             s.Step(0.05f);
         },
         "kitmusic.wav", 1.0f, 0.8f, false, -1, nullptr, 0.0f},
        {"music 0.5, master 1.0",
         [](OruSoundMgr& s) {
             s.GetSettings().mVolume[IOruSoundMgr::kCategoryMusic] = 0.5f;
             s.PlayMusic("other.wav", -1, false);
         },
         "other.wav", 1.0f, 0.4f, false, -1, nullptr, 0.0f},
        {"speech ducks the music",
         [](OruSoundMgr& s) {
             s.PlayMusic("other.wav", -1, false);
             s.PlaySpeech("speech.wav", false, false);
             EXPECT_TRUE(s.IsSpeechPlaying());
         },
         "speech.wav", 0.75f, 0.75f, false, 0, "other.wav", 0.2f},
        {"the speech's end brings the music back",
         [](OruSoundMgr& s) {
             s.PlayMusic("other.wav", -1, false);
             s.PlaySpeech("speech.wav", false, false);
             s.EndSpeech();
             EXPECT_FALSE(s.IsSpeechPlaying());
         },
         "other.wav", 1.0f, 0.8f, false, -1, nullptr, 0.0f},
        {"the speech's end starts load music",
         [](OruSoundMgr& s) {
             s.PlayMusic("other.wav", -1, false);
             s.PlaySpeech("speech.wav", false, true);
             // EndSpeech frees the speech first, so the load music finds no current track to fade
             // out and StopMusic frees the ducked other.wav instead: no previous track is left.
             s.EndSpeech();
         },
         "Load1.wav|Load3.wav|action3.wav", 0.1f, 0.08f, true, -1, nullptr, 0.0f},
        {"speech that stops the music",
         [](OruSoundMgr& s) {
             s.PlayMusic("other.wav", -1, false);
             // Stopping the music leaves nothing in mPrevious, so EndSpeech turns to load music
             // although newMusicAfter is false.
             s.PlaySpeech("speech.wav", true, false);
             s.EndSpeech();
         },
         "Load1.wav|Load3.wav|action3.wav", 0.1f, 0.08f, true, -1, nullptr, 0.0f},
        {"menu music with music off, then on in the options",
         [](OruSoundMgr& s) {
             OruSoundSettings settings = s.GetSettings();
             s.GetSettings().mSwitch[IOruSoundMgr::kCategoryMusic] = false;
             s.PlayMenuMusic();
             EXPECT_EQ(s.GetTracks().GetCurrent(), nullptr) << "only remembered";
             const std::string remembered = s.GetTracks().GetMusicName().Chars();
             EXPECT_TRUE(remembered == "HX_main_theme.wav" || remembered == "action1.wav") << remembered;
             s.ApplySoundSettings(settings);
             EXPECT_EQ(std::string(s.GetTracks().GetCurrent()->GetName().Chars()), remembered);
         },
         "HX_main_theme.wav|action1.wav", 1.0f, 0.8f, false, -1, nullptr, 0.0f},
        {"the music's preview",
         [](OruSoundMgr& s) {
             s.PlayMenuMusic();
             s.BeginPreview();
             EXPECT_EQ(s.GetTracks().GetCurrent(), nullptr) << "the menu music makes way";
             // The level is the volume times the master, 0.5 * 0.5 = 0.25, and the output 0.25 *
             // 0.8 = 0.2.
             s.PreviewCategory(IOruSoundMgr::kCategoryMusic, 0.5f, 0.5f);
         },
         "kitmusic.wav", 0.25f, 0.2f, false, -1, nullptr, 0.0f},
        {"an option's volume of 0.05",
         [](OruSoundMgr& s) {
             s.PlayMusic("other.wav", -1, false);
             OruSoundSettings settings = s.GetSettings();
             settings.mVolume[IOruSoundMgr::kCategoryMusic] = 0.05f;
             s.ApplySoundSettings(settings);
             EXPECT_FLOAT_EQ(s.GetSettings().mVolume[IOruSoundMgr::kCategoryMusic], 0.1f);
         },
         "other.wav", 1.0f, 0.08f, false, -1, nullptr, 0.0f},
        {"a pause drops the music",
         [](OruSoundMgr& s) {
             s.PlayMusic("other.wav", -1, false);
             s.PlaySpeech("speech.wav", false, false);
             KvManager& manager = s;
             manager.Pause();
             EXPECT_FALSE(s.IsSpeechPlaying());
             manager.Resume();
         },
         nullptr, 0.0f, 0.0f, false, 0, nullptr, 0.0f},
        {"a track without a volume entry",
         [](OruSoundMgr& s) {
             s.PlayMusic("nowhere.wav", -1, false);
             EXPECT_NE(s.GetTracks().GetCurrent(), nullptr);
             // The track object is made even though the sound is unknown; it does not play, so the
             // next step drops it.
             s.Step(0.05f);
         },
         nullptr, 0.0f, 0.0f, false, 0, nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.act(mSound);
        ASSERT_TRUE(NameIn(Current(), c.current)) << (Current() ? Current()->GetName().Chars() : "none");
        if (Current()) {
            EXPECT_TRUE(Current()->IsPlaying());
            EXPECT_NEAR(Current()->GetLevel(), c.level, 1e-5f);
            EXPECT_NEAR(Current()->GetOutput(), c.output, 1e-5f);
            EXPECT_EQ(Current()->IsFadingIn(), c.fadingIn);
            EXPECT_EQ(Current()->GetLoops(), c.loops);
        }
        ASSERT_TRUE(NameIn(Previous(), c.previous)) << (Previous() ? Previous()->GetName().Chars() : "none");
        if (Previous()) {
            EXPECT_NEAR(Previous()->GetLevel(), c.previousLevel, 1e-5f);
        }
        mSound.EndPreview();
        mSound.ApplySoundSettings(OruSoundSettings());
        // The first call frees the current track only; the second finds none and frees the
        // previous one, so the next case starts with neither.
        mSound.StopMusic(false);
        mSound.StopMusic(false);
        mSound.Step(0.0f);
        ASSERT_EQ(Current(), nullptr);
        ASSERT_EQ(Previous(), nullptr);
    }
    EXPECT_TRUE(mLog.Contains("SOUND: Cannot Find: nowhere.wav"));
}

TEST_F(MusicTracksTest, DeathMusicPlaysOnceAndAgainOnlyAfterItEnded) {
    // Outside a mission Update clears the death music flag, and the second request below would
    // then not be refused.
    AmbienceMissionState mission;
    mSound.PlayDeathMusic();
    const SoundTrack* first = Current();
    ASSERT_TRUE(NameIn(first, "death1.wav|death2.wav|death3.wav|death4.wav"));
    EXPECT_EQ(first->GetLoops(), 0);
    mSound.Step(0.05f);
    mSound.PlayDeathMusic();
    EXPECT_EQ(Current(), first) << "not again while it plays";
    // The stream's worker sees its end after the mix that played it out.
    for (int block = 0; block < 100 && first->IsPlaying(); ++block) {
        // At most 100 blocks of 0.1 s, 10 s in all for a 0.25 s tone, so a track that never ends
        // fails the test instead of hanging it.
        Heard(0.1);
    }
    // This step frees the ended track and, with no current track left, clears the flag in the same
    // pass.
    mSound.Step(0.05f);
    EXPECT_EQ(Current(), nullptr) << "it ended";
    mSound.Step(0.05f);
    mSound.PlayDeathMusic();
    EXPECT_NE(Current(), nullptr) << "again after it ended";
}

// What the player hears: streamed music at its category's level less a fifth, and at a fifth of
// that while speech is heard over it.
TEST_F(MusicTracksTest, StreamedMusicIsHeardAtItsLevelAndDuckedUnderSpeech) {
    Named("long.wav", 3.0);
    // The speech says nothing, so that only the music is measured under it.
    mSound.GetSettings().mVolume[IOruSoundMgr::kCategoryVoice] = 0.0f;

    // The bare device music, with no track over it, gives the loudness the later measurements are
    // divided by, so the tone's own strength drops out.
    std::unique_ptr<KvMusic> plain = mSound.CreateDeviceMusic();
    plain->Load(static_cast<int32_t>(mVolumes.GetSoundVolume(KvString("long.wav")).mRunningNumber),
                "long.wav");
    plain->Play(0);
    // The first 0.05 s after a change is left out of the measurement.
    Heard(0.05);
    const double whole = Heard(0.2).left;
    ASSERT_GT(whole, 0.05);
    plain.reset();
    Heard(0.1);

    mSound.PlayMusic("long.wav", -1, false);
    Heard(0.05);
    const double music = Heard(0.2).left;
    EXPECT_NEAR(music / whole, KvVolumeToGain(0.8f), 0.02);

    mSound.PlaySpeech("speech.wav", false, false);
    Heard(0.05);
    const double ducked = Heard(0.2).left;
    // The two factors are multiplied before the volume law is applied, so the volume here is 0.16.
    EXPECT_NEAR(ducked / whole, KvVolumeToGain(0.2f * 0.8f), 0.02);
    EXPECT_LT(ducked, music * 0.5);

    mSound.EndSpeech();
    Heard(0.05);
    EXPECT_NEAR(Heard(0.2).left / whole, KvVolumeToGain(0.8f), 0.02) << "back after the speech";
}

// The options' samples: a shot for the effects and the master, a spoken line for the voices,
// each at the volume times the master being chosen, whatever the options held before.
TEST_F(MusicTracksTest, ThePreviewsPlayEachCategorysSampleAtTheVolumeBeingChosen) {
    Named("w_ak47_ss.wav", 0.5);
    Named("tf1_grenade1.wav", 0.5);
    // Both are switched off here so that the test can see the preview switch them on.
    mSound.GetSettings().mSwitch[IOruSoundMgr::kCategoryVoice] = false;
    mSound.GetSettings().mSwitch[IOruSoundMgr::kCategoryMaster] = false;
    mSound.PreviewCategory(IOruSoundMgr::kCategoryEffects, 1.0f, 1.0f);
    EXPECT_LT(Heard(0.1).left, 1e-6) << "nothing before the preview begins";
    mSound.BeginPreview();
    ASSERT_NE(mSound.GetPreviewSound(), nullptr);
    for (const int32_t category :
         {IOruSoundMgr::kCategoryEffects, IOruSoundMgr::kCategoryMaster, IOruSoundMgr::kCategoryVoice}) {
        SCOPED_TRACE(category);
        mSound.PreviewCategory(category, 1.0f, 1.0f);
        EXPECT_EQ(std::string(mSound.GetPreviewSound()->GetName()),
                  category == IOruSoundMgr::kCategoryVoice ? "tf1_grenade1.wav" : "w_ak47_ss.wav");
        Heard(0.02);
        const double whole = Heard(0.1).left;
        EXPECT_GT(whole, 0.05);
        // Half the volume at half the master is 0.25, compared with the same sample at 1.0.
        mSound.PreviewCategory(category, 0.5f, 0.5f);
        Heard(0.02);
        EXPECT_NEAR(Heard(0.1).left / whole, KvVolumeToGain(0.25f), 0.01);
        // Plays the half-second sample out, so that it does not sound into the next category's
        // measurement.
        Heard(0.5);
    }
    EXPECT_TRUE(mSound.GetSettings().mSwitch[IOruSoundMgr::kCategoryMaster]) << "on while previewed";
    EXPECT_TRUE(mSound.GetSettings().mSwitch[IOruSoundMgr::kCategoryVoice]);
    mSound.EndPreview();
    EXPECT_EQ(mSound.GetPreviewSound(), nullptr);
}

} // namespace
