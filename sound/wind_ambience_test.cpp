/*
 * Drives a wind by hand through SetMode and Update and checks its layers, mode and audible output.
 * One test covers the two ways a wind ends, at once or by fading; the other covers the change of
 * base at a forest's edge. The intervals are random, so the step lengths are chosen to stay below
 * the shortest one possible.
 */
#include "sound/wind_ambience.h"

#include <gtest/gtest.h>

#include "sound/sound_object.h"
#include "testsupport/sound/ambience_world.h"

namespace {

class OruWindAmbienceTest : public AmbienceTest {};

TEST_F(OruWindAmbienceTest, AStartAskedToStopReleasesAtOnceAndAStopFadesOut) {
    OruWindAmbience quick(mSound, 4);
    quick.SetMode(OruWindAmbience::kStarting);
    ASSERT_TRUE(quick.IsActive());
    EXPECT_STREQ(quick.GetBase()->GetName(), "ew_windy_base1.wav");
    EXPECT_STREQ(quick.GetOver()->GetName(), "ew_windy_over.wav");
    EXPECT_TRUE(quick.GetBase()->IsFadingIn());
    EXPECT_FALSE(quick.GetOver()->IsPlaying()) << "the over layer starts silent";
    quick.SetMode(OruWindAmbience::kStopping);
    EXPECT_FALSE(quick.IsActive()) << "released at once";
    EXPECT_EQ(quick.GetMode(), OruWindAmbience::kSteady);
    EXPECT_NEAR(Heard(0.1).left, 0.0, 1e-6);

    OruWindAmbience steady(mSound, 6);
    steady.SetMode(OruWindAmbience::kStarting);
    // The fourth step uses up the 4 s transition and the fifth runs in steady mode. At condition 6
    // the base stays on for at least 14 s and the over layer off for at least 8, so just the base
    // adds to the level.
    for (int i = 0; i < 5; ++i) {
        steady.Update(1.0f);
    }
    ASSERT_EQ(steady.GetMode(), OruWindAmbience::kSteady);
    EXPECT_NEAR(steady.GetLevel(), 0.6f + 0.02f, 1e-6f);
    const double playing = Heard(0.1).left;
    EXPECT_GT(playing, 0.05) << "a gusty base at full scale";
    steady.SetMode(OruWindAmbience::kStopping);
    EXPECT_TRUE(steady.GetBase()->IsFadingOut());
    // This leaves 1 s of the transition; the next 1.5 s run past its end, where Update releases
    // the layers.
    steady.Update(3.0f);
    EXPECT_TRUE(steady.IsActive()) << "still fading";
    steady.Update(1.5f);
    EXPECT_FALSE(steady.IsActive());
    EXPECT_NEAR(Heard(0.1).left, 0.0, 1e-6);
}

// A breezy wind in a forest sounds through the trees: its base crossfades, the old one out
// over 4 s, the new one in over 2 s.
TEST_F(OruWindAmbienceTest, WalkingIntoAForestCrossfadesABreezyBase) {
    OruWindAmbience wind(mSound, 1);
    wind.SetMode(OruWindAmbience::kStarting);
    wind.Update(4.5f);
    ASSERT_EQ(wind.GetMode(), OruWindAmbience::kSteady);
    const OruSoundObject* open = wind.GetBase();
    ASSERT_STREQ(open->GetName(), "ew_windy_base1.wav");
    ASSERT_TRUE(open->IsPlaying());
    mSound.SetInForest(true);
    wind.Update(0.1f);
    ASSERT_EQ(wind.GetPreviousBase(), open);
    EXPECT_TRUE(open->IsFadingOut());
    EXPECT_STREQ(wind.GetBase()->GetName(), "ew_breezy_f.wav");
    EXPECT_TRUE(wind.GetBase()->IsFadingIn());
    Heard(0.05);
    // The new base was made after the layers were updated in the step before, so it now gets
    // exactly its 2 s, and the old one half of its 4.
    wind.Update(2.0f);
    EXPECT_FALSE(wind.GetBase()->IsFadingIn()) << "in after 2 s";
    EXPECT_TRUE(open->IsFadingOut()) << "still going out";
    wind.Update(2.0f);
    wind.Update(0.1f);
    EXPECT_EQ(wind.GetPreviousBase(), nullptr) << "out after 4 s, then released";
    EXPECT_GT(Heard(0.1).left, 0.01);
}

} // namespace
