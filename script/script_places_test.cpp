// Places, bindings, temporary handles and texts of the script manager.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "testsupport/script/script_test_world.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_scene.h"

namespace {

// For type 0, a and b are opposite corners of a box in either order; for type 1, a is the centre
// of a sphere and b a point on its surface.
SetupFileZoneEntry PlZone(int32_t scriptId, int32_t type, const KvVector3& a, const KvVector3& b,
                          int32_t level) {
    SetupFileZoneEntry zone;
    zone.mScriptId = scriptId;
    zone.mType = type;
    zone.mPos0 = a;
    zone.mPos1 = b;
    zone.mLvl = level;
    return zone;
}

// The scene's plan floors are 0 and 3; the level the objects stand on carries floor 3 only.
class ScriptPlacesTest : public ::testing::Test {
protected:
    // Swaps the fixture's own scene into the global that IsObjectInLocation reads. Level index 0
    // then means height 0 and index 1 means height 3, so only index 1 matches mUpper.
    void SetUp() override {
        mPreviousScene = gKvSimScene;
        mScene.mElevations.Add(0.0f);
        mScene.mElevations.Add(3.0f);
        gKvSimScene = &mScene;
        mUpper.mPlanFloorTags.Add(3.0f);
    }
    // Runs before the fixture's members are destroyed, so the global does not keep pointing at a
    // dead mScene.
    void TearDown() override { gKvSimScene = mPreviousScene; }

