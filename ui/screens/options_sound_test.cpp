/*
 * Drives the sound page through the whole options screen, by named clicks, and checks it from two
 * sides. The first fixture compares the switches, the shown steps and the options with a list of
 * notes the test sound manager keeps of each preview. The second puts a real sound manager in its
 * place and measures the level that comes out. Both set the live options first, since the page
 * reads its values when the screen opens, then click the tab, press buttons and leave by CANCEL or
 * ACCEPT.
 */
#include "ui/screens/options_sound.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "sound/device/volume_law.h"
#include "testsupport/foundation/text.h"
#include "testsupport/sound/game_sound.h"
#include "testsupport/ui/options_test_fixture.h"

namespace {

// Joins stem and number into a control name: "VOLUME" and 2 give "VOLUME2". The result owns its
// text, so a caller's c_str() holds until the end of the statement that uses it.
std::u16string OptSoundName(const char* stem, int32_t n) {
    return TsUnits(KvWString((stem + std::to_string(n)).c_str()));
}

class OptionsSoundTest : public ::testing::Test {
protected:
    // A fatal assertion leaves just this helper, not the test that called it, so callers wrap it
    // in ASSERT_NO_FATAL_FAILURE. Live options have to be set before the call.
    void OpenOnSound() {
        mWorld.OpenFromMain();
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_SOUND"}));
        // Drops whatever opening the screen and the tab noted, so that a test sees the notes of
        // its own presses and no others.
        mSound.mNotes.clear();
    }
    bool SwitchOn(int32_t k) const { return mWorld.On({u"SOUND", OptSoundName("SWITCH", k).c_str()}); }
    void Press(const char* button, int32_t n) { mWorld.Click({u"SOUND", OptSoundName(button, n).c_str()}); }

    OptionsWorld mWorld;
    OptTestSound mSound;
};

// The master switch takes the effects, the music and the voices with it, off and on; the other
// three are the player's alone.
TEST_F(OptionsSoundTest, TheMasterSwitchTakesEffectsMusicAndVoicesWithIt) {
    OruOptions& live = mWorld.Live();
    // The music starts off so that the second press of the master shows it being forced on, rather
    // than put back to what it was.
    live.mMusicSwitch = 0;
    live.mAlternateCache = 1;
    ASSERT_NO_FATAL_FAILURE(OpenOnSound());
    EXPECT_TRUE(SwitchOn(0));
    EXPECT_FALSE(SwitchOn(2));
    EXPECT_TRUE(SwitchOn(4));
    // Each row builds on the one before. The first press of 0 turns switches 0 to 3 off, the
    // second turns all four on, and the presses of 3, 5, 6 and 4 then change one switch each.
    const struct {
        int32_t pressed;
        std::vector<bool> shown;
    } steps[] = {
        {0, {false, false, false, false, true, true, false}},
        {0, {true, true, true, true, true, true, false}},
        {3, {true, true, true, false, true, true, false}},
        {5, {true, true, true, false, true, false, false}},
        {6, {true, true, true, false, true, false, true}},
        {4, {true, true, true, false, false, false, true}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.pressed);
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"SOUND", OptSoundName("SWITCH", step.pressed).c_str()}));
        for (int32_t k = 0; k < UIOptionsSound::kSwitches; ++k) {
            EXPECT_EQ(SwitchOn(k), step.shown[static_cast<size_t>(k)]) << k;
        }
    }
    // The toggles shown and the working copy are written separately, so the copy is compared too,
    // against the last of the six rows.
    const OruOptions& edit = *mWorld.mScreen->GetEditOptions();
    const uint8_t held[] = {edit.mMasterSwitch,   edit.mEffectsSwitch,  edit.mMusicSwitch,
                            edit.mVoiceSwitch,    edit.mAlternateCache, edit.mUseEAX,
                            edit.mSoundInSoftware};
    for (int32_t k = 0; k < UIOptionsSound::kSwitches; ++k) {
        EXPECT_EQ(held[k] != 0, steps[5].shown[static_cast<size_t>(k)]) << k;
    }
    EXPECT_TRUE(mSound.mNotes.empty()) << "a switch plays nothing";
}

