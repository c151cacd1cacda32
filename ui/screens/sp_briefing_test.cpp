/*
 * Opens, clicks and closes the single-player briefing screen in a sample menu, then checks what it
 * shows, speaks, logs and writes. The fixture puts its own rules and menu data behind the global
 * pointers, builds the screen and gives it a current mission. A test changes that mission, the
 * rules or the campaign first and calls Open afterwards, since the checks are on what the opening
 * made of them. Tests that loop over a table reuse the one screen, so a round ends by closing the
 * open screens. The recruit draw, the hit text and the picture and voice names are also checked
 * directly through the screen's static functions. Tests with recruits switch the process to a game
 * folder of their own for as long as the pool object lives.
 */
#include "ui/screens/sp_briefing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "data/files/toe_file.h"
#include "data/mission/setup_file.h"
#include "foundation/files/file_data.h"
#include "foundation/maths/random.h"
#include "foundation/text/str_mgr.h"
#include "framework/messages/recipient_groups.h"
#include "framework/mods/mods_system.h"
#include "platform/files/path.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/animation/human_rig.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_box.h"
#include "ui/framework/color_palette.h"
#include "ui/managers/oru_ui_data_mgr.h"

namespace {

// Objectives as the mission's script would have added them: "heading i" over "about i".
class BriefingRules final : public OruRulesMgr {
public:
    // Read back by the screen on opening, so a test sets mCount before it calls Open.
    uint32_t GetObjectiveCount() const override { return mCount; }
    KvWString GetObjectiveText(int32_t index) const override { return Numbered("heading ", index); }
    KvWString GetObjectiveDescription(int32_t index) const override { return Numbered("about ", index); }
    // Both the number reported and the bound for the texts: with 3, index 2 reads "heading 2" and
    // index 3 reads as an empty string.
    uint32_t mCount = 0;

private:
    // Answers an index outside the objectives with an empty string instead of failing, which lets
    // a test call ShowObjective with 3 or 9 and check that the texts are emptied. The sign is
    // tested before the cast because the comparison is made unsigned.
    KvWString Numbered(const char* text, int32_t index) const {
        return index >= 0 && static_cast<uint32_t>(index) < mCount
                   ? KvWString((text + std::to_string(index)).c_str())
                   : KvWString();
    }
};

// The briefing as the sample lays it out, over a mission the data manager holds.
class SPBriefingTest : public MenuScreenTest {
protected:
    // Runs before each test on a fresh fixture. The rules and the menu data are in place before
    // the screen tree is built and initialised, and the mission is added last, so a test can still
    // change it before it opens the screen.
    void SetUp() override {
        MenuScreenTest::SetUp();
        gOruRulesMgr = &mRules;
        gOruUIDataMgr = &mUIData;
        SampleBriefingScreen(mRoot, mPalette);
        // The two screens that BACK leads to, one for a quick mission and one for a campaign. They
        // are stand-alone first screens with just the right name, which is what the tab test
        // compares after BACK.
        for (const char* name : {"QUICK_MISSION", "CAMPAIGN_MISSION"}) {
            std::unique_ptr<KvComponent> chooser = UIComponentFactory(kUIType_FirstScreen);
            chooser->SetStateWord(0x92);
            chooser->SetName(KvWString(name));
            mRoot.AddChild(std::move(chooser));
        }
        // The cast gives null both when no child has the name and when the factory made another
        // type, so the assertion below covers the two cases before anything is called through the
        // pointer.
        mBriefing = dynamic_cast<SPBriefing*>(mRoot.FindChildA("SINGLE_BRIEFING"));
        ASSERT_NE(mBriefing, nullptr) << "the factory makes the briefing of its type";
        ASSERT_EQ(mRoot.Initialize(), 0);
        mBriefing->CreateGraphics();
        // Map name and file name both begin with "m05", so by default the voice is
        // m05_briefing.wav and the picture m05_briefing.kvb; tests further down count on these
        // names.
        MissionFile& mission = mData.AddMission("Ridge Patrol", "\\data\\missions\\m05.mis", 1);
        mission.mMapName = "m05 Ridge";
        mission.mBriefingText = "Hold the ridge until dawn.";
        // The tests edit the mission through this pointer, so what they change is what the next
        // Open finds.
        mData.mCurrent = &mission;
    }
    // Takes things down in the reverse order of SetUp. The screens close while the globals still
    // point at live objects, and the globals are cleared before the fixture's members are
    // destroyed, so none is left dangling for the next test.
    void TearDown() override {
        mRoot.CloseAllScreens();
        gOruUIDataMgr = nullptr;
        gOruRulesMgr = nullptr;
        MenuScreenTest::TearDown();
    }
    KvComponent* Find(const char16_t* box, const char16_t* name) const {
        return mBriefing->FindChildPath(box, name);
    }
    KvComponent* View(const char16_t* name) const { return Find(u"DETAILBOX", name); }
    // Looks inside one view, because names such as TEXT, PREV and NEXT occur in more than one of
    // them. The cast is unchecked: the view named must exist in DETAILBOX and be a container.
    KvComponent* InView(const char16_t* view, const char16_t* name) const {
        return static_cast<KvContainer*>(View(view))->FindChild(name);
    }
    // Reads a text line or a text box alike. A null pointer or a control of another kind fails
    // both casts and gives "", so an expected "" does not by itself show that the control is
    // there.
    std::string Text(const KvComponent* control) const {
        const auto* line = dynamic_cast<const UITextComponent*>(control);
        const auto* box = dynamic_cast<const UITextBox*>(control);
        const KvWString text = line ? line->GetText() : box ? box->GetText() : KvWString();
        // Chars may be null, and a std::string must not be built from null. The returned string is
        // copied before the temporary made by ToKvString is destroyed.
        return text.ToKvString().Chars() ? text.ToKvString().Chars() : "";
    }
    // Casts to a reference, so a PLAY of another type throws std::bad_cast and fails the test at
    // once.
    UITextComponent& Play() const {
        return dynamic_cast<UITextComponent&>(*InView(u"BRIEFING_VIEW", u"PLAY"));
    }
    // The views shown, by name.
    std::vector<std::string> Shown() const {
        // Collects in the fixed order of the list below. Comparing the result with a vector of one
        // name therefore checks two things: that view is visible, and the other four are hidden.
        std::vector<std::string> shown;
        for (const char16_t* name :
             {u"BRIEFING_VIEW", u"OBJECTIVE_VIEW", u"EQUIPMENT_VIEW", u"TEAM_VIEW", u"INTEL_VIEW"}) {
            if (View(name)->HasState(KvComponent::kVisible)) {
                shown.push_back(View(name)->GetName().ToKvString().Chars());
            }
        }
        return shown;
    }
    // Finds the control by name from the briefing itself, so it suits names used once. PLAY, PREV
    // and NEXT are reached through InView.
    void Click(const char* name) { Activate(*mBriefing, mBriefing->FindChildA(name)); }

