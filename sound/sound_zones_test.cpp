/*
 * Checks the zone geometry on its own, then the tables built from a zone list, and last the
 * environment the sound manager reports as the listener walks about. The later tests share the
 * world, mission setup, sound manager and log of their fixture. Zones are known by their place in
 * the list, so the order of the Zone calls decides the indices and log texts expected afterwards.
 */
#include "sound/sound_zones.h"

#include <gtest/gtest.h>

#include "testsupport/sound/ambience_world.h"

namespace {

// Sets just the fields the geometry reads; sound mark and environment keep their defaults, which
// OruIsPointInZone never looks at.
SetupFileZoneEntry ZoneOf(int32_t type, KvVector3 pos0, KvVector3 pos1) {
    SetupFileZoneEntry zone;
    zone.mType = type;
    zone.mPos0 = pos0;
    zone.mPos1 = pos1;
    return zone;
}

TEST(OruIsPointInZone, CirclesHoldTheirRimBoxesEitherCornerOrderAndHeightNeverCounts) {
    KvArray<SetupFileZoneEntry> zones(4);
    zones.Add(ZoneOf(kSoundZoneCircle, {10, 10, 0}, {13, 10, 0}));
    zones.Add(ZoneOf(0, {-2, -2, 0}, {2, 1, 0}));
    // The same box as the one before with its corners exchanged, and at heights 5 and 9, so that a
    // point at -40 shows that height is left out.
    zones.Add(ZoneOf(0, {2, 1, 5}, {-2, -2, 9}));
    // The diagonal case uses 3 / sqrt(2), about 2.12132, on both axes: the two squares add up to
    // the circle's 9 within rounding.
    const struct {
        const char* name;
        int32_t zone;
        KvVector3 point;
        bool inside;
    } cases[] = {
        {"on the circle's rim", 0, {10, 13, 0}, true},
        {"just past the rim", 0, {10, 13.01f, 0}, false},
        {"the rim, diagonally", 0, {10 - 2.1213203f, 10 - 2.1213202f, 0}, true},
        {"far above the circle", 0, {11, 10, 500}, true},
        {"the box's corner", 1, {2, 1, 0}, true},
        {"the box's far corner", 1, {-2, -2, 0}, true},
        {"beside the box", 1, {2.01f, 0, 0}, false},
        {"swapped corners, the same corner", 2, {2, 1, 0}, true},
        {"swapped corners, the far corner, low", 2, {-2, -2, -40}, true},
        {"swapped corners, beside", 2, {0, 1.01f, 7}, false},
        {"an index past the list", 3, {0, 0, 0}, false},
        {"a negative index", -1, {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OruIsPointInZone(c.point, c.zone, zones), c.inside) << c.name;
    }
    // With no zones even index 0 is out of range, so the check has to come before the list is
    // read.
    EXPECT_FALSE(OruIsPointInZone({0, 0, 0}, 0, KvArray<SetupFileZoneEntry>(1))) << "no zones at all";
}

class OruSoundZonesTest : public AmbienceTest {};

// The table takes the room zones in order and the wind zones apart; what cannot be a zone of a
// room is said once and skipped.
TEST_F(OruSoundZonesTest, TheTablesTakeTheSoundZonesAndSkipWhatIsOutOfRange) {
    mWorld.mRooms = {{0, 0, 10, 10, 3, 3}, {10, 0, 20, 10, 4, 104}};
    // Each call adds the next index, from 0 here to 6 for the zone in no room; the log lines
    // checked below name zones by it.
    Zone(0, {1, 1, 0}, {5, 5, 0}, 6);
    Zone(0, {2, 2, 0}, {8, 8, 0}, 8);        // the same room, listed second
    Zone(0, {12, 1, 0}, {15, 5, 0}, 26);     // wind
    Zone(0, {1, 1, 0}, {5, 5, 0}, 7, false); // not a sound zone
    Zone(7, {1, 1, 0}, {5, 5, 0}, 6);        // no such shape
    Zone(0, {1, 1, 0}, {5, 5, 0}, 60);       // no such environment
    Zone(0, {-9, -9, 0}, {-5, -5, 0}, 6);    // in no room
    OruSoundZones zones;
    WindZoneSet wind(mSound);
    zones.Build(mSetup.mZones, mWorld, wind);
    ASSERT_EQ(zones.GetCount(), 2);
    EXPECT_EQ(zones.GetEntry(0).mZone, 0);
    EXPECT_EQ(zones.GetEntry(0).mRoom, 3);
    EXPECT_EQ(zones.GetEntry(1).mEnvironment, 8);
    ASSERT_EQ(wind.GetCount(), 2);
    EXPECT_EQ(wind.GetWindType(1), 26 - 23);
    // (3, 3) lies in both boxes of room 3, (7, 7) only in the second, which runs from 2 to 8.
    EXPECT_EQ(zones.Lookup(3, {3, 3, 0}, mSetup.mZones), 6) << "of two zones of the room, the first wins";
    EXPECT_EQ(zones.Lookup(3, {7, 7, 0}, mSetup.mZones), 8);
    EXPECT_EQ(zones.Lookup(4, {3, 3, 0}, mSetup.mZones), kNoZoneEnvironment) << "another room";
    EXPECT_EQ(zones.Lookup(3, {9, 9, 0}, mSetup.mZones), kNoZoneEnvironment);
    EXPECT_TRUE(mLog.Contains("SOUND: zone 4 has type 7, not a shape a zone can have; skipped"));
    EXPECT_TRUE(mLog.Contains("SOUND: zone 5 names environment 60, outside 0 to 47; skipped"));
    EXPECT_TRUE(mLog.Contains("SOUND: zone 6 lies in no room; its environment is skipped"));

    // All 45 zones are valid and lie in room 3, so 40 fill the table and index 40 is the first
    // turned away. Had Build kept the two entries of the first run, the log would name zone 38.
    mSetup.mZones = KvArray<SetupFileZoneEntry>(50);
    for (int32_t i = 0; i < 45; ++i) {
        Zone(0, {1, 1, 0}, {5, 5, 0}, 6);
    }
    zones.Build(mSetup.mZones, mWorld, wind);
    EXPECT_EQ(zones.GetCount(), OruSoundZones::kMaxEnvironmentZones);
    const std::string log = mLog.Text();
    // The same first and last position means one occurrence. Two failed searches would be equal as
    // well, so the next check proves the text is there.
    EXPECT_EQ(log.find("more than 40 zones"), log.rfind("more than 40 zones")) << "said once";
    EXPECT_TRUE(
        mLog.Contains("SOUND: more than 40 zones give rooms an environment; zone 40 and later are ignored"));
}

// Where the listener stands decides the room environment: a zone of his room first, then the
// room's own tag, then plain; a forest zone tells the wind it blows among trees.
TEST_F(OruSoundZonesTest, TheEnvironmentFollowsTheZoneThenTheRoomAndAForestZoneIsKnown) {
    mWorld.mRooms = {{0, 0, 10, 10, 3, 3}, {10, 0, 20, 10, 4, 4}, {20, 0, 30, 10, 5, 101}};
    // Rooms 3 and 4 get the tags 2 and 0; room 5 gets none, which is why a listener standing in it
    // hears the plain environment.
    Room(3, 2);
    Room(4, 0);
    // A circle of radius 2 around (5, 5): (5, 6) is one away and inside, (1, 9) is about 5.7 away
    // and falls back to the room's tag.
    Zone(kSoundZoneCircle, {5, 5, 0}, {7, 5, 0}, kForestEnvironment);
    Zone(0, {11, 1, 0}, {13, 3, 0}, 12);
    mSound.StartLowAmbience();
    const struct {
        const char* name;
        KvVector3 at;
        int32_t environment;
        bool forest;
    } cases[] = {
        {"the forest zone of room 3", {5, 6, 1}, kForestEnvironment, true},
        {"room 3 outside its zone", {1, 9, 1}, 2, false},
        {"the zone of room 4", {12, 2, 1}, 12, false},
        {"room 4 by its tag 0", {18, 8, 1}, 0, false},
        {"a room the list does not name", {25, 5, 1}, OruSoundMgr::kPlainEnvironment, false},
        {"outside every room", {50, 50, 1}, OruSoundMgr::kPlainEnvironment, false},
        {"back in the forest", {5, 4, 1}, kForestEnvironment, true},
    };
    // One listener goes through the cases in order, so the last one shows that the forest flag
    // comes back after having been cleared.
    for (const auto& c : cases) {
        MoveListener(c.at);
        EXPECT_EQ(mSound.GetEnvironment(), c.environment) << c.name;
        EXPECT_EQ(mSound.IsInForest(), c.forest) << c.name;
    }
}

} // namespace
