/*
 * Checks when a sound object starts, stops, restarts and gives back its voice, and how category
 * settings and distance set its volume. The fixture makes objects loaded with short generated
 * tones and owns them until a test clears them. Time moves in three separate ways: Update passes
 * elapsed seconds to the object's own countdowns, Heard renders output and measures its level, and
 * Advance moves the clock that decides how long a voice is kept. A case has to drive each one it
 * depends on.
 */
#include "sound/sound_object.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "sound/device/snd_effect.h"
#include "sound/device/volume_law.h"
#include "testsupport/sound/game_sound.h"

namespace {

// Public: the table's cases reach the fixture through a reference.
class OruSoundObjectTest : public TsGameSoundTest {
public:
    using TsGameSoundTest::Heard;
    using TsGameSoundTest::mLog;
    using TsGameSoundTest::mSound;

    // A tenth of a second of tone; loaded into a new object of the kind.
    OruSoundObject& Object(bool object3D, bool effect3D, double seconds = 0.1, double silence = 0.0) {
        // The counter gives each tone a new name, so tones of different length or silence do not
        // share a file. The vector holds pointers, so the reference returned stays valid when
        // later objects make it grow.
        const std::string name = "tone" + std::to_string(mMade++) + ".wav";
        mObjects.push_back(std::make_unique<OruSoundObject>(mSound, object3D, effect3D));
        OruSoundObject& sound = *mObjects.back();
        sound.Load(Tone(name, seconds, silence).c_str(), 0.0f);
        return sound;
    }
    // A placed sound one unit ahead of the listener.
    OruSoundObject& Placed(double seconds = 0.1, double silence = 0.0) {
        OruSoundObject& sound = Object(true, true, seconds, silence);
        sound.SetPosition(KvVector3(1.0f, 0.0f, 0.0f), kSoundRoomNotLookedUp);
        return sound;
    }
    // Adding 0.5 before the cast rounds to the nearest millisecond; the cast alone would cut
    // 99.999 down to 99 and shift the checks around the 3 s limit.
    void Advance(double seconds) { mClock.AdvanceMs(static_cast<uint64_t>(seconds * 1000.0 + 0.5)); }