    UIColorPalette mPalette;
    BriefingRules mRules;
    OruUIDataMgr mUIData;
    // Points into mRoot's tree, which keeps the screen alive; nothing here deletes it.
    SPBriefing* mBriefing = nullptr;
};

// With a game type the map and the game type's comment show and nothing speaks; without one
// the mission's name and briefing show and the briefing speaks at once. The squad is the game
// type's size, never more than three.
TEST_F(SPBriefingTest, AGameTypeDecidesTheSubtitleTheTextTheVoiceAndTheSquadSize) {
    // Since -1 is taken as the mark for no game type, the negative member count is tried with -7,
    // which must end as a squad of 0. At the other end 5 is cut to 3, while 2 passes unchanged.
    const struct {
        int32_t members; // -1: no game type
        const char* subtitle;
        const char* text;
        bool playEnabled;
        size_t speeches;
        int32_t squad;
    } cases[] = {
        {-1, "Ridge Patrol", "Hold the ridge until dawn.", true, 1, 3},
        {5, "m05 Ridge", "Last team standing wins.", false, 0, 3},
        {2, "m05 Ridge", "Last team standing wins.", false, 0, 2},
        {0, "m05 Ridge", "Last team standing wins.", false, 0, 0},
        {-7, "m05 Ridge", "Last team standing wins.", false, 0, 0},
    };
    // Added once and edited in the loop through this reference. It stays in the data for the -1
    // row too, where the rules do not name it.
    GameTypeFile& type = mData.AddGameType("Team elimination", 1);
    type.mFileName = KvFileName("te.gtf");
    type.mComment = "Last team standing wins.";
    for (const auto& k : cases) {
        // The game type is chosen by file name, which has to match the mFileName given above.
        mRules.GetGameTypeFileName() = KvFileName(k.members == -1 ? "" : "te.gtf");
        type.mMaxNumberSinglePlayerMembers = k.members;
        // The recorded speeches pile up over the rounds. They are cleared before Open, because
        // opening is what starts the voice when there is no game type.
        mSound.mSpeeches.clear();
        Open("SINGLE_BRIEFING");
        ASSERT_EQ(OpenNames(), std::vector<std::string>{"SINGLE_BRIEFING"});
        EXPECT_EQ(Text(mBriefing->FindChildA("SUBTITLE")), k.subtitle) << k.members;
        EXPECT_EQ(Text(InView(u"BRIEFING_VIEW", u"TEXT")), k.text) << k.members;
        EXPECT_EQ(Play().HasState(KvComponent::kEnabled), k.playEnabled) << k.members;
        EXPECT_EQ(mSound.mSpeeches.size(), k.speeches) << k.members;
        EXPECT_EQ(mBriefing->GetMemberCount(), k.squad) << k.members;
        EXPECT_EQ(mUIData.GetHumanCount(), k.squad) << "a menu soldier per member";
        // The soldiers fill the places from the front: a squad of 2 has one in places 0 and 1 and
        // null in place 2.
        for (int32_t m = 0; m < SPBriefing::kMaxMembers; ++m) {
            EXPECT_EQ(mBriefing->GetSoldier(m) != nullptr, m < k.squad) << m;
        }
        EXPECT_EQ(Shown(), std::vector<std::string>{"BRIEFING_VIEW"}) << "opens on the briefing";
        // Leaving by BACK hides the briefing, and the two checks below look at what hiding must
        // give up: the running voice and the menu soldiers.
        Click("BACK");
        EXPECT_FALSE(mSound.mSpeechPlaying) << "hiding ends the voice";
        EXPECT_EQ(mUIData.GetHumanCount(), 0) << "and lets the soldiers go";
        // BACK has opened another screen. Without closing it, the next round would not find
        // SINGLE_BRIEFING as the one open screen.
        mRoot.CloseAllScreens();
    }
}

// The voice is named by the map's first three characters, the picture by the mission file.
TEST_F(SPBriefingTest, TheVoiceAndPictureAreNamedByTheMapAndTheMissionFile) {
    // The rows give map and file different stems, so a voice named by the file or a picture named
    // by the map would be noticed. A map name shorter than three characters is used whole, and the
    // picture's name drops the folder and the extension: "yard.mis" gives "yard_briefing.kvb".
    const struct {
        const char* map;
        const char* file;
        const char* voice;
        const char* image;
    } cases[] = {
        {"m05 Ridge", "\\data\\missions\\m05.mis", "m05_briefing.wav", "m05_briefing.kvb"},
        {"ab", "yard.mis", "ab_briefing.wav", "yard_briefing.kvb"},
        {"", "x", "_briefing.wav", "x_briefing.kvb"},
    };
    for (const auto& k : cases) {
        // A reference to the current mission, not a copy, so the last row's names are still in
        // place when the screen is opened after the loop.
        MissionFile& mission = *mData.mCurrent;
        mission.mMapName = k.map;
        mission.mFileName = KvFileName(k.file);
        EXPECT_EQ(std::string(SPBriefing::VoiceFileName(mission).Chars()), k.voice);
        EXPECT_EQ(std::string(SPBriefing::ImageFileName(mission).ToKvString().Chars()), k.image);
    }
    // Opening must speak the file that VoiceFileName gives for the mission as the last row left
    // it, which ties the static function to the screen's own use of it.
    Open("SINGLE_BRIEFING");
    ASSERT_EQ(mSound.mSpeeches.size(), 1u);
    EXPECT_EQ(mSound.mSpeeches[0].mFile, "_briefing.wav");
}

// PLAY reads "stop" while the voice speaks and "play" once it ends, by itself or by PLAY.
TEST_F(SPBriefingTest, ThePlayLabelFollowsTheVoice) {
    Open("SINGLE_BRIEFING");
    EXPECT_EQ(Play().GetTextId(), SPBriefing::kStopLabel);
    // An Update during the speech must leave the label alone; without this step a label that flips
    // on the first Update would pass.
    mBriefing->Update();
    EXPECT_EQ(Play().GetTextId(), SPBriefing::kStopLabel) << "still speaking";
    // Plays the part of the sound system: the voice ends without a click, and the screen has to
    // notice it in its next Update.
    mSound.mSpeechPlaying = false;
    mBriefing->Update();
    EXPECT_EQ(Play().GetTextId(), SPBriefing::kPlayLabel) << "the voice ran out";
    Activate(*mBriefing, &Play());
    EXPECT_EQ(Play().GetTextId(), SPBriefing::kStopLabel);
    // The first speech came from Open, the second from the click on PLAY.
    ASSERT_EQ(mSound.mSpeeches.size(), 2u);
    EXPECT_EQ(mSound.mSpeeches[1].mFile, "m05_briefing.wav");
    // The same button while the voice speaks: it must stop the voice and start nothing, so the
    // number of speeches stays at 2 below.
    Activate(*mBriefing, &Play());
    EXPECT_EQ(Play().GetTextId(), SPBriefing::kPlayLabel);
    EXPECT_FALSE(mSound.mSpeechPlaying) << "PLAY stops it";
    EXPECT_EQ(mSound.mSpeeches.size(), 2u);
}

// Tab 2 is the team in a campaign and the equipment elsewhere, until a switch says otherwise.
TEST_F(SPBriefingTest, TheTabsShowOneViewAndTheSwitchesDecideTabTwo) {
    // Each row names the view tab 2 starts with, the switch to the other view, what tab 2 shows
    // after that switch, and the screen BACK returns to.
    const struct {
        bool campaign;
        const char* tabTwo;
        const char* switchButton;
        const char* afterSwitch;
        const char* back;
    } cases[] = {
        {false, "EQUIPMENT_VIEW", "TEAM_SWITCH", "TEAM_VIEW", "QUICK_MISSION"},
        {true, "TEAM_VIEW", "EQUIPMENT_SWITCH", "EQUIPMENT_VIEW", "CAMPAIGN_MISSION"},
    };
    for (const auto& k : cases) {
        // Set before Open, since it decides both the starting view of tab 2 and where BACK goes.
        mData.mCampaignActive = k.campaign;
        Open("SINGLE_BRIEFING");
        Click("DETAILTAB_EQUIPMENT");
        EXPECT_EQ(Shown(), std::vector<std::string>{k.tabTwo});
        Click("DETAILTAB_OBJECTIVES");
        EXPECT_EQ(Shown(), std::vector<std::string>{"OBJECTIVE_VIEW"});
        Click("DETAILTAB_INTEL");
        EXPECT_EQ(Shown(), std::vector<std::string>{"INTEL_VIEW"});
        // Clicked while the intel view is shown. The tab is clicked again afterwards, so the check
        // is on what tab 2 has come to mean and not on what the switch itself displays.
        Activate(*mBriefing, mBriefing->FindChildA(k.switchButton));
        Click("DETAILTAB_EQUIPMENT");
        EXPECT_EQ(Shown(), std::vector<std::string>{k.afterSwitch});
        Click("BACK");
        EXPECT_EQ(OpenNames(), std::vector<std::string>{k.back});
        // Closes the screen that BACK opened, so the next row starts from no open screens.
        mRoot.CloseAllScreens();
    }
}

// The buttons name the objectives there are; stepping wraps within them and the four buttons.
TEST_F(SPBriefingTest, TheObjectiveButtonsNameTheObjectivesAndSteppingWrapsWithinThem) {
    // With 5 objectives only the four buttons take part: from button 3 NEXT wraps to 0 and PREV
    // goes back to 3. With 2, NEXT goes from 1 to 0 and PREV to 1. With none, both must leave the
    // current objective at 0.
    const struct {
        uint32_t count;
        int32_t enabled;
        int32_t afterNext; // from the last button there is
        int32_t afterPrev; // from the first
    } cases[] = {{2, 2, 0, 1}, {5, 4, 0, 3}, {0, 0, 0, 0}};
    for (const auto& k : cases) {
        mRules.mCount = k.count;
        Open("SINGLE_BRIEFING");
        for (int32_t i = 0; i < 4; ++i) {
            const std::string name = "OBJ_" + std::to_string(i);
            KvComponent* button = mBriefing->FindChildA(name.c_str());
            // The first buttons are the enabled ones, up to the number of objectives or four,
            // whichever is smaller. A button beyond them must also lose its text, as the rounds
            // reuse the same screen and the one with 5 objectives is followed by one with none.
            EXPECT_EQ(button->HasState(KvComponent::kEnabled), i < k.enabled) << name << " of " << k.count;
            EXPECT_EQ(Text(button), i < k.enabled ? "heading " + std::to_string(i) : "") << name;
        }
        EXPECT_EQ(Shown(), std::vector<std::string>{"BRIEFING_VIEW"});
        // Without objectives there is no enabled button to click, yet the stepping below still
        // runs and has to cope with a count of zero.
        if (k.enabled > 0) {
            const std::string last = "OBJ_" + std::to_string(k.enabled - 1);
            Click(last.c_str());
            EXPECT_EQ(Shown(), std::vector<std::string>{"OBJECTIVE_VIEW"});
            EXPECT_EQ(Text(InView(u"OBJECTIVE_VIEW", u"HEADING")),
                      "heading " + std::to_string(k.enabled - 1));
            EXPECT_EQ(Text(InView(u"OBJECTIVE_VIEW", u"TEXT")), "about " + std::to_string(k.enabled - 1));
        }
        // Starts from the last enabled button, clicked just above, so this one step is the wrap.
        Click("NEXT_OBJECTIVE");
        EXPECT_EQ(mBriefing->GetCurrentObjective(), k.afterNext) << k.count;
        // Starts from button 0, where NEXT has just arrived, so this is the wrap in the other
        // direction.
        Click("PREV_OBJECTIVE");
        EXPECT_EQ(mBriefing->GetCurrentObjective(), k.afterPrev) << k.count;
        mRoot.CloseAllScreens();
    }
}

// PREV and NEXT scroll the text of their own view.
TEST_F(SPBriefingTest, TheScrollButtonsMoveTheTextOfTheirOwnView) {
    // Long enough to run past the box, as NEXT needs a further line to move to. Set before Open,
    // which puts the text into the box.
    mData.mCurrent->mBriefingText =
        "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
        "seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four twenty-five";
    Open("SINGLE_BRIEFING");
    auto& briefing = dynamic_cast<UITextBox&>(*InView(u"BRIEFING_VIEW", u"TEXT"));
    auto& equipment = dynamic_cast<UITextBox&>(*InView(u"EQUIPMENT_VIEW", u"TEXT"));
    // Both views have controls called PREV and NEXT, so the screen cannot go by the name alone; it
    // has to tell which view the button belongs to.
    Activate(*mBriefing, InView(u"BRIEFING_VIEW", u"NEXT"));
    EXPECT_EQ(briefing.GetFirstLine(), 1);
    Activate(*mBriefing, InView(u"EQUIPMENT_VIEW", u"PREV"));
    EXPECT_EQ(briefing.GetFirstLine(), 1) << "the equipment's PREV leaves the briefing alone";
    // Accepts zero or below: what matters is that PREV on a text at its top does not move it down.
    EXPECT_LE(equipment.GetFirstLine(), 0);
    Activate(*mBriefing, InView(u"BRIEFING_VIEW", u"PREV"));
    EXPECT_EQ(briefing.GetFirstLine(), 0);
}

// CONTINUE pushes the state and asks for the loading state, the rest of the word kept, with the
// launch sound; the screen stays until the root replaces it.
TEST_F(SPBriefingTest, ContinueAsksForTheLoadingStateWithTheLaunchSound) {
    // CONTINUE is enabled only when the mission offers an outfit with three kits, so one is added
    // here although the test is not about outfits.
    mData.AddOutfit("woods.off", "WOODS", {"a.kit", "b.kit", "c.kit"});
    mData.mCurrent->mAvailableOutfits.Add(KvFileName("woods.off"));
    Open("SINGLE_BRIEFING");
    // Drops what was sent while opening, so that the message found below is the one CONTINUE sent.
    mMessages.Clear();
    const int32_t pushed = mState.GetStateStackCount();
    Click("CONTINUE");
    EXPECT_EQ(mState.GetStateStackCount(), pushed + 1);
    const TsRecordedMessage* start = mMessages.Find(kMsgID_StateChangeRequest);
    ASSERT_NE(start, nullptr);
    // Compares the whole word, so a change to the part that should be kept fails as well as a
    // wrong state.
    EXPECT_EQ(start->Param(0)->GetULong(), 0x04010A00u);
    ASSERT_EQ(mSound.mPlayed2D.size(), 1u);
    EXPECT_EQ(mSound.mPlayed2D[0].mFile, "i_launch5.wav");
    EXPECT_FLOAT_EQ(mSound.mPlayed2D[0].mVolume, 0.25f);
}

// An objective's picture is its own when the data holds it, else the fallback; with a game type
// every objective shows the briefing's. An index past the objectives empties the texts and still
// names its picture and, while there is a button for it, makes that button current.
TEST_F(SPBriefingTest, TheObjectivePictureIsItsOwnWhenTheDataHoldsItElseTheFallback) {
    // Declared before the source it is given, which means the source is destroyed first; the last
    // line of the test takes the source away again for that reason.
    KvFileData files;
    TsNamedModels pictures;
    // Objective 2 has a picture of its own and objective 1 has none, so the table can show both
    // the match and the fallback.
    pictures.mFiles = {"m05_obj_2.kvb", "m05_briefing.kvb"};
    files.SetDataSources(&pictures);
    const MissionFile& mission = *mData.mCurrent;
    // A game type wins over the objective's own picture, whatever the index. Without one, index 7
    // is treated like any objective whose picture is not held: it gives the fallback.
    const struct {
        bool gameType;
        int32_t index;
        const char* picture;
    } cases[] = {
        {false, 2, "m05_obj_2.kvb"},   {false, 1, "no_briefing.kvb"}, {false, 7, "no_briefing.kvb"},
        {true, 1, "m05_briefing.kvb"}, {true, 3, "m05_briefing.kvb"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(std::string(SPBriefing::ObjectiveImageName(mission, k.gameType, k.index).Chars()),
                  k.picture)
            << k.gameType << " " << k.index;
    }

    mRules.mCount = 3;
    Open("SINGLE_BRIEFING");
    // A picture that cannot be loaded is logged with its name, so the log tells which file the
    // screen asked for without any real picture being there.
    const auto asked = [this](const char* picture) {
        return mLog.Contains(std::string("UIImageBox::SetImageFile: [OBJECTIVE] cannot load the picture [") +
                             picture + "]");
    };
    // Cleared after Open, so a picture asked for while opening cannot satisfy the check on the
    // click.
    mLog.Clear();
    Click("OBJ_2");
    EXPECT_TRUE(asked("m05_obj_2.kvb")) << mLog.Text();
    EXPECT_EQ(Text(InView(u"OBJECTIVE_VIEW", u"HEADING")), "heading 2");
    // There are 3 objectives, 0 to 2, and four buttons. Index 3 is thus past the objectives but
    // still has a button: the texts go empty and the button becomes current.
    mBriefing->ShowObjective(3);
    EXPECT_EQ(Text(InView(u"OBJECTIVE_VIEW", u"HEADING")), "");
    EXPECT_EQ(Text(InView(u"OBJECTIVE_VIEW", u"TEXT")), "");
    EXPECT_EQ(mBriefing->GetCurrentObjective(), 3) << "its button is current though no objective is there";
    // Index 9 has neither an objective nor a button, so the current objective stays where the
    // previous call left it.
    mBriefing->ShowObjective(9);
    EXPECT_EQ(mBriefing->GetCurrentObjective(), 3) << "no fifth button is addressed";
    EXPECT_TRUE(asked("no_briefing.kvb")) << mLog.Text();
    EXPECT_EQ(Shown(), std::vector<std::string>{"OBJECTIVE_VIEW"});
    files.SetDataSources(nullptr);
}

// The intel the campaign released up to its mission, in mission and entry order, the newest
// selected and shown; no mission past the campaign's own is read; outside a campaign nothing and
// the tab disabled.
TEST_F(SPBriefingTest, TheIntelListHoldsWhatTheCampaignReleasedSoFarTheNewestShown) {
    // A token the string manager does not know comes back as "!find key [TOKEN]", so the expected
    // texts show exactly which token the screen looked up.
    CreateStrMgr();
    CampaignFile campaign;
    // The number of intel entries for each of the four missions. Mission 1 has none, to show that
    // an empty mission adds no row and does not end the list.
    const int32_t released[] = {1, 0, 2, 4};
    for (int32_t m = 0; m < 4; ++m) {
        CampaignMission mission;
        for (int32_t e = 0; e < released[m]; ++e) {
            // Carries mission and entry into every token: the second entry of mission 2 becomes
            // NAME2_1 and ABOUT2_1.
            const std::string id = std::to_string(m) + "_" + std::to_string(e);
            CampaignIntelEntry entry;
            entry.mBitmap = KvFileName(("intel" + id + ".kvb").c_str());
            entry.mNameToken = KvString(("NAME" + id).c_str());
            entry.mDescriptionToken = KvString(("ABOUT" + id).c_str());
            mission.mIntelligence.Add(entry);
        }
        campaign.mMissions.Add(mission);
    }
    CampaignStateFile state;
    // Campaign and state are locals of this test, so the pointers to them are cleared again before
    // it ends.
    mData.mCampaign = &campaign;
    mData.mCampaignStateFile = &state;
    using Rows = std::vector<std::pair<int32_t, int32_t>>;
    // Up to mission 2 there are 1 + 0 + 2 = 3 rows, and the newest is row 2. With a page offset of
    // 1 it stands at cursor 1. Index 40 is past the campaign's end and must stop at mission 3,
    // giving 1 + 0 + 2 + 4 = 7 rows and offset 5. Index -1 gives no rows, though the tab stays
    // enabled because the campaign is active.
    const struct {
        bool campaign;
        int32_t missionIndex;
        Rows rows;
        int32_t pageOffset;
        const char* shown;
    } cases[] = {
        {true, 2, {{0, 0}, {2, 0}, {2, 1}}, 1, "!find key [ABOUT2_1]"},
        {true, 1, {{0, 0}}, 0, "!find key [ABOUT0_0]"},
        {true, 40, {{0, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}, {3, 3}}, 5, "!find key [ABOUT3_3]"},
        {true, -1, {}, 0, ""},
        {false, 2, {}, 0, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.missionIndex);
        mData.mCampaignActive = k.campaign;
        state.mMissionIndex = k.missionIndex;
        mLog.Clear();
        Open("SINGLE_BRIEFING");
        // The pairs are (mission, entry), so the order is checked together with the content.
        EXPECT_EQ(mBriefing->GetIntelEntries(), k.rows);
        auto& list = dynamic_cast<UISelector&>(*InView(u"INTEL_VIEW", u"INTEL_LIST"));
        ASSERT_EQ(list.GetItemCount(), static_cast<int32_t>(k.rows.size()));
        EXPECT_EQ(list.mPageOffset, k.pageOffset);
        if (!k.rows.empty()) {
            // The cursor counts from the top of the page, so page offset plus cursor is the row in
            // the whole list.
            EXPECT_EQ(list.mPageOffset + list.mCursor, static_cast<int32_t>(k.rows.size()) - 1)
                << "the newest";
            // GetItem counts from the start of the list and not of the page, hence the comparison
            // with the first pair even when the page starts further down.
            const auto [m, e] = k.rows.front();
            EXPECT_EQ(
                list.GetItem(0).ToKvString(),
                KvString(("!find key [NAME" + std::to_string(m) + "_" + std::to_string(e) + "]").c_str()));
        }
        EXPECT_EQ(Text(InView(u"INTEL_VIEW", u"TEXT")), k.shown);
        EXPECT_EQ(mBriefing->FindChildA("DETAILTAB_INTEL")->HasState(KvComponent::kEnabled), k.campaign);
        // The newest entry is selected by the screen itself while opening; this makes sure that
        // selection did not fail in the log.
        EXPECT_FALSE(mLog.Contains("ClickComponent() failed")) << mLog.Text();
        if (!k.campaign) {
            EXPECT_TRUE(mLog.Contains("[INTEL] cannot load the picture [no_briefing.kvb]")) << mLog.Text();
        }
        mRoot.CloseAllScreens();
    }

    // A row chosen shows its entry; a row whose value is no row of the page changes nothing.
    mData.mCampaignActive = true;
    state.mMissionIndex = 2;
    Open("SINGLE_BRIEFING");
    auto& list = dynamic_cast<UISelector&>(*InView(u"INTEL_VIEW", u"INTEL_LIST"));
    // The rows are again (0,0), (2,0), (2,1) and the page starts at 1, so the top control INTEL_0
    // stands for row 1, the entry ABOUT2_0.
    Activate(*mBriefing, list.FindChildA("INTEL_0"));
    EXPECT_EQ(Text(InView(u"INTEL_VIEW", u"TEXT")), "!find key [ABOUT2_0]") << "row 0 of the page from 1";
    // The style carries the row's value, and 7 is beyond the page. Choosing this control must
    // leave the entry shown before in place.
    list.FindChildA("INTEL_1")->SetStyle(7);
    Activate(*mBriefing, list.FindChildA("INTEL_1"));
    EXPECT_EQ(Text(InView(u"INTEL_VIEW", u"TEXT")), "!find key [ABOUT2_0]");
    mData.mCampaign = nullptr;
    mData.mCampaignStateFile = nullptr;
    DestroyStrMgr();
}

// The mission's outfits, then the unlocked ones not offered already; outfits unknown or without
// three kits are said and left out; a campaign offers only the mission's; none disables CONTINUE.
TEST_F(SPBriefingTest, TheOutfitListOffersTheMissionsOutfitsThenTheUnlockedOnes) {
    CreateStrMgr();
    // Five outfits known to the data, named a.off to e.off. Only b.off has two kits, which makes
    // it the one that is known but refused.
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        // std::toupper returns an int, so the cast is needed to append a character.
        const std::string upper = std::string("OUTFIT_") + static_cast<char>(std::toupper(name[0]));
        mData.AddOutfit((std::string(name) + ".off").c_str(), upper.c_str(),
                        std::string(name) == "b" ? std::vector<const char*>{"k1.kit", "k2.kit"}
                                                 : std::vector<const char*>{"k1.kit", "k2.kit", "k3.kit"});
    }
    // c.off is both offered by the mission and unlocked, to show that it is listed once; d.off can
    // come from the unlocked list alone.
    mData.mUnlockedOutfits = {"c.off", "d.off"};
    CampaignStateFile state;
    mData.mCampaignStateFile = &state;
    const char* const kShort =
        "SPBriefing::BuildOutfitList: Found outfit b.off that had2 kits instead of 3.\n";
    const char* const kUnknown = "SPBriefing::BuildOutfitList: Could not find outfit x.off\n";
    const char* const kNone =
        "SPBriefing::BuildOutfitList: the mission offers no outfit; CONTINUE is disabled\n";
    // In the first row a and c stay, b is short of a kit, x is unknown, and the unlocked d follows
    // at the end. In a campaign d is not added. In the third row c is offered twice and keeps its
    // first place, with nothing logged about the repeat.
    const struct {
        bool campaign;
        std::vector<const char*> offered;
        std::vector<std::string> rows;
        std::vector<const char*> lines;
    } cases[] = {
        {false,
         {"a.off", "b.off", "c.off", "x.off"},
         {"OUTFIT_A", "OUTFIT_C", "OUTFIT_D"},
         {kShort, kUnknown}},
        {true, {"a.off", "b.off", "c.off"}, {"OUTFIT_A", "OUTFIT_C"}, {kShort}},
        {false, {"c.off", "a.off", "c.off"}, {"OUTFIT_C", "OUTFIT_A", "OUTFIT_D"}, {}},
        {true, {}, {}, {kNone}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rows.size());
        mData.mCampaignActive = k.campaign;
        // Empties what the previous row offered; Add only appends.
        mData.mCurrent->mAvailableOutfits.SetSize(0);
        for (const char* offered : k.offered) {
            mData.mCurrent->mAvailableOutfits.Add(KvFileName(offered));
        }
        mLog.Clear();
        Open("SINGLE_BRIEFING");
        auto& list = dynamic_cast<UISelector&>(*InView(u"EQUIPMENT_VIEW", u"OUTFIT_LIST"));
        std::vector<std::string> rows;
        for (int32_t i = 0; i < list.GetItemCount(); ++i) {
            rows.push_back(list.GetItem(i).ToKvString().Chars());
        }
        // Strips the wrapper round the token. "!find key [OUTFIT_A]" has 20 characters: the text
        // starts after the first 11, and 20 - 12 = 8 of them are kept, "OUTFIT_A". A row shorter
        // than 11 characters would make substr throw.
        for (std::string& row : rows) {
            row = row.substr(std::string("!find key [").size(),
                             row.size() - std::string("!find key []").size());
        }
        EXPECT_EQ(rows, k.rows);
        EXPECT_EQ(mBriefing->GetOutfitIndices().size(), k.rows.size());
        // Each expected line must be logged exactly once and match as a whole, the line break
        // included. Further lines in the log are not checked.
        for (const char* line : k.lines) {
            size_t seen = 0;
            for (const std::string& logged : mLog.Messages()) {
                seen += logged == line ? 1 : 0;
            }
            EXPECT_EQ(seen, 1u) << line << mLog.Text();
        }
        // The outfit list alone decides here: one row is enough to enable CONTINUE, none disables
        // it.
        EXPECT_EQ(mBriefing->FindChildA("CONTINUE")->HasState(KvComponent::kEnabled), !k.rows.empty());
        mRoot.CloseAllScreens();
    }
    mData.mCampaignStateFile = nullptr;
    DestroyStrMgr();
}

// The campaign's outfit is selected again, the list scrolled to show it; one no longer offered
// gives way to the first offered outfit whose first kit opens with the same item, else row 0.
TEST_F(SPBriefingTest, TheCampaignsOutfitIsSelectedOrOneThatOpensWithTheSameItem) {
    CreateStrMgr();
    MenuTestKits kits(mFolder);
    mData.AddHandHeldItem("rope.itm", "ROPE");
    mData.AddHandHeldItem("knife.itm", "KNIFE");
    kits.Write("rope.kit", {{"rope.itm", 1}});
    kits.Write("knife.kit", {{"knife.itm", 1}});
    // Ten offered outfits, o0.off to o9.off, in row order. All open with the rope except o6.off,
    // which opens with the knife and is the only possible match for an outfit that starts with a
    // knife.
    for (int32_t i = 0; i < 10; ++i) {
        const std::string name = "o" + std::to_string(i) + ".off";
        mData.AddOutfit(name.c_str(), ("NAME" + std::to_string(i)).c_str(),
                        {i == 6 ? "knife.kit" : "rope.kit", "rope.kit", "rope.kit"});
        mData.mCurrent->mAvailableOutfits.Add(KvFileName(name.c_str()));
    }
    // Known to the data but not offered by the mission. Its first kit holds the knife, so the
    // selection must fall on row 6.
    mData.AddOutfit("old.off", "OLD", {"knife.kit", "rope.kit", "rope.kit"});
    // Its first kit is never written, so there is no item to compare with, and row 0 is the
    // answer.
    mData.AddOutfit("gone.off", "GONE", {"missing.kit", "rope.kit", "rope.kit"});
    CampaignStateFile state;
    // A mission whose squad is set already: its record holds the outfit last chosen.
    state.mHistory.Add(CampaignTeamRecord());
    // Marks the record's first place as taken, so the mission counts as one that has its squad.
    state.mHistory[0].mActors[0].mInUse = 1;
    mData.mCampaignStateFile = &state;
    mData.mCampaignActive = true;
    // The page offsets are the rows rounded down to an even number: row 9 gives 8, row 1 gives 0.
    // The last case has a mission index of 7, past the single record in the history, and still
    // expects the row of o8.off.
    const struct {
        const char* remembered;
        int32_t missionIndex;
        int32_t row;
        int32_t pageOffset;
    } cases[] = {
        {"o8.off", 0, 8, 8},  {"o9.off", 0, 9, 8},   {"o1.off", 0, 1, 0},
        {"old.off", 0, 6, 6}, {"gone.off", 0, 0, 0}, {"o8.off", 7, 8, 8},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.remembered);
        // The outfit is remembered as its file name in the record's text.
        state.mHistory[0].mText = k.remembered;
        state.mMissionIndex = k.missionIndex;
        Open("SINGLE_BRIEFING");
        auto& list = dynamic_cast<UISelector&>(*InView(u"EQUIPMENT_VIEW", u"OUTFIT_LIST"));
        EXPECT_EQ(mBriefing->GetSelectedOutfitRow(), k.row);
        EXPECT_EQ(list.mPageOffset, k.pageOffset);
        mRoot.CloseAllScreens();
    }
    mData.mCampaignStateFile = nullptr;
    DestroyStrMgr();
}

