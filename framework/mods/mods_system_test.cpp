/*
 * Runs the mods system on a real temporary folder tree and checks which source a file is opened
 * from, how the set file is read and written, and what is refused with a log line. Most files hold
 * the name of their source as their text, so the text that was opened shows which source won. The
 * fixture makes the tree and enters it; a test then adds its own files, calls StartUp and looks at
 * the source list, the opened text or the captured log. The set file has to be written before
 * StartUp, since the scan reads it.
 */
#include "framework/mods/mods_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/files/file_data.h"
#include "framework/mods/mod_container.h"
#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/full_disk.h"
#include "testsupport/platform/temp_dir.h"

// An installation folder: "data", the built-in "origmiss", a mod whose folder is capitalised and
// whose files are in mixed case, and a second mod. The game runs inside it.
class KvModsSystemTest : public ::testing::Test {
protected:
    // The old folder is remembered before the body enters the temporary one. m01.xml exists in
    // data, Tanks and extra, while m03.xml is only in extra, so opening these two tells the order
    // of the sources from the mere presence of a file.
    KvModsSystemTest() : mOld(PlatGetCurrentFolder()) {
        mDir.Write("data/missions/m01.xml", "data");
        mDir.Write("data/missions/m02.xml", "data");
        mDir.Write("data/textures/wall.kvb", "data wall");
        mDir.Write("mods/origmiss/missions/m02.xml", "origmiss");
        mDir.Write("mods/Tanks/ModsCont.txt", "NAME \"Tank Pack\"\nAUTHOR Ann\nSUPPORT none\n");
        mDir.Write("mods/Tanks/Missions/M01.XML", "tanks");
        mDir.Write("mods/Tanks/Textures/Wall.Kvb", "tanks wall");
        mDir.Write("mods/extra/missions/m01.xml", "extra");
        mDir.Write("mods/extra/missions/m03.xml", "extra");
        mDir.Write("mods/notafolder.txt", "");
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
    }
    // The system is one object for the whole process, so it is destroyed here to give the next
    // test a fresh one. The old folder is restored in the body, before the members, and with them
    // the temporary folder, are destroyed.
    ~KvModsSystemTest() override {
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(mOld);
    }

    // What the game manager does at start-up.
    KvModsSystem* StartUp() {
        // The order matters: origmiss is added first and so becomes source 1, right behind the
        // data folder. The scan then finds it known and does not add it again as an ordinary mod.
        KvModsSystem* mods = KvModsSystem::Create();
        mods->AddMod(KvString("origmiss"), true);
        mods->EnableModByName(KvString("origmiss"));
        mods->SetCurrentMod(KvString("origmiss"));
        mods->ScanMods();
        return mods;
    }
    // Turns each source into its full name, "+" or "-" for on or off, and its order:
    // "\mods\extra+2" is an enabled mod with order 2.
    std::vector<std::string> Sources(KvModsSystem* mods) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < mods->GetModCount(); ++i) {
            out.push_back(TsText(mods->GetModName(i, true)) + (mods->IsModEnabled(i) ? "+" : "-") +
                          std::to_string(mods->GetModOrder(i)));
        }
        return out;
    }
    // Closes the file again by name, so a test may open the same name several times. The tests
    // expect "<null>" for a file that is not found.
    std::string Open(const char* name) {
        KvFileData* files = GetFileData();
        std::string text = TsReadAll(files->OpenInputTextByName(KvString(name)));
        files->CloseByName(KvString(name));
        return text;
    }

    TsTempDir mDir;
    std::string mOld;
    TsLogCapture mLog;
};

