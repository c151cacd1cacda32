#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/files/game_type_file.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// The game record as placement reads it: mode, plain insertion, networked game type, team base.
class TsZoneState final : public OruDefaultStateMgr {
public:
    bool IsMultiplayer() const override { return mNetworked; }
    OruGameInfo* GetOruGameInfo() const override { return const_cast<OruGameInfo*>(&mInfo); }
    int32_t GetGameMode() const override { return mMode; }
    bool IsPlainInsertion() const override { return mPlain; }
    int32_t GetTeamBaseNumber(int32_t) const override { return mTeamBase; }

    bool mNetworked = false;
    int32_t mMode = 0;
    bool mPlain = false;
    // Counted from 1, as ZoneTeamBase expects, so the default 0 means a team without a base.
    int32_t mTeamBase = 0;
    OruGameInfo mInfo;
};

// Serves one mission whose setup starts without zones, and one game type under id 0. Any other id
// has no record, so the insertion rule for it is -1.
class TsZoneData final : public OruDefaultDataMgr {
public:
    TsZoneData() { mMission.mSetup = std::make_unique<SetupFile>(); }
    MissionFile* GetCurrentMission() override { return &mMission; }
    GameTypeFile* GetGameType(uint16_t id) const override {
        return id == 0 ? const_cast<GameTypeFile*>(&mGameType) : nullptr;
    }
    MissionFile mMission;
    GameTypeFile mGameType;
};

// A 20 x 20 floor at z 0: every zone inside it reaches a floor.
class InsertionZonesTest : public ::testing::Test {
protected:
    InsertionZonesTest() : mScene(TsFlatRoomScene("field", 0.0f, 0.0f, 20.0f, 20.0f, {}), true) {}
    void SetUp() override {
        // The managers installed below are members of the fixture and die with it, so the old
        // pointers are kept for TearDown to put back.
        mPreviousState = gIOruStateMgr;
        mPreviousData = gIOruDataMgr;
        mPreviousRules = gOruRulesMgr;
        gIOruStateMgr = &mState;
        gIOruDataMgr = &mData;
        gOruRulesMgr = &mRules;
        // A fixed seed makes the random draws repeat from run to run.
        GetGlobalRandom().Seed(7);
    }
    void TearDown() override {
        gOruRulesMgr = mPreviousRules;
        gIOruDataMgr = mPreviousData;
        gIOruStateMgr = mPreviousState;
    }
    // Adds a circle of radius 0.5 and returns the stored entry, so a test can set the number or
    // flag that makes the zone eligible. The facing 1.25 marks a placement that came from a zone.
    SetupFileZoneEntry& AddZone(const char* name, KvVector3 centre) {
        SetupFileZoneEntry zone;
        zone.mName = name;
        zone.mType = 1;
        zone.mPos0 = centre;
        zone.mPos1 = centre + KvVector3(0.5f, 0.0f, 0.0f);
        zone.mFacing = 1.25f;
        const int32_t i = mData.mMission.mSetup->mZones.Add(zone);
        return mData.mMission.mSetup->mZones[i];
    }

    TsLogCapture mLog;
    TsBuiltScene mScene;
    TsZoneState mState;
    TsZoneData mData;
    OruRulesMgr mRules;
    OruSimulationMgr mSim;
    IOruStateMgr* mPreviousState = nullptr;
    IOruDataMgr* mPreviousData = nullptr;
    OruRulesMgr* mPreviousRules = nullptr;
};

