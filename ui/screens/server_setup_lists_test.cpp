#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/oru_display_mgr.h"
#include "testsupport/ui/server_setup_test_fixture.h"
#include "ui/screens/mp_server_setup.h"

namespace {

// Game types: 0 "Capture" for mode 3 needing points, 1 "Raid" for mode 2 needing bases, 2 one for
// mode 2 that brings lists of its own; the missions offer features, modes and names as below.
class ServerSetupListsTest : public ServerSetupTest {
public:
    void SetUp() override {
        ServerSetupTest::SetUp();
        mData.AddGameType("Capture", 3).mPoints = 1;
        mData.mGameTypes.back()->mFileName = KvFileName("capture.gtf");
        mData.AddGameType("Raid", 2).mBases = 1;
        mData.mGameTypes.back()->mFileName = KvFileName("raid.gtf");
        mData.AddGameType("Own lists", 2).HasDependencies = 1;
        const struct {
            const char* name;
            const char* map;
            uint8_t coop, gameTypes, bases, points;
        } missions[] = {{"Delta", "Dunes", 1, 1, 1, 0},  {"Alpha", "Alps", 1, 0, 0, 0},
                        {"Echo", "Estuary", 0, 1, 1, 0}, {"Alpha", "Atoll", 1, 0, 0, 0},
                        {"Bravo", "Bay", 0, 1, 0, 1},    {"Zulu", "Zone", 0, 1, 0, 0}};
        for (const auto& m : missions) {
            const std::string file = std::string(m.map) + ".mis";
            MissionFile& mission = mData.AddMission(m.name, file.c_str(), 0);
            mission.mMapName = m.map;
            mission.mCoop = m.coop;
            mission.mGameTypes = m.gameTypes;
            mission.mBases = m.bases;
            mission.mPoints = m.points;
        }
    }
    std::string Rows() const {
        std::string rows;
        UISelector* list = mScreen->GetMissionList();
        for (int32_t i = 0; list && i < list->GetItemCount(); ++i) {
            rows += (rows.empty() ? "" : ",") + TsText(list->GetItem(i).ToKvString());
        }
        return rows;
    }
    std::string Locks() const {
        std::string locks;
        for (const TsRecordedMessage* m : mMessages.WithId(384)) {
            locks += MessageText(*m);
        }
        return locks;
    }
};

TEST_F(ServerSetupListsTest, TheModeOffersItsGameTypesAndTheChoiceItsMissionsSortedAndLocked) {
    const struct {
        const char* name;
        int32_t mode;
        int32_t rightPresses;
        std::vector<int32_t> ids;
        const char* gameType;
        const char* rows;
        const char* mapText;
        const char* lock;
    } cases[] = {
        {"a mode only game types offer has no entry for none",
         3,
         0,
         {0},
         "Capture",
         "Bravo",
         "Bay",
         "384('bay.mis',t,'capture.gtf')"},
        {"a mode a mission offers itself ends with the entry for none; a game type lists its missions by map",
         2,
         0,
         {1, 3},
         "Raid",
         "Delta,Echo",
         "Dunes",
         "384('dunes.mis',t,'raid.gtf')"},
        {"without a game type the missions of the mode, equal names in table order, named by mission",
         2,
         1,
         {1, 3},
         "None",
         "Alpha,Alpha,Delta",
         "Alpha",
         "384('alps.mis',f)"},
        {"the arrows wrap", 2, 2, {1, 3}, "Raid", "Delta,Echo", "Dunes", "384('dunes.mis',t,'raid.gtf')"},
        {"a mode nothing offers leaves the arrows inert and locks nothing", 4, 1, {}, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Info().mLobbyConfig = c.mode;
        Info().mGameTypeId = 0;
        Info().mMissionId = 0xFFFF;
        Show();
        Press(Gameplay(), u"GAMETYPERIGHT", c.rightPresses);
        EXPECT_EQ(mScreen->GetGameTypeIds(), c.ids);
        EXPECT_EQ(Text(In(Gameplay(), u"GAMETYPETEXT")), c.gameType);
        EXPECT_EQ(Text(In(Summary(), u"GAMETYPETEXT")), c.gameType);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(Text(In(Summary(), u"MAPTEXT")), c.mapText);
        mMessages.Clear();
        mScreen->SendGameplaySettings();
        EXPECT_EQ(Locks(), c.lock);
    }
    // The second "Alpha" row is the other mission of that name.
    Info().mLobbyConfig = 2;
    Show();
    Press(Gameplay(), u"GAMETYPERIGHT");
    Click(mScreen->GetMissionList()->GetSlot(1));
    EXPECT_EQ(mScreen->GetSelectedMission(), 1);
    EXPECT_EQ(mScreen->GetMissionIndexes(), (std::vector<int32_t>{1, 3, 0}));
    mMessages.Clear();
    mScreen->SendGameplaySettings();
    EXPECT_EQ(Locks(), "384('atoll.mis',f)");
}

// The record's mission is found in the list and brought into the page: at position 12 of a list
// of five rows the page starts at 8 with the cursor on its last row.
TEST_F(ServerSetupListsTest, TheRecordsMissionIsScrolledIntoThePage) {
    mData.mMissions.clear();
    for (int i = 13; i >= 0; --i) {
        const std::string name = (i < 10 ? "M0" : "M") + std::to_string(i);
        mData.AddMission(name.c_str(), (name + ".mis").c_str(), 0).mCoop = 1;
    }
    Info().mLobbyConfig = 2;
    Info().mMissionId = 1; // "M12", the second in the table and the thirteenth by name
    Show();
    UISelector* list = mScreen->GetMissionList();
    ASSERT_EQ(list->mPageSize, 5);
    EXPECT_EQ(list->mPageOffset, 8);
    EXPECT_EQ(list->mCursor, 4);
    EXPECT_EQ(mScreen->GetSelectedMission(), 12);
    EXPECT_EQ(Text(In(Summary(), u"MAPTEXT")), "M12");
    EXPECT_FALSE(mScreen->FindChild(u"OK")->HasState(KvComponent::kEnabled)) << "finding it is no change";
}

// The server's screen hands the rotation to the script: the next-map type and repetitions, the
// listed missions from the chosen one on; the announce asks for the map script first.
TEST_F(ServerSetupListsTest, TheCommittedSettingsRotateTheServerScriptFromTheChosenMission) {
    OruDisplayMgr display(0);
    gOruDisplayMgr = &display;
    IOruDisplayMgr* previous = gIOruDisplayMgr;
    gIOruDisplayMgr = &display;
    mRules.SetLocalPlayer(kServer);
    Info().mLobbyConfig = 2;
    Info().mGameTypeId = 0xFFFF;
    Info().mMissionId = 3;
    Info().mMapScriptMods[0] = 0;
    Info().mMapScriptMods[1] = 2;
    Show();
    mMessages.Clear();
    Arrive(KvGameMessage::Create(kMsgID_SettingsCommitted), 4);
    const DedServerScript& script = *display.GetServerScript();
    EXPECT_EQ(script.mNextMapType, 0);
    EXPECT_EQ(script.mRepeatCount, 2);
    ASSERT_NE(script.GetCurrentMap(), nullptr);
    EXPECT_EQ(TsText(script.GetCurrentMap()->mMapName), "atoll.mis") << "the chosen mission, position 1";
    ASSERT_EQ(mMessages.Count(308), 1u);
    EXPECT_EQ(MessageText(*mMessages.Find(308)), "308(0,2)");

    // 306 takes the record's rotation with the screen's list.
    Info().mMapScriptMods[0] = 2;
    mMessages.Clear();
    Arrive(KvGameMessage::Create(MPPCServerSetup::kSettingsNotice));
    EXPECT_EQ(display.GetServerScript()->mNextMapType, 2);
    EXPECT_EQ(MessageText(*mMessages.Find(308)), "308(2,2)");
    gIOruDisplayMgr = previous;
    gOruDisplayMgr = nullptr;
}

} // namespace
