/*
 * Drives the host's setup screen through its save and load dialogs and checks what reaches the
 * disk, the log, the recorded messages and the display manager's script. The fixture gives each
 * test a game folder of its own and points the folder settings, the file registry and the two
 * display manager globals at its members before the screen opens. Those globals and the registry's
 * source refer to members of the fixture, so TearDown has to take them back before the members go.
 * The helpers press the same buttons a host would, so a test reads as a sequence of dialogs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/oru_display_mgr.h"
#include "foundation/files/data_source.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "framework/options/directories.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"
#include "testsupport/ui/server_setup_test_fixture.h"
#include "ui/framework/framed_container.h"
#include "ui/screens/mp_server_setup.h"

namespace {

// The smallest script these tests need: one block with one map. "hill.mis" is the mission SetUp
// adds to the data manager, and the player count is left as a marker for SfScript to fill.
constexpr const char* kSfScript = "<DedServerScript>\n"
                                  "\t<Block RepeatCount = \"-1\">\n"
                                  "\t\t<Options MaxPlayers = \"%PLAYERS%\" LobbyConfig = \"2\"/>\n"
                                  "\t\t<Map MapName = \"hill.mis\"/>\n"
                                  "\t</Block>\n"
                                  "</DedServerScript>\n";

// The 9 is the length of "%PLAYERS%", so SfScript("8") gives MaxPlayers = "8" with the quotes
// around it untouched. The marker has to stay in the text: without it find returns npos and
// replace throws.
std::string SfScript(const char* players) {
    std::string text = kSfScript;
    text.replace(text.find("%PLAYERS%"), 9, players);
    return text;
}

// Binary mode keeps line ends as they are on disk, which the byte comparisons rely on. A file that
// cannot be opened reads as an empty string.
std::string SfRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder searches of the registry go through one source: the game folder as it is.
class SfSource final : public IKvDataSource, public IKvDataSources {
public:
    bool IsEnabled() const override { return true; }
    // Answers whether the name exists on disk and leaves the name itself unchanged. A name without
    // characters is refused before the file system is asked.
    bool FindFile(KvFileName& name) override {
        PlatFileInfo info;
        return name.Chars() && PlatGetFileInfo(name.Chars(), info);
    }
    void MapDataPath(KvString& out, const KvString& path) const override { out = path; }
    int32_t GetSourceCount() const override { return 1; }
    // One object plays both the list and its single source, so index 0 is the object itself and
    // other indexes give null. The cast is needed because the interface hands out a mutable source
    // from a const method.
    IKvDataSource* GetSource(int32_t index) const override {
        return index == 0 ? const_cast<SfSource*>(this) : nullptr;
    }
    int32_t GetCurrentSourceIndex() const override { return 0; }
};

// The host's settings screen in a game folder of its own, with the display manager that holds the
// server script and a script folder holding "default.ass".
class ServerSetupFilesTest : public ServerSetupTest {
public:
    // The order matters: the base fixture comes first, then the files and folders, then the
    // managers and the record, and the screen is opened last, when all it works from is in place.
    void SetUp() override {
        ServerSetupTest::SetUp();
        mFiles.SetDataSources(&mSource);
        mGame.Write("data/save/script/default.ass", SfScript("8"));
        mFolders.SetRoot(KvString(PlatGamePath(mGame.Path()).c_str()));
        mLobby.mDirectories = &mFolders;
        gOruDisplayMgr = &mDisplay;
        // Only this global is saved, to be put back in TearDown; gOruDisplayMgr is set to null
        // there instead.
        mPreviousDisplay = gIOruDisplayMgr;
        gIOruDisplayMgr = &mDisplay;
        mRules.SetLocalPlayer(kServer);
        // The co-op flag together with lobby configuration 2 makes this mission one the mode
        // offers by itself, so the mission list has a row. Mission id 0 in the record is its index
        // in the table.
        mData.AddMission("Hill", "hill.mis", 0).mCoop = 1;
        Info().mLobbyConfig = 2;
        Info().mMissionId = 0;
        OpenByRoot();
    }
    // Undoes SetUp in reverse: the globals and the registry let go of the fixture's members before
    // the base class tears down.
    void TearDown() override {
        gIOruDisplayMgr = mPreviousDisplay;
        gOruDisplayMgr = nullptr;
        mFiles.SetDataSources(nullptr);
        ServerSetupTest::TearDown();
    }
    std::string Script(const char* name) const { return mGame.File(std::string("data/save/script/") + name); }

    IOruDisplayMgr* mPreviousDisplay = nullptr;
    UIDialogBox* Dialog(const char* name) { return dynamic_cast<UIDialogBox*>(mRoot.FindChildA(name)); }
    // The dialog must exist, since the result of Dialog is used without a check.
    void ClickIn(const char* dialog, const char16_t* name) { Click(Dialog(dialog)->FindChild(name)); }
    // "SAVE", the name typed into the dialog's field, then "YES".
    void SaveAs(const char* typed) {
        Click(mScreen->FindChild(u"SAVE"));
        UIScreen::SetControlText(Dialog("DIALOG_EDIT_LCD")->FindChild(u"EDIT"), KvWString(typed));
        ClickIn("DIALOG_EDIT_LCD", u"YES");
    }
    // Opens the load dialog and leaves it open, which Load depends on to click a row afterwards.
    // Without a selector the result is empty.
    std::vector<std::string> Listed() {
        Click(mScreen->FindChild(u"LOAD"));
        std::vector<std::string> names;
        auto* list = dynamic_cast<UISelector*>(Dialog("DIALOG_LAS")->FindChild(u"AS_LIST"));
        for (int32_t i = 0; list && i < list->GetItemCount(); ++i) {
            names.push_back(TsText(list->GetItem(i).ToKvString()));
        }
        return names;
    }
    // Uses the item's index as the slot's index, which holds while the list stands at its first
    // page. A name that is not listed clicks no row, yet "LOADAS" is still pressed.
    void Load(const char* name) {
        const std::vector<std::string> names = Listed();
        auto* list = dynamic_cast<UISelector*>(Dialog("DIALOG_LAS")->FindChild(u"AS_LIST"));
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                Click(list->GetSlot(static_cast<int32_t>(i)));
            }
        }
        ClickIn("DIALOG_LAS", u"LOADAS");
    }
    // What the file fuzz target asks of every script: it loads, saves, loads and saves to the same
    // bytes, and stays as valid as it was.
    void ExpectReadsBack(const std::string& path) {
        // An ASSERT that fails in here ends only this helper; the calling test carries on.
        KvFileData& files = *GetFileData();
        DedServerScript first;
        ASSERT_TRUE(first.Load(files.RegisterPath(KvFileName(PlatGamePath(path).c_str())))) << path;
        // The comparison is between two saved files, not with the source, because a hand-written
        // script need not be laid out as Save lays it out. Both copies go to the root of the game
        // folder, outside the script folder, so they do not turn up in the load dialog.
        ASSERT_TRUE(first.Save(files.RegisterPath(KvFileName(PlatGamePath(mGame.File("a.xml")).c_str()))));
        DedServerScript again;
        ASSERT_TRUE(again.Load(files.RegisterPath(KvFileName(PlatGamePath(mGame.File("a.xml")).c_str()))));
        ASSERT_TRUE(again.Save(files.RegisterPath(KvFileName(PlatGamePath(mGame.File("b.xml")).c_str()))));
        EXPECT_EQ(SfRead(mGame.File("a.xml")), SfRead(mGame.File("b.xml"))) << path;
        EXPECT_EQ(first.IsValid(), again.IsValid()) << path;
    }

    TsTempDir mGame;
    OruDirectories mFolders;
    SfSource mSource;
    KvFileData mFiles;
    OruDisplayMgr mDisplay{0};
};

// Follows one name through a first save, a refused overwrite and an accepted one. The typed "Mine"
// ends up as "mine.ass", so the later "mine" meets the same file.
TEST_F(ServerSetupFilesTest, ANewNameIsWrittenAtOnceAndAnOldOneOnlyAfterTheSecondYes) {
    SaveAs("Mine");
    ASSERT_TRUE(std::filesystem::exists(Script("mine.ass"))) << mLog.Text();
    EXPECT_FALSE(mScreen->IsOverwriteAsked());
    ExpectReadsBack(Script("mine.ass"));

    // Puts known bytes in the file, so that any write by the screen shows as a difference. The
    // temporary stream closes at the end of the statement, before SaveAs runs.
    std::ofstream(Script("mine.ass")) << "marker";
    SaveAs("mine");
    EXPECT_TRUE(mScreen->IsOverwriteAsked());
    EXPECT_TRUE(mRoot.IsScreenOpen(u"DIALOG_YESNO_LCD"));
    EXPECT_EQ(Text(Dialog("DIALOG_YESNO_LCD")->FindChild(u"TEXT1")), Entry(518));
    EXPECT_EQ(SfRead(Script("mine.ass")), "marker") << "asked first";
    ClickIn("DIALOG_YESNO_LCD", u"NO");
    EXPECT_FALSE(mScreen->IsOverwriteAsked()) << "NO clears the question";
    EXPECT_EQ(SfRead(Script("mine.ass")), "marker");

    // The NO dropped the earlier question, so the name has to be entered again before a YES can
    // write.
    SaveAs("mine");
    ClickIn("DIALOG_YESNO_LCD", u"YES");
    EXPECT_NE(SfRead(Script("mine.ass")), "marker") << "the second YES writes";
    ExpectReadsBack(Script("mine.ass"));
}

// Whatever the field lets through, a name is a file of the script folder or nothing.
TEST_F(ServerSetupFilesTest, ATypedNameThatWouldLeaveTheScriptFolderIsRefused) {
    // The field's flags are cleared so that the refusal under test is the one SaveSettingsFile
    // logs, not one made by the field.
    static_cast<UITextField*>(Dialog("DIALOG_EDIT_LCD")->FindChild(u"EDIT"))->SetFlags(false, false, false);
    // One character over the limit, the shortest name that is too long.
    const std::string longName(MPPCServerSetup::kSettingsNameLimit + 1, 'a');
    for (const char* typed : {"../up", "..", "a\\b", "x/y", "c:x", "", longName.c_str(), "a\tb"}) {
        SCOPED_TRACE(typed);
        // Cleared for each name, so a line logged for an earlier name cannot satisfy the check for
        // this one.
        mLog.Clear();
        mMessages.Clear();
        SaveAs(typed);
        EXPECT_TRUE(mLog.Contains("MPPCServerSetup::SaveSettingsFile - the name [")) << mLog.Text();
        // 233 is the player limit request that SendGameplaySettings posts; none recorded means the
        // refused save did not send the settings.
        EXPECT_EQ(mMessages.Count(233), 0u) << "nothing asked for";
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mGame.Path())) {
        left.push_back(std::filesystem::relative(entry.path(), mGame.Path()).string());
    }
    // Directory iteration has no promised order, but each folder here holds a single entry, so the
    // walk can only come out parent before child.
    EXPECT_EQ(left, (std::vector<std::string>{"data", "data/save", "data/save/script",
                                              "data/save/script/default.ass"}));
}

// The dialog lists the settings files by base name, lower-cased, in the folder's order, and
// nothing else.
TEST_F(ServerSetupFilesTest, TheLoadDialogListsOnlySettingsFiles) {
    // The capitals in name and extension check that the extension matches in any case and that the
    // shown name is lower-cased.
    mGame.Write("data/save/script/Zeta.ASS", SfScript("4"));
    mGame.Write("data/save/script/alpha.ass", SfScript("4"));
    mGame.Write("data/save/script/notes.txt", "notes");
    mGame.Write("data/save/script/old.ass.bak", "old");
    mGame.Write("data/save/script/current.but", SfScript("4"));
    // A folder whose name ends like a settings file must be left out as well.
    std::filesystem::create_directories(Script("folder.ass"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"alpha", "default", "zeta"}));
    EXPECT_TRUE(Dialog("DIALOG_LAS")->IsKeptOpen());
    ClickIn("DIALOG_LAS", u"CANCELAS");
    EXPECT_FALSE(mRoot.IsScreenOpen(u"DIALOG_LAS"));
}

// The four parts run on one screen and one display manager, so each starts from the script the
// part before it left. The recorded messages are cleared before each closing click that is
// checked.
TEST_F(ServerSetupFilesTest, LoadingApplyingCancellingAndTheDefaultFile) {
    mGame.Write("data/save/script/six.ass", SfScript("6"));
    // "default.ass" shows its texts but is no loaded script: shown again, the list is back.
    Load("default");
    EXPECT_FALSE(mDisplay.IsScriptLoaded());
    EXPECT_EQ(Text(In(Map(), u"MISSIONBOX")->AsContainer()->FindChild(u"SCRIPT_TXT")),
              Entry(537) + "default");
    EXPECT_FALSE(mScreen->GetMissionList()->HasState(KvComponent::kVisible));
    Show();
    EXPECT_TRUE(mScreen->GetMissionList()->HasState(KvComponent::kVisible));

    // Loaded and applied unchanged: "current.but" is written and nothing is committed.
    Load("six");
    EXPECT_TRUE(mDisplay.IsScriptLoaded());
    EXPECT_TRUE(mScreen->IsBackupSaved());
    // "temp.but" holds the script from before the load, the copy that "CANCEL" returns to further
    // down.
    ExpectReadsBack(Script("temp.but"));
    mMessages.Clear();
    Click(mScreen->FindChild(u"OK"));
    EXPECT_TRUE(std::filesystem::exists(Script("current.but")));
    ExpectReadsBack(Script("current.but"));
    EXPECT_EQ(mMessages.Count(kMsgID_SettingsCommitted), 0u);
    EXPECT_EQ(mMessages.Messages().back().id, 301);

    // Loaded and changed: "OK" commits.
    Load("six");
    // One arrow press marks the screen as modified, which is what makes "OK" commit here and not
    // in the part above.
    Press(Server(), u"MAXPLAYERSRIGHT");
    mMessages.Clear();
    Click(mScreen->FindChild(u"OK"));
    EXPECT_EQ(mMessages.Count(kMsgID_SettingsCommitted), 1u);

    // Loaded and cancelled: the script from before the load is back before access goes.
    Load("six");
    EXPECT_EQ(TsText(mDisplay.GetServerScript()->mFileName.GetFileName()), "six.ass");
    mMessages.Clear();
    Click(mScreen->FindChild(u"CANCEL"));
    // The restored script carries the name of the backup it was read from, so the file name proves
    // where it came from.
    EXPECT_EQ(TsText(mDisplay.GetServerScript()->mFileName.GetFileName()), "temp.but");
    EXPECT_FALSE(mScreen->IsBackupSaved());
    EXPECT_EQ(mMessages.Messages().back().id, 301);
}

// A file that does not read leaves the script and the screen as they were.
TEST_F(ServerSetupFilesTest, ASettingsFileThatFailsToParseChangesNothing) {
    // A good script is loaded first, so that there is something the broken one could displace.
    mGame.Write("data/save/script/six.ass", SfScript("6"));
    // Neither element is closed, so the parser runs out of input inside the block.
    mGame.Write("data/save/script/broken.ass", "<DedServerScript>\n<Block>\n");
    Load("six");
    mLog.Clear();
    Load("broken");
    EXPECT_TRUE(mLog.Contains("DedServerScript: ")) << "the parser's line";
    EXPECT_TRUE(mLog.Contains("MPPCServerSetup::LoadSettingsFile - broken.ass could not be read"))
        << mLog.Text();
    EXPECT_EQ(TsText(mDisplay.GetServerScript()->mFileName.GetFileName()), "six.ass");
    EXPECT_TRUE(mDisplay.GetServerScript()->IsValid());
    EXPECT_TRUE(mScreen->HasState(KvComponent::kVisible));
}

} // namespace
