/*
 * Starts the whole game over a loopback audio device and checks the sound manager through the
 * game's life: opened at start, fed by each update, released at the end. What a player would hear
 * is read back by rendering the loopback mix into a buffer and measuring its levels. A dedicated
 * server must leave the device unopened.
 */
#include <gtest/gtest.h>

#include "game/oru_game_mgr.h"
#include "platform/audio/audio_device.h"
#include "sound/device/sound_axes.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/sound_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/loopback_audio.h"

namespace {

class SoundDeviceGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
    }
};

TEST_F(SoundDeviceGameTest, TheGameOpensTheDeviceFromItsOptionsCommitsEachFrameAndClosesItAtTheEnd) {
    // An ASSERT failing inside a helper leaves only that helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    KvSoundMgrPC& sound = KvSoundMgrPC::Instance();
    ASSERT_TRUE(sound.IsCreated()) << mLog.Text();
    EXPECT_TRUE(sound.GetDevice()->IsLoopback());
    EXPECT_TRUE(sound.IsEaxAvailable()) << "the options use room effects by default";
    EXPECT_FALSE(sound.IsSoftware());

    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    ASSERT_EQ(sound.SetListener(KvVector3(3, 4, 5), KvVector3(0, 1, 0), KvVector3(0, 0, 1)), 0);
    EXPECT_EQ(sound.GetDevice()->GetMixerListenerPosition().x, 0.0f) << "not before the frame";
    gOruGameMgr->Update();
    const PlatAudioVec heard = sound.GetDevice()->GetMixerListenerPosition();
    // The mixer has other axes than the game: its x is the game's -y, its y the game's z and its z
    // the game's -x, so (3, 4, 5) arrives as (-4, 5, -3).
    EXPECT_EQ(heard.x, -4.0f);
    EXPECT_EQ(heard.y, 5.0f);
    EXPECT_EQ(heard.z, -3.0f);

    TsStopGame();
    EXPECT_FALSE(sound.IsCreated()) << "released at shut-down";
}

TEST_F(SoundDeviceGameTest, AFlatSoundOfTheSampleDataIsHeardOnceAndGoesWhenItEnds) {
    TsCopySampleData(mRoot);
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    KvSoundMgrPC& sound = KvSoundMgrPC::Instance();
    ASSERT_GT(sound.GetSampleCount(), 100) << "a slot for each sound-volume entry";

    gIOruSoundMgr->PlaySound2D("f_side_rustle.wav", 1.0f);
    EXPECT_EQ(gOruSoundMgr->Get2DSounds().size(), 1u) << mLog.Text();
    std::vector<float> mixed = TsRenderLoopback(*sound.GetDevice(), kTsLoopbackRate / 10);
    // Measured from a hundredth of a second in, which leaves out the very start of the sound. The
    // buffer holds two samples per frame, hence half its size as the end.
    const TsStereoLevels heard = TsLevels(mixed, kTsLoopbackRate / 100, mixed.size() / 2);
    EXPECT_GT(heard.left, 0.05) << "the sample's tone";
    EXPECT_NEAR(heard.left, heard.right, heard.left * 0.01) << "flat: the same on both sides";
    mixed = TsRenderLoopback(*sound.GetDevice(), kTsLoopbackRate / 5);
    EXPECT_LT(TsLevels(mixed, 0, mixed.size() / 2).left, 1e-6) << "a tenth of a second, once";
    // The sound has run out in the mix but stays in the list until an update removes it.
    gOruGameMgr->Update();
    EXPECT_EQ(gOruSoundMgr->Get2DSounds().size(), 0u) << "gone with its end";

    gIOruSoundMgr->PlaySound2D("no_such_sound.wav", 1.0f);
    EXPECT_TRUE(mLog.Contains("SOUND: Cannot Find: no_such_sound.wav\n")) << mLog.Text();
    gOruGameMgr->Update();
    EXPECT_EQ(gOruSoundMgr->Get2DSounds().size(), 0u) << "it never plays";
}

TEST_F(SoundDeviceGameTest, ADedicatedServerOpensNoSoundDevice) {
    ASSERT_NO_FATAL_FAILURE(StartLoopbackServer());
    EXPECT_FALSE(KvSoundMgrPC::Instance().IsCreated());
    EXPECT_FALSE(mLog.Contains("KvndMgr")) << mLog.Text();
}

} // namespace
