/*
 * Runs the loading screen on a layout built by hand and compares the texts, positions and
 * visibility it ends up with. The fixture puts its own data, session state and rules behind the
 * global pointers the screen reads, so a test picks a kind of load by setting plain fields and
 * then calls SetVisible or ShowRandomText. Expected positions follow from a screen of 800 by 600
 * and the box sizes given in SetUp. Strings are absent unless a test calls LoadStrings first.
 */
#include "ui/screens/loading_screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/maths/random.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "ui/screens/ui_screen.h"

namespace {

// The objectives a mission's script added ("objective i"), its return marker and game type.
class LoadingRules final : public OruRulesMgr {
public:
    uint32_t GetObjectiveCount() const override { return mCount; }
    KvWString GetObjectiveText(int32_t index) const override {
        // Answers for any index, so a screen that asked for a fifth objective would get a real
        // text and show it.
        return KvWString(("objective " + std::to_string(index)).c_str());
    }
    KvWString GetGameTypeName() const override { return KvWString("Patrol"); }
    uint32_t mCount = 0;
};

// The kind of game and session the load is for.
class LoadingState final : public OruDefaultStateMgr {
public:
    // Takes over the global on construction and hands the earlier manager back on destruction. As
    // a fixture member it is in place before SetUp and stays until after TearDown.
    LoadingState() : mPrevious(gIOruStateMgr) { gIOruStateMgr = this; }
    ~LoadingState() { gIOruStateMgr = mPrevious; }
    // A copy's destructor would also write the global, putting the earlier manager back while this
    // one is still in use.
    LoadingState(const LoadingState&) = delete;
    LoadingState& operator=(const LoadingState&) = delete;
    bool IsMultiplayer() const override { return mMultiplayer; }
    bool IsTrainingSession() const override { return mTraining; }
    // The lobby is always there, so mMultiplayer alone decides whether mode and type are joined.
    // It is mutable because this const getter hands out a writable pointer.
    OruGameInfo* GetOruGameInfo() const override { return &mLobby; }
    bool mMultiplayer = false;
    bool mTraining = false;
    mutable OruGameInfo mLobby;

private:
    IOruStateMgr* mPrevious;
};

// The mission about to be played and the hint files the loading screen picks from.
class LoadingTestData final : public OruDefaultDataMgr {
public:
    // Swapped in and out the same way as LoadingState, for the data manager's global.
    LoadingTestData() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~LoadingTestData() { gIOruDataMgr = mPrevious; }
    LoadingTestData(const LoadingTestData&) = delete;
    LoadingTestData& operator=(const LoadingTestData&) = delete;

    MissionFile* GetCurrentMission() override { return &mMission; }
    int32_t GetLoadingTextFileCount() const override { return static_cast<int32_t>(mHints.size()); }
    const KvFileName* GetLoadingTextFile(int32_t i) const override {
        // An index outside the list gives null, which ShowRandomText turns into an empty path.
        return i >= 0 && i < static_cast<int32_t>(mHints.size()) ? &mHints[static_cast<size_t>(i)] : nullptr;
    }