    ScrTestWorld mWorld;
    OruScriptMgr mScript;
    KvSimScene mScene;
    KvSimScene* mPreviousScene = nullptr;
    KvSimLevel mUpper;
};

TEST_F(ScriptPlacesTest, ALocationIdResolvesFromObjectsThenEffectsThenAliasesThenZones) {
    mWorld.AddObject(40, KvVector3(7, 8, 9));
    mScript.GetObjectIds()[1] = 40;
    mScript.GetObjectIds()[6] = 41; // no such object
    SetupFileEffectEntry effect;
    effect.mScriptId = 2;
    effect.mPos = KvVector3(-1, -2, -3);
    mWorld.Setup().mEffects.Add(effect);
    // Zones 1 and 2 are decoys: they share their ids with the bound object and the effect, and
    // would resolve to boxes if the search order were wrong.
    mWorld.Setup().mZones.Add(PlZone(1, 0, KvVector3(0, 0, 0), KvVector3(1, 1, 1), 0));
    mWorld.Setup().mZones.Add(PlZone(2, 0, KvVector3(0, 0, 0), KvVector3(1, 1, 1), 0));
    // The corners are mixed on purpose: x and y run downwards while z runs upwards, so the box has
    // to be sorted into (2, 1, 0) to (4, 5, 9).
    mWorld.Setup().mZones.Add(PlZone(3, 0, KvVector3(4, 5, 0), KvVector3(2, 1, 9), 1));
    mWorld.Setup().mZones.Add(PlZone(4, 1, KvVector3(1, 1, 1), KvVector3(4, 5, 1), -1));
    // Id 2 also belongs to the effect, which must win; id 5 belongs to nothing else, so only its
    // alias can lead to zone 4.
    mScript.GetLocationAliases()[2] = 3;
    mScript.GetLocationAliases()[5] = 4;

    const struct {
        int32_t mId;
        bool mResolves;
        int32_t mKind;
        KvVector3 mCentre;
        float mRadius;
        int32_t mLevel;
    } cases[] = {
        {1, true, ScriptLocation::kSphere, KvVector3(7, 8, 9), 0.0f, -1},    // object before zone 1
        {2, true, ScriptLocation::kSphere, KvVector3(-1, -2, -3), 0.0f, -1}, // effect before alias
        {5, true, ScriptLocation::kSphere, KvVector3(1, 1, 1), 5.0f, -1},    // alias to zone 4
        {3, true, ScriptLocation::kBox, KvVector3(), 0.0f, 1},
        {6, false, 0, KvVector3(), 0.0f, -1}, // bound to an object that is gone
        {9, false, 0, KvVector3(), 0.0f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mId);
        ScriptLocation location;
        ASSERT_EQ(mScript.ResolveLocation(c.mId, location), c.mResolves);
        if (!c.mResolves) {
            continue;
        }
        EXPECT_EQ(location.mKind, c.mKind);
        EXPECT_EQ(location.mLevel, c.mLevel);
        if (c.mKind == ScriptLocation::kSphere) {
            EXPECT_EQ(location.mCentre, c.mCentre);
            // The radius comes from FastSqrt, so it is compared with a tolerance; the centre is
            // copied and must match exactly.
            EXPECT_NEAR(location.mRadius, c.mRadius, 0.01f);
        } else {
            EXPECT_EQ(location.mBox.mMin, KvVector3(2, 1, 0));
            EXPECT_EQ(location.mBox.mMax, KvVector3(4, 5, 9));
        }
    }
}

TEST_F(ScriptPlacesTest, AnObjectIsInsideABoxInXAndYAndStrictlyInsideASphere) {
    ScriptLocation box;
    box.mKind = ScriptLocation::kBox;
    box.mBox.SetFromCorners(KvVector3(0, 0, 0), KvVector3(2, 2, 1));
    ScriptLocation ball;
    // Kind and level keep their defaults, and the cases rely on these meaning a sphere without a
    // level, measured in 3D.
    ball.mCentre = KvVector3(0, 0, 0);
    ball.mRadius = 2.0f;
    ScriptLocation upperBall = ball;
    upperBall.mLevel = 1;
    ScriptLocation groundBall = ball;
    groundBall.mLevel = 0;
    // The table has two entries, so 2 is the first index out of range and must be refused before
    // the lookup.
    ScriptLocation pastTheTable = ball;
    pastTheTable.mLevel = 2;

    const struct {
        const char* mName;
        KvVector3 mAt;
        bool mOnUpperLevel;
        const ScriptLocation& mLocation;
        bool mInside;
    } cases[] = {
        {"box, far above it", KvVector3(1, 1, 50), false, box, true},
        {"box, on its edge", KvVector3(2, 1, 0), false, box, true},
        {"box, beside it", KvVector3(3, 1, 0), false, box, false},
        {"sphere, inside", KvVector3(1, 1, 1), false, ball, true},
        {"sphere, on its surface", KvVector3(2, 0, 0), false, ball, false},
        {"sphere in 3D, above it", KvVector3(0, 0, 3), false, ball, false},
        {"level sphere, above it in x and y", KvVector3(0, 0, 30), true, upperBall, true},
        {"level sphere, on a level without that floor", KvVector3(0, 0, 30), true, groundBall, false},
        {"level sphere, without a level", KvVector3(0, 0, 0), false, upperBall, false},
        {"level sphere, a level past the table", KvVector3(0, 0, 0), true, pastTheTable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        // Every case adds another object under id 50, so the lookup has to give the newest one.
        ScrTestObject* object = mWorld.AddObject(50, c.mAt);
        object->mLevel = c.mOnUpperLevel ? &mUpper : nullptr;
        EXPECT_EQ(mScript.IsObjectInLocation(50, c.mLocation), c.mInside);
    }
    // Without plan floors a level sphere is tested in x and y only.
    mScene.mElevations.SetSize(0);
    // This object has no level set. It passes only because an empty elevation table ends the test
    // before the floor check; in x and y its distance is 0.
    mWorld.AddObject(50, KvVector3(0, 0, 30));
    EXPECT_TRUE(mScript.IsObjectInLocation(50, groundBall));
    EXPECT_FALSE(mScript.IsObjectInLocation(51, groundBall)) << "no such object";
    // The last object added is the one that id 50 now leads to.
    mWorld.mObjectsOwned.back()->mDead = true;
    EXPECT_FALSE(mScript.IsObjectInLocation(50, groundBall)) << "a dead soldier";
}

TEST_F(ScriptPlacesTest, UnitCountsVisitEveryTeamAndSkipTheDeadAndBadAddresses) {
    // Company 0: platoons of two fire teams each; company 1 a decoy of the same shape.
    for (int32_t c = 0; c < 2; ++c) {
        MPCompanyRecord* company = mWorld.AddCompany(c == 0 ? "Alpha Co" : "Bravo Co");
        for (int32_t p = 0; p < 2; ++p) {
            MPPlatoonRecord* platoon = ScrTestWorld::AddPlatoon(company, "_Platoon");
            for (int32_t t = 0; t < 2; ++t) {
                // The id spells out the place in the roster: company 0, platoon 1, team 1 gives
                // 112, and its second soldier is 113.
                const int32_t id = 100 * (c + 1) + 10 * p + 2 * t;
                ScrTestWorld::AddTeam(platoon, "_Alpha", {id, id + 1});
                mWorld.AddObject(id, KvVector3(0, 0, 0));
                // In company 1 the second soldier of each team stands 50 away, outside the radius
                // of 1, so its counts are half the roster: 1, 2 and 4.
                mWorld.AddObject(id + 1, KvVector3(c == 0 ? 0.0f : 50.0f, 0, 0));
            }
        }
    }
    mWorld.mObjectsOwned[1]->mDead = true; // soldier 101
    ScriptLocation here;
    here.mRadius = 1.0f;
    // An address holds the company in the top byte, then the platoon, then the team. Each count
    // reads only the bytes down to its own level, so 0x0000FF00 finds no team but still 3 in
    // platoon 0. Company 0 has eight soldiers, and the dead one brings it to 7.
    const struct {
        uint32_t mAddress;
        int32_t mTeam;
        int32_t mPlatoon;
        int32_t mCompany;
    } cases[] = {
        {0x00000000u, 1, 3, 7},
        {0x00000100u, 2, 3, 7},
        {0x00010100u, 2, 4, 7},
        {0x01000000u, 1, 2, 4},
        // A byte at or past its array's count names nothing, 0xFF included.
        {0x0000FF00u, 0, 3, 7},
        {0x00020000u, 0, 0, 7},
        {0x02000000u, 0, 0, 0},
        {0xFFFFFF00u, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mAddress);
        EXPECT_EQ(mScript.CountTeamInLocation(c.mAddress, here), c.mTeam);
        EXPECT_EQ(mScript.CountPlatoonInLocation(c.mAddress, here), c.mPlatoon);
        EXPECT_EQ(mScript.CountCompanyInLocation(c.mAddress, here), c.mCompany);
    }
    std::vector<int32_t> visited;
    // The walk itself does not skip the dead: 101 is visited here, and it is the location test
    // that leaves it out of the counts. The 0xFF bytes for platoon and team do not matter to a
    // walk over the company.
    mScript.ForEachCompanyMember(0x00FFFF00u, [&](int32_t id) { visited.push_back(id); });
    EXPECT_EQ(visited, (std::vector<int32_t>{100, 101, 102, 103, 110, 111, 112, 113}));
}

TEST_F(ScriptPlacesTest, TheDependencyListBindsTheFirstUnitOfEachNameAndTheFirstEntryOfEachId) {
    MPCompanyRecord* zero = mWorld.AddCompany("Alpha Co");
    // This platoon has no teams, so the search for "_Red" has to go on past company 0.
    ScrTestWorld::AddPlatoon(zero, "_Platoon1");
    MPCompanyRecord* one = mWorld.AddCompany("Bravo Co");
    ScrTestWorld::AddTeam(ScrTestWorld::AddPlatoon(one, "_Platoon1"), "_Red", {});
    MPCompanyRecord* two = mWorld.AddCompany("Charlie Co");
    ScrTestWorld::AddPlatoon(two, "_Platoon1");
    MPPlatoonRecord* target = ScrTestWorld::AddPlatoon(two, "_Platoon2");
    ScrTestWorld::AddTeam(target, "_Red", {});
    ScrTestWorld::AddTeam(target, "_Blue", {});
    const auto add = [this](int32_t kind, const char* tag, uint32_t id) {
        ScriptDependency entry;
        entry.mTag = KvString(tag);
        entry.mId = id;
        mWorld.Script().mDependencies[kind].Add(entry);
    };
    add(ScriptData::kDependency_Team, "_Red", 1);
    add(ScriptData::kDependency_Team, "_Blue", 2);
    add(ScriptData::kDependency_Team, "_Blue", 1); // the id is taken: the first binding stays
    add(ScriptData::kDependency_Platoon, "_Platoon2", 3);
    add(ScriptData::kDependency_Company, "Charlie Co", 4);
    // No company has this name, so id 5 must be missing from the map and not bound to some default
    // address.
    add(ScriptData::kDependency_Company, "Nobody", 5);
    // A zone entry makes no unit address, even though its tag is also the name of a team.
    add(ScriptData::kDependency_Zone, "_Red", 6);
    mScript.BindDependencies();
    // Bytes below the named level are filled with 0xFF: "_Platoon2" becomes 0x0201FF00 and
    // "Charlie Co" 0x02FFFF00, while the team "_Blue" is 0x02010100.
    const std::map<int32_t, uint32_t> expected = {
        {1, 1u << 24 | 0u << 16 | 0u << 8}, // the lower company's "_Red"
        {2, 2u << 24 | 1u << 16 | 1u << 8},
        {3, 2u << 24 | 1u << 16 | 0xFF00u},
        {4, 2u << 24 | 0xFFFF00u},
    };
    EXPECT_EQ(mScript.GetUnitAddresses(), expected);
    EXPECT_TRUE(mScript.GetObjectIds().empty());
}

TEST_F(ScriptPlacesTest, TemporariesShareOneRunOfKeysAndAllGoAtTheEndOfTheBlock) {
    // A lasting binding below the temporary range, which the clearing must leave in place.
    mScript.GetObjectIds()[7] = 70;
    EXPECT_EQ(mScript.BindTempObject(11), OruScriptMgr::kFirstTempId);
    EXPECT_EQ(mScript.BindTempObject(12), OruScriptMgr::kFirstTempId + 1);
    EXPECT_EQ(mScript.BindTempUnit(0x01020300u), OruScriptMgr::kFirstTempId + 2);
    EXPECT_EQ(mScript.BindTempZone(4), OruScriptMgr::kFirstTempId + 3);
    // Strings count on their own: after four bindings the first temporary string still gets the
    // first key.
    EXPECT_EQ(mScript.MakeTempString(KvString("temp")), OruScriptMgr::kFirstTempId);
    EXPECT_EQ(mScript.GetUnitAddresses().at(OruScriptMgr::kFirstTempId + 2), 0x01020300u);
    mScript.ClearTempEntries();
    EXPECT_EQ(mScript.GetObjectIds(), (std::map<int32_t, int32_t>{{7, 70}}));
    EXPECT_TRUE(mScript.GetUnitAddresses().empty());
    // Temporary zones are kept as location aliases, so this map has to be emptied as well.
    EXPECT_TRUE(mScript.GetLocationAliases().empty());
    KvString text;
    EXPECT_FALSE(mScript.FindString(OruScriptMgr::kFirstTempId, text));
    // Clearing also winds the counter back, so the next block starts from the first key again.
    EXPECT_EQ(mScript.BindTempUnit(1), OruScriptMgr::kFirstTempId);
}

TEST_F(ScriptPlacesTest, StringsBeginningWithAQuestionMarkAreNumberedInTheMissionsTable) {
    mWorld.Script().mTable = 12;
    OruCompiledScriptWriter writer;
    // Id 9 is written before id 5, yet 5 gets entry 0 and 9 gets entry 1: the numbers follow the
    // order of the ids, and the plain string 7 takes none.
    writer.AddString(9, "?Second text");
    writer.AddString(5, "?First text");
    writer.AddString(7, "plain");
    ASSERT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
    EXPECT_EQ(mScript.GetStringResources(),
              (std::map<int32_t, uint32_t>{{5, (12u << 20) + 0}, {9, (12u << 20) + 1}}));
    int32_t resource = -1;
    EXPECT_FALSE(mScript.GetStringResourceId(7, resource));
    KvString text("kept");
    // The question mark is only a marker and is dropped from the text handed out.
    mScript.GetScriptString(9, text);
    EXPECT_STREQ(text.Chars(), "Second text");
    mScript.GetScriptString(8, text);
    EXPECT_STREQ(text.Chars(), "Second text") << "an id the script lacks leaves the text";

    // Without a table there is nothing to number into, and the second load must also drop the
    // numbers left by the first.
    mWorld.Script().mTable = -1;
    ASSERT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
    EXPECT_TRUE(mScript.GetStringResources().empty());
}

} // namespace