// The set file names one mod by its full quoted path and the other by its bare folder name; both
// forms must be found. They take orders 2 and 3, so tanks is on top.
TEST_F(KvModsSystemTest, ResolvesFromTheHighestEnabledModWhateverTheCaseOnDisk) {
    mDir.Write("ModsSet.txt",
               std::string(KvModsSystem::kModsSetHeader) + "\r\n\"\\mods\\extra\"\r\ntanks\r\n");
    KvModsSystem* mods = StartUp();
    EXPECT_EQ(Sources(mods), (std::vector<std::string>{"\\data+0", "\\mods\\origmiss+1", "\\mods\\extra+2",
                                                       "\\mods\\tanks+3"}));
    EXPECT_EQ(Open("M01.xml"), "tanks") << "found in Missions/M01.XML";
    EXPECT_EQ(Open("wall.kvb"), "tanks wall");
    EXPECT_EQ(Open("m02.xml"), "origmiss");
    EXPECT_EQ(Open("m03.xml"), "extra");
    // Index 3 is tanks because the sort has put it last; the name and author come from its
    // ModsCont.txt.
    EXPECT_EQ(TsText(mods->GetModDisplayName(3)), "Tank Pack");
    EXPECT_EQ(TsText(mods->GetModAuthor(3)), "Ann");
    EXPECT_EQ(TsText(mods->GetActiveModsText()), "\\mods\\extra;\\mods\\tanks;");

    // Turning the top mod off and sorting again sends the next open to the mod below it.
    mods->DisableMod(3);
    // No order has changed here, but the call also resets what the file data has found, and the
    // next open depends on that.
    mods->SortByOrder();
    EXPECT_EQ(Open("m01.xml"), "extra");
    // extra has no wall.kvb, so the search falls through to the data folder.
    EXPECT_EQ(Open("wall.kvb"), "data wall");

    // A new order from a set file: tanks below extra.
    mDir.Write("Other.txt", "tanks extra\n");
    // The file on disk is "Other.txt"; asking for "other.txt" must find it as well.
    mods->LoadModsSettings("other.txt");
    EXPECT_EQ(Sources(mods), (std::vector<std::string>{"\\data+0", "\\mods\\origmiss+1", "\\mods\\tanks+2",
                                                       "\\mods\\extra+3"}));
    EXPECT_EQ(Open("m01.xml"), "extra");
    // After the new sort index 3 is extra, so this turns off the top mod and leaves tanks.
    mods->DisableMod(3);
    mods->SortByOrder();
    EXPECT_EQ(Open("m01.xml"), "tanks");

    // A missing set file leaves only the permanent sources on, and origmiss has no m01.xml.
    mods->LoadModsSettings("nothing.txt");
    EXPECT_EQ(Open("m01.xml"), "data");
    EXPECT_FALSE(mLog.Contains("could not find")) << mLog.Text();
}

// Folders found by the scan start out disabled, and without a set file nothing turns them on.
TEST_F(KvModsSystemTest, WithoutSetFileOnlyTheBuiltInSourcesAreOn) {
    KvModsSystem* mods = StartUp();
    // The four are data, origmiss, extra and tanks.
    EXPECT_EQ(mods->GetModCount(), 4) << "both mod folders are known, the text file is not a mod";
    EXPECT_TRUE(mods->IsModEnabled(0));
    EXPECT_TRUE(mods->IsModEnabled(1));
    EXPECT_FALSE(mods->IsModEnabled(2));
    EXPECT_FALSE(mods->IsModEnabled(3));
    EXPECT_EQ(TsText(mods->GetActiveModsText()), "");
    EXPECT_EQ(mods->GetCurrentSourceIndex(), 1);
    EXPECT_EQ(mods->GetLastPermanentIndex(), 1);
    EXPECT_EQ(Open("m01.xml"), "data");
    // Indexes outside the list give an empty name or -1 instead of reading past the array.
    EXPECT_EQ(TsText(mods->GetModName(-1, true)), "");
    EXPECT_EQ(mods->GetModOrder(99), -1);
}

