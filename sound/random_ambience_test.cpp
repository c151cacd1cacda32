/*
 * Runs random ambiences mostly the way a mission does: records go into the setup, the first
 * listener move turns them into sounds, and Step moves time on while Heard and the recorded
 * messages show what came out. The low background loop is stopped where silence has to be
 * measured. One test builds an ambience directly to reach the case without points, and the last
 * checks that a mission reset gives back wind, rain and thunder together.
 */
#include "sound/random_ambience.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/messages/message_ids.h"
#include "sound/wind_ambience.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/sound/ambience_world.h"

namespace {

class RandomAmbienceTest : public AmbienceTest {
protected:
    // Call it before MoveListener, since the tests find the sounds made from the setup's records
    // after that move.
    void SoundRecord(const char* file, std::vector<KvVector3> points, float minPeriod, float maxPeriod) {
        SetupFileSoundEntry record = SoundAt(file, points);
        record.mMinPeriod = minPeriod;
        record.mMaxPeriod = maxPeriod;
        mSetup.mSounds.Add(record);
    }
    // The low loop keeps to itself, so that what is heard is the test's own sound.
    void HushLowAmbience() {
        // The loop is stopped but stays in the manager's list, so its name has to be checked
        // rather than its place.
        for (const std::unique_ptr<OruSoundObject>& sound : mSound.GetAmbientSounds()) {
            if (std::string(sound->GetName()) == "Low_Amb1.wav") {
                sound->Stop(true);
            }
        }
    }