    MissionFile mMission;
    std::vector<KvFileName> mHints;

private:
    IOruDataMgr* mPrevious;
};

// Holds the screen and the managers it reads. mLoadData and mStateKind install themselves when
// constructed, while mRules is installed by SetUp and removed by TearDown. mScreen only borrows
// the screen, which AddScreen takes over.
class LoadingScreenTest : public MenuScreenTest {
protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        std::unique_ptr<KvComponent> screen = UIComponentFactory(UILoadingScreen::kUIType);
        screen->SetStateWord(0x92);
        screen->SetName(KvWString("LOADING"));
        screen->SetSize(800, 600);
        auto& container = static_cast<KvContainer&>(*screen);
        container.AddChild(Text("MISSION", 40, 6));
        std::unique_ptr<KvComponent> box = Box("BOX");
        box->SetSize(400, 300);
        auto& boxed = static_cast<KvContainer&>(*box);
        boxed.AddChild(Text("LOC", 0, 0));
        boxed.AddChild(Text("AREA0", 0, 0));
        boxed.AddChild(Text("AREA1", 0, 0));
        boxed.AddChild(Text("AREA2", 0, 0));
        // The screen finds the rows by counting on from "OBJ0", so these four must be added in
        // order and without a gap.
        for (const char* row : {"OBJ0", "OBJ1", "OBJ2", "OBJ3"}) {
            boxed.AddChild(Text(row, 0, 0));
        }
        // The row a fifth objective would take, were the rows counted past the fourth.
        std::unique_ptr<KvComponent> note = Text("NOTE", 0, 0);
        UIScreen::SetControlText(note.get(), KvWString("note"));
        boxed.AddChild(std::move(note));
        container.AddChild(std::move(box));
        std::unique_ptr<KvComponent> replay = Box("REPLAYBOX");
        replay->SetSize(400, 100);
        // Starts hidden, so it is visible in a test only when a replay's layout has shown it.
        replay->SetState(KvComponent::kVisible, false);
        container.AddChild(std::move(replay));
        std::unique_ptr<KvComponent> hints = Box("RANDOMTEXTBOX");
        hints->SetSize(300, 50);
        static_cast<KvContainer&>(*hints).AddChild(Text("RANDOMTEXT", 0, 0));
        container.AddChild(std::move(hints));
        container.AddChild(Text("PROGRESS", 20, 0));
        mScreen = &AddScreen<UILoadingScreen>(std::move(screen));
        // Only the written texts are given. The ids keep their defaults, and the checks on "LOC"
        // and "AREA0" hold only while those are -1.
        mLoadData.mMission.mName = "Hill Patrol";
        mLoadData.mMission.mLocationText = "The hills";
        mLoadData.mMission.mDateText = "May 3";
        mLoadData.mMission.mTimeText = "05:40";
        gOruRulesMgr = &mRules;
    }
    void TearDown() override {
        // The rules are a member of this fixture, so the global is cleared before they are
        // destroyed.
        gOruRulesMgr = nullptr;
        // Keeps the strings loaded by one test from reaching the next; it also runs after tests
        // that created no manager.
        DestroyStrMgr();
        MenuScreenTest::TearDown();
    }
    // The difficulty's label and names, the game modes and the pattern that joins mode and type.
    void LoadStrings() {
        // The upper 12 bits of an id select the table: 0x0260008E has 0x026, which is 38, so 39
        // tables are needed to reach it.
        std::vector<KvStrMgr::TableSource> tables(39);
        // The last index is 0x16F, the slot of kWeatherText itself, so the lookup for weather
        // index 0 falls inside the table.
        tables[38].mEntries.resize(0x170, {KvWString(""), 0});
        const auto put = [&tables](uint32_t id, const char* text) {
            // The low 20 bits are the entry within the table: 0x0260008E goes to entry 0x8E.
            tables[38].mEntries[id & 0xFFFFFu].first = KvWString(text);
        };
        put(UILoadingScreen::kDifficultyLabel, "Difficulty: ");
        // Entry 1 pairs with the difficulty level of 1 that the test sets.
        put(UILoadingScreen::kDifficultyText + 1, "Veteran");
        // The tests leave mLobbyConfig at its default, so this text is found only when that
        // default is 4.
        put(UILoadingScreen::kGameModeText + 4, "Cooperative");
        put(UILoadingScreen::kGameModeAndType, "%0 - %1");
        KvBinaryWriter w;
        KvStrMgr::WriteBinary(w, tables, {});
        const std::vector<uint8_t> bytes = w.Take();
        mFolder.Write("strings.res", std::string(bytes.begin(), bytes.end()));
        CreateStrMgr();
        // A failed ASSERT here leaves only this helper, so the caller has to wrap the call to stop
        // as well.
        ASSERT_TRUE(GetStrMgr()->LoadBinary(mFolder.File("strings.res").c_str()));
    }
    static std::unique_ptr<KvComponent> Text(const char* name, int32_t x, int32_t y) {
        std::unique_ptr<KvComponent> text = UIComponentFactory(kUIType_TextBox);
        text->SetStateWord(KvComponent::kDefaultState);
        text->SetName(KvWString(name));
        text->SetRelativePosition(x, y);
        text->SetSize(200, 14);
        return text;
    }
    // Follows the names down from the screen. A missing child, or a parent that is no container,
    // ends in "<missing>", which keeps a broken layout apart from an empty text.
    std::string TextOf(std::initializer_list<const char16_t*> path) const {
        const KvComponent* at = mScreen;
        for (const char16_t* name : path) {
            const auto* container = dynamic_cast<const KvContainer*>(at);
            at = container ? container->FindChild(name) : nullptr;
        }
        return at ? UIScreen::GetControlText(at).ToKvString().Chars() : "<missing>";
    }
    void Progress() {
        KvGameMessage* step = KvGameMessage::Create(kMsgID_DisplayProgress);
        TsDeliver(*mScreen, step);
    }

    LoadingTestData mLoadData;
    LoadingRules mRules;
    LoadingState mStateKind;
    UILoadingScreen* mScreen = nullptr;
};