// Four names take orders 2 to 5 in the order they are written, whether or not they are found. The
// scan stores folder names in lower case, so "\mods\Tanks" misses while "\mods\tanks" at the end
// is found and gets 5.
TEST_F(KvModsSystemTest, SetFileNamesMatchExactlyAndUseUpOrders) {
    mDir.Write("ModsSet.txt", "// header\n\\mods\\Tanks \"gone\" extra \"\\mods\\tanks\"\n");
    KvModsSystem* mods = StartUp();
    // "\mods\Tanks" enables nothing but takes order 2, "gone" takes 3.
    EXPECT_EQ(Sources(mods), (std::vector<std::string>{"\\data+0", "\\mods\\origmiss+1", "\\mods\\extra+4",
                                                       "\\mods\\tanks+5"}));
    // A string without storage stands for the data folder, source 0.
    EXPECT_EQ(mods->FindMod(KvString()), 0);
    EXPECT_EQ(mods->FindMod(KvString("\\mods\\gone")), -1);
    // Each name that is no mod is skipped with a line of its own.
    size_t skipped = 0;
    for (const std::string& line : mLog.Messages()) {
        skipped +=
            line.find("KvModsSystem::ReadModsSet: ") == 0 && line.find("; skipped") != std::string::npos;
    }
    // The two are "\mods\Tanks" and "gone".
    EXPECT_EQ(skipped, 2u) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("names the mod gone, which is not in the mods folder; skipped")) << mLog.Text();
}

// A folder whose name holds what the game reads as a separator, or a parent, would name a source
// outside the mods folder: it is no mod, with a line.
TEST_F(KvModsSystemTest, AModFolderNameThatLeavesTheModsFolderIsNoMod) {
    // On the host, backslashes are ordinary characters, so this makes a single folder directly
    // under "mods" whose name is "..\..\escape".
    mDir.Write("mods/..\\..\\escape/missions/m01.xml", "escape");
    mDir.Write("ModsSet.txt", "\"..\\..\\escape\" extra\n");
    KvModsSystem* mods = StartUp();
    // The refused name still uses up order 2, so extra gets 3. tanks is not listed and keeps the 3
    // it got when it was added; equal orders are not swapped, so it stays behind extra.
    EXPECT_EQ(Sources(mods), (std::vector<std::string>{"\\data+0", "\\mods\\origmiss+1", "\\mods\\extra+3",
                                                       "\\mods\\tanks-3"}));
    EXPECT_TRUE(mLog.Contains("KvModsSystem::ScanMods: mod folder name is not a plain folder name, not used"))
        << mLog.Text();
    EXPECT_EQ(Open("m01.xml"), "extra");
}

// The file is read with bare names and written with full quoted ones, a line for each enabled mod.
// Reading it back must give the same list.
TEST_F(KvModsSystemTest, WritesTheActiveListInPriorityOrder) {
    mDir.Write("ModsSet.txt", "extra tanks");
    KvModsSystem* mods = StartUp();
    ASSERT_TRUE(mods->SaveModsSettings());
    EXPECT_EQ(mDir.Read("ModsSet.txt"), "// MODS SETTINGS - LIST OF MODS ACTIVE ON THIS "
                                        "SYSTEM\r\n\"\\mods\\extra\"\r\n\"\\mods\\tanks\"\r\n");
    // Null selects the usual set file, the one just saved.
    mods->LoadModsSettings(nullptr);
    EXPECT_EQ(TsText(mods->GetActiveModsText()), "\\mods\\extra;\\mods\\tanks;");

    KvFileName bad;
    // The parent folders do not exist, so opening the output fails. The log is expected to show
    // the host's spelling, with forward slashes.
    bad.SetPath(KvString("no\\such\\folder\\x.txt"));
    EXPECT_FALSE(mods->WriteModsSet(bad));
    EXPECT_TRUE(mLog.Contains("KvModsSYSTEM: Could not open output file no/such/folder/x.txt\n"));
}

// Covers two paths to a source's index: listing over the enabled sources, and adding one file to
// the current mod without a new scan.
TEST_F(KvModsSystemTest, ListsFilesAcrossSourcesAndTakesNewFiles) {
    mDir.Write("ModsSet.txt", "extra");
    KvModsSystem* mods = StartUp();
    KvArray<KvFileName> files(4);
    mods->ListFiles(files, KvString("missions"), KvString(".xml"));
    std::vector<std::string> names;
    for (const KvFileName& f : files) {
        // The length of the current folder is cut from the front, so the expected paths do not
        // depend on where the temporary folder lies.
        names.push_back(TsText(f.GetFileName()) + "@" + TsText(f).substr(PlatGetCurrentFolder().size()));
    }
    // data has m01.xml and m02.xml too, but its copies are not in the list: the same names from
    // later sources stand there instead.
    EXPECT_EQ(names, (std::vector<std::string>{"m02.xml@\\mods\\origmiss\\missions\\m02.xml",
                                               "m01.xml@\\mods\\extra\\missions\\m01.xml",
                                               "m03.xml@\\mods\\extra\\missions\\m03.xml"}));

    // The folder is given as a full path in lower case.
    const KvString folder(PlatLowerAscii(PlatGetCurrentFolder() + "\\mods\\origmiss\\missions").c_str());
    mDir.Write("mods/origmiss/missions/new.xml", "new");
    EXPECT_TRUE(mods->AddFileToCurrentMod(KvString("new.xml"), folder));
    // The file is already in that folder's index, so adding it a second time is refused.
    EXPECT_FALSE(mods->AddFileToCurrentMod(KvString("new.xml"), folder));
    EXPECT_EQ(Open("new.xml"), "new");
}

