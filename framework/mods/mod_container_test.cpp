/*
 * Checks a mod container against real files in a temporary folder: reading the description,
 * searching, refusing paths, adding files, mapping paths and listing. The fixture makes the
 * temporary folder current, so source paths such as "\mods\tanks" resolve inside it. Tests write
 * their files before they construct the container or build its index, since those are the moments
 * when the disk is read.
 */
#include "framework/mods/mod_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/temp_dir.h"

// Runs each test with the temporary folder as the current folder, as the game runs in its own.
class KvModContainerTest : public ::testing::Test {
protected:
    KvModContainerTest() : mOld(PlatGetCurrentFolder()) { PlatSetCurrentFolder(PlatGamePath(mDir.Path())); }
    // The old folder is restored in the destructor's body, before mDir is destroyed, so the
    // temporary folder is no longer current when it goes.
    ~KvModContainerTest() override { PlatSetCurrentFolder(mOld); }

    // The source's folder tree as the mods system collects it, in pre-order.
    KvArray<KvString> Folders(const std::vector<std::string>& relative) {
        // The order given here is the order of the index, and so decides which of two files with
        // the same name is found.
        KvArray<KvString> list(8);
        for (const std::string& r : relative) {
            list.Add(KvString((PlatGetCurrentFolder() + r).c_str()));
        }
        return list;
    }
    std::string Full(const std::string& relative) {
        // Expected paths are lower-cased because the index stores its paths in lower case.
        return PlatLowerAscii(PlatGetCurrentFolder() + relative);
    }

    TsTempDir mDir;
    std::string mOld;
};

TEST_F(KvModContainerTest, ReadsItsDescriptionTable) {
    struct Case {
        const char* name;
        std::string file;
        std::string display, author, support, version, multiplayer;
        int32_t mode;
    } cases[] = {
        {"typical file",
         "name \"Tank Pack\"\nAuthor Someone\nSUPPORT \"http://x\"\nversion 1.2\nmultiplayer server-side\n",
         "Tank Pack", "Someone", "http://x", "1.2", "SERVER-SIDE", 1},
        {"a value that is a key", "NAME AUTHOR Bob", "AUTHOR", "Bob", "", "", "", 0},
        {"client side, last value wins", "MULTIPLAYER x // comment\nMultiPlayer Client-Side", "", "", "", "",
         "CLIENT-SIDE", 2},
        {"unknown mode", "MULTIPLAYER both", "", "", "", "", "BOTH", 0},
        {"key without value", "/* only */ NAME", "", "", "", "", "", 0},
        {"long values are cut", "NAME " + std::string(70, 'n') + " SUPPORT " + std::string(300, 's'),
         std::string(63, 'n'), "", std::string(255, 's'), "", "", 0},
    };
    for (const Case& c : cases) {
        // The file is rewritten for each case and a new container made after it, since the
        // description is read only in the constructor. Its folder and name differ in case from the
        // path the container asks for.
        mDir.Write("Mods/Tanks/ModsCont.TXT", c.file);
        KvModContainer mod(KvString("\\mods\\tanks"), KvString("tanks"), 2, false);
        EXPECT_EQ(TsText(mod.GetDisplayName()), c.display) << c.name;
        EXPECT_EQ(TsText(mod.GetAuthor()), c.author) << c.name;
        EXPECT_EQ(TsText(mod.GetSupport()), c.support) << c.name;
        EXPECT_EQ(TsText(mod.GetVersion()), c.version) << c.name;
        EXPECT_EQ(TsText(mod.GetMultiplayer()), c.multiplayer) << c.name;
        EXPECT_EQ(mod.GetMultiplayerMode(), c.mode) << c.name;
        EXPECT_FALSE(mod.IsEnabled());
        EXPECT_EQ(mod.GetOrder(), 2);
    }
    // No such folder exists, yet the names still work: they come from the folder path and not from
    // the description.
    KvModContainer none(KvString("\\mods\\missing"), KvString("missing"), 3, true);
    EXPECT_EQ(TsText(none.GetDisplayName()), "");
    EXPECT_EQ(TsText(none.GetName(false)), "missing");
    EXPECT_EQ(TsText(none.GetName(true)), "\\mods\\missing");
    EXPECT_TRUE(none.IsPermanent());
}

TEST_F(KvModContainerTest, FindsByNameInTreeOrderAndFallsBackToKvb) {
    mDir.Write("mods/tanks/Textures/Brick.KVB", "");
    mDir.Write("mods/tanks/Textures/Shared.xml", "first");
    mDir.Write("mods/tanks/Zmaps/Shared.xml", "second");
    mDir.Write("mods/tanks/top.txt", "");
    KvModContainer mod(KvString("\\mods\\tanks"), KvString("tanks"), 2, false);
    // "gone" is never written, so two of the three folders end up in the index.
    mod.BuildIndex(Folders({"\\mods\\tanks\\Textures", "\\mods\\tanks\\Zmaps", "\\mods\\tanks\\gone"}));
    EXPECT_EQ(mod.GetIndex()->GetFolderCount(), 2) << "a missing folder is skipped";

    // No folder "any\folder" exists, so only "shared.xml" counts. Both Textures and Zmaps hold it,
    // and Textures wins as the first in the list.
    KvFileName shared("any\\folder\\shared.xml");
    ASSERT_TRUE(mod.FindFile(shared));
    EXPECT_EQ(TsText(shared), Full("\\mods\\tanks\\textures\\shared.xml"));

    // Neither the path nor "brick.bmp" is found, so the second search, for "brick.kvb", gives the
    // answer.
    KvFileName bmp("tex\\brick.bmp");
    ASSERT_TRUE(mod.FindFile(bmp));
    EXPECT_EQ(TsText(bmp), Full("\\mods\\tanks\\textures\\brick.kvb"));
    KvFileName lost("tex\\lost.bmp");
    EXPECT_FALSE(mod.FindFile(lost));
    EXPECT_EQ(TsText(lost), "lost.kvb") << "the next source is asked for the converted name";

    KvFileName top("top.txt");
    EXPECT_FALSE(mod.FindFile(top)) << "the top folder is not indexed";
    // The path exists below the current folder, so it comes back exactly as given and is not
    // turned into a full path.
    KvFileName topPath("mods\\tanks\\top.txt");
    EXPECT_TRUE(mod.FindFile(topPath)) << "but an existing path is its own answer";
    EXPECT_EQ(TsText(topPath), "mods\\tanks\\top.txt");
}

