/*
 * Drives the new campaign screen through its controls and checks what the player sees, what is
 * sent and what lands on disk. SetUp builds the screen's component tree by hand under the names
 * the screen looks up. Tests that need campaigns write them first, call StartData with the mods to
 * enable, open the screen, and then act through Type and Press. Results are read from the open
 * screens, the recorded messages, the log and the state files. mNew points into the component tree
 * and does not own the screen.
 */
#include "ui/screens/new_campaign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "framework/options/options.h"
#include "testsupport/foundation/text.h"
#include "testsupport/ui/campaign_test_fixture.h"
#include "ui/controls/text_field.h"

namespace {

// Adds this one screen, its dialog and the two screens it leads to on top of the shared campaign
// fixture. GoogleTest builds a new fixture for each test, so choices do not carry over from one
// test to the next.
class SPNewCampaignTest : public CampaignScreenTest {
protected:
    void SetUp() override {
        CampaignScreenTest::SetUp();
        std::unique_ptr<KvComponent> screen = UIComponentFactory(SPNewCampaign::kUIType);
        screen->SetStateWord(0x92);
        screen->SetName(KvWString("NEW_CAMPAIGN"));
        std::unique_ptr<KvComponent> box = Box("BOX");
        std::unique_ptr<KvComponent> name = UIComponentFactory(kUIType_TextField);
        name->SetStateWord(KvComponent::kDefaultState);
        name->SetName(KvWString("NAME"));
        name->SetSize(400, 16);
        box->AddChild(std::move(name));
        screen->AddChild(std::move(box));
        std::unique_ptr<KvComponent> sets = Box("CAMPSETBOX");
        // The row prefix has to be "SET", which is what ProcessMessage tests for and what
        // FillModList resets the list with.
        sets->AddChild(List("SETLIST", "SET", 3));
        screen->AddChild(std::move(sets));
        std::unique_ptr<KvComponent> difficulties = Box("DIFFBOX");
        for (uint32_t d = 0; d < 3; ++d) {
            std::unique_ptr<KvComponent> button = Button(("DIFF" + std::to_string(d)).c_str());
            // The style carries the difficulty number, which StartCampaign reads back through
            // GetStyle. The digit in the button's name is not used for that.
            button->SetStyle(d);
            static_cast<UITextComponent&>(*button).SetFocusTracker(mRoot.GetFocusTracker(0));
            difficulties->AddChild(std::move(button));
        }
        screen->AddChild(std::move(difficulties));
        std::unique_ptr<KvComponent> options = Box("OPTIONSBOX");
        for (const char* toggle : {"NOSAVES", "NOCASUALTIES", "NOSUPPORTTEAMS"}) {
            std::unique_ptr<KvComponent> button = Button(toggle);
            // These have to be toggles, because the screen takes the selected variant as "on" when
            // they are activated.
            button->SetAlignment(UITextComponent::kToggle, true);
            options->AddChild(std::move(button));
        }
        screen->AddChild(std::move(options));
        screen->AddChild(Button("ACCEPT"));
        screen->AddChild(Button("BACK"));
        mNew = &AddScreen<SPNewCampaign>(std::move(screen));
        AddDialog("DIALOG_INFO");
        AddPlainScreens({"SINGLE_BRIEFING", "SINGLE_SETUP"});
        ASSERT_EQ(mRoot.Initialize(), 0);
        // Has to come after the children are in place, since it stores pointers to the name box
        // and the list that the later steps rely on.
        mNew->CreateGraphics();
        // Three different texts, so a test can tell from the line shown which entry the screen
        // asked for.
        UseTexts({{SPNewCampaign::kDefaultNameText, "Campaign"},
                  {SPNewCampaign::kNameInUseText, "in use"},
                  {SPNewCampaign::kBadNameText, "no file name"}});
        // The one mission file the fixture writes. The campaigns in these tests start with it.
        WriteMission("alpha.mis", "Alpha Ridge");
    }
    UITextField& Name() const { return static_cast<UITextField&>(*mNew->FindChildPath(u"BOX", u"NAME")); }
    UISelector& Sets() const {
        return static_cast<UISelector&>(*mNew->FindChildPath(u"CAMPSETBOX", u"SETLIST"));
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < Sets().GetItemCount(); ++i) {
            rows.push_back(TsText(Sets().GetItem(i).ToKvString()));
        }
        return rows;
    }
    bool AcceptEnabled() const { return mNew->FindChildA("ACCEPT")->HasState(KvComponent::kEnabled); }
    // Replaces the whole text instead of typing key by key, then draws, because only Draw brings
    // the ACCEPT button in line with the name.
    void Type(const char* name) {
        Name().SetText(KvWString(name));
        mNew->Draw();
    }
    // A click on the control, as the pointer gives it: a toggle turns, a choice is taken.
    void Press(std::initializer_list<const char16_t*> path) {
        // Walks down by name and clicks through the parent. A failed assertion leaves only this
        // helper, so the calling test still runs on to its own checks.
        KvComponent* at = mNew;
        for (const char16_t* name : path) {
            ASSERT_NE(at, nullptr);
            at = at->AsContainer()->FindChild(name);
        }
        ASSERT_NE(at, nullptr);
        at->GetParent()->ClickChild(at);
    }
    // The state file as the game reads it back.
    bool ReadState(const std::string& relative, CampaignStateFile& state) const {
        const std::string bytes = mFolder.Read(relative);
        KvBinaryReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), relative.c_str());
        state.mInstallRoot = KvString(Root().c_str());
        // A file that yields no bytes counts as unreadable without the parser being tried.
        return !bytes.empty() && state.ReadBin(in, true);
    }
    // Every campaign state file under the game's folder.
    std::vector<std::string> StateFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mFolder.Path())) {
            if (entry.path().extension() == ".csf") {
                files.push_back(std::filesystem::relative(entry.path(), mFolder.Path()).string());
            }
        }
        // Directory iteration has no fixed order, so the list is sorted to let two snapshots be
        // compared directly.
        std::sort(files.begin(), files.end());
        return files;
    }
    // As the campaign select leaves it: campaign mode on, an empty state current.
    void Prepare() {
        // StartCampaign reuses the current state, so each round begins with an empty one to keep
        // the values of the round before out of the result.
        gIOruDataMgr->SetCampaignMode(1);
        gIOruDataMgr->SetCurrentCampaignState(gIOruDataMgr->AddCampaignState());
    }

    SPNewCampaign* mNew = nullptr;
};

