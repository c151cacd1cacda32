#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data/files/toe_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "objects/human/sim_human.h"
#include "simulation/simulation_mgr.h"
#include "state/records/game_records.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/net/lobby_network_mgr.h"

namespace {

// The lobby double with two more players who have not taken a place: Ben and Cleo.
class ThreePlayerLobby final : public TsLobbyNetworkMgr {
public:
    int32_t Initialize() override {
        const int32_t code = TsLobbyNetworkMgr::Initialize();
        if (code != 0) {
            return code;
        }
        const char* names[] = {"Ben", "Cleo"};
        for (int8_t slot = 2; slot <= 3; ++slot) {
            auto* record = new OruPlayerInfo();
            record->mSystemId = slot;
            record->mUserName = names[slot - 2];
            record->mActorFile = KvFileName("mp_plt1_male.atr");
            record->mKitFile = KvFileName("rifle.kit");
            KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
            joined->AddChar(slot);
            joined->AddUChar(2);
            joined->AddUChar(0);
            joined->AddParam(record);
            joined->AddInt(0);
            OnPlayerJoined(joined);
            joined->RemoveRef();
        }
        return 0;
    }
};

class OrganisationFilesGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        TsDescribeSynthMap(TsSampleFieldMap(), mWorld);
        TsWriteSampleMap(mRoot, TsSampleFieldMap());
        EnterFolder();
        OruGameMgr::Create()->GetManagers().mNetworkMgr = std::make_unique<ThreePlayerLobby>();
        ASSERT_EQ(StartGame("-autoserve"), 0) << mLog.Text();
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        mSim = gOruGameMgr->GetManagers().mSimulationMgr.get();
    }
    OruPlayerInfo* Player(int8_t slot) const { return gOruNetworkMgr->GetPlayerBySlot(slot); }

    OruSimulationMgr* mSim = nullptr;
};

TEST_F(OrganisationFilesGameTest, TheHostPlacesThePlayersWritesTheirTeamsAndTheMissionPutsEachInHisPlatoon) {
    // Ann chose her place in the lobby; Ben and Cleo did not.
    OruPlayerInfo* ann = Player(1);
    ASSERT_NE(ann, nullptr);
    ann->mPosition = 1;
    ann->mAssigned = true;
    ASSERT_NE(Player(3), nullptr);
    // The default lobby: platoon 1 plays for the blue team, platoon 2 for the gold one.
    ASSERT_EQ(gOruStateMgr->GetOruGameInfo()->mLobbyConfig, 4);

    PostAndRun(KvGameMessage::Create(kMsgID_CreateMPToe));

    // Ben fills the empty platoon, Cleo the first free place of the other, through the rules
    // manager's answers.
    const struct {
        int8_t slot;
        int32_t platoon;
        int32_t fireTeam;
        int32_t member;
    } places[] = {{1, 1, 2, 1}, {2, 2, 1, 1}, {3, 1, 1, 1}};
    for (const auto& place : places) {
        SCOPED_TRACE(+place.slot);
        const OruPlayerInfo* player = Player(place.slot);
        EXPECT_EQ(player->mPlatoon, place.platoon) << mLog.Text();
        EXPECT_EQ(player->mFireTeam, place.fireTeam);
        EXPECT_EQ(player->mPosition, place.member);
        EXPECT_TRUE(player->mAssigned) << "placed by the team builder";
        EXPECT_FALSE(player->mObserver);
    }
    ASSERT_EQ(mSim->GetTOEFileCount(), 2);
    const char* companies[] = {"_Blue Team", "_Gold Team"};
    for (int32_t i = 0; i < 2; ++i) {
        TOEFile* toe = gIOruDataMgr->GetTOEByName(mSim->GetTOEFileName(i));
        ASSERT_NE(toe, nullptr);
        ASSERT_TRUE(toe->mLoaded);
        EXPECT_STREQ(toe->mSetup->mCompanies[0].mName.Chars(), companies[i]);
    }

    // The networked mission loads the files and makes a soldier for each player.
    gOruStateMgr->ChangeState(0x06020000u | (gKvGameStateView->GetGameState() & 0xFFFFu));
    ASSERT_TRUE(gOruStateMgr->IsMultiplayer());
    LoadMission();

    // Each player's soldier carries his name and stands in his platoon of his team's company.
    std::map<std::string, std::string> platoonOf;
    for (SimHuman* soldier : Soldiers()) {
        const std::string name = soldier->KvSimController::mName.Chars();
        // The mission's script spawns an opposing force of its own beside the players.
        if (name.rfind('_', 0) != 0 || name.rfind("_Opposing", 0) == 0) {
            continue;
        }
        const MPCompanyRecord* company = gOruRulesMgr->GetCompany(soldier->GetCompanyIndex());
        const MPPlatoonRecord* platoon = company ? company->GetPlatoon(soldier->GetPlatoonIndex()) : nullptr;
        ASSERT_NE(platoon, nullptr) << name;
        platoonOf[name] = std::string(company->mName.Chars()) + " " + platoon->mName.Chars();
    }
    EXPECT_EQ(platoonOf, (std::map<std::string, std::string>{{"_Ann", "_Blue Team _Platoon1"},
                                                             {"_Ben", "_Gold Team _Platoon2"},
                                                             {"_Cleo", "_Blue Team _Platoon1"}}))
        << mLog.Text();
}

} // namespace
