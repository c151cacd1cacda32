/*
 * Drives the quick mission screen on a small layout with invented game types and missions. The
 * tests check which rows the lists hold and in what order, which mission an activated row selects,
 * and what Accept sends and opens. SetUp leaves the lists unfilled, so each test adds its data
 * first and then calls a fill method or opens the screen. What Accept did is read from the
 * recorded lock request, the log and the names of the open screens.
 */
#include "ui/screens/quick_mission.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "testsupport/ui/menu_test_fixture.h"

namespace {

class SPQuickMissionTest : public MenuScreenTest {
protected:
    // Builds the tree under the names that CreateGraphics and SelectDifficulty look up, so a
    // renamed control must be renamed here too. BOX gets no MAP_SHOTS, which leaves the picture
    // pointer null and its step in ProcessMessage skipped.
    void SetUp() override {
        MenuScreenTest::SetUp();
        std::unique_ptr<KvComponent> quick = UIComponentFactory(kUIType_QuickMission);
        quick->SetStateWord(0x92);
        quick->SetName(KvWString("QUICK_MISSION"));
        std::unique_ptr<KvComponent> box = Box("BOX");
        std::unique_ptr<KvComponent> text = UIComponentFactory(kUIType_TextBox);
        text->SetName(KvWString("TEXT"));
        box->AddChild(std::move(text));
        box->AddChild(List("MISSION_LIST", "MISSION_", 2));
        quick->AddChild(std::move(box));
        std::unique_ptr<KvComponent> types = Box("GTFBOX");
        types->AddChild(List("GAME_TYPE_LIST", "GTF_", 3));
        quick->AddChild(std::move(types));
        std::unique_ptr<KvComponent> difficulties = Box("DIFFBOX");
        for (uint32_t d = 0; d < 3; ++d) {
            std::unique_ptr<KvComponent> button = Button(("DIFF" + std::to_string(d)).c_str());
            // Style and name carry the same number, since the screen finds a button by its name
            // but takes the level from its style.
            button->SetStyle(d);
            difficulties->AddChild(std::move(button));
        }
        quick->AddChild(std::move(difficulties));
        for (const char* name : {"ACCEPT", "BACK", "SAVED_GAMES"}) {
            quick->AddChild(Button(name));
        }
        // Ownership moves into the screen tree here; mQuick only points at the screen.
        mQuick = &AddScreen<SPQuickMission>(std::move(quick));
        ASSERT_EQ(mRoot.Initialize(), 0);
        // Has to come after all children are added, because the control pointers are looked up
        // once, in this call.
        mQuick->CreateGraphics();
    }
    // The static_cast relies on SetUp having built this child with List; a child of another class
    // would not be noticed.
    UISelector& Missions() const {
        return static_cast<UISelector&>(*mQuick->FindChildPath(u"BOX", u"MISSION_LIST"));
    }
    UISelector& Types() const {
        return static_cast<UISelector&>(*mQuick->FindChildPath(u"GTFBOX", u"GAME_TYPE_LIST"));
    }
    std::vector<std::string> Items(const UISelector& list) const {
        std::vector<std::string> items;
        for (int32_t i = 0; i < list.GetItemCount(); ++i) {
            items.push_back(list.GetItem(i).ToKvString().Chars() ? list.GetItem(i).ToKvString().Chars() : "");
        }
        return items;
    }
    bool Enabled(const char* name) const { return mQuick->FindChildA(name)->HasState(KvComponent::kEnabled); }

