#include "ui/screens/replay_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "platform/files/file_search.h"
#include "state/rules/rules_mgr.h"
#include "state/saves/save_game.h"
#include "testsupport/foundation/text.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/framed_container.h"

namespace {

// The replays of the replay folder, by name, as the data manager lists them.
class ReplayListData final : public OruDefaultDataMgr {
public:
    // Takes the place of the global data manager for as long as it lives and puts the former one
    // back in the destructor, so two of these have to be destroyed in the reverse of the order
    // they were made.
    explicit ReplayListData(std::string folder) : mFolder(std::move(folder)), mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
    }
    ~ReplayListData() { gIOruDataMgr = mPrevious; }
    ReplayListData(const ReplayListData&) = delete;
    ReplayListData& operator=(const ReplayListData&) = delete;

    int32_t GetReplayFileNameCount() const override { return static_cast<int32_t>(mFiles.size()); }
    const KvFileName* GetReplayFileName(int32_t i) const override {
        // An index out of range gives null, the answer the screen checks for before it uses a
        // name.
        return i >= 0 && i < GetReplayFileNameCount() ? &mFiles[static_cast<size_t>(i)] : nullptr;
    }
    void ReloadReplayFileNames() override {
        // Counted so that a test can tell how often the screen read the folder; one showing makes
        // one scan.
        ++mScans;
        mFiles.clear();
        PlatFileSearch search;
        PlatFindData found;
        for (bool more = search.First(mFolder + "\\*.rpf", found); more; more = search.Next(found)) {
            // The whole path is kept, since the screen deletes by it and takes the replay folder
            // from its drive and directory.
            mFiles.emplace_back((mFolder + "\\" + found.mName).c_str());
        }
    }

    std::vector<KvFileName> mFiles;
    int mScans = 0;

private:
    std::string mFolder;
    IOruDataMgr* mPrevious;
};