    TsRecordingMessageMgr mMessages;
};

// Thunder 375 units off: the flash's message goes out at once, the rumble arrives a second of
// travel plus 2.25 to 2.75 s later.
TEST_F(RandomAmbienceTest, ThunderSoundsAfterItsMessageAsFarAsItStruck) {
    mWorld.mSurroundings.mOutdoor = 1;
    // Equal periods make the interval exactly 10 seconds. From the listener at (0, 0, 1) the
    // offset is (300, 225, 0), which is 375 long and gives the direction (0.8, 0.6, 0) checked
    // below.
    SoundRecord("thunder.wav", {{300, 225, 1}}, 10.0f, 10.0f);
    MoveListener({0, 0, 1});
    ASSERT_TRUE(mSound.IsLowAmbienceStarted());
    ASSERT_EQ(mSound.GetRandomAmbiences().size(), 1u);
    ASSERT_TRUE(mSound.GetRandomAmbiences().front()->IsThunder());
    HushLowAmbience();
    // Silence at this stage means that the first sound found in the loop is the rumble.
    EXPECT_NEAR(Heard(0.05).left, 0.0, 1e-6);

    // Frames as short as the game's, so that no frame eats into the rumble's delay.
    const float step = 0.05f;
    float flashAt = -1.0f;
    float heardAt = -1.0f;
    // 300 steps of 0.05 make 15 seconds, enough for the interval of 10 plus the longest delay of
    // 3.75. The loop ends at the first sound, before a second strike could be due at 20.
    for (int i = 1; i <= 300 && heardAt < 0.0f; ++i) {
        mSound.Step(step);
        const float now = static_cast<float>(i) * step;
        if (flashAt < 0.0f && mMessages.Count(kMsgID_SkyEvent) > 0) {
            flashAt = now;
        }
        // As much sound is taken as time was stepped, so that the audio and the countdown move on
        // together.
        if (Heard(step).left > 1e-4) {
            heardAt = now;
        }
    }
    EXPECT_NEAR(flashAt, 10.0f, step * 1.5f) << "the record's interval";
    const TsRecordedMessage* flash = mMessages.Find(kMsgID_SkyEvent);
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(mMessages.Count(kMsgID_SkyEvent), 1u);
    ASSERT_EQ(flash->ParamCount(), 3);
    EXPECT_EQ(flash->ParamClassId(0), kClassId_KvUChar);
    EXPECT_EQ(flash->ParamClassId(1), kClassId_KvUChar);
    EXPECT_EQ(flash->ParamClassId(2), kClassId_KvFloat3);
    EXPECT_EQ(flash->Param(0)->GetUChar(), 1) << "thunder";
    EXPECT_EQ(flash->Param(1)->GetUChar(), 0) << "not an ambient effect";
    const float* direction = flash->Param(2)->GetFloat3();
    EXPECT_NEAR(direction[0], 0.8f, 1e-5f);
    EXPECT_NEAR(direction[1], 0.6f, 1e-5f);
    EXPECT_NEAR(direction[2], 0.0f, 1e-5f);
    EXPECT_EQ(flash->operation, "Post");
    EXPECT_EQ(flash->recipients, KvGroupMask(1, 0));
    // From here on heardAt is the delay after the flash: 1 second of travel plus 2.25 to 2.75.
    // Both times are known only to a step, hence the step allowed on either side.
    heardAt -= flashAt;
    EXPECT_GE(heardAt, 3.25f - step);
    EXPECT_LE(heardAt, 3.75f + step);
}

TEST_F(RandomAmbienceTest, ARecordWithoutPointsMakesNothing) {
    SetupFileSoundEntry record;
    record.mFile = KvFileName("ambient_fx_crow.wav");
    record.mPoints.clear();
    AmbientEffectAmbience none(mSound, mSound.GetRandom(), mWorld, record, "ambient_fx_crow.wav");
    EXPECT_EQ(none.GetPointCount(), 0);
    EXPECT_EQ(none.GetSound(), nullptr);
    // 100 seconds would be far past a normal interval, but without a sound Update returns before
    // it counts or posts anything.
    none.Update(100.0f);
    EXPECT_EQ(mMessages.Count(kMsgID_SkyEvent), 0u);
    EXPECT_TRUE(mLog.Contains("SOUND: ambient_fx_crow.wav has no point to sound at; nothing plays"));
}

// Between missions the wind, the rain, thunder and the low loop all go, silent at once.
TEST_F(RandomAmbienceTest, AMissionResetReleasesEveryWeatherSound) {
    mWorld.mSurroundings.mOutdoor = 1;
    mWorld.mSurroundings.mOutdoorEnvironment = 1;
    Zone(0, {-10, -10, 0}, {10, 10, 0}, 29);
    // The interval of 0.1 is over within the step of 0.2 below, so the reset meets a strike whose
    // rumble is still more than 2 seconds away.
    SoundRecord("thunder.wav", {{30, 0, 1}}, 0.1f, 0.1f);
    // The name makes this a rain point rather than a random ambience, which is why just one
    // ambience is counted below. It lies well within 30 units of the listener, so it sounds.
    SoundRecord("rain_tag_wood", {{2, 0, 0}}, 0.0f, 0.0f);
    mSound.SetRainLevel(2);
    MoveListener({0, 0, 1});
    mSound.Step(0.2f);
    ASSERT_NE(mSound.GetWindZones()->GetCurrent(), nullptr);
    ASSERT_NE(mSound.GetRain().GetSurface(), nullptr);
    ASSERT_NE(mSound.GetRain().GetPoints().front()->mSound, nullptr);
    ASSERT_EQ(mSound.GetRandomAmbiences().size(), 1u);
    EXPECT_GT(Heard(0.1).left, 0.01);

    mSound.ResetMission(true);
    EXPECT_EQ(mSound.GetWindZones(), nullptr);
    EXPECT_TRUE(mSound.GetRandomAmbiences().empty());
    EXPECT_EQ(mSound.GetRain().GetLevel(), 0);
    EXPECT_TRUE(mSound.GetRain().GetPoints().empty());
    // Looks at the manager's own list, so a sound that its owner forgot to release would show up
    // even if it were silent.
    EXPECT_TRUE(mSound.Get3DSounds().empty()) << "every rain and thunder sound given back";
    EXPECT_TRUE(mSound.GetAmbientSounds().empty());
    EXPECT_FALSE(mSound.IsLowAmbienceStarted());
    EXPECT_NEAR(Heard(0.1).left, 0.0, 1e-6);
}

} // namespace