// What the mission's box shows by the kind of load, and that it is the box or the replay's that
// the hint is placed under.
TEST_F(LoadingScreenTest, TheBoxShowsTheMissionByItsKindOfGameAndAReplayShowsTheReplaysBox) {
    ASSERT_NO_FATAL_FAILURE(LoadStrings());
    mRules.SetDifficultyLevel(1);
    // The cases run in order on one screen, so each also shows what the one before it left behind;
    // reordering them changes the texts expected of the replay.
    const struct {
        const char* what;
        uint32_t objectives;
        bool training, multiplayer;
        int32_t marker;
        std::vector<std::string> rows;
        const char* area1;
        const char* area2;
    } cases[] = {
        {"two objectives",
         2,
         false,
         false,
         0,
         {"objective 0", "objective 1", "", ""},
         "Patrol",
         "Difficulty: Veteran"},
        {"five objectives, four shown",
         5,
         false,
         false,
         0,
         {"objective 0", "objective 1", "objective 2", "objective 3"},
         "Patrol",
         "Difficulty: Veteran"},
        {"training", 1, true, false, 0, {"objective 0", "", "", ""}, "Patrol", ""},
        {"multiplayer", 0, false, true, 0, {"", "", "", ""}, "Cooperative - Patrol", "Difficulty: Veteran"},
        // The facts keep what the last mission wrote; the rows and the title are emptied.
        {"a replay", 3, false, false, 27, {"", "", "", ""}, "Cooperative - Patrol", "Difficulty: Veteran"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mRules.mCount = c.objectives;
        mStateKind.mTraining = c.training;
        mStateKind.mMultiplayer = c.multiplayer;
        mRules.SetReturnMarker(c.marker);
        // Hidden first, so each case goes through the release and the registration again and not
        // just the layout.
        mScreen->SetVisible(false);
        mScreen->SetVisible(true);
        const char16_t* rows[] = {u"OBJ0", u"OBJ1", u"OBJ2", u"OBJ3"};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(TextOf({u"BOX", rows[i]}), c.rows[i]) << i;
        }
        // "NOTE" is the child right after "OBJ3", where a fifth objective would land.
        EXPECT_EQ(TextOf({u"BOX", u"NOTE"}), "note") << "no row past the fourth";
        EXPECT_EQ(TextOf({u"BOX", u"AREA1"}), c.area1);
        // Training expects an empty text although the case before it wrote "Difficulty: Veteran",
        // so the line must be emptied, not skipped.
        EXPECT_EQ(TextOf({u"BOX", u"AREA2"}), c.area2);
        const KvComponent* box = mScreen->FindChild(u"BOX");
        const KvComponent* replay = mScreen->FindChild(u"REPLAYBOX");
        const KvComponent* hints = mScreen->FindChild(u"RANDOMTEXTBOX");
        // One box replaces the other: the marker decides both checks, in opposite ways.
        EXPECT_EQ(box->HasState(KvComponent::kVisible), c.marker == 0);
        EXPECT_EQ(replay->HasState(KvComponent::kVisible), c.marker != 0);
        EXPECT_EQ(TextOf({u"MISSION"}), c.marker == 0 ? "HILL PATROL" : "");
        if (c.marker != 0) {
            // Display 600, replay box 100, hint box 50: gap 30, the box at 250 - 30 + 3.
            EXPECT_EQ(replay->GetY(), 223);
            EXPECT_EQ(replay->GetX(), 200);
            EXPECT_EQ(hints->GetY(), 223 + 100 + 10);
        } else {
            // The mission's box is at 123 and 300 high, with 10 between: 123 + 300 + 10.
            EXPECT_EQ(hints->GetY(), 433);
        }
    }
}

// The hint is drawn on the program's generator: the same seed picks the same file.
TEST_F(LoadingScreenTest, TheHintIsTheFileTheGlobalGeneratorDraws) {
    mFolder.Write("loading1.txt", "first");
    mFolder.Write("loading2.txt", "second");
    mLoadData.mHints = {KvFileName(PlatGamePath(mFolder.Path() + "/loading1.txt").c_str()),
                        KvFileName(PlatGamePath(mFolder.Path() + "/loading2.txt").c_str())};
    // The generator is shared by the whole program, so its seed is put back after the loop.
    const uint32_t previous = GetGlobalRandom().GetSeed();
    std::vector<std::string> seen;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        // A second generator with the same seed foretells the pick. This works only while choosing
        // the file is the first draw ShowRandomText makes.
        KvRandom expected(seed);
        const int32_t pick = expected.RangeInt(0, 1);
        GetGlobalRandom().Seed(seed);
        mScreen->ShowRandomText();
        const std::string hint = TextOf({u"RANDOMTEXTBOX", u"RANDOMTEXT"});
        EXPECT_EQ(hint, pick == 0 ? "first" : "second") << seed;
        seen.push_back(hint);
    }
    GetGlobalRandom().Seed(previous);
    // Both files must have come up; if the six seeds all gave one pick, the comparison above would
    // prove little.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "first"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "second"), seen.end());
}

