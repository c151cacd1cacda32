/*
 * Runs whole mission loads through the simulation manager and checks what came out: the ids of the
 * posted messages in order, their parameters, the log and the state of the scene. SetUp fills the
 * mission and TOE data from the two XML texts, and a handler on the map message supplies two
 * rooms. Each test then changes the data, calls LoadMission and reads the recorders. Tests that
 * load twice clear the message and log recorders in between when they want to see the later load
 * alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "framework/managers/state_flags.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/camera/sim_camera.h"
#include "testsupport/simulation/mission_test_fixture.h"
#include "world/rooms/map_room_geometry.h"

namespace {

// One company of one platoon, one team and one soldier, one effect in room "3", a cold room and
// a locked door that the map does not have.
const char* const kChainMission =
    "<Engine>"
    "<Units><Company VaskId = \"1\" Name = \"Alpha\" Allied = \"1\">"
    "<Platoon VaskId = \"2\" Name = \"First\"><Team VaskId = \"3\" Name = \"_Alpha\">"
    "<Actor VaskId = \"4\" Name = \"Lead\" File = \"lead.atr\" Kit = \"none.kit\"/>"
    "</Team></Platoon></Company></Units>"
    "<RoomList><Room Room = \"3\" Cold = \"1\"/><Room Room = \"9\" Cold = \"1\"/></RoomList>"
    "<DoorList><Door Door = \"d1\" Locked = \"1\"/></DoorList>"
    "<EffectList><Effect Name = \"smoke\" Type = \"fire_small_type1\" Pos = \"1.00;2.00;3.00;\" Room = \"3\" "
    "Startup = \"1\"/></EffectList>"
    "</Engine>";

// A TOE of one company with one team and no soldier.
const char* const kChainTOE =
    "<Engine><Units><Company VaskId = \"1\" Name = \"Avatar\" Allied = \"1\">"
    "<Platoon VaskId = \"2\" Name = \"Squad\"><Team VaskId = \"3\" Name = \"_Bravo\"/>"
    "</Platoon></Company></Units></Engine>";

// Extends the shared load fixture with one small mission, one TOE file and the rooms they refer
// to, so a test only has to change what it is about.
class MissionLoadingTest : public TsMissionLoadTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, since the lines below write into the data and register
        // with the message manager.
        TsMissionLoadTest::SetUp();
        ASSERT_TRUE(TsReadSetup(*mData.mMission.mSetup, kChainMission));
        ASSERT_TRUE(TsReadSetup(*mData.mTOE.mSetup, kChainTOE));
        // The skybox and the rain make the environment step post its optional messages, so the
        // full chain can be checked.
        mData.mEnvironment.mHasSkybox = 1;
        mData.mEnvironment.mSkyboxFileName = KvFileName("sky.sky");
        mData.mEnvironment.mFarPlane = 500.0f;
        mData.mMission.mRain = 1;
        mMessages.RegisterProcessor(
            kMsgID_LoadMap,
            new KvGameMessageHandler<MissionLoadingTest>(this, &MissionLoadingTest::GiveRooms), 1, 1);
    }

    // The world's map load gives the scene its rooms, before the simulation's handler runs.
    void GiveRooms(KvGameMessage*) {
        // Rooms are added only to an empty scene. A second load on the same map therefore keeps
        // its two rooms, where adding again would give four.
        if (!gKvSimScene || gKvSimScene->mRooms.GetCount() > 0) {
            return;
        }
        for (const char* name : {"1", "3"}) {
            auto* room = new KvSimRoom();
            mGeometry.push_back(std::make_unique<KvMapRoomGeometry>());
            mGeometry.back()->mName = name;
            room->mMapRoom = mGeometry.back().get();
            // The id is the number of rooms before the new one is added, so "1" gets 0 and "3"
            // gets 1.
            room->mId = static_cast<uint16_t>(gKvSimScene->mRooms.GetCount());
            gKvSimScene->AddRoom(room);
        }
    }

public:
    // Public because a test body belongs to a derived class, which may not form a pointer to a
    // protected member through the base class's name. Releasing the view objects leaves the map
    // step without a camera.
    void DropCamera(KvGameMessage*) { mSim->ReleaseViewObjects(); }

protected:
    // Owns the geometry that the rooms refer to by plain pointer. Each record is on the heap, so a
    // growing vector does not move it.
    std::vector<std::unique_ptr<KvMapRoomGeometry>> mGeometry;
};

// Checks the order of a complete first load. The company (141) comes after the fog (381), which
// shows that the environment was handled to its end inside its own post.
TEST_F(MissionLoadingTest, OneLoadPostsTheChainInItsNestedOrder) {
    // A controlled object makes the chain end with message 23.
    mState.mControlled = 7;
    LoadMission();
    // The nine messages that creating the mission's single soldier takes.
    const std::vector<uint16_t> soldier = {69, 342, 123, 123, 123, 123, 379, 198, 144};
    std::vector<uint16_t> expected = {116, 117, 122, 120, // the environment: reset, map
                                      109, 401, 113, 115,
                                      380, 381,       // view distance, weather, spotting, night, skybox, fog
                                      141, 142, 143}; // the mission's company, platoon and team
    expected.insert(expected.end(), soldier.begin(), soldier.end());
    // After the TOE message (118) there is no second 141: the platoon joins the company the
    // mission made instead of bringing its own.
    const std::vector<uint16_t> rest = {400,      // the effect; no object, and the door is not on the map
                                        118,      // the player's TOE: its platoon joins the allied company
                                        142, 143, // its platoon and its empty team
                                        376, 94,  23};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(PostedIds(), expected) << mLog.Text();

    EXPECT_EQ(mResets, std::vector<bool>{false}) << "a new map takes the full reset";
    EXPECT_TRUE(mSim->IsSimulationReady());
    EXPECT_EQ(mEffects.mMapSetups, 1);
    // The environment's far plane is 500, and the world receives 490.
    EXPECT_EQ(mWorld.mFarDistances, std::vector<float>{490.0f});
    // The mission has no compiled script, so the manager is told that first and is started all the
    // same.
    EXPECT_EQ(mScript.mCalls, (std::vector<std::string>{"none", "start"}));
    EXPECT_EQ(mData.mEnvironmentNames, std::vector<std::string>{"valley.env"});
    // No TOE file was chosen for this load, so the name is the fallback in the temporary folder.
    EXPECT_EQ(mData.mTOENames, std::vector<std::string>{"\\data\\temp\\avatar.toe"});
    EXPECT_TRUE(
        mLog.Contains("OruSimulationMgr::HandleLoadMission: Asked to set attributes for door d1 but door "
                      "does not exist"));

    // The steps' own parameters, and who hears them.
    const TsRecordedMessage* reset = mMessages.Find(kMsgID_ResetManagers);
    // The flush value is the network argument of LoadPost: 1 for the reset and the map, 0 for the
    // effect below.
    EXPECT_EQ(reset->flush, 1);
    const TsRecordedMessage* map = mMessages.Find(kMsgID_LoadMap);
    EXPECT_STREQ(map->Param(0)->GetStr(), "valley.map");
    EXPECT_FALSE(map->Param(1)->GetBool());
    // The map went through the map loader and the scene build, which left its cache beside it.
    EXPECT_TRUE(mLog.Contains("KvSimScene::Build() - Loading room data from .MAP"));
    EXPECT_TRUE(KvFileName("valley.sht").Exists());
    EXPECT_EQ(map->flush, 1);
    const TsRecordedMessage* weather = mMessages.Find(kMsgID_Weather);
    EXPECT_EQ(weather->Param(0)->GetInt(), 1) << "rain";
    const TsRecordedMessage* effect = mMessages.Find(kMsgID_StartEffect);
    EXPECT_STREQ(effect->Param(0)->GetStr(), "fire_small_type1");
    // The setup says room 3, but the message carries the scene's id, which is 1 for the second
    // room added.
    EXPECT_EQ(effect->Param(3)->GetUShort(), 1) << "the id of room \"3\"";
    EXPECT_EQ(effect->flush, 0);
    const TsRecordedMessage* toe = mMessages.Find(kMsgID_LoadTOE);
    EXPECT_FALSE(toe->Param(1)->GetBool());
    const TsRecordedMessage* loaded = mMessages.Find(kMsgID_MissionLoaded);
    EXPECT_EQ(loaded->Param(0)->GetUShort(), 1) << "one soldier";
    const TsRecordedMessage* wait = mMessages.Find(kMsgID_OpenSyncWait);
    // A minor state of 1 in bits 16 to 23 turns 0x06001A00 into this value.
    EXPECT_EQ(wait->Param(2)->GetULong(), 0x06011A00u);
    EXPECT_TRUE(wait->Param(4)->GetBool());
    const TsRecordedMessage* controlled = mMessages.Find(kMsgID_ControlledObject);
    EXPECT_EQ(controlled->Param(0)->GetLong(), 7);
    EXPECT_EQ(controlled->recipients, 1u) << "the local player alone";

    EXPECT_EQ(mRules.GetCompanyCount(), 1);
    // "First" comes from the mission and "Squad" from the TOE file, both in company "Alpha".
    EXPECT_EQ(mRules.GetCompany(0)->GetPlatoonCount(), 2);

    ASSERT_EQ(gKvSimScene->mRooms.GetCount(), 2);
    EXPECT_EQ(gKvSimScene->mRooms[0]->mCold, 0);
    EXPECT_EQ(gKvSimScene->mRooms[1]->mCold, 1) << "room \"3\"; room \"9\" is not on the map";
}

// Loads twice and gives the state manager the map's name in between, so the second environment
// step finds the same map and asks for a quick load.
TEST_F(MissionLoadingTest, AResetOnTheSameMapTakesTheShortPath) {
    LoadMission();
    mState.mMapName = KvFileName("valley.map");
    // The message and log recorders start afresh, so what is searched below belongs to the second
    // load. The list of resets is not cleared and shows both.
    mMessages.Clear();
    mLog.Clear();
    LoadMission();

    EXPECT_EQ(mResets, (std::vector<bool>{false, true}));
    const std::vector<uint16_t> ids = PostedIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kMsgID_Skybox), 0) << "the sky stays";
    EXPECT_TRUE(mMessages.Find(kMsgID_LoadMap)->Param(1)->GetBool());
    EXPECT_EQ(mEffects.mMapSetups, 1) << "the map's effects are not set up again";
    EXPECT_TRUE(mSim->IsSimulationReady());
    EXPECT_EQ(gKvSimScene->mRooms.GetCount(), 2) << "the scene and its rooms stay";
    // One soldier again and not two: the reset let go of the first load's controllers.
    EXPECT_EQ(mSim->GetControllerCount(), 1) << "numbering starts again";
}

// The graph is held by reference over both loads and the shutdown, so the test follows one graph
// as it is built, rebuilt and emptied.
TEST_F(MissionLoadingTest, EachMapLoadBuildsTheRoomGraphAndShutDownReleasesIt) {
    KvRoomGraph& graph = mSim->GetAwarenessMgr()->GetRoomGraph();
    LoadMission();
    EXPECT_EQ(graph.GetRoomCount(), 2) << "one row per room of the scene";
    EXPECT_EQ(graph.GraphIndex(gKvSimScene->mRooms[1]), 1);
    mState.mMapName = KvFileName("valley.map");
    LoadMission();
    EXPECT_EQ(graph.GetRoomCount(), 2) << "a quick reset builds it again over the kept rooms";
    mSim->Shutdown();
    EXPECT_EQ(graph.GetRoomCount(), 0);
}

// Tries each kind of file just above its newest accepted version, then exactly at it, and last a
// mission that is not loaded.
TEST_F(MissionLoadingTest, NewerFilesAreRefusedAndAMissingMissionIsReported) {
    struct Case {
        const char* mName;
        int32_t mWhich; // 0 mission, 1 environment, 2 TOE
        float mVersion;
        const char* mLogged;
        std::vector<uint16_t> mPosted;
    };
    // Each row lists the messages expected before the refusal. A refused mission gets no further
    // than its own message, and a refused environment stops before the reset. The empty list of
    // the TOE row means that only the messages around the TOE are checked.
    const Case cases[] = {
        {"mission 2.01",
         0,
         2.01f,
         "OruSimulationMgr: You need a more recent version of the game for this mission(mis) file: m01.mis",
         {116}},
        {"environment 1.01",
         1,
         1.01f,
         "OruSimulationMgr: You need a more recent version of the game for this environment(env) file: "
         "valley.env",
         {116, 117}},
        {"TOE 2.01",
         2,
         2.01f,
         "OruSimulationMgr: You need a more recent version of the game for this .toe file: "
         "\\data\\temp\\avatar.toe",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // Each round puts the other two files back to an accepted version, so only one of them can
        // cause the refusal.
        mData.mMission.mVersionNumber = c.mWhich == 0 ? c.mVersion : 2.0f;
        mData.mEnvironment.mVersionNumber = c.mWhich == 1 ? c.mVersion : 1.0f;
        mData.mTOE.mVersionNumber = c.mWhich == 2 ? c.mVersion : 2.0f;
        mMessages.Clear();
        mLog.Clear();
        LoadMission();
        EXPECT_TRUE(mLog.Contains(c.mLogged)) << mLog.Text();
        if (!c.mPosted.empty()) {
            EXPECT_EQ(PostedIds(), c.mPosted);
        } else {
            const std::vector<uint16_t> ids = PostedIds();
            auto toe = std::find(ids.begin(), ids.end(), kMsgID_LoadTOE);
            ASSERT_NE(toe, ids.end());
            // The mission itself still finishes. MissionLoaded right after LoadTOE shows that no
            // platoon or company message came between them.
            EXPECT_EQ(*(toe + 1), kMsgID_MissionLoaded) << "the refused TOE creates nothing";
        }
        // A version that is too new is only logged; the failure message is kept for a mission that
        // could not be loaded.
        EXPECT_EQ(mMessages.Count(kMsgID_MissionLoadFailed), 0u);
    }
    // Exactly the newest version is taken.
    mData.mMission.mVersionNumber = 2.0f;
    // The environment is already back at 1.0 from the last round.
    mData.mTOE.mVersionNumber = 2.0f;
    mMessages.Clear();
    LoadMission();
    EXPECT_EQ(mMessages.Count(kMsgID_MissionLoaded), 1u);

    mData.mMission.mLoaded = 0;
    mMessages.Clear();
    mLog.Clear();
    LoadMission();
    EXPECT_TRUE(mLog.Contains("OruSimulationMgr: Could not load mission file m01.mis"));
    // The mission message is followed directly by the failure message (146), and no environment is
    // asked for.
    EXPECT_EQ(PostedIds(), (std::vector<uint16_t>{116, 146}));
}

// Gives the mission and the environment different spotting distances, 33 and 99, and expects the
// mission's. The fog message holds the switch at 0, the colour at 1 to 3 and the distances at 4
// and 5.
TEST_F(MissionLoadingTest, TheMissionsFogAndSpottingOverrideTheEnvironments) {
    mData.mMission.mFogOverride = 1;
    mData.mMission.mRed = 10;
    mData.mMission.mNear = 5.0f;
    mData.mMission.mFar = 50.0f;
    mData.mMission.mSpot = 33.0f;
    mData.mEnvironment.mMaxSpot = 99.0f;
    LoadMission();
    const TsRecordedMessage* spot = mMessages.Find(kMsgID_SpottingDistance);
    EXPECT_FLOAT_EQ(spot->Param(0)->GetFloat(), 33.0f);
    const TsRecordedMessage* fog = mMessages.Find(kMsgID_Fog);
    // The override flag alone is enough to switch the fog on.
    EXPECT_TRUE(fog->Param(0)->GetBool());
    EXPECT_EQ(fog->Param(1)->GetUInt(), 10u);
    EXPECT_FLOAT_EQ(fog->Param(4)->GetFloat(), 5.0f);
    EXPECT_FLOAT_EQ(fog->Param(5)->GetFloat(), 50.0f);
}

TEST_F(MissionLoadingTest, AnEffectInARoomTheMapLacksStopsTheLaterEffects) {
    SetupFile& setup = *mData.mMission.mSetup;
    // Removes the "smoke" effect of the common setup, so that only the three effects below are
    // counted.
    setup.mEffects.SetSize(0);
    ASSERT_TRUE(TsReadSetup(setup, "<Engine><EffectList>"
                                   "<Effect Name = \"a\" Type = \"t1\" Room = \"1\" Startup = \"1\"/>"
                                   "<Effect Name = \"b\" Type = \"t2\" Room = \"7\" Startup = \"1\"/>"
                                   "<Effect Name = \"c\" Type = \"t3\" Room = \"3\" Startup = \"1\"/>"
                                   "</EffectList></Engine>"));
    LoadMission();
    // Effect "a" is started, "b" names room 7 and ends the loop, and "c" is not reached although
    // room 3 exists.
    EXPECT_EQ(mMessages.Count(kMsgID_StartEffect), 1u);
    EXPECT_TRUE(mLog.Contains("Room 7 not found for effect b"));
}

// Covers the choice by extension, not the creation itself: a gun or crate that could not be made
// would be logged in other words and would not fail the test.
TEST_F(MissionLoadingTest, ObjectsAreSortedByTheirFilesExtension) {
    // The upper-case name shows that the extension is compared in lower case.
    ASSERT_TRUE(TsReadSetup(*mData.mMission.mSetup, "<Engine><ObjectList>"
                                                    "<Object Name = \"mg\" File = \"MG.GUN\"/>"
                                                    "<Object Name = \"crate\" File = \"crate.pob\"/>"
                                                    "<Object Name = \"odd\" File = \"odd.xyz\"/>"
                                                    "</ObjectList></Engine>"));
    LoadMission();
    EXPECT_TRUE(mLog.Contains("OruSimulationMgr: Invalid object file extension [ xyz ] for object odd"));
    EXPECT_FALSE(mLog.Contains("for object mg"));
    EXPECT_FALSE(mLog.Contains("for object crate"));
}

TEST_F(MissionLoadingTest, NothingIsPopulatedWhenTheMapDoesNotBecomeReady) {
    // No camera to place: the map load fails, and the mission stops after asking for it.
    mData.mEnvironment.mMapFileName = KvFileName("");
    // The reset is posted before the map, so the camera is already gone when the map step wants to
    // give it the scene.
    mMessages.RegisterProcessor(
        kMsgID_ResetManagers,
        new KvGameMessageHandler<MissionLoadingTest>(this, &MissionLoadingTest::DropCamera), -1, 1);
    LoadMission();
    EXPECT_TRUE(mLog.Contains("SIMENGINE: SetScene: Could set the scene for map file "));
    // The handler returns before it sets the flag, and HandleLoadMission then stops right after
    // its environment post. That is why no company and no MissionLoaded message may appear.
    EXPECT_FALSE(mSim->IsSimulationReady());
    EXPECT_EQ(mMessages.Count(kMsgID_AddCompany), 0u);
    EXPECT_EQ(mMessages.Count(kMsgID_MissionLoaded), 0u);
}

} // namespace