// ACCEPT waits for a name that starts with a printable character other than a blank; the name
// takes seventeen characters at most.
TEST_F(SPNewCampaignTest, TheNameMustBeginPrintablyToBeAcceptedAndHoldsSeventeenCharactersAtMost) {
    StartData();
    Open("NEW_CAMPAIGN");
    EXPECT_EQ(TsText(Name().GetText().ToKvString()), "Campaign") << "the name first shown";
    EXPECT_TRUE(Name().IsEditing()) << "typed into at once";
    // Some literals are split after the escape because a hex escape takes in each hex digit that
    // follows: "\x01Alpha" in one piece would begin with 0x1A and lose its "A".
    const struct {
        const char16_t* name;
        bool accepted;
    } cases[] = {
        {u"", false},
        {u" Alpha", false},
        {u"\tAlpha", false},
        {u"\x01"
         u"Alpha",
         false},
        {u"\x7F"
         u"A",
         false},
        {u"\x3000"
         u"A",
         false},
        {u"Alpha", true},
        {u"7th", true},
        {u"-x", true},
        {u"\x00E9"
         u"lan",
         true},
    };
    for (const auto& k : cases) {
        Name().SetText(KvWString::KvWStringUnits(k.name));
        mNew->Draw();
        EXPECT_EQ(AcceptEnabled(), k.accepted) << KvWString::KvWStringUnits(k.name).ToKvString().Chars();
        // The static test and the button drawn from it have to agree on each case.
        EXPECT_EQ(SPNewCampaign::IsNameAcceptable(KvWString::KvWStringUnits(k.name)), k.accepted);
    }
    EXPECT_EQ(Name().GetMaxLength(), SPNewCampaign::kNameLimit);
    Name().SetText(KvWString(""));
    // Goes in by single characters to exercise the limit on typing: twenty letters are sent and
    // the last three find no room.
    for (int32_t i = 0; i < 20; ++i) {
        Name().HandleChar('a' + i);
    }
    EXPECT_EQ(Name().GetText().Length(), 17);
}