    SPQuickMission* mQuick = nullptr;
};

// The first row is the single-player missions; then only the lobby's plain game types, in
// upper case; missions by name, equal names in index order, locked ones only once unlocked.
TEST_F(SPQuickMissionTest, TheListsHoldTheGameTypesThatFitAndTheirMissionsByName) {
    // Index 0 is dropped for its lobby setting and index 1 for its script, which leaves index 2 as
    // the only game type with a row.
    mData.AddGameType("Hold the base", 2);
    GameTypeFile& scripted = mData.AddGameType("Scripted", 1);
    scripted.mScript->mScriptCompiled = "HOLD 60";
    mData.AddGameType("Team elimination", 1).mBases = 1;
    mData.AddMission("Village", "village.mis", 1);
    // The two Bridges have file names in the reverse of their index order, so breaking the tie by
    // file name would give 2, 1, 0 and fail.
    mData.AddMission("Bridge", "bridge_b.mis", 1);
    mData.AddMission("Bridge", "bridge_a.mis", 1);
    mData.AddMission("Hidden", "hidden.mis", 1).mRequiresUnlocking = 1;
    MissionFile& withBases = mData.AddMission("Fort", "fort.mis", 0);
    withBases.mGameTypes = 1;
    withBases.mBases = 1;
    mData.AddMission("Plain", "plain.mis", 0).mGameTypes = 1;

    mQuick->FillGameTypeList();
    EXPECT_EQ(Items(Types()).size(), 2u);
    EXPECT_EQ(Items(Types())[1], "TEAM ELIMINATION");
    EXPECT_EQ(mQuick->GetGameTypeIds(), (std::vector<uint32_t>{3, 2}))
        << "the single-player row is the count";
    EXPECT_EQ(Items(Missions()), (std::vector<std::string>{"Bridge", "Bridge", "Village"}));
    EXPECT_EQ(mQuick->GetMissionIds(), (std::vector<uint32_t>{1, 2, 0})) << "equal names keep index order";
    EXPECT_TRUE(mQuick->HasMissions());
    EXPECT_TRUE(Enabled("ACCEPT"));

    // Unlocking alone changes no list; the fill has to run again to ask about the mission.
    mData.mUnlocked = "hidden.mis";
    mQuick->FillMissionList();
    EXPECT_EQ(Items(Missions()), (std::vector<std::string>{"Bridge", "Bridge", "Hidden", "Village"}));

    // The game type's row: only missions with its feature; none without game-type missions.
    Activate(*mQuick, Types().FindChildA("GTF_1"));
    // Plain takes part in game types but has no bases, which this type needs. Fort has both, and
    // was not in the earlier list because it is no single-player mission.
    EXPECT_EQ(Items(Missions()), std::vector<std::string>{"Fort"});
    withBases.mBases = 0;
    mQuick->FillMissionList();
    EXPECT_TRUE(Items(Missions()).empty());
    EXPECT_FALSE(mQuick->HasMissions());
    EXPECT_FALSE(Enabled("ACCEPT")) << "an empty list cannot be started";

    // No plain lobby game type: only the single-player row.
    mData.mGameTypes.clear();
    // With no game types left the count is 0, so the single-player row has id 0 and still names no
    // game type.
    mQuick->FillGameTypeList();
    EXPECT_EQ(Items(Types()).size(), 1u);
}

// A row's value is layout data: one that is no row of the page, or past the list, selects nothing,
// and the start takes the mission selected before.
TEST_F(SPQuickMissionTest, ARowWhoseValueIsNoRowOfTheListSelectsNothing) {
    // The names are already in alphabetical order, so row numbers and mission indices agree.
    mData.AddMission("Alpha", "alpha.mis", 1);
    mData.AddMission("Bravo", "bravo.mis", 1);
    mData.AddMission("Charlie", "charlie.mis", 1);
    mQuick->FillGameTypeList();
    KvComponent* row = Missions().FindChildA("MISSION_1");
    // The row is the page offset plus the value: 1 and 1 give row 2, Charlie. Value 2 is past the
    // two rows of the page, and offset 2 with value 1 gives row 3 in a list of three. Refused rows
    // start Alpha, the first row.
    const struct {
        uint32_t value;
        int32_t pageOffset;
        const char* started;
    } cases[] = {
        {1, 0, "bravo.mis"},           {1, 1, "charlie.mis"}, {2, 0, "alpha.mis"},
        {0xFFFFFFFFu, 0, "alpha.mis"}, {1, 2, "alpha.mis"},
    };
    for (const auto& k : cases) {
        // Puts the selection back to row 0, so a refused row cannot pass or fail on what the case
        // before it selected.
        mQuick->FillMissionList();
        Missions().mPageOffset = k.pageOffset;
        row->SetStyle(k.value);
        Activate(*mQuick, row);
        // Drops the lock request of the case before, so that the search below finds the one from
        // this Accept.
        mMessages.Clear();
        mQuick->Accept();
        const TsRecordedMessage* lock = mMessages.Find(384);
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(std::string(lock->Param(0)->GetStr()), k.started) << k.value << " " << k.pageOffset;
    }
}

// Outside a mod the folders cannot move: that is said, and the mission still starts.
TEST_F(SPQuickMissionTest, AMissionOutsideAModLogsThatTheSavePathStaysAndStillStarts) {
    mData.AddMission("Ridge", "\\data\\mission\\ridge.mis", 1);
    // Accept opens its next screen by name, so a screen with that name must be in the tree for the
    // last check to see it.
    std::unique_ptr<KvComponent> briefing = UIComponentFactory(kUIType_FirstScreen);
    briefing->SetStateWord(0x92);
    briefing->SetName(KvWString("SINGLE_BRIEFING"));
    mRoot.AddChild(std::move(briefing));
    // Opening shows the screen and so fills the lists. No mission row is activated afterwards:
    // Ridge is started as the preselected row 0.
    Open("QUICK_MISSION");
    ASSERT_EQ(OpenNames(), std::vector<std::string>{"QUICK_MISSION"});
    // Taken before the start, to show that the folder is the same afterwards.
    const KvString saves = mState.GetDirectories()->mCurrentSavedGames;
    mMessages.Clear();
    Activate(*mQuick, mQuick->FindChildPath(u"DIFFBOX", u"DIFF2"));
    Activate(*mQuick, mQuick->FindChildA("ACCEPT"));
    EXPECT_TRUE(mLog.Contains("SPQuickMission::Accept: Could not set save path\n")) << mLog.Text();
    EXPECT_EQ(mState.GetDirectories()->mCurrentSavedGames, saves);
    const TsRecordedMessage* lock = mMessages.Find(384);
    ASSERT_NE(lock, nullptr);
    // Only the path and the false flag are sent; a chosen game type would add its file name as a
    // third.
    ASSERT_EQ(lock->ParamCount(), 2);
    EXPECT_EQ(std::string(lock->Param(0)->GetStr()), "\\data\\mission\\ridge.mis");
    EXPECT_FALSE(lock->Param(1)->GetBool()) << "the single-player row names no game type";
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SINGLE_BRIEFING"});
}

} // namespace
