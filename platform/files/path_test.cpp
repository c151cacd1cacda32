#include "platform/files/path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/file_search.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// Runs a test inside a folder and goes back afterwards.
class PathCwdGuard {
public:
    explicit PathCwdGuard(const std::string& folder) : mOld(PlatGetCurrentFolder()) {
        EXPECT_TRUE(PlatSetCurrentFolder(PlatGamePath(folder)));
    }
    ~PathCwdGuard() { PlatSetCurrentFolder(mOld); }

private:
    std::string mOld;
};

} // namespace

TEST(PlatPath, ResolvesEveryComponentWithoutRegardToCase) {
    TsTempDir dir;
    dir.Write("Data/Missions/M01.Xml", "x");
    const std::string game = PlatGamePath(dir.Path());
    struct Case {
        std::string in, out;
    } cases[] = {
        {game + "\\data\\missions\\m01.xml", dir.Path() + "/Data/Missions/M01.Xml"},
        {game + "\\DATA\\MISSIONS\\", dir.Path() + "/Data/Missions/"},
        {"c:" + game + "\\data/missions\\m01.xml", dir.Path() + "/Data/Missions/M01.Xml"},
        // Every folder spelled as on disk, the name not; and everything spelled as on disk.
        {game + "\\Data\\Missions\\m01.xml", dir.Path() + "/Data/Missions/M01.Xml"},
        {game + "\\Data\\.\\Missions\\M01.Xml", dir.Path() + "/Data/Missions/M01.Xml"},
        // A missing component and what follows it stay as given, so new files get these names.
        {game + "\\data\\new\\file.txt", dir.Path() + "/Data/new/file.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatHostPath(c.in), c.out) << c.in;
    }

    PathCwdGuard cwd(dir.Path());
    EXPECT_EQ(PlatHostPath("data\\missions\\m01.xml"), "Data/Missions/M01.Xml");
    EXPECT_EQ(PlatHostPath(".\\data\\.\\missions"), "Data/Missions");
    EXPECT_EQ(PlatHostPath(""), ".");
}

TEST(PlatPath, ExactSpellingWinsOverAnotherCase) {
    TsTempDir dir;
    dir.Write("abc/x", "lower");
    dir.Write("ABC/x", "upper");
    PathCwdGuard cwd(dir.Path());
    EXPECT_EQ(PlatHostPath("ABC\\x"), "ABC/x");
    EXPECT_EQ(PlatHostPath("abc\\x"), "abc/x");
}

TEST(PlatPath, SeesFilesAddedAfterTheFolderWasIndexed) {
    TsTempDir dir;
    dir.Write("Maps/One.map", "1");
    PathCwdGuard cwd(dir.Path());
    EXPECT_EQ(PlatHostPath("maps\\one.map"), "Maps/One.map");
    dir.Write("Maps/Two.map", "2");
    EXPECT_EQ(PlatHostPath("maps\\two.map"), "Maps/Two.map");
}

TEST(PlatPath, ContainedPathsTable) {
    struct Case {
        const char* path;
        bool contained;
    } cases[] = {
        {"brick.kvb", true},
        {"tex\\brick.kvb", true},
        {"a..b\\c", true},
        {"..\\secret.txt", false},
        {"tex\\..\\..\\x", false},
        {"\\etc\\passwd", false},
        {"/etc/passwd", false},
        {"c:\\windows\\x.ini", false},
        {"c:x.ini", false},
        {"tex/../../x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatIsPathContained(c.path), c.contained) << c.path;
    }
}

TEST(PlatPath, FullPathFoldsDotsAndStartsAtTheCurrentFolder) {
    TsTempDir dir;
    PathCwdGuard cwd(dir.Path());
    const std::string here = PlatGetCurrentFolder();
    EXPECT_EQ(PlatGetFullPath("mods\\Tanks\\..\\x\\.\\y"), here + "\\mods\\x\\y");
    EXPECT_EQ(PlatGetFullPath("\\a\\b\\..\\c"), "\\a\\c");
    EXPECT_EQ(PlatGetFullPath("c:\\a"), "\\a");
}

TEST(PlatPath, CreatesFoldersAndKnowsItsExecutable) {
    TsTempDir dir;
    PathCwdGuard cwd(dir.Path());
    EXPECT_TRUE(PlatCreateFolder("Saves"));
    EXPECT_TRUE(PlatCreateFolder("saves")) << "exists already under another case";
    PlatFileInfo info;
    ASSERT_TRUE(PlatGetFileInfo("SAVES", info));
    EXPECT_TRUE(info.mIsFolder);
    EXPECT_FALSE(PlatCreateFolder("missing\\deeper"));

    const std::string exe = PlatGetExecutableGamePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '\\');
    EXPECT_TRUE(PlatGetFileInfo(exe, info));
}