// Shows a mission without objectives and without loaded strings, checks its texts and places, then
// sends three loading steps and shows the screen again to see the dots start over.
TEST_F(LoadingScreenTest, ShownItFillsTheMissionCentresBoxAndHintAndCountsTheLoadingSteps) {
    mScreen->SetVisible(true);
    EXPECT_EQ(TextOf({u"MISSION"}), "HILL PATROL");
    EXPECT_EQ(TextOf({u"BOX", u"LOC"}), "The hills");
    EXPECT_EQ(TextOf({u"BOX", u"AREA0"}), "May 3   |   05:40");
    for (const char16_t* row : {u"OBJ0", u"OBJ1", u"OBJ2", u"OBJ3"}) {
        EXPECT_EQ(TextOf({u"BOX", row}), "");
    }
    // Display 600 high, box 300, hint box 50: gap 30, the box at 150 - 30 + 3, the hints 10 below.
    const KvComponent* box = mScreen->FindChild(u"BOX");
    const KvComponent* hints = mScreen->FindChild(u"RANDOMTEXTBOX");
    EXPECT_EQ(box->GetY(), 123);
    EXPECT_EQ(box->GetX(), 200);
    EXPECT_EQ(hints->GetY(), 433);
    // Centred on its own width: (800 - 300) / 2.
    EXPECT_EQ(hints->GetX(), 250);
    EXPECT_EQ(mScreen->FindChild(u"PROGRESS")->GetY(), 600 - 18);
    // Checked before the second showing below, since each SetVisible(true) asks for the music
    // again.
    EXPECT_EQ(mSound.mLoadMusicStarts, 1);

    for (int i = 0; i < 3; ++i) {
        Progress();
    }
    EXPECT_EQ(TextOf({u"PROGRESS"}), "...");
    // Each showing counts from none again.
    mScreen->SetVisible(false);
    mScreen->SetVisible(true);
    EXPECT_EQ(TextOf({u"PROGRESS"}), "");
}

// Tries a short file, one 100 bytes over the limit and one that does not exist, then an empty
// list. The log is checked too, because a cut is reported while a missing file passes in silence.
TEST_F(LoadingScreenTest, TheHintComesFromAFileCutAt4KiBAndNoFileLeavesItAsItWas) {
    const std::string longHint(UILoadingScreen::kMaxHintBytes + 100, 'x');
    const struct {
        const char* file;
        const char* content; // null: the file is not written
        size_t shown;
        bool logged;
    } cases[] = {
        {"loading1.txt", "Check your corners.", 19, false},
        {"loading2.txt", longHint.c_str(), UILoadingScreen::kMaxHintBytes, true},
        {"loading3.txt", nullptr, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Emptied before each case, so a length of 0 means that nothing was written, not that an
        // older hint was short.
        UIScreen::SetControlText(
            static_cast<KvContainer*>(mScreen->FindChild(u"RANDOMTEXTBOX"))->FindChild(u"RANDOMTEXT"),
            KvWString(""));
        if (c.content) {
            mFolder.Write(c.file, c.content);
        }
        // With one file in the list the draw can only give index 0, so the seed does not matter.
        mLoadData.mHints = {KvFileName(PlatGamePath(mFolder.Path() + "/" + c.file).c_str())};
        // Otherwise the message from the oversized file would still be found in the next case.
        mLog.Clear();
        mScreen->ShowRandomText();
        EXPECT_EQ(TextOf({u"RANDOMTEXTBOX", u"RANDOMTEXT"}).size(), c.shown);
        EXPECT_EQ(mLog.Contains("is longer than 4096 bytes; the rest is cut"), c.logged) << mLog.Text();
    }
    // The text is already empty from the missing file, so this shows that an empty list writes
    // nothing.
    mLoadData.mHints.clear();
    mScreen->ShowRandomText();
    EXPECT_EQ(TextOf({u"RANDOMTEXTBOX", u"RANDOMTEXT"}), "") << "no files, no hint";
}

// Hides the screen twice, first with the release held back and then allowed, and watches the frame
// mesh.
TEST_F(LoadingScreenTest, HiddenWhileTheRootHoldsItsGraphicsItKeepsThem) {
    mScreen->RestoreGraphics();
    // Stops the test here if no mesh was built, since finding none at the end would then mean
    // nothing.
    ASSERT_NE(mScreen->GetFrameMesh(), nullptr);
    mScreen->mAllowRelease = false;
    mScreen->SetVisible(false);
    EXPECT_NE(mScreen->GetFrameMesh(), nullptr);
    mScreen->mAllowRelease = true;
    // The screen is already hidden, yet the release still runs: SetVisible does not check for a
    // change.
    mScreen->SetVisible(false);
    EXPECT_EQ(mScreen->GetFrameMesh(), nullptr);
}

} // namespace