class SPReplayListTest : public MenuScreenTest {
protected:
    // The order matters: the string table is loaded and the rules are in place before the screens
    // are built, and the root is initialized before the screens create their graphics.
    void SetUp() override {
        MenuScreenTest::SetUp();
        for (const auto& [name, bytes] : SampleStringFiles()) {
            if (name == "strings.res") {
                mFolder.Write(name, std::string(bytes.begin(), bytes.end()));
            }
        }
        CreateStrMgr();
        ASSERT_TRUE(GetStrMgr()->LoadBinary(mFolder.File("strings.res").c_str()));
        gOruRulesMgr = &mRules;
        SampleReplayScreens(mRoot, mPalette);
        SampleMenuScreens(mRoot, SampleMenuColours(mPalette));
        SampleConnectScreens(mRoot);
        mScreen = dynamic_cast<SPReplayList*>(mRoot.FindChildA("REPLAY"));
        ASSERT_NE(mScreen, nullptr) << "the factory makes the replay list of its type";
        ASSERT_EQ(mRoot.Initialize(), 0);
        // This call is what makes the screen look up its BOX; without it the screen would hold no
        // list and fill no rows.
        mScreen->CreateGraphics();
        for (const char* name : {"DIALOG_YESNO_SM", "DIALOG_INFO"}) {
            static_cast<KvContainer*>(mRoot.FindChildA(name))->CreateGraphics();
        }
        mBox = dynamic_cast<UISelector*>(mScreen->FindChild(u"BOX"));
        ASSERT_NE(mBox, nullptr);
        // The folder exists from the start, so a test that writes no replay scans an empty folder
        // and not a missing one.
        std::filesystem::create_directories(mFolder.File("data/save/replay"));
    }
    void TearDown() override {
        mRoot.CloseAllScreens();
        // The global points at a member of this fixture, so it is cleared before that member is
        // destroyed.
        gOruRulesMgr = nullptr;
        DestroyStrMgr();
        MenuScreenTest::TearDown();
    }
    // A replay's head as a journal begins: the save's header, the mission and its game type,
    // then the version; the game's body after it.
    void WriteReplay(const std::string& name, float version = kSaveGameVersion) {
        KvBinaryWriter out;
        WriteSaveGameHeader(out, SaveGameHeader());
        WriteKvString(out, KvString("training_yard.mis"));
        WriteKvString(out, KvString(""));
        out.WriteF32(version);
        mFolder.Write("data/save/replay/" + name,
                      std::string(out.Bytes().begin(), out.Bytes().end()) + "body");
    }
    void Show() {
        // Drops what was posted earlier, so later searches find messages from this showing
        // onwards. A failed ASSERT leaves just this helper, which is why the tests call it inside
        // ASSERT_NO_FATAL_FAILURE.
        mMessages.Clear();
        Open("REPLAY");
        ASSERT_TRUE(mScreen->HasState(KvComponent::kVisible));
    }
    // Reads the texts of the twelve slots on the screen, not the data manager's names, so a page
    // short of replays ends in empty strings.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < SPReplayList::kRows; ++i) {
            rows.emplace_back(UIScreen::GetControlText(mBox->GetSlot(i)).ToKvString().Chars());
        }
        return rows;
    }
    bool Enabled(const char* name) const {
        const KvComponent* control = mScreen->FindChildA(name);
        // A control that is not found counts as disabled, so a misspelt name would satisfy an
        // EXPECT_FALSE.
        return control && control->HasState(KvComponent::kEnabled);
    }
    bool Next() const { return mBox->GetNextButton()->HasState(KvComponent::kEnabled); }
    bool Prev() const { return mBox->GetPreviousButton()->HasState(KvComponent::kEnabled); }
    std::string Line(const char* dialog) const {
        const auto* box = dynamic_cast<KvContainer*>(mRoot.FindChildA(dialog));
        return UIScreen::GetControlText(box ? box->FindChild(u"TEXT1") : nullptr).ToKvString().Chars();
    }
    static std::string Entry(uint32_t entry) {
        KvWString text;
        // Adds the table number to a bare entry: 92 becomes (38 << 20) | 92, that is 39845980.
        // kDeleteQuestion is such a bare entry, while kOtherVersion already carries its table and
        // so is written here as 581.
        GetStrMgr()->GetString(text, (38u << 20) | entry);
        return text.ToKvString().Chars();
    }

    // The folder belongs to the base class and is therefore built before this member, which needs
    // its path.
    ReplayListData mReplays{PlatGamePath(mFolder.File("data/save/replay"))};
    OruRulesMgr mRules;
    UIColorPalette mPalette;
    SPReplayList* mScreen = nullptr;
    UISelector* mBox = nullptr;
};

TEST_F(SPReplayListTest, WithoutReplaysNothingCanBePlayedOrDeleted) {
    // Starts from a marker other than zero, so the zero found below shows that showing the screen
    // cleared it.
    mRules.SetReturnMarker(27);
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(mReplays.mScans, 1);
    EXPECT_EQ(mRules.GetReturnMarker(), 0);
    EXPECT_FALSE(Enabled("ACCEPT"));
    EXPECT_FALSE(Enabled("DELETE"));
    EXPECT_EQ(Rows(), std::vector<std::string>(SPReplayList::kRows, ""));
    for (int32_t i = 0; i < SPReplayList::kRows; ++i) {
        EXPECT_FALSE(mBox->GetSlot(i)->HasState(KvComponent::kEnabled)) << i;
    }
    EXPECT_FALSE(Prev());
    // Called directly, past the disabled button, to reach the method's own check for a selection.
    mScreen->Accept();
    EXPECT_TRUE(mLog.Contains("SPReplayList::Accept: no replay selected"));
    EXPECT_EQ(mMessages.Count(kMsgID_StateChangeRequest), 0u);
}