// The outfit's members as far as the squad goes: each loaded kit's owner and items with their
// counts, a kit that does not load leaving its member hidden, each kind of item described once.
TEST_F(SPBriefingTest, TheOutfitShowsEachMembersItemsAndDescribesEachKindOnce) {
    CreateStrMgr();
    MenuTestKits kits(mFolder);
    mData.AddHandHeldItem("rope.itm", "ROPE");
    mData.AddHandHeldItem("knife.itm", "KNIFE");
    // The order within a kit matters: its first item goes to the PRIMARY controls and its second
    // to the SECONDARY ones. The knife is in both kits so that a double description would show.
    kits.Write("first.kit", {{"rope.itm", 2}, {"knife.itm", 1}});
    kits.Write("second.kit", {{"knife.itm", 3}});
    // lost.kit is never written, which makes the third member the one whose kit does not load.
    OutfitFile& outfit = mData.AddOutfit("woods.off", "WOODS", {"first.kit", "second.kit", "lost.kit"});
    outfit.mDescriptionToken = "WOODS_DESC";
    mData.mCurrent->mAvailableOutfits.Add(KvFileName("woods.off"));
    Open("SINGLE_BRIEFING");
    // The temporary string lives until the lookup has returned, and what comes back is a control,
    // so nothing refers to the string afterwards.
    const auto control = [this](const char* name) {
        return InView(u"EQUIPMENT_VIEW", KvWString(name).Units());
    };
    EXPECT_EQ(Text(control("OUTFIT_NAME")), "!find key [WOODS]");
    EXPECT_EQ(Text(control("PRIMARY_NAME0")), "!find key [ROPE]");
    EXPECT_EQ(Text(control("PRIMARY_COUNT0")), "2");
    EXPECT_EQ(Text(control("SECONDARY_NAME0")), "!find key [KNIFE]");
    EXPECT_EQ(Text(control("PRIMARY_COUNT1")), "3");
    EXPECT_TRUE(control("OWNER_NAME0")->HasState(KvComponent::kVisible));
    EXPECT_TRUE(control("OWNER_NAME1")->HasState(KvComponent::kVisible));
    EXPECT_FALSE(control("OWNER_NAME2")->HasState(KvComponent::kVisible)) << "its kit does not load";
    EXPECT_EQ(Text(control("PRIMARY_NAME2")), "");
    EXPECT_TRUE(control("PRIMARY_IMAGE0")->HasState(KvComponent::kVisible));
    // The first kit has just two items, so the next picture place of member 0 stays hidden.
    EXPECT_FALSE(control("ITEM1_IMAGE0")->HasState(KvComponent::kVisible));
    // The outfit's own description comes first, then name and description for rope and knife in
    // the order they are first met. The knife in the second kit adds nothing.
    EXPECT_EQ(Text(InView(u"EQUIPMENT_VIEW", u"TEXT")),
              "!find key [WOODS_DESC]{br}{br}!find key [ROPE]{br}!find key [ROPE_DESC]{br}"
              "{br}!find key [KNIFE]{br}!find key [KNIFE_DESC]{br}");
    // The picture is named by the item's file: rope.itm asks for rope.kvb.
    EXPECT_TRUE(mLog.Contains("cannot load the picture [rope.kvb]")) << mLog.Text();
    mRoot.CloseAllScreens();

    // A squad of two shows two kits though the outfit has three.
    GameTypeFile& type = mData.AddGameType("Pair", 1);
    type.mFileName = KvFileName("pair.gtf");
    // Limits the squad to one member, so the second kit must stay hidden although it loads, unlike
    // the third kit above, which was hidden because it did not.
    type.mMaxNumberSinglePlayerMembers = 1;
    mRules.GetGameTypeFileName() = KvFileName("pair.gtf");
    Open("SINGLE_BRIEFING");
    EXPECT_TRUE(control("OWNER_NAME0")->HasState(KvComponent::kVisible));
    EXPECT_FALSE(control("OWNER_NAME1")->HasState(KvComponent::kVisible));
    EXPECT_EQ(Text(control("PRIMARY_NAME1")), "");
    mRules.GetGameTypeFileName() = KvFileName("");
    DestroyStrMgr();
}

