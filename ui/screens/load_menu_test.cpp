/*
 * Tests the load game screen against real save files in a temporary game folder. The fixture
 * builds the screen's control tree by hand, and WriteSave puts files with a chosen header and
 * write time into the save folder. The tests then fill the list directly or activate controls as a
 * player would, and check the entries, the log, the open screens and the posted messages.
 */
#include "ui/screens/load_menu.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "foundation/streams/binary_writer.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "ui/controls/text_box.h"
#include "ui/framework/framed_container.h"

namespace {

// The tree uses the control names that SPLoadGame looks up, so a name changed there has to be
// changed here too.
class SPLoadGameTest : public MenuScreenTest {
protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        std::unique_ptr<KvComponent> load = UIComponentFactory(kUIType_LoadGame);
        load->SetStateWord(0x92);
        load->SetName(KvWString("SAVED_GAMES"));
        std::unique_ptr<KvComponent> box = Box("BOX");
        std::unique_ptr<KvComponent> text = UIComponentFactory(kUIType_TextBox);
        text->SetName(KvWString("TEXT"));
        box->AddChild(std::move(text));
        std::unique_ptr<KvComponent> picture = UIComponentFactory(kUIType_ImageBox);
        picture->SetName(KvWString("MAP_SHOTS"));
        box->AddChild(std::move(picture));
        // Five rows, SAVE0 to SAVE4, are fewer than the seven saves of the paging test, so that
        // test has saves beyond the first page.
        box->AddChild(List("SAVE_LIST", "SAVE", 5));
        load->AddChild(std::move(box));
        for (const char* name : {"ACCEPT", "DELETE", "BACK"}) {
            load->AddChild(Button(name));
        }
        mLoad = &AddScreen<SPLoadGame>(std::move(load));
        // Accept and Back open these screens by name, so the root gets a bare one for each.
        for (const char* name : {"QUICK_MISSION", "CAMPAIGN_MISSION", "LOADING"}) {
            std::unique_ptr<KvComponent> other = UIComponentFactory(kUIType_FirstScreen);
            other->SetStateWord(0x92);
            other->SetName(KvWString(name));
            mRoot.AddChild(std::move(other));
        }
        std::unique_ptr<KvComponent> dialog = UIComponentFactory(kUIType_DialogBox);
        dialog->SetStateWord(0x92);
        dialog->SetName(KvWString("DIALOG_YESNO_SM"));
        // The question needs only its YES button, which is the one answer the screen acts on.
        dialog->AddChild(Button("YES"));
        mRoot.AddChild(std::move(dialog));
        ASSERT_EQ(mRoot.Initialize(), 0);
        // CreateGraphics finds the children by path, so it comes after the whole tree is in place.
        mLoad->CreateGraphics();
    }
    // A save in the save-game folder, last written `age` seconds after the epoch's first day.
    void WriteSave(const char* file, const char* title, const char* mission, const char* campaign,
                   int64_t age, uint32_t difficulty = 1) {
        SaveGameHeader header;
        header.mTitle = KvWString(title);
        header.mMissionFileName = KvFileName(mission);
        header.mCampaignStateName = KvFileName(campaign);
        header.mDifficulty = difficulty;
        KvBinaryWriter out;
        // The header is written by the game's own writer, so the screen reads it back in the real
        // format. The bytes "body" stand after it, where listing does not need to look.
        WriteSaveGameHeader(out, header);
        const std::string relative = std::string("data/save/game/") + file;
        mFolder.Write(relative, std::string(out.Bytes().begin(), out.Bytes().end()) + "body");
        SetAge(relative, age);
    }
    void SetAge(const std::string& relative, int64_t age) {
        // Access and write time are set alike, one day of 86400 seconds plus the age, so age 30
        // becomes second 86430. A larger `age` therefore means a newer file. Set times keep the
        // order from depending on how fast the test writes.
        const timespec times[2] = {{86400 + age, 0}, {86400 + age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, mFolder.File(relative).c_str(), times, 0), 0);
    }
    std::vector<std::string> ListedFiles(const std::vector<SaveListEntry>& entries) const {
        std::vector<std::string> names;
        for (const SaveListEntry& entry : entries) {
            // Bare names are collected, so the expected lists do not depend on where the temporary
            // folder lies.
            names.push_back(entry.mFile.GetFileName().Chars());
        }
        return names;
    }
    UISelector& Saves() const {
        return static_cast<UISelector&>(*mLoad->FindChildPath(u"BOX", u"SAVE_LIST"));
    }
    bool Enabled(const char* name) const { return mLoad->FindChildA(name)->HasState(KvComponent::kEnabled); }