// Covers a path that goes on behind the mod folder, one that ends with it, one without "\mods\",
// and one of 314 characters, beyond the limit of 263.
TEST(KvModsSystemPaths, ModPathFromFileNameTable) {
    TsLogCapture log;
    struct Case {
        std::string path;
        bool ok;
        std::string mod;
    } cases[] = {
        {"c:\\game\\mods\\tanks\\missions\\m01.xml", true, "c:\\game\\mods\\tanks"},
        {"\\mods\\tanks", true, "\\mods\\tanks"},
        {"c:\\game\\data\\missions\\m01.xml", false, ""},
        {"c:\\mods\\" + std::string(300, 'x') + "\\a.xml", false, ""},
    };
    for (const Case& c : cases) {
        // Starts with a value of its own, so a failure that left the old text in place would show.
        KvString mod("previous");
        EXPECT_EQ(KvModsSystem::GetModPathFromFilename(KvString(c.path.c_str()), mod), c.ok) << c.path;
        EXPECT_EQ(TsText(mod), c.mod) << c.path;
    }
    EXPECT_TRUE(log.Contains("KvModsSystem::GetModPathFromFilename: Could not find \\mods\\ in "
                             "c:\\game\\data\\missions\\m01.xml\n"));
    EXPECT_TRUE(log.Contains("KvModsSystem::GetModPathFromFilename: path too long [c:\\mods\\xxx"));
}

// Builds a chain of folders until the full path has at least 300 characters, more than the
// 264-byte path buffers hold.
TEST_F(KvModsSystemTest, DeepFoldersBeyondThePathBufferAreSkippedWithALogLine) {
    std::string deep = "mods/tanks/";
    while (PlatGetCurrentFolder().size() + deep.size() < 300) {
        deep += "abcdefghij/";
    }
    mDir.Write(deep + "deep.xml", "deep");
    KvModsSystem* mods = StartUp();
    // There is no set file here, so the mod is turned on by hand. Its folders were indexed while
    // it was off; only the sort is needed for look-ups to take it in.
    mods->EnableMod(3);
    mods->SortByOrder();
    EXPECT_TRUE(mLog.Contains("KvModsSystem::CollectFolders: folder path too long, not indexed ["))
        << mLog.Text();
    EXPECT_EQ(Open("deep.xml"), "<null>");
}

