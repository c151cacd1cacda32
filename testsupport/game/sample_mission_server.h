#pragma once

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviors/team_location_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/world/fake_world_interface.h"
#include "testsupport/world/synthetic_map.h"

// The real managers of a dedicated server in a copy of the sample data, with the sample mission's
// map beside it; the render side of the map is the tests' world. The network manager is a lobby
// double, so the server's objects count as its own.
class TsSampleMissionServerTest : public TsRunningGameTest {
protected:
    // Called from the fixture's SetUp. `prepare` changes the copied sample data before the game
    // indexes its files.
    void StartServer(const TsSynthMap& map, const std::function<void()>& prepare = {}) {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        TsDropSampleRotation(mRoot);
        if (prepare) {
            prepare();
        }
        TsDescribeSynthMap(map, mWorld);
        TsWriteSampleMap(mRoot, map);
        EnterFolder();
        OruGameMgr::Create()->GetManagers().mNetworkMgr = std::make_unique<TsLobbyNetworkMgr>();
        ASSERT_EQ(StartGame("-autoserve"), 0) << mLog.Text();
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        // A server's script gives it 45 s on the statistics screen; with none (the rotation is
        // dropped) it would send the players on the frame the mission ends, under the tests' feet.
        if (OruGameInfo* info = gOruStateMgr->GetOruGameInfo()) {
            info->mAfterActionTime = 45.0f;
        }
    }
    // Places the mounted gun "Nest" at `pos` ("x;y;z;") in the copied sample mission's objects,
    // before it is loaded.
    void PlaceMissionGun(const std::string& pos) {
        const std::string mission = mRoot.Path() + "/data/mission/hill_patrol.mis";
        std::ifstream in(mission);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const std::string anchor = "\t\t</ZoneList>\n";
        const size_t at = text.find(anchor);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + anchor.size(), "\t\t<ObjectList>\n\t\t\t<Object VaskId = \"60\" ScriptId = \"0\" "
                                        "Name = \"Nest\" File = \"rifle_ar7.gun\" Pos = \"" +
                                            pos + "\" Facing = \"0.00\"/>\n\t\t</ObjectList>\n");
        std::ofstream(mission) << text;
    }
    // Enters the mission state and loads a sample mission with its objects replicated.
    void LoadMission(const char* mission = "hill_patrol.mis") {
        gOruStateMgr->ChangeState((gKvGameStateView->GetGameState() & 0x00FFFFFFu) | 0x06000000u);
        KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
        select->AddStr(mission);
        select->AddBool(false);
        PostAndRun(select);
        KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMissionFile);
        load->AddStr(mission);
        PostAndRun(load);
        KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
        replicate->AddBool(true);
        PostAndRun(replicate);
    }
    // The first game object of type T among the low ids a test mission uses.
    template <typename T> T* FindObject() const {
        for (int32_t id = 0; id <= 256; ++id) {
            if (auto* object = dynamic_cast<T*>(gKvGameObjectMgr->GetObject(id))) {
                return object;
            }
        }
        return nullptr;
    }
    void PostAndRun(KvGameMessage* message) {
        message->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(message, 0);
        message->RemoveRef();
        RunFrame();
    }
    void RunFrame() {
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    }
    // A frame in which the soldiers set aside in mIdle (LeaveOnlyTeam) stand by.
    void Frame() {
        KeepIdleStill();
        RunFrame();
    }
    void KeepIdleStill() {
        for (AISoldier* idle : mIdle) {
            idle->GetBehaviors()->Clear();
        }
    }
    std::vector<SimHuman*> Soldiers() const {
        std::vector<SimHuman*> soldiers;
        for (int32_t id = 0; id <= 64; ++id) {
            if (auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id))) {
                soldiers.push_back(human);
            }
        }
        return soldiers;
    }
    // A fire team that meets the enemy takes its soldiers off what the test gave them, to fight
    // or to look: a test of a soldier's or a vehicle's own work keeps the teams out of that.
    // The sample mission's guard carries no walk (he stays where he stands with forward pressed):
    // once a team's move is laid out, its members stand at its point, their walk over.
    static void WalkTheMoveOver(AIFireTeam* team, const TeamLocationBehavior* move) {
        if (!move || !move->mStarted) {
            return;
        }
        for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
            AISoldier* member = team->GetMember(i);
            if (SimHuman* human = member->GetSimHuman()) {
                human->TeleportTo(move->mTarget);
            }
            member->GetBehaviors()->Clear();
        }
    }
    // Every soldier outside `team` leaves the world and its fire team, so that nobody sees or
    // fights them; their AIs go to `idle`. Nobody takes damage or starts alert.
    void LeaveOnlyTeam(const AIFireTeam* team, std::vector<AISoldier*>& idle) {
        for (SimHuman* soldier : Soldiers()) {
            soldier->mDamageable = 0;
            soldier->mAlertLevel = 0;
            AISoldier* ai = gOruAIMgr->GetSoldierAIOfHuman(soldier);
            ASSERT_NE(ai, nullptr);
            if (ai->mFireTeam == team) {
                continue;
            }
            KvGameMessage* out = KvGameMessage::Create(kMsgID_TakeOutOfWorld);
            out->AddLong(soldier->GetId());
            PostAndRun(out);
            ai->mFireTeam = nullptr;
            idle.push_back(ai);
        }
    }
    void KeepTheTeamsOutOfFights() const {
        for (SimHuman* human : Soldiers()) {
            AISoldier* ai = gOruAIMgr ? gOruAIMgr->GetSoldierAIOfHuman(human) : nullptr;
            if (ai && ai->mFireTeam) {
                ai->mFireTeam->mEngagementAllowed = false;
                ai->mFireTeam->mInvestigationAllowed = false;
            }
        }
    }

    TsFakeWorldInterface mWorld;
    std::vector<AISoldier*> mIdle;
};