// A step is heard at the volume being chosen (the master's own sample at the master's), never past
// either end of the scale, nor with its channel or the sound switched off. The options keep their
// volumes until ACCEPT reads the steps shown, and CANCEL keeps them as they were.
TEST_F(OptionsSoundTest, EachStepIsHeardAtItsVolumeWithinTheScaleAndOnlyAcceptKeepsIt) {
    // A note's last two numbers are the channel's level and the master's, in tenths: effects going
    // from 5 to 6 under a full master end in "6 10". The master's own preview has the level fixed
    // at 10 and its new step last, hence "10 6". A null heard means that the press must leave no
    // note.
    const struct {
        const char* label;
        int32_t volume;
        float stored;
        const char* button;
        int32_t shown;
        const char* heard;
        uint8_t OruOptions::*off;
    } cases[] = {
        {"effects up", 1, 0.5f, "VOL_NEXT", 6, "play 0 6 10", nullptr},
        {"music down", 2, 0.5f, "VOL_PREV", 4, "play 1 4 10", nullptr},
        {"voices up", 3, 0.3f, "VOL_NEXT", 4, "play 2 4 10", nullptr},
        {"the master down", 0, 0.7f, "VOL_PREV", 6, "play 3 10 6", nullptr},
        {"ten stays ten", 1, 1.0f, "VOL_NEXT", 10, nullptr, nullptr},
        {"one stays one", 2, 0.1f, "VOL_PREV", 1, nullptr, nullptr},
        {"nothing shows zero, then one", 3, 0.0f, "VOL_PREV", 1, nullptr, nullptr},
        {"nothing up to one is heard", 1, 0.0f, "VOL_NEXT", 1, "play 0 1 10", nullptr},
        {"music off", 2, 0.5f, "VOL_NEXT", 6, nullptr, &OruOptions::mMusicSwitch},
        {"sound off", 0, 0.5f, "VOL_NEXT", 6, nullptr, &OruOptions::mMasterSwitch},
        {"sound off, a channel", 3, 0.5f, "VOL_NEXT", 6, nullptr, &OruOptions::mMasterSwitch},
    };
    // Indexed by volume number, in the page's order. The pointers are taken once for all the
    // cases, so they rely on Live() giving the same object after each ACCEPT and CANCEL.
    float* const volumes[] = {&mWorld.Live().mMasterVolume, &mWorld.Live().mEffectsVolume,
                              &mWorld.Live().mMusicVolume, &mWorld.Live().mVoiceVolume};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        OruOptions& live = mWorld.Live();
        live.mMasterSwitch = live.mEffectsSwitch = live.mMusicSwitch = live.mVoiceSwitch = 1;
        // Every volume but the tested one is full, so the master reads 10 in the notes unless the
        // case is about the master itself.
        for (float* volume : volumes) {
            *volume = 1.0f;
        }
        *volumes[c.volume] = c.stored;
        // Goes after the switches are all set on, or that line would undo it. Since this writes
        // the option directly, the master going off here does not take the other switches with it.
        if (c.off) {
            live.*c.off = 0;
        }
        ASSERT_NO_FATAL_FAILURE(OpenOnSound());
        // The small addition keeps a tenth that a float holds slightly too low from being cut to
        // the step below. It is far less than a step, so 0.7 gives 7 and 0.0 gives 0.
        const int32_t before = static_cast<int32_t>(c.stored * 10.0f + 0.01f);
        EXPECT_EQ(mWorld.Text({u"SOUND", OptSoundName("VOLUME", c.volume).c_str()}), std::to_string(before));
        ASSERT_NO_FATAL_FAILURE(Press(c.button, c.volume));
        EXPECT_EQ(mWorld.Text({u"SOUND", OptSoundName("VOLUME", c.volume).c_str()}), std::to_string(c.shown));
        EXPECT_EQ(mSound.mNotes, c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{});
        EXPECT_FLOAT_EQ(*volumes[c.volume], c.stored) << "the options wait for ACCEPT";
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"CANCEL"}));
        EXPECT_FLOAT_EQ(*volumes[c.volume], c.stored) << "CANCEL keeps them";
        // The second round starts from the stored value again, because CANCEL dropped the first
        // press. One press therefore has to reach the same step before ACCEPT writes it.
        ASSERT_NO_FATAL_FAILURE(OpenOnSound());
        ASSERT_NO_FATAL_FAILURE(Press(c.button, c.volume));
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
        // Compared with the step shown, not the stored value moved by a tenth: a stored 0.0
        // pressed down shows 1 and is accepted as 0.1.
        EXPECT_NEAR(*volumes[c.volume], static_cast<float>(c.shown) * 0.1f, 1e-6f);
        mWorld.mRoot.CloseAllScreens();
    }
}