// Links in a mod are followed only into the game's folder and never back into the folder being
// walked; a link to "/" costs one log line, not a walk of the whole system.
TEST_F(KvModsSystemTest, LinksOutOfTheGameOrBackIntoTheWalkAreLoggedAndSkipped) {
    // Lies outside "mods" but inside the game's folder, so a link to it is allowed.
    mDir.Write("shared/textures/shared.kvb", "shared");
    ASSERT_EQ(symlink("/", mDir.File("mods/Tanks/root").c_str()), 0);
    // From Missions, ".." is the mod's own folder, which contains the folder being walked.
    ASSERT_EQ(symlink("..", mDir.File("mods/Tanks/Missions/up").c_str()), 0);
    ASSERT_EQ(symlink(mDir.File("shared").c_str(), mDir.File("mods/Tanks/shared").c_str()), 0);
    // Here the mod folder itself is the link, so ScanMods refuses it before it becomes a source;
    // the links inside Tanks are refused later, by the folder walk.
    ASSERT_EQ(symlink("/usr", mDir.File("mods/elsewhere").c_str()), 0);
    mDir.Write("ModsSet.txt", "tanks elsewhere");
    KvModsSystem* mods = StartUp();
    // The walk logs full host paths, while ScanMods logs the path relative to the game's folder,
    // so the third line goes without this prefix.
    const std::string tanks = PlatHostPath(PlatGetCurrentFolder()) + "/mods/Tanks/";
    for (const std::string& line :
         {"KvModsSystem::CollectFolders: folder links outside the game's folder, not indexed [" + tanks +
              "root]\n",
          "KvModsSystem::CollectFolders: folder links back into itself, not indexed [" + tanks +
              "Missions/up]\n",
          std::string("KvModsSystem::ScanMods: mod folder links outside the game's folder, not used "
                      "[mods/elsewhere]\n")}) {
        EXPECT_TRUE(mLog.Contains(line)) << line << mLog.Text();
    }
    EXPECT_EQ(mods->FindMod(KvString("\\mods\\elsewhere")), -1);
    EXPECT_EQ(Open("m01.xml"), "tanks");
    EXPECT_EQ(Open("shared.kvb"), "shared") << "a link inside the game's folder is followed";
}

TEST_F(KvModsSystemTest, AWalkStopsAtItsDepthAndFolderCountWithALogLine) {
    std::string deep = "mods/Tanks";
    // Runs 33 times. The walk lists the first 32 nested folders and refuses the 33rd, which is the
    // one that holds deep.xml.
    for (int i = 0; i <= 32; ++i) {
        deep += "/d";
    }
    mDir.Write(deep + "/deep.xml", "deep");
    // 4100 folders in one mod pass the limit of 4096 on their own, before "many" and "missions"
    // are counted.
    for (int i = 0; i < 4100; ++i) {
        std::filesystem::create_directories(mDir.File("mods/extra/many/f" + std::to_string(i)));
    }
    mDir.Write("ModsSet.txt", "extra tanks");
    StartUp();
    EXPECT_TRUE(mLog.Contains("KvModsSystem::CollectFolders: folder nested too deep, not indexed ["))
        << mLog.Text();
    EXPECT_TRUE(mLog.Contains("KvModsSystem::CollectFolders: more than 4096 folders under " +
                              PlatHostPath(PlatGetCurrentFolder()) +
                              "/mods/extra, the rest are not indexed\n"))
        << mLog.Text();
    EXPECT_EQ(Open("deep.xml"), "<null>");
    // Folders are counted anew for each source, so the cut in extra takes nothing away from tanks.
    EXPECT_EQ(Open("m01.xml"), "tanks") << "start-up goes on";
}