TEST_F(KvModContainerTest, RefusesNamesThatLeaveTheSource) {
    mDir.Write("mods/tanks/maps/a.map", "");
    // The file is real and lies two levels above the mod's folder, where the first name below
    // points.
    mDir.Write("secret.txt", "");
    KvModContainer mod(KvString("\\mods\\tanks"), KvString("tanks"), 2, false);
    mod.BuildIndex(Folders({"\\mods\\tanks\\maps"}));
    TsLogCapture log;
    // The three forms are a climb through "..", a path from the root and a path with a drive
    // letter.
    for (const char* name : {"..\\..\\secret.txt", "\\etc\\passwd", "c:\\boot.ini"}) {
        KvFileName n(name);
        EXPECT_FALSE(mod.FindFile(n)) << name;
    }
    EXPECT_TRUE(log.Contains(
        "KvModContainer::FindFile: refused a path that leaves the data source [..\\..\\secret.txt]"));
}

TEST_F(KvModContainerTest, AddFileEntersNewFilesOnce) {
    mDir.Write("mods/tanks/textures/old.kvb", "");
    KvModContainer mod(KvString("\\mods\\tanks"), KvString("tanks"), 2, false);
    EXPECT_FALSE(mod.AddFile(KvString("x.kvb"), KvString("whatever"))) << "no index yet";
    mod.BuildIndex(Folders({"\\mods\\tanks\\textures"}));
    // The upper-case part and the trailing '\' test that AddFile brings the folder to the form the
    // index uses.
    const KvString folder((PlatGetCurrentFolder() + "\\MODS\\tanks\\textures\\").c_str());
    // "Old.kvb" is refused because the scan has already entered it as "old.kvb".
    EXPECT_FALSE(mod.AddFile(KvString("Old.kvb"), folder));
    // No such file is on disk: AddFile takes the caller's word, and the lookup below is answered
    // from the index alone.
    EXPECT_TRUE(mod.AddFile(KvString("New.KVB"), folder));
    EXPECT_FALSE(mod.AddFile(KvString("new.kvb"), folder));
    // The folder is not in the index, and AddFile does not add folders.
    EXPECT_FALSE(mod.AddFile(KvString("y.kvb"), KvString("\\elsewhere")));
    KvFileName added("new.kvb");
    ASSERT_TRUE(mod.FindFile(added));
    EXPECT_EQ(TsText(added), Full("\\mods\\tanks\\textures\\new.kvb"));
}

TEST_F(KvModContainerTest, MapDataPathTable) {
    KvModContainer mod(KvString("\\mods\\tanks"), KvString("tanks"), 2, false);
    // The game's own source maps "\data" to "\data", so it must return each input unchanged.
    KvModContainer data(KvString("\\data"), KvString("\\data"), 0, true);
    struct Case {
        const char* in;
        const char* tanks;
    } cases[] = {
        {"\\game\\data\\maps", "\\game\\mods\\tanks\\maps"},
        {"\\data", "\\mods\\tanks"},
        {"\\game\\maps", "\\game\\maps"},
        // Only a whole folder named "data" is the data tree.
        {"\\game\\database\\x", "\\game\\database\\x"},
    };
    for (const Case& c : cases) {
        KvString out;
        mod.MapDataPath(out, KvString(c.in));
        EXPECT_EQ(TsText(out), c.tanks) << c.in;
        data.MapDataPath(out, KvString(c.in));
        EXPECT_EQ(TsText(out), c.in) << c.in;
    }
}

TEST_F(KvModContainerTest, ListsFilesOfTheFirstMatchingFolder) {
    mDir.Write("mods/tanks/missions/a.xml", "");
    mDir.Write("mods/tanks/missions/b.xml", "");
    mDir.Write("mods/tanks/missions/c.txt", "");
    mDir.Write("mods/tanks/other/missions/d.xml", "");
    KvModContainer mod(KvString("\\mods\\tanks"), KvString("tanks"), 2, false);
    // Two of these folders end in "missions". The first one with a matching file is used alone, so
    // "d.xml" must not appear.
    mod.BuildIndex(
        Folders({"\\mods\\tanks\\missions", "\\mods\\tanks\\other", "\\mods\\tanks\\other\\missions"}));
    KvArray<KvFileName> result(4);
    // Stands for a result of an earlier source. The mod's "b.xml" must replace it at its place and
    // not be listed twice.
    result.Add(KvFileName("\\data\\missions\\b.xml"));
    mod.GetIndex()->ListFiles(result, KvString("missions"), KvString(".xml"));
    std::vector<std::string> names;
    for (const KvFileName& f : result) {
        names.push_back(TsText(f));
    }
    // "b.xml" keeps the first place because it was replaced there, "a.xml" is appended, and
    // "c.txt" fails the suffix test.
    std::vector<std::string> expected = {Full("\\mods\\tanks\\missions\\b.xml"),
                                         Full("\\mods\\tanks\\missions\\a.xml")};
    EXPECT_EQ(names, expected);
}