    std::vector<std::unique_ptr<OruSoundObject>> mObjects;
    // Every tone has a file and a sample slot of its own.
    int mMade = 0;
};

TEST_F(OruSoundObjectTest, PlaysStopsAndGivesBackItsVoiceAsItsModesSay) {
    const struct {
        const char* name;
        void (*run)(OruSoundObjectTest& t);
    } cases[] = {
        {"a delay of 0.5 s starts in the update that passes it",
         [](OruSoundObjectTest& t) {
             OruSoundObject& sound = t.Object(false, false);
             sound.Play(0, 0, 0.5f);
             sound.Update(0.2f);
             sound.Update(0.2f);
             EXPECT_FALSE(sound.IsPlaying()) << "0.4 s";
             sound.Update(0.2f);
             EXPECT_TRUE(sound.IsPlaying()) << "0.6 s";
             EXPECT_GT(t.Heard(0.05).left, 0.05) << "and is heard";
         }},
        {"timer bounds 1 and 2 play no sooner than every 4 s",
         [](OruSoundObjectTest& t) {
             OruSoundObject& sound = t.Object(false, false);
             // Both bounds are below kShortestTimerInterval, so 4 s is expected instead: 16 steps
             // of 0.25 s, then 16 more. Steps of 0.25 add up exactly in floating point, so the
             // start falls on a whole step.
             sound.SetTimer(1.0f, 2.0f);
             std::vector<int> starts;
             for (int step = 1; step <= 40; ++step) {
                 sound.Update(0.25f);
                 if (sound.IsPlaying()) {
                     starts.push_back(step);
                 }
                 // Rendering 0.25 s lets the 0.1 s tone end before the next step, so one play is
                 // not counted twice.
                 t.Heard(0.25);
             }
             EXPECT_EQ(starts, (std::vector<int>{16, 32})) << "at 4 s and 8 s";
         }},
        {"an auto-stop of 0.2 s is ignored, 0.3 s stops a flat object, never a placed one",
         [](OruSoundObjectTest& t) {
             OruSoundObject& flat = t.Object(false, false);
             flat.SetAutoStop(0.2f);
             EXPECT_FALSE(flat.IsAutoStopArmed());
             flat.SetAutoStop(0.3f);
             EXPECT_TRUE(flat.IsAutoStopArmed());
             flat.Play(0, -1, 0.0f);
             flat.Update(0.2f);
             EXPECT_TRUE(flat.IsPlaying());
             EXPECT_FALSE(flat.IsFinished()) << "armed";
             flat.Update(0.2f);
             EXPECT_FALSE(flat.IsPlaying()) << "0.4 s";
             EXPECT_TRUE(flat.IsFinished());
             OruSoundObject& placed = t.Object(true, false);
             placed.SetAutoStop(0.3f);
             EXPECT_FALSE(placed.IsAutoStopArmed());
         }},
        {"a fade-out during a fade-in stops at once",
         [](OruSoundObjectTest& t) {
             OruSoundObject& sound = t.Object(false, false);
             sound.FadeIn(1.0f);
             sound.Play(0, -1, 0.0f);
             sound.Update(0.1f);
             EXPECT_TRUE(sound.IsPlaying());
             EXPECT_TRUE(sound.IsFadingIn());
             sound.FadeOut(1.0f);
             EXPECT_FALSE(sound.IsPlaying());
             EXPECT_FALSE(sound.IsFadingIn() || sound.IsFadingOut());
             // The fade-in was a tenth of the way through when it was cut short. The stop has to
             // leave the scale at 1, or the next play would start at a level the fade had reached.
             EXPECT_EQ(sound.GetScale(), 1.0f) << "the next play is at its own scale";
         }},
        {"a placed sound never placed does not start",
         [](OruSoundObjectTest& t) {
             OruSoundObject& sound = t.Object(true, true);
             sound.Play(0, 0, 0.0f);
             EXPECT_FALSE(sound.IsPlaying());
             sound.SetPosition(KvVector3(1.0f, 0.0f, 0.0f), kSoundRoomNotLookedUp);
             sound.Play(0, 0, 0.0f);
             EXPECT_TRUE(sound.IsPlaying()) << "once placed";
         }},
        {"a looping placed sound gone inaudible stops, then restarts from its start",
         [](OruSoundObjectTest& t) {
             // A tenth of a second of tone, then a tenth of silence.
             OruSoundObject& sound = t.Placed(0.1, 0.1);
             sound.SetGains(1.0f, 0.0f);
             sound.Play(0, -1, 0.0f);
             // One loop lasts 0.2 s. After 0.15 s, the next 0.04 s covers 0.15 to 0.19 s, which
             // lies inside the silent second half.
             t.Heard(0.15);
             EXPECT_LT(t.Heard(0.04).left, 1e-3) << "in the silence";
             sound.SetGains(0.0f, 0.0f);
             EXPECT_TRUE(sound.IsInaudible());
             EXPECT_FALSE(sound.GetEffect()->IsPlaying());
             EXPECT_FALSE(sound.IsFinished()) << "an endless loop is never finished";
             sound.SetGains(1.0f, 0.0f);
             EXPECT_TRUE(sound.IsPlaying());
             EXPECT_GT(t.Heard(0.04).left, 0.02) << "the tone the loop starts with";
         }},
        {"a stopped looping sound stays stopped when audible again",
         [](OruSoundObjectTest& t) {
             OruSoundObject& sound = t.Placed();
             sound.SetGains(1.0f, 0.0f);
             sound.Play(0, -1, 0.0f);
             sound.Stop(false);
             // The gains go to zero and back, the same change that restarts the loop in the case
             // above. An explicit stop has to outlast both the cut-off and the suspension.
             sound.SetGains(0.0f, 0.0f);
             sound.SetGains(1.0f, 0.0f);
             EXPECT_FALSE(sound.IsPlaying());
             sound.SetSuspended(true);
             sound.SetSuspended(false);
             EXPECT_FALSE(sound.IsPlaying()) << "nor when the propagation lets it go";
         }},
        {"a load of the same name in another case does not reload",
         [](OruSoundObjectTest& t) {
             OruSoundObject& sound = t.Object(false, false);
             const std::string held = sound.GetEffect()->GetName();
             std::string other = held;
             // Only the file name changes, not its folder. Without a slash rfind returns npos, and
             // adding 1 wraps to 0, so the whole name is converted. The unsigned char cast is
             // needed because toupper is undefined for negative values other than EOF.
             for (size_t i = other.rfind('/') + 1; i < other.size(); ++i) {
                 other[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(other[i])));
             }
             sound.Load(other.c_str(), 0.0f);
             EXPECT_EQ(sound.GetEffect()->GetName(), held);
             EXPECT_FALSE(t.mLog.Contains("Cannot Find")) << "no look-up of the other name";
         }},
        {"a name without a sound-volume entry is logged and never plays",
         [](OruSoundObjectTest& t) {
             OruSoundObject& sound =
                 *t.mObjects.emplace_back(std::make_unique<OruSoundObject>(t.mSound, false, false));
             sound.Load("no_entry.wav", 0.0f);
             EXPECT_TRUE(t.mLog.Contains("SOUND: Cannot Find: no_entry.wav\n")) << t.mLog.Text();
             sound.Play(0, 0, 0.0f);
             EXPECT_FALSE(sound.IsPlaying());
             EXPECT_TRUE(sound.IsFinished());
             EXPECT_TRUE(t.mLog.Contains("SOUND: Uninitialized: \n"));
         }},
        {"the voice goes back 3 s after the start, once the sound has ended",
         [](OruSoundObjectTest& t) {
             OruSoundObject& sound = t.Object(false, false);
             sound.Play(0, 0, 0.0f);
             // The tone ends while 0.2 s is rendered, but the limits below count from the start on
             // the clock that Advance moves. The case relies on Heard leaving that clock alone:
             // with its 0.2 s added, the first check would be at 3.1 s, past the limit.
             t.Heard(0.2);
             EXPECT_FALSE(sound.IsPlaying());
             t.Advance(2.9);
             sound.Update(0.0f);
             EXPECT_FALSE(sound.GetEffect()->GetVoice().IsEmpty()) << "2.9 s";
             t.Advance(0.1);
             sound.Update(0.0f);
             EXPECT_TRUE(sound.GetEffect()->GetVoice().IsEmpty()) << "3 s";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared first because one case expects a message to be absent, and the
        // objects go last so that no sound runs on into the next case.
        mLog.Clear();
        c.run(*this);
        mObjects.clear();
    }
}

// Checks each row's switches and volumes in the manager and in the rendered level. A category's
// volume is its own times the master's: music 0.5 under master 0.8 gives 0.4. The last column is
// the master itself, multiplied the same way, so 0.8 gives 0.64.
TEST_F(OruSoundObjectTest, TheCategoriesSetWhatIsMadeAndHowLoudItIs) {
    const struct {
        const char* name;
        bool master;
        bool effects;
        float masterVolume;
        float effectsVolume;
        float musicVolume;
        bool enabled[4];
        float volume[4];
    } cases[] = {
        {"every switch on", true, true, 1.0f, 1.0f, 1.0f, {true, true, true, true}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"master off", false, true, 1.0f, 1.0f, 1.0f, {false, false, false, false}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"music 0.5 under master 0.8",
         true,
         true,
         0.8f,
         1.0f,
         0.5f,
         {true, true, true, true},
         {0.8f, 0.4f, 0.8f, 0.64f}},
        {"effects off", true, false, 1.0f, 1.0f, 1.0f, {false, true, true, true}, {0.0f, 1.0f, 1.0f, 1.0f}},
        {"effects 0.5 under master 0.8",
         true,
         true,
         0.8f,
         0.5f,
         1.0f,
         {true, true, true, true},
         {0.4f, 0.8f, 0.8f, 0.64f}},
    };
    const std::string tone = Tone("category.wav", 0.5);
    // Level of the tone at full effects volume. Only a row with volume 1 sets it, so such a row
    // has to come before the rows at 0.8 and 0.4 that divide by it.
    float fullLevel = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OruSoundSettings& settings = mSound.GetSettings();
        settings = OruSoundSettings();
        settings.mSwitch[IOruSoundMgr::kCategoryMaster] = c.master;
        settings.mSwitch[IOruSoundMgr::kCategoryEffects] = c.effects;
        settings.mVolume[IOruSoundMgr::kCategoryMaster] = c.masterVolume;
        settings.mVolume[IOruSoundMgr::kCategoryEffects] = c.effectsVolume;
        settings.mVolume[IOruSoundMgr::kCategoryMusic] = c.musicVolume;
        for (int32_t category = 0; category < 4; ++category) {
            EXPECT_EQ(mSound.IsCategoryEnabled(category), c.enabled[category]) << category;
            EXPECT_FLOAT_EQ(mSound.GetCategoryVolume(category), c.volume[category]) << category;
        }
        IOruSoundObject* played = mSound.PlaySound2D(tone.c_str(), 1.0f);
        EXPECT_EQ(played != nullptr, c.enabled[IOruSoundMgr::kCategoryEffects])
            << "a disabled category makes nothing";
        EXPECT_EQ(mSound.CreateSound2D(false) != nullptr, true) << "what the caller makes is made";
        const float level = static_cast<float>(Heard(0.1).left);
        if (played && c.volume[0] == 1.0f) {
            fullLevel = level;
        } else if (played) {
            // Dividing by the full level cancels the tone's own loudness. What is left is a gain,
            // so the volume has to go through KvVolumeToGain before the two can be compared.
            EXPECT_NEAR(level / fullLevel, KvVolumeToGain(c.volume[0]), 0.01)
                << "heard at the category's volume";
        } else {
            EXPECT_LT(level, 1e-6);
        }
        // The 0.5 s tone still has 0.4 s to run after the 0.1 s heard, so the shutdown between
        // rows is there to keep it out of the next level.
        mSound.Shutdown();
    }
    EXPECT_GT(fullLevel, 0.1f);
    mSound.GetSettings() = OruSoundSettings();
    // The defaults are put back before the device goes, so the answers below come from the missing
    // device and not from a switch turned off.
    mSound.ReleaseDevice(false);
    EXPECT_FALSE(mSound.IsCategoryEnabled(IOruSoundMgr::kCategoryMaster)) << "no device, no category";
    EXPECT_EQ(mSound.GetCategoryVolume(IOruSoundMgr::kCategoryEffects), 0.0f);
}

TEST_F(OruSoundObjectTest, InSoftwareMixingNoSoundGrowsLouderWithDistance) {
    mSound.GetSettings().mSoftware = true;
    KvGameMessage* view = KvGameMessage::Create(kMsgID_CameraView);
    view->AddFloat3(0.0f, 0.0f, 0.0f);
    view->AddFloat3(1.0f, 0.0f, 0.0f);
    mSound.HandleCameraView(view);
    view->RemoveRef();
    OruSoundObject& sound = Placed();
    float previous = 2.0f;
    for (const float distance : {0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f}) {
        SCOPED_TRACE(distance);
        sound.SetPosition(KvVector3(distance, 0.0f, 0.0f), kSoundRoomNotLookedUp);
        sound.UpdateVolume();
        const float notPlaying = sound.GetParams().mOutputVolume;
        sound.ApplyVolume();
        const float playing = sound.GetParams().mOutputVolume;
        EXPECT_FLOAT_EQ(playing, notPlaying) << "one law whether or not it plays";
        EXPECT_LE(playing, previous);
        previous = playing;
    }
    // At distance 16 with a minimum distance of 1, the exponent is -0.3 * 15 = -4.5 and the volume
    // about 0.044. That is above kAudibleVolume, about 0.004, so the value shows the distance law
    // and not the cut-off.
    EXPECT_NEAR(previous, std::pow(2.0f, -0.3f * 15.0f), 1e-4f) << "15 minimum distances past the first";
}

} // namespace