// A fifo, a folder or a device where a list file belongs is named in the log and skipped; with
// the fifo it used to be read by open() for ever.
TEST_F(KvModsSystemTest, ListFilesThatAreNotRegularFilesAreLoggedAndSkipped) {
    // mFile is the path to replace and mMake puts something there that is not a regular file. An
    // ASSERT that fails inside the lambda leaves only the lambda, not the test.
    struct Case {
        const char* mFile;
        std::function<void(const std::string&)> mMake;
    } cases[] = {
        {"ModsSet.txt", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"mods/Tanks/ModsCont.txt", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
        {"ModsSet.txt", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        // Clears the way for mMake, since the fixture has already written ModsCont.txt as a
        // regular file.
        std::filesystem::remove_all(mDir.File(c.mFile));
        c.mMake(mDir.File(c.mFile));
        // Two of the cases expect the same log line, so an earlier round's line must not satisfy a
        // later one.
        mLog.Clear();
        KvModsSystem* mods = StartUp();
        const bool set = std::string(c.mFile) == "ModsSet.txt";
        // The set file is reported by the mods system, the mod's own description file by its
        // container.
        const std::string who = set ? "KvModsSystem::ReadModsSet: " : "KvModContainer: ";
        EXPECT_TRUE(
            mLog.Contains(who + c.mFile + " is not a regular file (a folder, fifo or device); not read\n"))
            << c.mFile << mLog.Text();
        EXPECT_EQ(Open("m02.xml"), "origmiss") << "start-up goes on";
        // Without this, the next StartUp would get the same system back, with the Tanks source
        // already made, and ModsCont.txt would not be tried afresh.
        KvModsSystem::Destroy();
        (void)mods;
        std::filesystem::remove_all(mDir.File(c.mFile));
    }
}

// The new list fails to reach the disk, and the old one must still be there byte for byte.
TEST_F(KvModsSystemTest, TheListOnAFullDiskKeepsItsOldContents) {
    TsFullDisk disk;
    disk.Write("ModsSet.txt", "extra\r\n");
    KvModsSystem* mods = StartUp();
    // The game's own folder has no set file, so this mod gives the write its one line below the
    // header.
    mods->EnableModByName(KvString("tanks"));
    KvFileName file;
    file.SetPath(KvString(PlatGamePath(disk.File("ModsSet.txt")).c_str()));
    // Filled only now, since the old list needed room to be written first.
    disk.Fill();
    EXPECT_FALSE(mods->WriteModsSet(file));
    EXPECT_TRUE(mLog.Contains("KvModsSYSTEM: Could not write " + disk.File("ModsSet.txt") +
                              "; the old file is kept\n"))
        << mLog.Text();
    EXPECT_EQ(disk.Read("ModsSet.txt"), "extra\r\n");
}

// Between BeginLoad and EndLoad the result of a look-up is remembered, misses included. The count
// of file calls shows whether the disk was asked again.
TEST_F(KvModsSystemTest, WithinALoadAMissingFileCostsOneSearchAndOneLineAndTheNextLoadLooksAgain) {
    StartUp();
    KvFileData* files = GetFileData();
    const std::string line = "KVFILEDATA: FindFile could not find file late.xml\n";
    auto lines = [&] {
        size_t count = 0;
        const std::string text = mLog.Text();
        // Each search starts one character past the last match, so repeated lines are all counted.
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++count;
        }
        return count;
    };
    // Gives the number of file calls made by a single open, as the difference of the running count
    // before and after it.
    auto callsToOpen = [&](const char* name, std::string& text) {
        const uint64_t before = PlatFileCallCount();
        text = Open(name);
        return PlatFileCallCount() - before;
    };
    std::string text;
    files->BeginLoad();
    EXPECT_GT(callsToOpen("late.xml", text), 0u);
    EXPECT_EQ(callsToOpen("late.xml", text), 0u) << "the second look-up asks the disk again";
    // The remembered miss applies whatever the case of the name.
    EXPECT_EQ(callsToOpen("LATE.XML", text), 0u);
    EXPECT_EQ(lines(), 1u);
    // A found file is found again without a search: the open itself is the one call.
    EXPECT_GT(callsToOpen("m02.xml", text), 1u);
    EXPECT_EQ(callsToOpen("m02.xml", text), 1u);
    EXPECT_EQ(text, "origmiss");
    files->EndLoad();

    mDir.Write("late.xml", "late");
    files->BeginLoad();
    EXPECT_EQ(Open("late.xml"), "late") << "a file that turned up between loads";
    files->EndLoad();
    // Still the one line from the first load: the second load found the file and logged no miss.
    EXPECT_EQ(lines(), 1u);
}

// The first half bounds the cost of one scan by counting file calls; the second checks that the
// listings kept during that scan do not outlive it.
TEST_F(KvModsSystemTest, AScanListsEachFolderOnceAndARescanSeesWhatChanged) {
    const uint64_t before = PlatFileCallCount();
    KvModsSystem* mods = StartUp();
    // Eleven folders below the game's, each looked at and listed once, and the mods' own files
    // read: 66 calls. Asking about every folder on the way to each source again cost 178.
    EXPECT_LE(PlatFileCallCount() - before, 80u);
    EXPECT_EQ(mods->FindMod(KvString("\\mods\\late")), -1);

    mDir.Write("mods/late/missions/m04.xml", "late");
    // Each scan takes a snapshot of its own, so the folder written since the first scan is seen.
    mods->ScanMods();
    EXPECT_NE(mods->FindMod(KvString("\\mods\\late")), -1) << "a rescan sees a mod added since";
}