// The recruit pool of a game folder of the test's own: `count` actor files in "actor\team
// members", found through the mods system as the game finds them.
class RecruitPool {
public:
    // Remembers the current folder before anything changes it. The recruits and the mods set are
    // written first, then the folder is switched, and the scan comes last, because it can find
    // only what is already there.
    RecruitPool(TsTempDir& folder, int32_t count) : mOld(PlatGetCurrentFolder()) {
        for (int32_t i = 0; i < count; ++i) {
            // File names begin with a small r and actor names with a capital R, so a test can tell
            // which of the two the screen shows or stores.
            folder.Write("data/actor/team members/r" + std::to_string(i) + ".atr",
                         "<ActorFile>\n\t<ActorName>R" + std::to_string(i) + "</ActorName>\n</ActorFile>\n");
        }
        folder.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
        PlatSetCurrentFolder(PlatGamePath(folder.Path()));
        KvModsSystem::Create()->ScanMods();
    }
    // Undoes the constructor. The tests declare the pool after its temporary folder, so the pool
    // is destroyed first and the process has left that folder by the time it is removed.
    ~RecruitPool() {
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(mOld);
    }
    // Not copyable: a second object would destroy the mods system and switch the folder back while
    // the first still needs both.
    RecruitPool(const RecruitPool&) = delete;
    RecruitPool& operator=(const RecruitPool&) = delete;

private:
    std::string mOld;
};