// Thirteen replays: twelve to the page, NEXT past the last row scrolls by one and stops at the
// last replay; deleting that one, the last of the scrolled page, moves the page back up.
TEST_F(SPReplayListTest, ThirteenReplaysScrollFromTheLastRowAndDeletingTheLastMovesThePageUp) {
    for (int i = 0; i < 13; ++i) {
        // The padded number makes the names sort as they count: patrol02 comes before patrol10.
        WriteReplay("patrol" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".rpf");
    }
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_TRUE(Enabled("ACCEPT"));
    EXPECT_TRUE(Enabled("DELETE"));
    std::vector<std::string> first;
    for (int i = 0; i < 12; ++i) {
        first.push_back("PATROL" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    }
    EXPECT_EQ(Rows(), first);
    EXPECT_EQ(mScreen->SelectedReplay(), 0) << "the first row selected";
    EXPECT_FALSE(Prev());
    // Eleven steps take the cursor from row 0 to row 11 while the page stays where it is.
    for (int row = 1; row <= 11; ++row) {
        ASSERT_TRUE(Next()) << row;
        Activate(*mBox, mBox->GetNextButton());
    }
    EXPECT_EQ(mBox->mCursor, 11);
    EXPECT_EQ(mBox->mPageOffset, 0);
    ASSERT_TRUE(Next()) << "a thirteenth past the page";
    // The twelfth step has no row left to move to, so the page moves instead: offset 1 and cursor
    // 11 make replay 12.
    Activate(*mBox, mBox->GetNextButton());
    EXPECT_EQ(mBox->mPageOffset, 1);
    EXPECT_EQ(mBox->mCursor, 11);
    EXPECT_EQ(Rows().back(), "PATROL12");
    EXPECT_EQ(mScreen->SelectedReplay(), 12);
    EXPECT_FALSE(Next()) << "the last replay";
    EXPECT_TRUE(Prev());

    Activate(*mScreen, mScreen->FindChildA("DELETE"));
    EXPECT_EQ(OpenNames().back(), "DIALOG_YESNO_SM");
    EXPECT_EQ(Line("DIALOG_YESNO_SM"), Entry(SPReplayList::kDeleteQuestion));
    auto& question = dynamic_cast<KvContainer&>(*mRoot.FindChildA("DIALOG_YESNO_SM"));
    Activate(question, question.FindChild(u"YES"));
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("data/save/replay/patrol12.rpf")));
    // Twelve replays are fewer than offset 1 plus twelve rows, so the offset falls to 0; the
    // cursor stays at 11, which now is the last replay.
    EXPECT_EQ(mScreen->GetReplayCount(), 12);
    EXPECT_EQ(mBox->mPageOffset, 0) << "the page moved up";
    EXPECT_EQ(Rows(), first);
    EXPECT_EQ(mScreen->SelectedReplay(), 11) << "the new last selected";
    EXPECT_FALSE(Next());
    EXPECT_TRUE(Enabled("DELETE"));
}