    SPLoadGame* mLoad = nullptr;
};

// Newest first; only the saves of the context; never the checkpoint; a damaged save skipped with
// a line naming it.
TEST_F(SPLoadGameTest, TheListHoldsTheContextsSavesNewestFirstWithoutTheCheckpointOrADamagedSave) {
    // The ages 10, 30 and 20 make the expected order bravo, charlie, alpha, which is neither the
    // order of writing nor that of the names.
    WriteSave("alpha.sav", "Alpha", "ridge.mis", "", 10);
    WriteSave("bravo.sav", "Bravo", "ridge.mis", "", 30);
    WriteSave("charlie.sav", "Charlie", "ridge.mis", "", 20);
    // The campaign is stored with a folder and in lower case, while the case below asks for
    // "FIRST.csf" under another path. The two match only by bare name without regard to case.
    WriteSave("camp.sav", "Camp", "ridge.mis", "\\data\\save\\game\\first.csf", 40);
    // The checkpoint is the newest file, so it would head the list if it were not left out. The
    // second spelling checks that letter case makes no difference.
    WriteSave("checkpoint.sav", "Checkpoint", "ridge.mis", "", 50);
    WriteSave("CheckPoint.SAV", "Checkpoint", "ridge.mis", "", 50);
    // Two bytes are too few for a header, so this save has to be skipped and logged. The text file
    // does not match the "*.sav" pattern and must not appear in the log at all.
    mFolder.Write("data/save/game/broken.sav", "xx");
    mFolder.Write("data/save/game/notes.txt", "not a save");

    // The cases are quick missions, a campaign with one save and a campaign with none.
    const struct {
        uint8_t campaignMode;
        const char* campaign;
        std::vector<std::string> listed;
    } cases[] = {
        {0, "", {"bravo.sav", "charlie.sav", "alpha.sav"}},
        {1, "c:\\game\\data\\save\\game\\FIRST.csf", {"camp.sav"}},
        {1, "other.csf", {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.campaign);
        mData.mCampaignMode = k.campaignMode;
        mData.mCampaignState = k.campaign;
        // The log is cleared for each case, so the count below belongs to one filling of the list
        // alone.
        mLog.Clear();
        std::vector<SaveListEntry> entries;
        FillSaveList(entries, &Saves());
        EXPECT_EQ(ListedFiles(entries), k.listed);
        ASSERT_EQ(Saves().GetItemCount(), static_cast<int32_t>(k.listed.size()));
        if (!k.listed.empty()) {
            EXPECT_EQ(std::u16string(Saves().GetItem(0).Units()),
                      k.campaignMode ? std::u16string(u"CAMP") : std::u16string(u"BRAVO"));
        }
        int32_t lines = 0;
        for (const std::string& line : mLog.Messages()) {
            // A line counts only when it names the damaged file and begins with the screen's
            // prefix; `rfind` with position 0 matches at the start only.
            lines += line.find("broken.sav") != std::string::npos && line.rfind("SPLoadGame::", 0) == 0;
        }
        // One line is expected in every context, even for the campaign without saves, because the
        // header is read before the campaign is compared.
        EXPECT_EQ(lines, 1) << mLog.Text();
    }
}

// A campaign or a mission of a mod saves into the mod's folder, the current one: its saves are
// listed beside the game folder's, each once when the two folders are one.
TEST_F(SPLoadGameTest, TheSavesOfTheCurrentSaveFolderAreListedBesideTheGameFolders) {
    WriteSave("alpha.sav", "Alpha", "ridge.mis", "", 10);
    SaveGameHeader header;
    header.mTitle = KvWString("Modded");
    header.mMissionFileName = KvFileName("ridge.mis");
    header.mCampaignStateName = KvFileName("");
    KvBinaryWriter out;
    WriteSaveGameHeader(out, header);
    // WriteSave writes only to the game's own save folder, so the mod's save is put together here.
    mFolder.Write("mods/push/save/game/modded.sav",
                  std::string(out.Bytes().begin(), out.Bytes().end()) + "body");
    // Age 20 is newer than alpha's 10, so the modded save has to come first once both folders are
    // walked.
    SetAge("mods/push/save/game/modded.sav", 20);
    std::vector<SaveListEntry> entries;
    FillSaveList(entries, &Saves());
    EXPECT_EQ(ListedFiles(entries), std::vector<std::string>{"alpha.sav"})
        << "the mod's folder is not current";
    mState.GetDirectories()->mCurrentSavedGames =
        KvString((PlatGamePath(mFolder.Path()) + "\\mods\\push\\save\\game").c_str());
    // The entries of both folders are sorted together: the mod's save leads although its folder is
    // walked second.
    FillSaveList(entries, &Saves());
    EXPECT_EQ(ListedFiles(entries), (std::vector<std::string>{"modded.sav", "alpha.sav"}));
    // Both settings now name the same folder, which must not list alpha twice.
    mState.GetDirectories()->mCurrentSavedGames = mState.GetDirectories()->mSavedGames;
    FillSaveList(entries, &Saves());
    EXPECT_EQ(ListedFiles(entries), std::vector<std::string>{"alpha.sav"}) << "one folder walked once";
}

// The entry of a row is the page's first row plus the row: after paging, the text, the deletion
// and the load all take the save shown there.
TEST_F(SPLoadGameTest, AfterPagingTheSelectedRowIsTheSaveThatIsDeletedAndLoaded) {
    // The ages fall from 100 to 94, so save0 is the newest and each save's number is also its
    // index in the list. Every save has its own title, mission and picture, so a wrong index shows
    // up in each check.
    for (int32_t i = 0; i < 7; ++i) {
        const std::string name = "save" + std::to_string(i) + ".sav";
        const std::string title = "Save " + std::to_string(i);
        const std::string mission = "m" + std::to_string(i) + ".mis";
        WriteSave(name.c_str(), title.c_str(), mission.c_str(), "", 100 - i, static_cast<uint32_t>(i));
        mData.AddMission(title.c_str(), mission.c_str(), 1).mMapShots =
            KvFileName(("m" + std::to_string(i) + "_shot.kvb").c_str());
    }
    Open("SAVED_GAMES");
    ASSERT_EQ(OpenNames(), std::vector<std::string>{"SAVED_GAMES"});
    // Showing the screen starts the music once.
    EXPECT_EQ(mSound.mLoadMusicStarts, 1);
    ASSERT_EQ(mLoad->GetEntries().size(), 7u);
    EXPECT_TRUE(Enabled("ACCEPT"));
    EXPECT_TRUE(Enabled("DELETE"));
    // The list moved on by two: its rows show saves 2 to 6; the second row is save 3.
    Saves().mPageOffset = 2;
    Saves().Refresh();
    // Page offset 2 plus row 1 is index 3. Code that took the row alone would show save 1.
    Activate(*mLoad, Saves().FindChildA("SAVE1"));
    const auto shown = [this] {
        return static_cast<const UITextBox&>(*mLoad->FindChildPath(u"BOX", u"TEXT")).GetText().ToKvString();
    };
    EXPECT_EQ(shown(), KvString("SAVE 3"));
    // The sample has no such pictures: the box names the one it was asked for as it stays empty.
    const auto picture = [this](const char* file) {
        return mLog.Contains(std::string("UIImageBox::SetImageFile: [MAP_SHOTS] cannot load the picture [") +
                             file + "]; the box stays empty");
    };
    EXPECT_TRUE(picture("m3_shot.kvb")) << "the picture of the save shown in the row" << mLog.Text();

    Activate(*mLoad, mLoad->FindChildA("DELETE"));
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"SAVED_GAMES", "DIALOG_YESNO_SM"}));
    // Back with the question open only closes the question.
    TsDeliver(*mLoad, KvGameMessage::Create(kMsgID_Back));
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SAVED_GAMES"});
    // The YES button is activated directly, although the question was closed just before: the
    // screen acts on the control's name and on its own selection, which is still save 3.
    Activate(*mLoad, mRoot.FindChildA("DIALOG_YESNO_SM")->AsContainer()->FindChildA("YES"));
    EXPECT_TRUE(mFolder.Read("data/save/game/save3.sav").empty()) << "the save in the selected row went";
    EXPECT_FALSE(mFolder.Read("data/save/game/save2.sav").empty());
    ASSERT_EQ(mLoad->GetEntries().size(), 6u) << "and the list was built again";

    Saves().mPageOffset = 1;
    Saves().Refresh();
    // Saves 0, 1, 2, 4, 5 and 6 are left, so page offset 1 plus row 2 is index 3, which is now
    // save 4. Number and index no longer agree, so this also checks that the list was rebuilt.
    Activate(*mLoad, Saves().FindChildA("SAVE2"));
    EXPECT_EQ(shown(), KvString("SAVE 4"));
    EXPECT_TRUE(picture("m4_shot.kvb")) << mLog.Text();
    mMessages.SetPassThrough(false);
    // The messages recorded so far are dropped, so that index 0 below is the first one Accept
    // posts.
    mMessages.Clear();
    Activate(*mLoad, mLoad->FindChildA("ACCEPT"));
    // The loading screen up first (here without one, so at once), then the world of the save's
    // mission, the save read into it, and the mission's state.
    EXPECT_EQ(PostedIds(),
              (std::vector<uint16_t>{kMsgID_LoadMission, kMsgID_OpenScreen, kMsgID_LoadMissionFile,
                                     kMsgID_LoadGame, kMsgID_StateChangeRequest}));
    const TsRecordedMessage& lock = mMessages.Messages()[0];
    // The three parameters are the mission, the flag for a setup name and the name itself. The
    // flag is false because WriteSave sets no setup name.
    ASSERT_EQ(lock.ParamCount(), 3);
    EXPECT_EQ(std::string(lock.Param(0)->GetStr()), "m4.mis");
    EXPECT_FALSE(lock.Param(1)->GetBool());
    EXPECT_EQ(std::string(mMessages.Find(kMsgID_LoadMissionFile)->Param(0)->GetStr()), "m4.mis");
    // The save is named without its folder, although its entry holds the full path.
    EXPECT_EQ(std::string(mMessages.Find(kMsgID_LoadGame)->Param(0)->GetStr()), "save4.sav");
    EXPECT_EQ(mMessages.Find(kMsgID_StateChangeRequest)->Param(0)->GetULong(), 0x06010A00u)
        << "the mission's state, the rest of the word kept";
    EXPECT_EQ(mState.PeekState(1), kShellState) << "the shell's state pushed to come back to";
    EXPECT_TRUE(OpenNames().empty()) << "every screen closed";

    // Deleting the last save leaves nothing to load or delete.
    mMessages.SetPassThrough(true);
    // The files are removed behind the screen's back, so only a fresh read of the folder can empty
    // the list. The loop also passes save3, already deleted above, where the removal simply fails.
    for (int32_t i = 0; i < 7; ++i) {
        std::remove(mFolder.File("data/save/game/save" + std::to_string(i) + ".sav").c_str());
    }
    mLoad->Refresh();
    EXPECT_FALSE(Enabled("ACCEPT"));
    EXPECT_FALSE(Enabled("DELETE"));
}

} // namespace