// What the player hears on the device: each step's sample at its level against the sample at
// the full level, the master's through the effects' sample, and nothing with the sound off.
class OptionsSoundHeardTest : public TsGameSoundTest {
protected:
    // The base fixture is set up first. The working folder and the global sound manager are
    // process-wide, so both old values are kept here for TearDown to put back.
    void SetUp() override {
        TsGameSoundTest::SetUp();
        ASSERT_NE(getcwd(mStartFolder, sizeof mStartFolder), nullptr);
        ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
        // All the files hold the same tone at the same listed volume, so a difference in level
        // comes from the volumes under test and not from the samples.
        for (const char* name : {"w_ak47_ss.wav", "tf1_grenade1.wav", "kitmusic.wav"}) {
            mFolder.Write(name, TsToneWave(kTsLoopbackRate, 441.0, 1.0));
            mVolumes.Add(name, 1.0f);
        }
        mPrevious = gIOruSoundMgr;
        gIOruSoundMgr = &mSound;
    }
    // Puts the global pointer and the folder back before the base fixture is taken down, so that
    // neither outlasts what it refers to.
    void TearDown() override {
        gIOruSoundMgr = mPrevious;
        EXPECT_EQ(chdir(mStartFolder), 0);
        TsGameSoundTest::TearDown();
    }
    // The level of the sample a press started, past its first moment.
    double HeardAfter(const char* button, int32_t n) {
        mWorld.Click({u"SOUND", OptSoundName(button, n).c_str()});
        Heard(0.05);
        return Heard(0.1).left;
    }

    OptionsWorld mWorld;
    IOruSoundMgr* mPrevious = nullptr;
    char mStartFolder[4096] = {};
};

// The press up from 0.9 gives the full level to measure against, and nine presses down then walk
// through steps 9 to 1.
TEST_F(OptionsSoundHeardTest, EachStepsSampleIsHeardAtItsLevelAndNoneWithTheSoundOff) {
    // The music's preview keeps the headroom every piece of music is played with.
    const struct {
        int32_t volume;
        float headroom;
    } channels[] = {{1, 1.0f}, {3, 1.0f}, {2, 0.8f}, {0, 1.0f}};
    for (const auto& channel : channels) {
        SCOPED_TRACE(channel.volume);
        // The master at ten, so each level is the channel's alone.
        mWorld.Live().mMasterVolume = channel.volume == 0 ? 0.9f : 1.0f;
        // Starting at nine matters: from ten, the press up would be stopped by the scale and play
        // nothing, leaving no full level to compare with.
        mWorld.Live().mEffectsVolume = mWorld.Live().mMusicVolume = mWorld.Live().mVoiceVolume = 0.9f;
        mWorld.OpenFromMain();
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_SOUND"}));
        const double whole = HeardAfter("VOL_NEXT", channel.volume);
        ASSERT_GT(whole, 0.02) << mLog.Text();
        const float full = KvVolumeToGain(channel.headroom);
        for (int32_t step = 9; step >= 1; --step) {
            const double heard = HeardAfter("VOL_PREV", channel.volume);
            // Volumes are not compared directly but through KvVolumeToGain. For the music at step
            // 5 the wanted level is the full one times gain(0.8 * 0.5) over gain(0.8). The margin
            // is a tenth of the wanted level, so it narrows as the steps get quieter.
            const double wanted =
                whole * KvVolumeToGain(channel.headroom * 0.1f * static_cast<float>(step)) / full;
            EXPECT_NEAR(heard, wanted, wanted * 0.1) << "step " << step;
        }
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"CANCEL"}));
        // Ends the music's preview and lets the output run on, so that the master's measurement,
        // which comes next, does not contain it.
        mSound.StopMusic(false);
        Heard(0.2);
    }

    // The master volume is 0.5 and the others are still 0.9 after CANCEL, so each press up is a
    // real step. The silence then comes from the switch and not from the end of the scale.
    mWorld.Live().mMasterSwitch = 0;
    mWorld.Live().mMasterVolume = 0.5f;
    mWorld.OpenFromMain();
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_SOUND"}));
    for (int32_t n = 0; n < UIOptionsSound::kVolumes; ++n) {
        EXPECT_LT(HeardAfter("VOL_NEXT", n), 1e-6) << n;
    }
}

} // namespace
