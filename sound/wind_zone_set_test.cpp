/*
 * Checks the wind zones from the bare arithmetic up to the running sound manager. The first tests
 * feed Loudness and Finish with tables of cases and compare the numbers. The later ones lay out
 * zones, move the listener and step the manager, then look at which winds WindZoneSet holds and
 * what strength the effects received. Those steps build on each other, so their order matters.
 */
#include "sound/wind_zone_set.h"

#include <gtest/gtest.h>

#include "sound/wind_ambience.h"
#include "testsupport/sound/ambience_world.h"

namespace {

// Ten open openings would give 1.0 and are held to 0.4. Standing in one adds 0.6, and that 1.0 is
// capped at 0.95. One opening and one entrance give 0.1 + 0.2 = 0.3 with the flag and 0.1 without
// it.
TEST(WindZoneSetLoudness, TheWindIsMuffledByWhatClosesTheListenerIn) {
    const struct {
        const char* name;
        uint8_t outdoor, flagA, outdoorSide;
        int32_t roomOpenings, openOpenings, openEntrances;
        // A squared distance: 25 means five units, and 100 lies beyond the 6 units within which
        // nearness counts.
        float nearest;
        float loudness;
    } cases[] = {
        {"outdoors", 1, 0, 0, 0, 0, 0, 0.0f, 1.0f},
        {"ten open openings, far from them", 0, 0, 1, 0, 10, 0, 100.0f, 0.4f},
        {"ten open openings, standing in one", 0, 0, 1, 0, 10, 0, 0.0f, 0.95f},
        {"capped, and still a murmur without a side to the outside", 0, 0, 0, 0, 10, 0, 0.0f, 0.08f},
        {"shut openings raise it to 0.1, then the murmur", 0, 0, 0, 2, 0, 0, 100.0f, 0.08f},
        {"shut openings raise it to 0.1 with a side outside", 0, 0, 1, 2, 0, 0, 100.0f, 0.1f},
        {"entrances count with the flag", 0, 1, 1, 0, 1, 1, 100.0f, 0.3f},
        {"entrances need the flag", 0, 0, 1, 0, 1, 1, 100.0f, 0.1f},
        {"nothing open, nothing near: silent enough as it is", 0, 0, 0, 0, 0, 0, 100.0f, 0.0f},
        {"five units from an opening", 0, 0, 1, 0, 2, 0, 25.0f, 0.3f},
    };
    for (const auto& c : cases) {
        KvListenerEnvironment at;
        at.mOutdoor = c.outdoor;
        at.mFlagA = c.flagA;
        at.mOutdoorSide = c.outdoorSide;
        at.mRoomOpenings = c.roomOpenings;
        at.mOpenOpenings = c.openOpenings;
        at.mOpenEntrances = c.openEntrances;
        at.mNearestOpenSquared = c.nearest;
        EXPECT_NEAR(WindZoneSet::Loudness(at), c.loudness, 1e-6f) << c.name;
    }
}

class WindZoneSetTest : public AmbienceTest {
protected:
    // Loudness returns 1 for outdoors before it reads another field, so the rest can keep their
    // defaults.
    KvListenerEnvironment Outdoors() const {
        KvListenerEnvironment at;
        at.mOutdoor = 1;
        return at;
    }
};

// Outside the zones the wind is weaker than theirs: the mean of the zones' types over the
// entries, less one, never stronger than Windy_0 nor weaker than Breezy_0.
TEST_F(WindZoneSetTest, TheGroundOutsideTheZonesGetsAWeakerWind) {
    // Two zones of type 8 give 16 / 3 = 5, less one is 4, held to 3. A single zone of type 0 gives
    // 0 / 2 - 1 = -1, held to 0.
    const struct {
        const char* name;
        std::vector<int32_t> types;
        int32_t outside;
    } cases[] = {
        {"one Windy_0 zone", {3}, 0},
        {"two Gusty_2 zones", {8, 8}, 3},
        {"a Breezy_0 zone: no wrap to a strong wind", {0}, 0},
        {"three Breezy_2 zones", {2, 2, 2}, 0},
        {"Gusty_0 and Windy_2", {6, 5}, 2},
    };
    for (const auto& c : cases) {
        WindZoneSet wind(mSound);
        for (size_t i = 0; i < c.types.size(); ++i) {
            ASSERT_TRUE(wind.AddEntry(static_cast<int32_t>(i), c.types[i]));
        }
        EXPECT_TRUE(wind.Finish()) << c.name;
        EXPECT_EQ(wind.GetWindType(0), c.outside) << c.name;
    }
    WindZoneSet full(mSound);
    // Starting from 1 adds 38 zones, which fill the set together with entry 0.
    for (int32_t i = 1; i < WindZoneSet::kMaxEntries; ++i) {
        ASSERT_TRUE(full.AddEntry(i, 4));
    }
    EXPECT_FALSE(full.AddEntry(99, 4)) << "39 entries, the default among them";
}

// A map without wind zones has no wind at all, and the effects manager hears so.
TEST_F(WindZoneSetTest, WithoutWindZonesAllIsSilentAndTheEffectsHearFalse) {
    mWorld.mSurroundings = Outdoors();
    Zone(0, {0, 0, 0}, {10, 10, 0}, 6);
    mSound.StartLowAmbience();
    ASSERT_EQ(mEffects.mWindZones, std::vector<uint8_t>{0});
    ASSERT_NE(mSound.GetWindZones(), nullptr);
    // A new set counts 1 for its default entry, so 0 shows that Finish ran and found no zone.
    EXPECT_EQ(mSound.GetWindZones()->GetCount(), 0);
    MoveListener({5, 5, 1});
    mSound.Step(1.0f);
    EXPECT_EQ(mSound.GetWindZones()->GetCurrent(), nullptr);
    EXPECT_EQ(mEffects.mStrengths.back(), 0.0f);
}

// Walking from the open ground into a gusty zone and back: the wind of each place fades in as
// the last fades out, and coming back to a wind still fading brings that one back. The effects
// manager hears the louder of the wind and a quarter of the rain every frame.
TEST_F(WindZoneSetTest, TheWindFollowsTheZonesAndTheEffectsHearTheWeatherEachFrame) {
    mWorld.mSurroundings = Outdoors();
    Zone(0, {0, 0, 0}, {10, 10, 0}, 31);
    Zone(0, {20, 0, 0}, {30, 10, 0}, 31);
    // This point lies outside both boxes, so the wind comes from entry 0, which Finish worked out
    // from the two zones.
    MoveListener({50, 50, 1});
    ASSERT_EQ(mEffects.mWindZones, std::vector<uint8_t>{1});
    const WindZoneSet& wind = *mSound.GetWindZones();
    ASSERT_NE(wind.GetCurrent(), nullptr);
    EXPECT_EQ(wind.GetCurrent()->GetCondition(), 3) << "Windy_0 outside two Gusty_2 zones";
    EXPECT_EQ(wind.GetSelectedZone(), WindZoneSet::kDefaultZone);
    EXPECT_GT(Heard(0.2).left, 0.001) << "the base layer fades in";

    // The over layer of condition 3 stays off for at least 12 s at first, so the level is 0.3 for
    // the condition and 0.02 for the base.
    mSound.Step(0.5f);
    const float outside = wind.GetVolume();
    EXPECT_NEAR(outside, 0.3f + 0.02f, 1e-6f) << "Windy_0 with its base playing";
    EXPECT_FLOAT_EQ(mEffects.mStrengths.back(), outside);
    mSound.SetRainLevel(2);
    mSound.Step(0.1f);
    EXPECT_FLOAT_EQ(mEffects.mStrengths.back(), 0.5f) << "a quarter of rain level 2 beats the wind";

    // Inside the second box the type changes from 3 to 8, so Select moves the old wind to mFading
    // and makes a new one. The zone reported is the number stored in the entry, not the entry's
    // own place in the set.
    MoveListener({25, 5, 1});
    ASSERT_NE(wind.GetCurrent(), nullptr);
    EXPECT_EQ(wind.GetCurrent()->GetCondition(), 8);
    ASSERT_NE(wind.GetFading(), nullptr);
    EXPECT_EQ(wind.GetFading()->GetCondition(), 3);
    EXPECT_EQ(wind.GetSelectedZone(), 1);
    // The address is kept to tell the same wind brought back from a new one of equal condition.
    const OruWindAmbience* windy = wind.GetFading();
    // Outside again, type 3 matches the fading wind, so Select swaps the two instead of making a
    // third.
    MoveListener({50, 51, 1});
    EXPECT_EQ(wind.GetCurrent(), windy) << "the fading wind comes back rather than a new one";
    EXPECT_EQ(wind.GetFading()->GetCondition(), 8);
    EXPECT_FALSE(wind.GetFading()->IsActive()) << "a wind still coming in goes at once";
    // The called-off wind has no sounds left but is still held; the update within this step drops
    // it.
    mSound.Step(0.1f);
    EXPECT_EQ(wind.GetFading(), nullptr);
}

} // namespace