// The campaigns of the enabled mods' "campaign.xml", each row its mod's name, in the order the
// sources are searched; one outside the mods is logged and passed over.
TEST_F(SPNewCampaignTest, TheListHoldsTheCampaignsOfTheEnabledModsInSearchOrder) {
    // The mods are given as "zulu" then "alpha" so that search order and alphabetical order
    // differ. The campaign "off" is written in each round but never enabled, so its row must not
    // turn up.
    const struct {
        const char* what;
        std::vector<std::string> mods;
        bool outside;
        std::vector<std::string> rows;
    } cases[] = {
        {"no mod with a campaign", {}, false, {}},
        {"two mods", {"zulu", "alpha"}, false, {"Zulu Push", "Alpha Push"}},
        {"one outside the mods", {"alpha"}, true, {"Alpha Push"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Files of the previous round go first, since the outside campaign would otherwise still
        // be found.
        std::filesystem::remove_all(mFolder.File("mods"));
        std::filesystem::remove(mFolder.File("data/mission/campaign.xml"));
        WriteCampaign("alpha", "Alpha Push", {"alpha.mis"});
        WriteCampaign("zulu", "Zulu Push", {"alpha.mis"});
        WriteCampaign("off", "Never Shown", {"alpha.mis"});
        if (k.outside) {
            mFolder.Write("data/mission/campaign.xml", "<Campaign/>\n");
        }
        // The data manager and the mods system are both dropped, so that StartData sets them up
        // anew with this round's mods.
        mDataMgr.reset();
        KvModsSystem::Destroy();
        StartData(k.mods);
        // Cleared after the start, so that the log check below sees only what opening the screen
        // reports.
        mLog.Clear();
        // SetVisible returns at once for a screen already visible, and the list would then keep
        // the rows of the previous round.
        if (mNew->HasState(KvComponent::kVisible)) {
            mNew->CloseSelf();
        }
        Open("NEW_CAMPAIGN");
        EXPECT_EQ(Rows(), k.rows);
        EXPECT_EQ(mNew->GetCampaignFiles().size(), k.rows.size());
        const bool logged =
            mLog.Contains("SPNewCampaign::FillModList: Found a campaign not under the mods directory: " +
                          mFolder.File("data/mission/campaign.xml"));
        EXPECT_EQ(logged, k.outside) << mLog.Text();
        // Only the round with two mods looks at single entries. Its first row must be "zulu" in
        // the file list and in the index list alike, which ties both to the same row number.
        if (k.rows.size() == 2) {
            EXPECT_EQ(TsText(mNew->GetCampaignFiles()[0]),
                      PlatLowerAscii(Root() + "\\mods\\zulu\\mission\\campaign.xml"));
            EXPECT_EQ(mNew->GetModIndices()[0], GetModsSystem()->FindMod(KvString("\\mods\\zulu")));
        }
    }
}

// ACCEPT asks for the campaign's first mission, writes the state into the campaign's mod, named
// after the campaign, with the name, options, difficulty and the play aids of that difficulty,
// makes it the state listed and played, and opens the briefing.
TEST_F(SPNewCampaignTest, AcceptWritesTheStateThatReadsBackAndLocksTheFirstMission) {
    // Two missions, so that asking for "alpha.mis" shows the first one being taken.
    const std::string campaign = WriteCampaign("push", "Push", {"alpha.mis", "bravo.mis"});
    StartData({"push"});
    // One line for each difficulty, with the aids StartCampaign is expected to derive from it. The
    // heartbeat is on only at 0, and at 2 nothing is left on.
    const struct {
        uint32_t difficulty;
        int32_t autoTarget;
        uint8_t threat, heartbeat, reload;
    } cases[] = {{0, 2, 1, 1, 1}, {1, 1, 1, 0, 1}, {2, 0, 0, 0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.difficulty);
        // Each round needs its own name, because the file of the round before would make a
        // repeated one count as in use.
        const std::string name = "Vale " + std::to_string(k.difficulty);
        // Paths are the game's, in lower case.
        const std::string file = "mods/push/save/game/" + PlatLowerAscii(name) + ".csf";
        Prepare();
        Open("NEW_CAMPAIGN");
        Type(name.c_str());
        Press(
            {u"DIFFBOX", (u"DIFF" + std::u16string(1, static_cast<char16_t>(u'0' + k.difficulty))).c_str()});
        // The outer two options are pressed and the middle one is left alone, so the expected
        // flags 1, 0, 1 would expose a value stored one slot off.
        Press({u"OPTIONSBOX", u"NOSAVES"});
        Press({u"OPTIONSBOX", u"NOSUPPORTTEAMS"});
        // Cleared right before the accept, so the lock request found below must come from it.
        mMessages.Clear();
        Press({u"ACCEPT"});
        EXPECT_EQ(OpenNames(), std::vector<std::string>{"SINGLE_BRIEFING"});
        const TsRecordedMessage* lock = mMessages.Find(384);
        ASSERT_NE(lock, nullptr);
        ASSERT_EQ(lock->ParamCount(), 2);
        EXPECT_EQ(std::string(lock->Param(0)->GetStr()), "alpha.mis");
        EXPECT_FALSE(lock->Param(1)->GetBool());
        CampaignStateFile state;
        // Read from the file instead of from memory, which proves that the values reached the
        // disk.
        ASSERT_TRUE(ReadState(file, state)) << mLog.Text();
        EXPECT_EQ(TsText(state.mCampaignName.ToKvString()), name);
        EXPECT_EQ(TsText(state.mCampaignFile), PlatLowerAscii(campaign));
        EXPECT_EQ(state.mDifficulty, static_cast<int32_t>(k.difficulty));
        EXPECT_EQ(state.mOptionFlags[0], 1);
        EXPECT_EQ(state.mOptionFlags[1], 0);
        EXPECT_EQ(state.mOptionFlags[2], 1);
        EXPECT_EQ(state.mMissionIndex, 0);
        EXPECT_EQ(state.mPreviousMissionIndex, -1);
        EXPECT_EQ(state.mHistory.GetCount(), 1);
        EXPECT_EQ(state.mAutoTarget, k.autoTarget);
        EXPECT_EQ(state.mThreatIndicatorEnabled, k.threat);
        EXPECT_EQ(state.mHeartbeatAlwaysOn, k.heartbeat);
        EXPECT_EQ(state.mAutoReloadOn, k.reload);
        EXPECT_EQ(state.mUseDefaultPlan, mGameState.GetOruOptions()->mUseDefaultPlan);
        // The state read back from its file is the one listed and played.
        CampaignStateFile* current = gIOruDataMgr->GetCurrentCampaignState();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->mDifficulty, static_cast<int32_t>(k.difficulty));
        // One more file for each round: difficulty 0 expects 1, difficulty 2 expects 3. The empty
        // states added by Prepare are not among them.
        EXPECT_EQ(gIOruDataMgr->GetCampaignStateFileCount(), static_cast<int32_t>(k.difficulty) + 1);
        EXPECT_TRUE(gIOruDataMgr->IsCampaignActive());
        // Closed so that the next round's list of open screens again holds the briefing alone.
        mRoot.FindChildA("SINGLE_BRIEFING")->AsContainer()->CloseSelf();
    }

    // Shown again, the name, the options and the difficulty start over.
    Prepare();
    // The last round left difficulty 2 and two options chosen, so these checks would fail if the
    // screen kept its earlier choices.
    Open("NEW_CAMPAIGN");
    EXPECT_EQ(TsText(Name().GetText().ToKvString()), "Campaign");
    EXPECT_NE(mNew->FindChildPath(u"OPTIONSBOX", u"NOSAVES")->GetVariant(), UITextComponent::kSelected);
    EXPECT_EQ(mNew->FindChildPath(u"DIFFBOX", u"DIFF0")->GetVariant(), UITextComponent::kSelected);
}

// The typed name names one file of the save folder: one that would name a folder, a drive or
// a parent is told and writes nothing; a name a campaign in any mod has is told and writes
// nothing, through ACCEPT or the screen-wide accept alike; without a campaign to start the
// accept does nothing at all.
TEST_F(SPNewCampaignTest, ANameThatIsNoBareFileNameOrIsInUseIsToldAndWritesNothing) {
    WriteCampaign("push", "Push", {"alpha.mis"});
    WriteCampaign("other", "Other", {"alpha.mis"});
    // The existing state belongs to "other", a mod that is not enabled below. Its name must still
    // be refused to a campaign of "push".
    WriteState("mods/other/save/game/Taken.csf", "Taken", Root() + "\\mods\\other\\mission\\campaign.xml", 1);
    StartData({"push"});
    // Taken after the setup, so it already holds the one existing state. An unchanged list later
    // means nothing was added.
    const std::vector<std::string> before = StateFiles();
    const struct {
        const char* name;
        bool throughAccept;
        const char* told;
    } cases[] = {
        {"..", false, "no file name"},   {"../../escape", false, "no file name"},
        {"a\\b", false, "no file name"}, {"c:evil", false, "no file name"},
        {"Taken", false, "in use"},      {"taken", true, "in use"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Prepare();
        Open("NEW_CAMPAIGN");
        Type(k.name);
        mMessages.Clear();
        if (k.throughAccept) {
            TsDeliver(*mNew, KvGameMessage::Create(kMsgID_Accept));
        } else {
            Press({u"ACCEPT"});
        }
        // The dialog opens over the screen, which stays open so that the name can be changed.
        EXPECT_EQ(OpenNames(), (std::vector<std::string>{"NEW_CAMPAIGN", "DIALOG_INFO"}));
        EXPECT_EQ(DialogLine("DIALOG_INFO", "TEXT1"), k.told);
        EXPECT_EQ(DialogLine("DIALOG_INFO", "TEXT2"), "");
        EXPECT_EQ(mMessages.Count(384), 0u);
        EXPECT_EQ(StateFiles(), before);
        // Both are closed, because the next round needs a real showing to reset the screen.
        mRoot.FindChildA("DIALOG_INFO")->AsContainer()->CloseSelf();
        mNew->CloseSelf();
    }

    // No campaign in any enabled mod: nothing to start from.
    mDataMgr.reset();
    KvModsSystem::Destroy();
    StartData();
    Prepare();
    Open("NEW_CAMPAIGN");
    // Makes sure the list really is empty, as the checks that follow would otherwise prove
    // nothing.
    ASSERT_TRUE(mNew->GetCampaignFiles().empty());
    // A valid name that is not taken, so only the lack of a campaign can stop the accept. No
    // dialog is expected for that.
    Type("Fresh");
    mMessages.Clear();
    TsDeliver(*mNew, KvGameMessage::Create(kMsgID_Accept));
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"NEW_CAMPAIGN"});
    EXPECT_EQ(mMessages.Count(384), 0u);
    EXPECT_EQ(StateFiles(), before);

    // BACK returns to the campaign select.
    Press({u"BACK"});
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SINGLE_SETUP"});
}

} // namespace
