#include <gtest/gtest.h>

#include <string>

#include "testsupport/ui/pregame_test_fixture.h"

namespace {

class PregameInfoTest : public PregameTest {
protected:
    void SetUp() override {
        PregameTest::SetUp();
        MissionFile& mission = mData.AddMission("Ridge Patrol", "\\data\\missions\\m05.mis", 0);
        mission.mMapName = "m05 Ridge";
        mission.mBriefingText = "Hold the ridge until dawn.";
        mission.mLoaded = true;
        mData.mCurrent = &mission;
        Info().mMissionId = 0;
    }
    KvComponent* SetupScreenCountdown() const { return mScreen->FindChild(u"SUB2"); }
};

// The time limit in minutes and seconds, with hours only when there are any; a limit of no time
// or a damaged one shows none.
TEST_F(PregameInfoTest, TheTimeLimitShowsMinutesAndSecondsAndHoursWhenThereAreAny) {
    const struct {
        float seconds;
        const char* shown;
    } cases[] = {{900.0f, "15:00"},    {3600.0f, "1:00:00"}, {59.9f, "00:59"},
                 {5025.0f, "1:23:45"}, {-4.0f, "00:00"},     {1e30f, "555555:33:20"}};
    for (const auto& c : cases) {
        Info().mGameTimeLimit = c.seconds;
        mScreen->ShowMissionInfo();
        EXPECT_EQ(Text(BriefingPage()->FindChild(u"TIMELIMITTXT")), c.shown) << c.seconds;
        EXPECT_EQ(Text(MapPage()->FindChild(u"INF_TEXT3")), Entry(242) + c.shown) << c.seconds;
    }
}

// The server's name, the mode and game type, the map or the mission, and the briefing of the
// game type or of the mission; without a mission chosen the time and the briefing stay as they
// were.
TEST_F(PregameInfoTest, TheInformationFollowsTheGameTypeAndKeepsItsTextsWithoutAMission) {
    GameTypeFile& type = mData.AddGameType("Elimination", 2);
    type.mComment = "Last team standing wins.";
    Info().mGameName = "An unusually long server name, past its field";
    Info().mLobbyConfig = 3;
    Show();
    EXPECT_EQ(Text(MapPage()->FindChild(u"INF_TEXT0")), Entry(503) + "An unusually long server name, p");
    EXPECT_EQ(Text(MapPage()->FindChild(u"INF_TEXT1")), Entry(303) + ": None");
    EXPECT_EQ(Text(MapPage()->FindChild(u"INF_TEXT2")), "Ridge Patrol");
    EXPECT_EQ(Text(BriefingPage()->FindChild(u"MAPNAMETXT")), "Ridge Patrol");
    KvComponent* briefing = Control({u"INFOBOX", u"BRIEFING_VIEW", u"BRIEFINGBOX"}, u"TEXT");
    EXPECT_EQ(Text(briefing), "Hold the ridge until dawn.");
    EXPECT_EQ(Text(BriefingPage()->FindChild(u"TIMELIMITTXT")), "15:00");

    mRules.mGameType = true;
    Info().mGameTypeId = 0;
    mScreen->ShowMissionInfo();
    EXPECT_EQ(Text(MapPage()->FindChild(u"INF_TEXT1")), Entry(303) + ": Elimination");
    EXPECT_EQ(Text(BriefingPage()->FindChild(u"GAMETYPETXT")), "Elimination");
    EXPECT_EQ(Text(MapPage()->FindChild(u"INF_TEXT2")), "m05 Ridge");
    EXPECT_EQ(Text(briefing), "Last team standing wins.");

    Info().mMissionId = 0xFFFF;
    Info().mGameTimeLimit = 60.0f;
    mRules.mGameType = false;
    mScreen->ShowMissionInfo();
    EXPECT_EQ(Text(BriefingPage()->FindChild(u"TIMELIMITTXT")), "15:00");
    EXPECT_EQ(Text(briefing), "Last team standing wins.");
    EXPECT_EQ(Text(MapPage()->FindChild(u"INF_TEXT2")), "Ridge Patrol") << "the names still follow";
}

TEST_F(PregameInfoTest, AtMostFourObjectivesShowAndNoneWithoutALoadedMission) {
    const struct {
        uint32_t objectives;
        bool loaded;
        std::string shown;
    } cases[] = {{5, true, "Objective 0,Objective 1,Objective 2,Objective 3"},
                 {2, true, "Objective 0,Objective 1,,"},
                 {5, false, ",,,"}};
    for (const auto& c : cases) {
        mRules.mObjectives = c.objectives;
        mData.mCurrent->mLoaded = c.loaded;
        mScreen->ShowObjectives();
        std::string shown;
        for (int32_t i = 0; i < MPPCPregame::kObjectiveTexts; ++i) {
            shown += (i ? "," : "") +
                     Text(MapPage()->FindChild(KvWString(("OBJ_TEXT" + std::to_string(i)).c_str()).Units()));
        }
        EXPECT_EQ(shown, c.shown) << c.objectives;
    }
}

// The auto start's countdown runs to the end the server settings screen keeps: written when its
// millisecond value changes, in its pressed look below 6 s, and at its end the kick vote's text
// while a vote holds the start.
TEST_F(PregameInfoTest, TheCountdownRunsToItsEndAndWarnsInItsLastSixSeconds) {
    Info().mAutoStart = true;
    Info().mSetupTimeRemaining = 65.0f;
    Advance(0);
    Show();
    KvComponent* countdown = SetupScreenCountdown();
    ASSERT_NE(countdown, nullptr);
    EXPECT_TRUE(countdown->HasState(KvComponent::kVisible));
    const struct {
        uint32_t advance;
        bool vote;
        std::string shown;
        bool warning;
    } steps[] = {
        {0, false, "01:05" + Entry(273), false},
        {58999, false, "00:06" + Entry(273), false},
        {1, false, "00:06" + Entry(273), false},
        {1, false, "00:05" + Entry(273), true},
        {4000, false, "00:01" + Entry(273), true},
        {1998, false, "00:00" + Entry(273), true},
        {1, true, Entry(530), true},
    };
    for (const auto& s : steps) {
        Advance(s.advance);
        Info().mVoteKickActive = s.vote;
        mScreen->UpdateCountdown();
        EXPECT_EQ(Text(countdown), s.shown) << s.advance;
        EXPECT_EQ(countdown->HasState(KvComponent::kHighlighted), s.warning) << s.advance;
    }
    EXPECT_EQ(mScreen->GetShownCountdownMs(), 0);
    // The same value again writes nothing.
    UIScreen::SetControlText(countdown, KvWString(""));
    mScreen->UpdateCountdown();
    EXPECT_EQ(Text(countdown), "");

    // Without auto start the countdown is hidden and the frame leaves it alone.
    Info().mAutoStart = false;
    mScreen->RefreshAll();
    EXPECT_FALSE(countdown->HasState(KvComponent::kVisible));
}

} // namespace