// Recruits are all different: a first draw with two alike is drawn again in bands, which for a
// pool of five and a squad of three gives files 0, 1 and 2, and for seven leaves file 6 out; a
// pool smaller than the squad gives each of its files once.
TEST(SPBriefingRecruits, TheDrawsAreAllDifferentAndRedrawnInBandsWhenTwoAreAlike) {
    // Besides the normal draws, the table has a pool just as large as the squad, one that is too
    // small, an empty one, and a squad of nobody, for which no draw is needed.
    const struct {
        int32_t pool, members;
    } cases[] = {{5, 3}, {7, 3}, {3, 3}, {7, 2}, {2, 3}, {0, 1}, {4, 0}};
    for (const auto& k : cases) {
        bool bandsSeen = false;
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            // Replays the first draw with a generator of the same seed to learn whether two were
            // alike. It relies on DrawRecruits taking one number from 0 to pool - 1 for each
            // member before anything else; if that changes, this must change with it.
            KvRandom probe(seed);
            std::set<int32_t> first;
            // A pool smaller than the squad is not probed, as two alike could not be avoided there
            // and the bands do not apply.
            for (int32_t m = 0; m < k.members && k.pool >= k.members; ++m) {
                first.insert(probe.RangeInt(0, k.pool - 1));
            }
            const bool alike = static_cast<int32_t>(first.size()) < k.members && k.pool >= k.members;
            KvRandom random(seed);
            const std::vector<int32_t> picks = SPBriefing::DrawRecruits(k.pool, k.members, random);
            const std::set<int32_t> distinct(picks.begin(), picks.end());
            // A short pool gives a short result and not a padded one: a pool of 2 for a squad of 3
            // gives two picks.
            ASSERT_EQ(static_cast<int32_t>(picks.size()), std::min(k.pool, k.members))
                << k.pool << " " << seed;
            EXPECT_EQ(distinct.size(), picks.size()) << k.pool << " " << seed;
            for (int32_t pick : picks) {
                EXPECT_TRUE(pick >= 0 && pick < k.pool) << pick;
            }
            if (alike) {
                bandsSeen = true;
                // The width of a band, rounded down. A pool of 7 and a squad of 3 gives 2, so the
                // bands are 0-1, 2-3 and 4-5. With a squad of 2 the width is 3 and the bands are
                // 0-2 and 3-5.
                const int32_t step = k.pool / k.members;
                for (int32_t m = 0; m < k.members; ++m) {
                    EXPECT_GE(picks[static_cast<size_t>(m)], m * step) << "band " << m;
                    EXPECT_LT(picks[static_cast<size_t>(m)], m * step + step) << "band " << m;
                }
                if (k.pool == 5) {
                    EXPECT_EQ(picks, (std::vector<int32_t>{0, 1, 2}));
                }
                if (k.pool == 7 && k.members == 3) {
                    EXPECT_EQ(distinct.count(6), 0u);
                }
            }
        }
        // Guards the test itself: if no seed led to a second draw, the band checks above would
        // never have run and the test would pass without them.
        if (k.pool == 5 || (k.pool == 7 && k.members == 3)) {
            EXPECT_TRUE(bandsSeen) << k.pool << ": some seed draws two alike first";
        }
    }
}

