/*
 * Runs the AI on a test server that plays a sample mission over synthetic maps of one, two or
 * three rooms. Each fixture starts the server in SetUp; a test then loads the mission, which fills
 * the company tree, and runs frames where it needs updated state. Units are reached through the
 * global AI manager by company, platoon, team and member index, company 0 being the player's and 1
 * the opposing force. The save tests record state, save through the console, spoil the live state,
 * load and compare. The last two fixtures test path planning through a door and the choice of the
 * door a threat is expected at.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/flee_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/stuck_behavior.h"
#include "ai/behaviors/team_hold_behavior.h"
#include "ai/behaviors/team_path_behavior.h"
#include "ai/core/ai_path.h"
#include "ai/core/oru_ai_mgr.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "simulation/oru_sim_controller.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

class AIGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(1)); }

    // Serialises the whole AI manager, so that two moments can be compared byte for byte without
    // naming single fields.
    static std::vector<uint8_t> Registry() {
        KvBinaryWriter out;
        gOruAIMgr->Write(out);
        return out.Bytes();
    }
    // A missing unit or a name without characters gives an empty string, so a wrong tree shows up
    // as a failed comparison instead of a null dereference.
    static std::string Name(const AIObject* unit) {
        return unit && unit->GetName().Chars() ? unit->GetName().Chars() : "";
    }
    // The sum of the frames the soldier AIs were given.
    static int32_t SoldierFrames() {
        // The total means little by itself; the tests compare two readings, and a larger second
        // one shows that at least one soldier AI ran in between.
        int32_t frames = 0;
        for (int32_t c = 0; c < gOruAIMgr->GetCompanyCount(); ++c) {
            for (const auto& platoon : gOruAIMgr->GetCompanyAI(c)->mPlatoons) {
                for (const auto& team : platoon->mFireTeams) {
                    for (const auto& member : team->mMembers) {
                        frames += member->mUpdateCount;
                    }
                }
            }
        }
        return frames;
    }
};

TEST_F(AIGameTest, TheSampleMissionBuildsItsCompanyTreeThroughTheAdders) {
    ASSERT_NE(gOruAIMgr, nullptr);
    // The cast turns the manager into its interface pointer first, so the check is that both
    // globals name the same object.
    EXPECT_EQ(gIOruAIMgr, static_cast<IOruAIMgr*>(gOruAIMgr));
    LoadMission();
    // The mission file's two, and the opposing force its start spawns.
    ASSERT_EQ(gOruAIMgr->GetCompanyCount(), 3) << mLog.Text();
    EXPECT_EQ(Name(gOruAIMgr->GetCompanyAI(0)), "Alpha Company");
    EXPECT_EQ(Name(gOruAIMgr->GetCompanyAI(1)), "Opposing Force");
    EXPECT_EQ(Name(gOruAIMgr->GetCompanyAI(2)), "_Opposing Company");
    EXPECT_EQ(Name(gOruAIMgr->GetPlatoonAI(0, 0)), "First Platoon");
    EXPECT_EQ(Name(gOruAIMgr->GetFireTeamAI(0, 0, 0)), "Alpha Team");
    EXPECT_EQ(Name(gOruAIMgr->GetFireTeamAI(0, 0, 1)), "Bravo Team");
    EXPECT_EQ(Name(gOruAIMgr->GetFireTeamAI(1, 0, 0)), "Guard Team");
    EXPECT_EQ(gOruAIMgr->GetPlatoonAI(1, 0)->mParentIndex, 1);
    // Every soldier of the mission has the soldier AI at his own place in the tree.
    const std::vector<SimHuman*> soldiers = Soldiers();
    // An empty list would let the loop below pass without checking anything and would make front()
    // undefined.
    ASSERT_FALSE(soldiers.empty());
    for (SimHuman* soldier : soldiers) {
        const AISoldier* ai = gOruAIMgr->GetSoldierAIOfHuman(soldier);
        ASSERT_NE(ai, nullptr) << soldier->GetId();
        EXPECT_EQ(ai->mHumanObjectId, soldier->GetId());
    }
    // Ties the two orders together: the first soldier the fixture lists is the first member of the
    // first team of company 0.
    EXPECT_EQ(gOruAIMgr->GetSoldierAI(0, 0, 0, 0)->mHumanObjectId, soldiers.front()->GetId());
}

TEST_F(AIGameTest, TheAIRunsBetweenTheStateAndScriptManagersAndNotWhileTheSimulationIsRemote) {
    std::vector<std::string> children;
    for (int32_t i = 0; i < gOruGameMgr->GetChildCount(); ++i) {
        children.push_back(gOruGameMgr->GetChild(i)->GetClassName());
    }
    // A name that is not found gives the child count, one past the last index. If "AI" were
    // missing, "Scripting" would have to stand at the count plus one, which this can't return, so
    // the pair of checks below fails.
    const auto at = [&children](const char* name) {
        return std::find(children.begin(), children.end(), name) - children.begin();
    };
    EXPECT_EQ(at("AI"), at("Game State") + 1);
    EXPECT_EQ(at("Scripting"), at("AI") + 1);

    LoadMission();
    RunFrame();
    // Taken after one frame, so the next frame must add to a count that is already running.
    const int32_t running = SoldierFrames();
    RunFrame();
    ASSERT_GT(SoldierFrames(), running) << mLog.Text();

    auto* network = dynamic_cast<TsLobbyNetworkMgr*>(gOruNetworkMgr);
    ASSERT_NE(network, nullptr);
    network->mSimulationRemote = true;
    // Read after the flag is set and before any further frame; the two frames that follow must
    // leave it exactly equal.
    const int32_t held = SoldierFrames();
    RunFrame();
    RunFrame();
    EXPECT_EQ(SoldierFrames(), held);
    // Clearing the flag must start the updates again, which shows that the pause came from the
    // flag and that the soldiers were still there to run.
    network->mSimulationRemote = false;
    RunFrame();
    EXPECT_GT(SoldierFrames(), held);
}

TEST_F(AIGameTest, ThePlayersOrdersReachOnlyTheFireTeamsOfHisOwnCompany) {
    LoadMission();
    // Ann (slot 1) plays in the player's company.
    gOruRulesMgr->AddToCompany(0, 1, 1);
    const int32_t own = gOruRulesMgr->FindCompanyOfPlayer(1, 1);
    ASSERT_EQ(own, 0);
    const int32_t other = 1;
    // The two orders differ in nothing but the company, and the foreign one goes first, so the
    // different outcomes below can come only from whose company it is.
    for (int32_t company : {other, own}) {
        KvGameMessage* order = KvGameMessage::Create(kMsgID_OrderFormationROE);
        // The company comes first, then two zeros that match the platoon and team indices checked
        // below, then the ordered value. That value is 1 because the refused team is expected to
        // stay at 0.
        order->AddULong(static_cast<uint32_t>(company));
        order->AddULong(0);
        order->AddULong(0);
        order->AddInt(1);
        // The order is posted locally, so it has to be marked as a network message from slot 1 to
        // stand for Ann's; the expected log line names that sender.
        order->SetFromNetwork(true);
        order->SetSender(1);
        PostAndRun(order);
    }
    EXPECT_EQ(gOruAIMgr->GetFireTeamAI(other, 0, 0)->mOrderedFormationROE, 0);
    EXPECT_EQ(gOruAIMgr->GetFireTeamAI(own, 0, 0)->mOrderedFormationROE, 1);
    EXPECT_TRUE(mLog.Contains("message 464 from system ID 1 orders company " + std::to_string(other) +
                              ", not its own, dropped"))
        << mLog.Text();
}

TEST_F(AIGameTest, TheConsolesSaveAndLoadKeepTheRegistry) {
    LoadMission();
    RunFrame();
    // Gives the save an order and a behaviour chain that the checks can miss if they are lost. The
    // snapshot must follow these changes and precede the save.
    gOruAIMgr->GetFireTeamAI(1, 0, 0)->SetOrderedMovementROE(2);
    gOruAIMgr->GetFireTeamAI(1, 0, 0)->GetBehaviors()->PushBack(gOruAIMgr->GetLocationBehavior());
    const std::vector<uint8_t> before = Registry();
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame ai.sav"));
    ASSERT_FALSE(mRoot.Read("data/save/game/ai.sav").empty()) << mLog.Text();

    // Moves the live state away from the saved one: a load that did nothing would leave 0 here
    // instead of 2, and the registry bytes would differ.
    gOruAIMgr->GetFireTeamAI(1, 0, 0)->SetOrderedMovementROE(0);
    // Drops the earlier log, so a "damaged" line found below belongs to the load.
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame ai.sav"));
    EXPECT_FALSE(mLog.Contains("damaged")) << mLog.Text();
    EXPECT_EQ(gOruAIMgr->GetCompanyCount(), 3);
    EXPECT_EQ(Registry(), before);
}

TEST_F(AIGameTest, ASoldiersAndAFireTeamsBehaviourChainsComeBackFromASaveWithTheirLinks) {
    LoadMission();
    RunFrame();
    AISoldier* soldier = gOruAIMgr->GetSoldierAI(1, 0, 0, 0);
    AIFireTeam* team = gOruAIMgr->GetFireTeamAI(1, 0, 0);
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(team, nullptr);
    // Both chains start empty, so the positions checked after the load are known: container then
    // stuck behaviour for the soldier, hold then path for the team.
    soldier->GetBehaviors()->Clear();
    team->GetBehaviors()->Clear();
    // A behaviour with children of its own makes the save cover a nested chain as well as a flat
    // one.
    auto* container = new AIBehavior();
    container->mChildren->PushBack(new FleeBehavior());
    container->mChildren->PushBack(gOruAIMgr->GetLocationBehavior());
    soldier->GetBehaviors()->PushFront(container);
    soldier->GetBehaviors()->PushBack(new StuckBehavior());
    auto* path = new TeamPathBehavior();
    path->mWaypoints = {KvVector3(1.0f, 2.0f, 0.0f), KvVector3(3.0f, 4.0f, 0.0f)};
    team->GetBehaviors()->PushFront(path);
    // Pushed to the front after the path, so the path ends up at the bottom, where the loaded team
    // is searched for it.
    team->GetBehaviors()->PushFront(new TeamHoldBehavior());
    const auto chain = [](const AIObject* unit) {
        KvBinaryWriter out;
        unit->GetBehaviors()->Save(out);
        return out.Bytes();
    };
    const std::vector<uint8_t> soldierChain = chain(soldier);
    const std::vector<uint8_t> teamChain = chain(team);
    // A unit's record opens with its name and then its chain.
    KvBinaryWriter head;
    // Builds the expected opening from its two parts, name then chain, and compares it with the
    // start of the real record; what follows in the record is left open. The size check must come
    // first, because std::equal reads as many bytes from the record as the expected head has.
    WriteKvString(head, soldier->GetName());
    std::vector<uint8_t> expectedHead = head.Bytes();
    expectedHead.insert(expectedHead.end(), soldierChain.begin(), soldierChain.end());
    KvBinaryWriter record;
    soldier->Save(record);
    ASSERT_GE(record.Bytes().size(), expectedHead.size());
    EXPECT_TRUE(std::equal(expectedHead.begin(), expectedHead.end(), record.Bytes().begin()));

    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame chains.sav"));
    // With the live chains emptied, matching bytes after the load can come only from the saved
    // game.
    soldier->GetBehaviors()->Clear();
    team->GetBehaviors()->Clear();
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame chains.sav"));
    EXPECT_FALSE(mLog.Contains("damaged")) << mLog.Text();
    // Looked up again by index after the load; the pointers taken before it are not used from here
    // on.
    AISoldier* loadedSoldier = gOruAIMgr->GetSoldierAI(1, 0, 0, 0);
    AIFireTeam* loadedTeam = gOruAIMgr->GetFireTeamAI(1, 0, 0);
    ASSERT_NE(loadedSoldier, nullptr);
    ASSERT_NE(loadedTeam, nullptr);
    EXPECT_EQ(chain(loadedSoldier), soldierChain);
    EXPECT_EQ(chain(loadedTeam), teamChain);
    const AIBehaviorStack* stack = loadedSoldier->GetBehaviors();
    // Index 0 is expected to be the container's first child and not the container itself, so this
    // lookup sees into the nested chain.
    EXPECT_NE(dynamic_cast<FleeBehavior*>(stack->GetTypedAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<LocationBehavior*>(stack->GetTypedAt(1)), nullptr);
    ASSERT_NE(dynamic_cast<StuckBehavior*>(stack->GetBottom()), nullptr);
    // The outer chain and the container's chain hold two entries each, so the bottom one's back
    // link must point straight at the top one. This checks the pointers themselves, beyond the
    // equal bytes above.
    EXPECT_EQ(stack->GetBottom()->mPrev, stack->GetTop());
    EXPECT_EQ(stack->GetTop()->mChildren->GetBottom()->mPrev, stack->GetTop()->mChildren->GetTop());
    auto* loadedPath = dynamic_cast<TeamPathBehavior*>(loadedTeam->GetBehaviors()->GetBottom());
    ASSERT_NE(loadedPath, nullptr);
    EXPECT_EQ(loadedPath->mWaypoints.size(), 2u);
}

TEST_F(AIGameTest, EachFrameRunsThePlatoonsAndFireTeamsAndALoadedTeamFindsItsLeaderAgain) {
    LoadMission();
    RunFrame();
    AIPlatoon* platoon = gOruAIMgr->GetPlatoonAI(1, 0);
    AIFireTeam* guards = gOruAIMgr->GetFireTeamAI(1, 0, 0);
    ASSERT_NE(platoon, nullptr);
    ASSERT_NE(guards, nullptr);
    // Counts are taken after a first frame; exactly one more is expected, so a unit updated twice
    // in a frame would fail as well as one skipped.
    const int32_t platoonFrames = platoon->mUpdateCount;
    const int32_t teamFrames = guards->mUpdateCount;
    RunFrame();
    EXPECT_EQ(platoon->mUpdateCount, platoonFrames + 1);
    EXPECT_EQ(guards->mUpdateCount, teamFrames + 1);
    // The soldiers stand in the world, so the team is led by its first member.
    EXPECT_TRUE(guards->mAutonomous);
    EXPECT_EQ(guards->mLeader, guards->GetMember(0)) << mLog.Text();
    EXPECT_EQ(guards->mLivingCount, guards->GetMemberCount());

    guards->mAlertLevel = 3;
    // Remembered as an object id because that is what the loaded team holds until it has found its
    // leader again.
    const int32_t leaderId = guards->GetMember(0)->mHumanObjectId;
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame teams.sav"));
    // Overwrites the saved 3, so reading 3 after the load proves that it came from the file.
    guards->mAlertLevel = 0;
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame teams.sav"));
    AIFireTeam* loaded = gOruAIMgr->GetFireTeamAI(1, 0, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mAlertLevel, 3);
    // Right after the load the team knows its leader only by id, and the pointer is null; the next
    // frame turns the id back into the member. Code that runs between a load and the first frame
    // must allow for this.
    EXPECT_EQ(loaded->mLeader, nullptr);
    EXPECT_EQ(loaded->mLeaderId, leaderId);
    RunFrame();
    EXPECT_EQ(loaded->mLeader, loaded->GetMember(0)) << mLog.Text();
}

// Two rooms joined by a door with a transition line across it.
class AIGamePathTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(2)); }
};

TEST_F(AIGamePathTest, ThePathFinderPlansThroughTheLoadedMapsDoor) {
    LoadMission();
    ASSERT_NE(gKvSimScene, nullptr);
    const KvVector3 start(3, 3, 0);
    const KvVector3 goal(17, 7, 0);
    KvSimLevel* level = gKvSimScene->FindLevelAt(KvVector3(start.x, start.y, 0.5f));
    KvSimLevel* goalLevel = nullptr;
    ASSERT_NE(level, nullptr);
    AIPath path;
    ASSERT_TRUE(path.Start(start, goal, level, goalLevel, 0));
    ASSERT_NE(goalLevel, level);
    bool done = false;
    // The search is spread over repeated calls that report through done; the limit of 100 calls
    // turns a search that doesn't finish into a failure instead of an endless loop.
    for (int32_t call = 0; call < 100 && !done; ++call) {
        ASSERT_TRUE(path.Update(50, done)) << mLog.Text();
    }
    ASSERT_TRUE(done);
    ASSERT_EQ(path.GetRoute().size(), 1u);
    // The first leg leaves from the start and the last one arrives at the goal.
    const auto* first = dynamic_cast<const LocationBehavior*>(path.GetFirstStack()->GetTop());
    const auto* last = dynamic_cast<const LocationBehavior*>(path.GetLastStack()->GetBottom());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(first->mTarget.x, start.x, 0.5f);
    EXPECT_NEAR(last->mTarget.x, goal.x, 0.5f);
    EXPECT_EQ(first->mPool, gOruAIMgr->GetLocationPool());
    // The straight line from (3, 3) to (17, 7) is the root of 14² + 4², about 14.6, so any
    // complete route is longer than 14.
    EXPECT_GT(path.GetLength(), 14.0f);
    // Resetting the path must also take its route records off the map's own path points, which
    // outlive this search; the points of the start level are checked.
    path.Reset();
    for (const KvPathPoint& point : level->mPathPoints) {
        EXPECT_EQ(point.GetRouteRecordCount(), 0);
    }
}

// Three rooms in a row: the middle one has a door on either side.
class AIGameThreatPortalTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(3)); }
};

TEST_F(AIGameThreatPortalTest, TheThreatPortalIsTheMiddleRoomsDoorNearestTheExpectedEnemy) {
    LoadMission();
    RunFrame();
    ASSERT_NE(gKvSimScene, nullptr);
    AISoldier* soldier = gOruAIMgr->GetSoldierAI(1, 0, 0, 0);
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(soldier->mFireTeam, nullptr);
    // The soldier AI's human is a controller, and the body that can be moved is the controller's
    // own human, hence the two steps.
    auto* controller = dynamic_cast<OruSimController*>(soldier->GetHuman());
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->GetHuman(), nullptr);
    // The soldier is put at the centre of the middle room, so the cases can place threats to
    // either side of him along x.
    const KvVector3 middle(15.0f, 5.0f, 0.0f);
    KvSimLevel* level = gKvSimScene->FindLevelAt(KvVector3(middle.x, middle.y, 0.5f));
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(controller->GetHuman()->TeleportTo(middle, level)) << mLog.Text();
    ASSERT_EQ(level->mRoom->mPortals.GetCount(), 2);

    struct Case {
        std::vector<KvVector3> threats;
        KvVector3 lastContact;
        const char* door;
    };
    // Distances are from the soldier at (15, 5). In the third case the threats are 25 and 5 away,
    // so (12, 9) wins and gives d_0, though the first threat and the last contact lie on the other
    // side. In the fourth they are 45 and about 5.7 away, so (19, 1) gives d_1.
    const Case cases[] = {
        // No threat: the last contact decides.
        {{}, KvVector3(2.0f, 5.0f, 0.0f), "d_0"},
        {{}, KvVector3(28.0f, 5.0f, 0.0f), "d_1"},
        // The threat nearest the soldier decides, not the first one nor the last contact.
        {{KvVector3(40.0f, 5.0f, 0.0f), KvVector3(12.0f, 9.0f, 0.0f)}, KvVector3(28.0f, 5.0f, 0.0f), "d_0"},
        {{KvVector3(-30.0f, 5.0f, 0.0f), KvVector3(19.0f, 1.0f, 0.0f)}, KvVector3(2.0f, 5.0f, 0.0f), "d_1"},
    };
    AIFireTeam* team = soldier->mFireTeam;
    for (const Case& c : cases) {
        // Threats belong to the fire team and would pile up from case to case; no frame runs
        // between filling them in and asking for the portal, so the team's update can't change
        // them.
        team->mThreats.clear();
        for (const KvVector3& position : c.threats) {
            ThreatRecord threat;
            threat.mPosition = position;
            team->mThreats.push_back(threat);
        }
        team->mLastContactPoint = c.lastContact;
        KvSimPortal* portal = FindThreatPortal(soldier);
        ASSERT_NE(portal, nullptr);
        EXPECT_STREQ(portal->mName.Chars(), c.door) << c.lastContact.x;
    }
    // No soldier gives no portal.
    EXPECT_EQ(FindThreatPortal(nullptr), nullptr);
}

} // namespace