TEST_F(InsertionZonesTest, ZoneChoiceByGameModeAndTeam) {
    // The zones stand 4 apart in x with a radius of 0.5, so the x of the result alone shows which
    // one was chosen. They hang at height 5 to show that the point is dropped to the floor.
    AddZone("insertion", KvVector3(2, 2, 5)).mInsertion = 1;
    AddZone("point0", KvVector3(6, 2, 5)).mPoint = 0;
    AddZone("base0", KvVector3(10, 2, 5)).mBase = 0;
    AddZone("base2", KvVector3(14, 2, 5)).mBase = 2;
    AddZone("recon", KvVector3(18, 2, 5)).mReconIn = 1;

    struct Case {
        const char* what;
        bool networked;
        int32_t rule;
        int32_t mode;
        bool plain;
        int32_t teamBase;
        float expectX; // < 0: no zone, placed randomly with the log line
    };
    const Case cases[] = {
        {"plain insertion wins over the mode", false, 0, 3, true, 0, 2.0f},
        {"mode 2: the insertion zone", false, 0, 2, false, 0, 2.0f},
        {"mode 3: point of the side ordinal", false, 0, 3, false, 0, 6.0f},
        {"mode 4: base of the side ordinal", false, 0, 4, false, 0, 10.0f},
        {"mode 1: no zone", false, 0, 1, false, 0, -1.0f},
        {"rule 0: insertion point", true, 0, 0, false, 0, 6.0f},
        {"rule 1: the team's base (number 3 is base 2)", true, 1, 0, false, 3, 14.0f},
        {"rule 1: team without a base", true, 1, 0, false, 0, -1.0f},
        {"rule 1: base number beyond the order", true, 1, 0, false, 5, -1.0f},
        {"rule 1: negative base number", true, 1, 0, false, -7, -1.0f},
        {"rule 2: the recon zone", true, 2, 0, false, 0, 18.0f},
        {"rule 3: no zone", true, 3, 0, false, 0, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mState.mNetworked = c.networked;
        // 0xFFFF stands for no game type; with it the choice falls to plain insertion and the
        // mode.
        mState.mInfo.mGameTypeId = c.networked ? 0 : 0xFFFF;
        mData.mGameType.mInsertion = c.rule;
        mState.mMode = c.mode;
        mState.mPlain = c.plain;
        mState.mTeamBase = c.teamBase;
        mLog.Clear();
        // Starts far outside the field, so a position that was never written fails the height
        // check.
        KvVector3 position(100, 100, 100);
        float facing = 0.0f;
        // Company 0 has the side ordinal 0, which leads to point 0 in mode 3 and base 0 in mode 4.
        // Player 3 matters for the team base rule alone.
        mSim.PlaceInInsertionZone(position, facing, 0, 3);
        if (c.expectX >= 0.0f) {
            // The zone's radius of 0.5 plus a little room for rounding.
            EXPECT_NEAR(position.x, c.expectX, 0.51f);
            EXPECT_FLOAT_EQ(position.z, 0.01f);
            EXPECT_FLOAT_EQ(facing, 1.25f);
            EXPECT_FALSE(mLog.Contains("Not enough insertion zones!"));
        } else {
            EXPECT_TRUE(mLog.Contains("Not enough insertion zones!"));
            // Randomly placed: on the floor, never left where it was.
            EXPECT_FLOAT_EQ(position.z, 0.01f);
        }
    }
    mState.mNetworked = true;
    mState.mInfo.mGameTypeId = 0;
    mData.mGameType.mInsertion = 1;
    // Number 9 becomes base 8, outside 0 to 3, so ZoneTeamBase must log its own line besides the
    // general one.
    mState.mTeamBase = 9;
    mLog.Clear();
    KvVector3 position;
    float facing = 0.0f;
    mSim.PlaceInInsertionZone(position, facing, 0, 3);
    EXPECT_TRUE(mLog.Contains("has no base in 0 to 3"));
}

TEST_F(InsertionZonesTest, ZoneWithoutFloorIsOutOfPlay) {
    // The zone is flagged and will be chosen, but the field ends at 20, so none of the draws can
    // find a floor.
    SetupFileZoneEntry& zone = AddZone("far away", KvVector3(500, 500, 0));
    zone.mInsertion = 1;
    mState.mMode = 2;
    KvVector3 position;
    float facing = 0.0f;
    mSim.PlaceInInsertionZone(position, facing, 0, -1);
    EXPECT_TRUE(mLog.Contains("Insertion zone out of play area - placing randomly"));
    EXPECT_FALSE(mLog.Contains("Not enough insertion zones!"));
    EXPECT_FLOAT_EQ(position.z, 0.01f);
    // Within the field again, which shows that the fallback replaced the zone's own coordinates.
    EXPECT_GE(position.x, 0.0f);
    EXPECT_LE(position.x, 20.0f);
}

TEST_F(InsertionZonesTest, RespawnNeedsAllTwelveSubZones) {
    mState.mMode = 4;
    // Four bases with three sub-zones each take numbers 4 to 15. Each zone's x equals its number,
    // so the position reveals the sub-zone drawn.
    for (int32_t base = 4; base < 16; ++base) {
        AddZone("respawn", KvVector3(static_cast<float>(base), 5, 3)).mBase = base;
    }
    KvVector3 position;
    float facing = 0.0f;
    mSim.PlaceInRespawnZone(position, facing, 0, -1);
    EXPECT_FALSE(mLog.Contains("Not enough insertion zones!"));
    // Base 0, sub-zone 0 to 2: zones 4 to 6.
    EXPECT_GE(position.x, 3.4f);
    EXPECT_LE(position.x, 6.6f);

    // Entry 5 carries number 9, which is base 1, sub-zone 2 (4 + 3 + 2). Base 0 still has its
    // three zones, yet the gap must rule out the whole set.
    mData.mMission.mSetup->mZones[5].mBase = -1;
    mLog.Clear();
    mSim.PlaceInRespawnZone(position, facing, 0, -1);
    EXPECT_TRUE(mLog.Contains("Not enough insertion zones!"));

    mState.mMode = 3;
    mLog.Clear();
    mSim.PlaceInRespawnZone(position, facing, 0, -1);
    // Mode 3 places randomly by design, so not even the shortage line may appear.
    EXPECT_EQ(mLog.Text(), "");
}

TEST_F(InsertionZonesTest, CircleRadiusIsThreeDimensional) {
    SetupFileZoneEntry& zone = AddZone("tall circle", KvVector3(10, 10, 0));
    // Straight above the centre: the radius is 10 when height counts and would be 0 in plan view.
    zone.mPos1 = KvVector3(10, 10, 10);
    float furthest = 0.0f;
    for (int32_t i = 0; i < 200; ++i) {
        KvVector3 position;
        ASSERT_TRUE(mSim.PickPointInZone(position, zone));
        furthest = std::fmax(furthest, std::hypot(position.x - 10.0f, position.y - 10.0f));
    }
    // Distances are drawn evenly from 0 to 10, so about half of the 200 draws should pass 5. A
    // flat radius would leave every point at the centre.
    EXPECT_GT(furthest, 5.0f);
    EXPECT_LE(furthest, 10.0f);
}

TEST(InsertionZonesEmptyTest, NoRoomsPlacesAtOriginWithRandomFacing) {
    KvSimScene* previous = gKvSimScene;
    KvSimScene empty;
    gKvSimScene = &empty;
    OruSimulationMgr sim;
    KvVector3 position(4, 5, 6);
    // Lies outside the range of a valid result, so the checks below fail if facing is not written.
    float facing = -1.0f;
    sim.PlaceRandomly(position, facing);
    EXPECT_EQ(position, KvVector3(0, 0, 0));
    EXPECT_GE(facing, 0.0f);
    EXPECT_LE(facing, 6.2832f);
    // The empty scene is a local, so the global must not point at it after the test.
    gKvSimScene = previous;
}

TEST_F(InsertionZonesTest, PointsFlagSecondPassTakesOccupiedPoint) {
    mData.mMission.mPoints = 1;
    for (int32_t p = 0; p < 36; ++p) {
        // Two rows of 18 zones inside the field: number 20 lands at x 3, y 15.
        AddZone("point", KvVector3(static_cast<float>(p % 18) + 1.0f, p < 18 ? 5.0f : 15.0f, 2)).mPoint = p;
    }
    KvVector3 position;
    float facing = 0.0f;
    mSim.PlaceRandomly(position, facing);
    EXPECT_FLOAT_EQ(position.z, 0.01f);
    // The zones' own facing proves that a numbered point was used, as the later fallbacks would
    // give a random angle.
    EXPECT_FLOAT_EQ(facing, 1.25f);
}

} // namespace