// The briefing's squad comes from the folder's recruits by their file names; a pool short of the
// squad is said once and leaves the last places empty.
TEST_F(SPBriefingTest, TheSquadIsDrawnFromTheRecruitFolder) {
    // Four recruits fill the squad of three and log nothing; two fill two places and log one line.
    const struct {
        int32_t pool;
        int32_t filled;
        bool logged;
    } cases[] = {{4, 3, false}, {2, 2, true}};
    for (const auto& k : cases) {
        TsTempDir folder;
        // Built anew for each row and declared after its folder, so it is gone before the folder
        // is.
        RecruitPool pool(folder, k.pool);
        mLog.Clear();
        Open("SINGLE_BRIEFING");
        // A set, so a recruit drawn twice would make the count fall short of the expected number.
        std::set<std::string> picked;
        for (int32_t m = 0; m < SPBriefing::kMaxMembers; ++m) {
            const KvString& file = mBriefing->GetRecruitFile(m);
            if (!file.IsEmpty()) {
                picked.insert(file.Chars());
                // A search from the end limited to position 0 finds the letter only at the very
                // start, so this asks whether the name begins with r. The count of log lines below
                // uses the same test.
                EXPECT_EQ(std::string(file.Chars()).rfind('r', 0), 0u) << file.Chars();
            }
        }
        EXPECT_EQ(static_cast<int32_t>(picked.size()), k.filled);
        int32_t lines = 0;
        for (const std::string& line : mLog.Messages()) {
            lines += line.rfind("SPBriefing::PickRandomTeam: ", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(lines, k.logged ? 1 : 0) << mLog.Text();
        mRoot.CloseAllScreens();
    }
}

// Shots, hits and their share, never above all and nothing without shots.
TEST(SPBriefingTeam, TheHitTextShowsShotsHitsAndTheirShare) {
    // 12 of 40 is 30 percent; 15 of 10 would be 150 and is held at 100. Zero or negative shots
    // give 0 percent, which also avoids a division by zero. The counts themselves are shown
    // unchanged.
    const struct {
        int32_t shots, hits;
        const char* shown;
    } cases[] = {{40, 12, "40/12/30%"}, {0, 0, "0/0/0%"}, {10, 15, "10/15/100%"}, {-3, 2, "-3/2/0%"}};
    for (const auto& k : cases) {
        PersistentActor place;
        place.mShots = k.shots;
        place.mHits = k.hits;
        EXPECT_EQ(std::string(SPBriefing::HitText(place).ToKvString().Chars()), k.shown);
    }
}

// A campaign's squad: drawn for a mission that has none and kept for it, the state written to the
// save folder as ".csf"; on the next briefing the same soldiers; a fallen one moves behind the
// living and gives way to a recruit this squad never drew.
TEST_F(SPBriefingTest, ACampaignKeepsItsSquadAndReplacesTheFallen) {
    TsTempDir folder;
    // Five recruits for a squad of three leave two that were never drawn, which the replacement
    // further down needs.
    RecruitPool pool(folder, 5);
    // Puts the save folder in place, so that the campaign state can be written into it.
    mFolder.Write("data/save/game/.keep", "");
    CampaignStateFile state;
    // The folder in this name must be ignored: the state is expected in the game's own save
    // folder, with only the file name first.csf kept.
    state.mFileName = KvFileName("c:\\elsewhere\\first.csf");
    mData.mCampaignStateFile = &state;
    mData.mCampaignActive = true;
    Open("SINGLE_BRIEFING");
    CampaignTeamRecord& current = state.mCurrentRecord;
    std::set<std::string> drawn;
    for (const PersistentActor& place : current.mActors) {
        // Stops the test if a place is empty, since the checks below take three recruits for
        // granted.
        ASSERT_TRUE(place.mInUse) << mLog.Text();
        drawn.insert(place.mActorFileName.GetFileName().Chars());
    }
    EXPECT_EQ(drawn.size(), 3u);
    ASSERT_EQ(current.mFileNames.GetCount(), 3) << "each recruit drawn is remembered";
    ASSERT_EQ(state.mHistory.GetCount(), 1);
    EXPECT_TRUE(state.mHistory[0].mActors[0].mInUse) << "the mission keeps the squad it was given";
    EXPECT_FALSE(mFolder.Read("data/save/game/first.csf").empty()) << mLog.Text();
    EXPECT_EQ(Text(InView(u"TEAM_VIEW", u"HITSTATS_VALUE0")), "0/0/0%");
    EXPECT_EQ(Text(InView(u"TEAM_VIEW", u"MISSIONCOUNT_VALUE0")), "0");
    // Kept for comparison with the second opening, which must show the same names in the same rows
    // and so must not draw again.
    std::vector<std::string> names;
    for (const char* row : {"ACTOR_NAME0", "ACTOR_NAME1", "ACTOR_NAME2"}) {
        names.push_back(Text(InView(u"TEAM_VIEW", KvWString(row).Units())));
        EXPECT_EQ(names.back().rfind('R', 0), 0u) << names.back();
    }
    mRoot.CloseAllScreens();
    Open("SINGLE_BRIEFING");
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string row = "ACTOR_NAME" + std::to_string(k);
        EXPECT_EQ(Text(InView(u"TEAM_VIEW", KvWString(row.c_str()).Units())), names[k])
            << "the same soldiers";
    }
    mRoot.CloseAllScreens();

    // (fallen, A, B) becomes (B, A, recruit).
    CampaignTeamRecord& mission = state.mHistory[0];
    // Sets the mission's record up by hand, as the first draw was random: r0, r1 and r2 with 10,
    // 20 and 30 shots, so each soldier can be recognised by his count after the move.
    const char* const squad[] = {"r0.atr", "r1.atr", "r2.atr"};
    // The list of recruits already drawn has to match the new squad. With r0 to r2 in it, only r3
    // and r4 can be drawn as a replacement.
    mission.mFileNames.SetSize(0);
    for (int32_t k = 0; k < 3; ++k) {
        mission.mActors[k].Reset();
        mission.mActors[k].mInUse = 1;
        mission.mActors[k].mActorFileName = KvFileName(squad[k]);
        mission.mActors[k].mShots = 10 * (k + 1);
        mission.mFileNames.Add(KvFileName(squad[k]));
    }
    // Makes the first soldier the fallen one, so that he has to change places with a living one
    // before he is replaced.
    mission.mActors[0].mStatus = 2;
    // Removes the file written by the first opening; otherwise its presence at the end would not
    // show that the state was saved again.
    std::remove(mFolder.File("data/save/game/first.csf").c_str());
    Open("SINGLE_BRIEFING");
    // The fallen r0 and the last living soldier r2 change places while r1 stays in the middle. The
    // recruit then takes the last place.
    EXPECT_EQ(std::string(current.mActors[0].mActorFileName.GetFileName().Chars()), "r2.atr");
    EXPECT_EQ(current.mActors[0].mShots, 30) << "B keeps his record";
    EXPECT_EQ(std::string(current.mActors[1].mActorFileName.GetFileName().Chars()), "r1.atr");
    const std::string recruit = current.mActors[2].mActorFileName.GetFileName().Chars();
    EXPECT_TRUE(recruit == "r3.atr" || recruit == "r4.atr") << recruit;
    EXPECT_EQ(current.mActors[2].mStatus, 0);
    EXPECT_EQ(current.mActors[2].mShots, 0) << "a recruit starts afresh";
    // Three names were there and the recruit is added; the fallen man's name stays, so he cannot
    // be drawn again.
    EXPECT_EQ(mission.mFileNames.GetCount(), 4);
    EXPECT_FALSE(mFolder.Read("data/save/game/first.csf").empty()) << "written again";
    mRoot.CloseAllScreens();
    // The state is a local and ends with the test body, while the fixture's TearDown still runs
    // after it.
    mData.mCampaignStateFile = nullptr;
}

// CONTINUE writes the squad as the mission reads it, read back here by the setup reader: the
// members in order with the outfit's kits, their ids drawn after the three containers', the
// player's mark on the first, and in a campaign the outfit kept for the squad; BACK keeps none.
TEST_F(SPBriefingTest, ContinueWritesTheSquadWithItsKitsAndACampaignKeepsTheOutfit) {
    TsTempDir folder;
    RecruitPool pool(folder, 4);
    // The two outfits share no kit, so the kits read back tell which one was written.
    mData.AddOutfit("woods.off", "WOODS", {"a.kit", "b.kit", "c.kit"});
    mData.AddOutfit("snow.off", "SNOW", {"d.kit", "e.kit", "f.kit"});
    mData.mCurrent->mAvailableOutfits.Add(KvFileName("woods.off"));
    mData.mCurrent->mAvailableOutfits.Add(KvFileName("snow.off"));
    mFolder.Write("data/save/game/.keep", "");
    CampaignStateFile state;
    state.mFileName = KvFileName("first.csf");
    mData.mCampaignStateFile = &state;
    // The quick mission has to come first: its ids are the ones expected to start at 1, while the
    // campaign round goes on from wherever the counter stands.
    for (const bool campaign : {false, true}) {
        SCOPED_TRACE(campaign);
        mData.mCampaignActive = campaign;
        Open("SINGLE_BRIEFING");
        auto& list = dynamic_cast<UISelector&>(*InView(u"EQUIPMENT_VIEW", u"OUTFIT_LIST"));
        ASSERT_EQ(list.GetItemCount(), 2);
        if (campaign) {
            // A choice left by BACK is forgotten.
            Activate(*mBriefing, list.FindChildA("OUTFIT_1"));
            Click("BACK");
            EXPECT_TRUE(state.mCurrentRecord.mText.IsEmpty());
            Open("SINGLE_BRIEFING");
        }
        // Chooses the first outfit, woods.off, explicitly, so the expected kits do not depend on
        // what the list selected by itself.
        Activate(*mBriefing, list.FindChildA("OUTFIT_0"));
        Click("CONTINUE");
        TOEFile read;
        const KvString temporary = mState.GetDirectories()->mRoot + "\\data\\temp";
        // Everything below reads through the loaded setup, so a failed load ends the test here
        // with the log.
        ASSERT_TRUE(read.Load(GetFileData()->RegisterPath(KvFileName(temporary + "\\avatar.toe"))))
            << mLog.Text();
        // Refers into the file object, which has to stay alive as long as the checks use it.
        const SetupFile& setup = *read.mSetup;
        ASSERT_EQ(setup.mCompanies.GetCount(), 1);
        ASSERT_EQ(setup.mPlatoons.GetCount(), 1);
        ASSERT_EQ(setup.mTeams.GetCount(), 1);
        EXPECT_EQ(std::string(setup.mCompanies[0].mName.Chars()), "_Company");
        // The ids are the setup's counter drawn in order; a fresh setup's counter starts at 1, and
        // emptying the scratch setup leaves its counter where it was.
        const int32_t first = setup.mCompanies[0].mScriptId;
        if (!campaign) {
            EXPECT_EQ(first, 1);
        }
        EXPECT_EQ(setup.mPlatoons[0].mScriptId, first + 1);
        EXPECT_EQ(std::string(setup.mTeams[0].mName.Chars()), "_Alpha");
        // The ids run on without a gap: with a company of 1, the platoon is 2, the team 3 and the
        // three members 4, 5 and 6.
        EXPECT_EQ(setup.mTeams[0].mScriptId, first + 2);
        ASSERT_EQ(setup.mActors.GetCount(), 3);
        ASSERT_EQ(setup.mTeams[0].mActorIds.GetCount(), 3);
        const char* const kits[] = {"a.kit", "b.kit", "c.kit"};
        for (int32_t k = 0; k < 3; ++k) {
            const SetupFileActorEntry& actor = setup.mActors[k];
            EXPECT_EQ(actor.mVaskId, first + 3 + k);
            // The team lists its members by id, so these must equal the actors' own ids in the
            // same order.
            EXPECT_EQ(setup.mTeams[0].mActorIds[k], first + 3 + k);
            EXPECT_EQ(std::string(actor.mKit.GetFileName().Chars()), kits[k]);
            // Only the first member belongs to the local player; -1 marks the others as belonging
            // to no player.
            EXPECT_EQ(actor.mOwner, k == 0 ? KvLocalPlayerSlot() : -1);
            EXPECT_EQ(actor.mCampaignLoad, campaign ? 1 : 0);
            if (campaign) {
                // In a campaign the written members must be the very soldiers of the current
                // record, name and file alike, the name with an underscore in front.
                const KvString name = state.mCurrentRecord.mActors[k].mActor->mActorName;
                EXPECT_EQ(std::string(actor.mName.Chars()), std::string("_") + name.Chars());
                EXPECT_EQ(std::string(actor.mFile.GetFileName().Chars()),
                          std::string(state.mCurrentRecord.mActors[k].mActorFileName.GetFileName().Chars()));
            }
        }
        if (campaign) {
            // The outfit is kept under its file name in the current record and in the mission's
            // own, which is where a later briefing looks for it.
            EXPECT_EQ(std::string(state.mCurrentRecord.mText.Chars()), "woods.off");
            EXPECT_EQ(std::string(state.mHistory[0].mText.Chars()), "woods.off")
                << "and the mission's record";
        }
        mRoot.CloseAllScreens();
    }
    // Clears the pointer to the local state before TearDown closes what is still open.
    mData.mCampaignStateFile = nullptr;
}

} // namespace
