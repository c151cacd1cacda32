/*
 * Drives the rain that the sound manager owns by hand: a test places a point, sets a level and
 * then calls Update with a listener position and made-up surroundings. The order matters, because
 * a level waits for a point and a listener update before anything starts. Results are read from
 * the sound objects the rain exposes, and in some tests also from the loudness that Heard returns,
 * so a sound that exists but stays silent is noticed. The file and material tables are checked on
 * their own, without a sound world.
 */
#include "sound/rain_ambience.h"

#include <gtest/gtest.h>

#include "sound/device/snd_effect.h"
#include "sound/sound_object.h"
#include "testsupport/sound/ambience_world.h"

namespace {

class OruRainAmbienceTest : public AmbienceTest {
protected:
    // The ground value picks the surface sound: the tests below rely on 1 giving the grass file
    // and 5 the street file.
    static KvListenerEnvironment Outdoors(uint32_t ground) {
        KvListenerEnvironment at;
        at.mOutdoor = 1;
        at.mOutdoorEnvironment = ground;
        return at;
    }
    // Everything but the two flags is fixed, so a difference in volume between two indoor cases at
    // one level comes from the flags alone. Roof material 13 is what leads to the tin file.
    static KvListenerEnvironment Indoors(bool flagA, bool flagB) {
        KvListenerEnvironment at;
        at.mOutdoor = 0;
        at.mFlagA = flagA ? 1 : 0;
        at.mFlagB = flagB ? 1 : 0;
        at.mOutdoorSide = 1;
        at.mOpenOpenings = 2;
        at.mNearestOpenSquared = 100.0f;
        at.mRoofMaterial = 13;
        return at;
    }
    // A null sound, a sound of another class and one without an effect all give -1, which matches
    // no frequency expected here, so the comparison fails instead of crashing.
    static int32_t Frequency(const IOruSoundObject* sound) {
        const auto* object = dynamic_cast<const OruSoundObject*>(sound);
        return object && object->GetEffect()
                   ? static_cast<int32_t>(object->GetEffect()->GetVoice().mFrequency)
                   : -1;
    }
    OruRainAmbience& Rain() { return mSound.GetRain(); }
};

TEST(OruRainAmbienceFiles, EachKindHasItsFileForEachLevelAndMaterialsMapToKinds) {
    EXPECT_STREQ(OruRainAmbience::FileFor(OruRainAmbience::kMetal, 1), "e_rain_tin2.wav");
    EXPECT_STREQ(OruRainAmbience::FileFor(OruRainAmbience::kMetal, 2), "e_rain_tin.wav");
    // Water has no file name of its own at level 1 but shares a glass one; at level 3 it has a
    // water file.
    EXPECT_STREQ(OruRainAmbience::FileFor(OruRainAmbience::kWater, 1), "e_rain_glass1.wav");
    EXPECT_STREQ(OruRainAmbience::FileFor(OruRainAmbience::kWater, 3), "e_rain_water1.wav");
    EXPECT_EQ(OruRainAmbience::FileFor(OruRainAmbience::kGrass, 0), nullptr);
    // Kinds run from 1 for grass to 6 for water, so 7 is the first value past the end and gives
    // null, as level 0 does.
    EXPECT_EQ(OruRainAmbience::FileFor(7, 2), nullptr);
    // The fallback differs from the expected kind here and on the next line, so the answer must
    // come from the material itself; material 7 below gets its fallback back.
    EXPECT_EQ(OruRainAmbience::KindOfMaterial(24, OruRainAmbience::kGrass), OruRainAmbience::kStreet);
    EXPECT_EQ(OruRainAmbience::KindOfMaterial(16, OruRainAmbience::kGrass), OruRainAmbience::kMetal);
    EXPECT_EQ(OruRainAmbience::KindOfMaterial(7, OruRainAmbience::kWood), OruRainAmbience::kWood);
}

// A level set before the mission placed a point waits for one and for the next listener move.
TEST_F(OruRainAmbienceTest, ALevelBeforeAnyPointWaitsForAPointAndAnUpdate) {
    Rain().SetLevel(2);
    EXPECT_TRUE(Rain().IsLevelPending());
    EXPECT_FALSE(Rain().Update({0, 0, 0}, Outdoors(1))) << "no point yet";
    EXPECT_EQ(Rain().GetSurface(), nullptr);
    // The point is 100 units away, a squared distance of 10000 against the limit of 900, so it
    // releases the waiting level without being heard itself.
    Rain().AddPointByName({100, 0, 0}, "rain_tag_metal");
    EXPECT_EQ(Rain().GetSurface(), nullptr) << "nothing until the update";
    EXPECT_TRUE(Rain().Update({0, 0, 0}, Outdoors(1)));
    EXPECT_FALSE(Rain().IsLevelPending());
    ASSERT_NE(Rain().GetSurface(), nullptr);
    EXPECT_STREQ(Rain().GetSurface()->GetName(), "e_rain_grass1.wav");
    EXPECT_GT(Heard(0.1).left, 0.01);
}

// Heavier rain only gets louder and faster: level 2 to 3 restarts nothing.
TEST_F(OruRainAmbienceTest, LevelTwoToThreeOnlyChangesVolumesAndFrequency) {
    Rain().AddPointByMaterial({100, 0, 0}, 99);
    EXPECT_EQ(Rain().GetPoints().back()->mKind, OruRainAmbience::kWood) << "a material past 26 is wood";
    Rain().SetLevel(2);
    Rain().Update({0, 0, 0}, Outdoors(5));
    IOruSoundObject* surface = Rain().GetSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_STREQ(surface->GetName(), "e_rain_street1.wav");
    EXPECT_EQ(Frequency(surface), 22050);
    // Measured before the level changes, since the same surface sound is about to be made louder
    // in place.
    const double before = Heard(0.1).left;
    Rain().SetLevel(3);
    EXPECT_EQ(Rain().GetSurface(), surface) << "the same sound";
    EXPECT_EQ(Frequency(surface), 28000);
    EXPECT_FLOAT_EQ(dynamic_cast<OruSoundObject*>(surface)->GetScale(), 0.45f);
    // The volumes differ by 0.45 / 0.35, about 1.29 times, so asking for 1.2 leaves room for
    // variation between two stretches of the loop.
    EXPECT_GT(Heard(0.1).left, before * 1.2) << "0.45 against 0.35";
    // Level 0 acts without an Update: the surface pointer is gone at once and no fading tail is
    // left to hear.
    Rain().SetLevel(0);
    EXPECT_EQ(Rain().GetSurface(), nullptr);
    EXPECT_NEAR(Heard(0.1).left, 0.0, 1e-6);
}

// A dripping point plays for an outdoor listener closer than 30 units and goes at 30.
TEST_F(OruRainAmbienceTest, AnOutdoorListenerHearsAMetalPointWithinThirtyUnits) {
    Rain().AddPointByName({0, 0, 0}, "rain_tag_metal_roof");
    Rain().SetLevel(2);
    const struct {
        const char* name;
        float x;
        bool sounding;
    } cases[] = {
        {"29 units away", 29.0f, true}, {"exactly 30: squared distance 900", 30.0f, false},
        {"back at 29", 29.0f, true},    {"1 unit", 1.0f, true},
        {"40 units", 40.0f, false},
    };
    // The cases share one point and run in order, so each starts from the state the last one left.
    // 29 squared is 841 and plays, 30 squared is 900 and does not, and the second 29 shows that a
    // stopped point starts again.
    for (const auto& c : cases) {
        Rain().Update({c.x, 0, 0}, Outdoors(1));
        const IOruSoundObject* point = Rain().GetPoints().front()->mSound;
        EXPECT_EQ(point != nullptr, c.sounding) << c.name;
        if (point) {
            EXPECT_STREQ(point->GetName(), "e_rain_tin.wav") << c.name;
            EXPECT_EQ(Frequency(point), 22050) << c.name;
        }
    }
    // The last case left the point silent at 40 units, so this shows that being indoors keeps it
    // from starting even 1 unit away.
    Rain().Update({1, 0, 0}, Indoors(false, false));
    EXPECT_EQ(Rain().GetPoints().front()->mSound, nullptr) << "indoors no point is heard";
}

// Indoors the rain patters on the roof 0.75 above the listener, quieter where a wide opening
// lets the outside in.
TEST_F(OruRainAmbienceTest, IndoorsTheRoofSoundsJustAboveTheListener) {
    // The point is there only because a level waits for one; at 500 units it stays out of what is
    // checked.
    Rain().AddPointByName({500, 0, 0}, "rain_tag_");
    const struct {
        const char* name;
        bool flagA, flagB;
        int32_t level;
        float volume;
    } cases[] = {
        {"an opening, not a doorway", true, false, 2, 0.15f},
        {"closed in", false, false, 2, 0.5f},
        {"both flags", true, true, 2, 0.5f},
        {"closed in, heavy rain", false, false, 3, 0.6f},
        {"an opening, heavy rain", true, false, 3, 0.18f},
    };
    // Only the first flag without the second lowers the volume, to three tenths: 0.5 becomes 0.15
    // at level 2 and 0.6 becomes 0.18 at level 3. With both flags set the full volume stays.
    for (const auto& c : cases) {
        Rain().SetLevel(c.level);
        // Going outdoors first drops the indoor sound of the case before, so each case starts a
        // new one at its own position and volume.
        Rain().Update({0, 0, 10}, Outdoors(1));
        Rain().Update({3, 4, 1}, Indoors(c.flagA, c.flagB));
        IOruSoundObject* around = Rain().GetAround();
        ASSERT_NE(around, nullptr) << c.name;
        EXPECT_STREQ(around->GetName(), c.level == 1 ? "e_rain_tin2.wav" : "e_rain_tin.wav") << "a tin roof";
        EXPECT_FLOAT_EQ(dynamic_cast<OruSoundObject*>(around)->GetScale(), c.volume) << c.name;
        const KvVector3 at = around->GetParams().mSourcePosition;
        EXPECT_FLOAT_EQ(at.x, 3.0f);
        // The listener's height of 1 plus 0.75; the height of 10 from the outdoor update must not
        // linger.
        EXPECT_FLOAT_EQ(at.z, 1.75f) << c.name;
        EXPECT_FLOAT_EQ(Rain().AroundVolume(), c.volume);
    }
    Rain().Update({0, 0, 10}, Outdoors(1));
    EXPECT_EQ(Rain().GetAround(), nullptr) << "outdoors it goes";
}

} // namespace