TEST_F(SPReplayListTest, AReplayOfThisVersionPlaysThroughTheLoadingStateAndAnyOtherIsNamedAndLeft) {
    const struct {
        const char* what;
        std::vector<uint8_t> head; // empty: a whole replay of the version
        float version;
        bool played;
    } cases[] = {
        {"this game's", {}, kSaveGameVersion, true},
        {"an older game's", {}, 1.05f, false},
        {"a head cut short", {0x01, 0x00}, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an empty folder, so the one file written is the replay in the
        // first row and thus the selected one.
        std::filesystem::remove_all(mFolder.File("data/save/replay"));
        if (c.head.empty()) {
            WriteReplay("ambush.rpf", c.version);
        } else {
            mFolder.Write("data/save/replay/ambush.rpf", std::string(c.head.begin(), c.head.end()));
        }
        // SetVisible does nothing on a screen that is already visible, so the list has to be
        // closed for the next case to be scanned.
        mRoot.CloseAllScreens();
        // Name and folder start out as other values, which lets the checks tell a change from a
        // value left alone.
        mState.SetReplayFileName(KvFileName("earlier.rpf"));
        mState.GetDirectories()->mCurrentReplays = KvString("elsewhere");
        const uint32_t word = mState.GetState();
        ASSERT_NO_FATAL_FAILURE(Show());
        Activate(*mScreen, mScreen->FindChildA("ACCEPT"));
        // File names keep to lower case; the folder is found whatever its case.
        EXPECT_EQ(PlatLowerAscii(TsText(mState.GetDirectories()->mCurrentReplays)),
                  PlatLowerAscii(PlatGamePath(mFolder.File("data/save/replay"))))
            << "the folder it was listed in";
        const TsRecordedMessage* load = mMessages.Find(kMsgID_StateChangeRequest);
        if (c.played) {
            ASSERT_NE(load, nullptr);
            // The phase byte becomes 4, the loading phase, while the lower 24 bits stay as they
            // were.
            EXPECT_EQ(load->Param(0)->GetULong(), (word & 0x00FFFFFFu) | 0x04000000u);
            // Accept pushes the state before asking for the new one, so the word from before lies
            // one level down.
            EXPECT_EQ(mState.PeekState(1), word);
            EXPECT_EQ(mState.GetReplayFileName(), KvString("ambush.rpf"));
            EXPECT_EQ(mRules.GetReturnMarker(), SPReplayList::kReplayFromList);
            EXPECT_FALSE(mRoot.IsScreenOpen(u"DIALOG_INFO"));
        } else {
            EXPECT_EQ(load, nullptr) << "nothing played";
            EXPECT_EQ(mState.GetReplayFileName(), KvString("earlier.rpf"));
            EXPECT_EQ(mRules.GetReturnMarker(), 0);
            EXPECT_TRUE(mRoot.IsScreenOpen(u"DIALOG_INFO"));
            EXPECT_EQ(Line("DIALOG_INFO"), Entry(581) + "AMBUSH");
            EXPECT_TRUE(mLog.Contains("ambush.rpf is no replay of this version")) << mLog.Text();
        }
    }
}

TEST_F(SPReplayListTest, BackClosesAnOpenQuestionOnlyElseLeavesForTheShell) {
    WriteReplay("ambush.rpf");
    ASSERT_NO_FATAL_FAILURE(Show());
    Activate(*mScreen, mScreen->FindChildA("DELETE"));
    ASSERT_TRUE(mRoot.IsScreenOpen(u"DIALOG_YESNO_SM"));
    mMessages.Clear();
    mScreen->Back();
    EXPECT_FALSE(mRoot.IsScreenOpen(u"DIALOG_YESNO_SM"));
    EXPECT_TRUE(mScreen->HasState(KvComponent::kVisible));
    // Closing the question by Back is no answer to it, so the file must still be there.
    EXPECT_TRUE(std::filesystem::exists(mFolder.File("data/save/replay/ambush.rpf")));

    mMessages.Clear();
    mScreen->Back();
    EXPECT_FALSE(mScreen->HasState(KvComponent::kVisible));
    const TsRecordedMessage* ended = mMessages.Find(kMsgID_ResetManagers);
    ASSERT_NE(ended, nullptr);
    EXPECT_FALSE(ended->Param(0)->GetBool());
    const TsRecordedMessage* shell = mMessages.Find(kMsgID_StateChangeRequest);
    ASSERT_NE(shell, nullptr);
    // The top byte is 3, which the root container takes as the shell phase.
    EXPECT_EQ(shell->Param(0)->GetULong(), 0x03010000u);
    EXPECT_EQ(mMessages.Count(kMsgID_QuitToMenu), 1u);
    const std::vector<uint16_t> ids = PostedIds();
    // An id that was not posted gives the length of the list. A missing first message therefore
    // fails the comparison, but a missing second one would pass it, which is why the second ones
    // are also checked by themselves above.
    const auto at = [&ids](uint16_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_LT(at(kMsgID_ResetManagers), at(kMsgID_StateChangeRequest));
    EXPECT_LT(at(kMsgID_CloseScreen), at(kMsgID_QuitToMenu));
}

} // namespace
