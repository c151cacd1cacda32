/*
 * Checks how game-style names are turned into host paths, and how a held snapshot answers
 * look-ups, against real files written to a temporary folder. Tests that use relative names first
 * move the process into that folder and move back at the end of their scope, so they share the
 * process-wide current folder and must not run side by side in one process. The snapshot tests
 * compare readings of the layer's call counter, and tell remembered answers from fresh ones by
 * adding files without going through the layer.
 */
#include "platform/files/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/file_search.h"
#include "platform/files/read_file.h"
#include "platform/files/rename.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// Runs a test inside a folder and goes back afterwards.
class PathCwdGuard {
public:
    // The old folder is read in the initializer, before the body changes it; the other way round
    // the destructor would return to the temporary folder.
    explicit PathCwdGuard(const std::string& folder) : mOld(PlatGetCurrentFolder()) {
        EXPECT_TRUE(PlatSetCurrentFolder(PlatGamePath(folder)));
    }
    // Declared after the TsTempDir in each test, the guard is destroyed first, so the process has
    // left the folder before the TsTempDir object goes.
    ~PathCwdGuard() { PlatSetCurrentFolder(mOld); }

private:
    std::string mOld;
};

} // namespace

TEST(PlatPath, ResolvesEveryComponentWithoutRegardToCase) {
    TsTempDir dir;
    // The only file on disk; the table reaches it through different spellings, with mixed
    // separators and with a drive in front.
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
    // A trailing separator survives the conversion: "\DATA\MISSIONS\" ends as "/Data/Missions/".
    for (const Case& c : cases) {
        EXPECT_EQ(PlatHostPath(c.in), c.out) << c.in;
    }

    PathCwdGuard cwd(dir.Path());
    // A relative name gives a relative host path, with no current folder put in front.
    EXPECT_EQ(PlatHostPath("data\\missions\\m01.xml"), "Data/Missions/M01.Xml");
    EXPECT_EQ(PlatHostPath(".\\data\\.\\missions"), "Data/Missions");
    // An empty name means the current folder. An empty host path would not do, as the system
    // refuses one.
    EXPECT_EQ(PlatHostPath(""), ".");
}

TEST(PlatPath, ExactSpellingWinsOverAnotherCase) {
    TsTempDir dir;
    // The two folders can only exist side by side on a case-sensitive file system; elsewhere both
    // writes would land in the same file.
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
    // Looked up while Maps holds only One.map, so whatever is remembered from this call must not
    // hide Two.map below. No snapshot is held here.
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
    // Two dots count only as a whole component, so "a..b\c" passes. A drive is refused even
    // without a separator after it, as in "c:x.ini", and so is the empty name.
    for (const Case& c : cases) {
        EXPECT_EQ(PlatIsPathContained(c.path), c.contained) << c.path;
    }
}

TEST(PlatPath, FullPathFoldsDotsAndStartsAtTheCurrentFolder) {
    TsTempDir dir;
    PathCwdGuard cwd(dir.Path());
    // Asked from the layer instead of built from dir.Path(), so the comparison holds even if the
    // two spell the folder differently.
    const std::string here = PlatGetCurrentFolder();
    // The ".." takes "Tanks" away and the "." vanishes, leaving mods\x\y. None of these folders
    // exist, so folding does not depend on what is on disk.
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
    // Only the last component is created; the parent "missing" is not there, so the call fails.
    EXPECT_FALSE(PlatCreateFolder("missing\\deeper"));

    const std::string exe = PlatGetExecutableGamePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '\\');
    EXPECT_TRUE(PlatGetFileInfo(exe, info));
}

namespace {

// Holds a snapshot for the length of a scope.
class PathSnapshotGuard {
public:
    PathSnapshotGuard() { PlatBeginFileSnapshot(); }
    ~PathSnapshotGuard() { PlatEndFileSnapshot(); }
};

// The file system calls `look` makes.
template <typename Look> uint64_t PathCallsOf(Look look) {
    // The counter covers the whole process, so only the difference of two readings means anything,
    // and calls made by another thread in between would be counted too.
    const uint64_t before = PlatFileCallCount();
    look();
    return PlatFileCallCount() - before;
}

} // namespace

TEST(PlatPath, WithinASnapshotARepeatedLookUpAsksTheSystemNothing) {
    TsTempDir dir;
    dir.Write("Data/Motion/Walk.bmf", "w");
    PathCwdGuard cwd(dir.Path());
    const std::string absolute = PlatGamePath(dir.Path()) + "\\data\\motion\\run.bmf";
    PathSnapshotGuard snapshot;
    std::string text;
    PlatFileInfo info;
    // Each kind of look-up the loaders make, for a name that is there and one that is not.
    const std::function<void()> looks[] = {
        [] { EXPECT_EQ(PlatHostPath("data\\motion\\walk.bmf"), "Data/Motion/Walk.bmf"); },
        [] { EXPECT_EQ(PlatHostPath("data\\motion\\run.bmf"), "Data/Motion/run.bmf"); },
        [&] { EXPECT_EQ(PlatHostPath(absolute), dir.Path() + "/Data/Motion/run.bmf"); },
        [] { EXPECT_TRUE(PlatFindAny("DATA\\MOTION\\WALK.BMF")); },
        [] { EXPECT_FALSE(PlatFindAny("data\\motion\\run.bmf")); },
        [&] { EXPECT_TRUE(PlatGetFileInfo("data\\motion\\walk.bmf", info) && info.mSize == 1u); },
        [&] { EXPECT_EQ(PlatReadFileText("data\\motion\\run.bmf", 64, text), PlatReadOpen::kMissing); },
        [] { EXPECT_EQ(PlatGetFullPath("x"), PlatGetCurrentFolder() + "\\x"); },
    };
    for (size_t i = 0; i < std::size(looks); ++i) {
        // The first run may list folders and fill the snapshot; only the second is measured. The
        // expectations inside each look-up run both times, so the remembered answer is checked as
        // well as the first.
        looks[i]();
        EXPECT_EQ(PathCallsOf(looks[i]), 0u) << "look-up " << i << " asked again";
    }
    // Reading a file still reads it: only the look-up is spared.
    EXPECT_GT(PathCallsOf([&] { PlatReadFileText("data\\motion\\walk.bmf", 64, text); }), 0u);
    // The earlier read of the missing run.bmf left the text empty, so the "w" can only come from
    // the read just made.
    EXPECT_EQ(text, "w");
}

TEST(PlatPath, ASnapshotSeesWhatTheGameWritesAtOnceAndWhatOthersWriteAtTheNextOne) {
    TsTempDir dir;
    dir.Write("Data/Motion/Walk.bmf", "w");
    PathCwdGuard cwd(dir.Path());
    PlatBeginFileSnapshot();
    // This miss makes the snapshot list the folder, which fixes its answer before Run.bmf is added
    // below.
    EXPECT_FALSE(PlatFindAny("data\\motion\\run.bmf"));
    dir.Write("Data/Motion/Run.bmf", "r");
    EXPECT_FALSE(PlatFindAny("data\\motion\\run.bmf")) << "taken as it was listed";
    PlatEndFileSnapshot();
    EXPECT_TRUE(PlatFindAny("data\\motion\\run.bmf")) << "outside a snapshot the disk is asked";

    // Between two loads, and within one for what the game writes itself.
    PlatBeginFileSnapshot();
    // Both misses are now remembered, one in a folder that exists and one below a folder that does
    // not. The writes that follow must undo each of them.
    EXPECT_FALSE(PlatFindAny("data\\motion\\jump.bmf"));
    EXPECT_FALSE(PlatFindAny("data\\saves\\one.sav"));
    ASSERT_TRUE(PlatWriteFileAtomically("data\\motion\\jump.bmf", "j", 1));
    EXPECT_EQ(PlatHostPath("data\\motion\\jump.bmf"), "Data/Motion/jump.bmf");
    // Data was listed without "saves", so creating the folder has to drop that listing too, or the
    // write into it would not find its parent.
    ASSERT_TRUE(PlatCreateFolder("data\\saves"));
    ASSERT_TRUE(PlatWriteFileAtomically("data\\saves\\one.sav", "s", 1));
    PlatFileInfo info;
    EXPECT_TRUE(PlatGetFileInfo("data\\saves\\one.sav", info));
    // Added without the layer knowing and not looked up until the next snapshot has begun.
    dir.Write("Data/Motion/Crawl.bmf", "c");
    PlatEndFileSnapshot();
    PlatBeginFileSnapshot();
    EXPECT_TRUE(PlatFindAny("data\\motion\\crawl.bmf")) << "the next snapshot lists the folder again";
    // Snapshots nest: the inner end keeps the outer one.
    PlatBeginFileSnapshot();
    PlatEndFileSnapshot();
    EXPECT_NE(PlatFileSnapshotNumber(), 0u);
    PlatEndFileSnapshot();
    EXPECT_EQ(PlatFileSnapshotNumber(), 0u);
}

TEST(PlatPath, AWriteWithinASnapshotListsOnlyItsOwnFolderAgain) {
    TsTempDir dir;
    dir.Write("Data/Motion/Walk.bmf", "w");
    dir.Write("Data/Keys/Default.xml", "k");
    dir.Write("Data/Sound/Shot.wav", "s");
    PathCwdGuard cwd(dir.Path());
    const std::string absolute = PlatGamePath(dir.Path());
    PathSnapshotGuard snapshot;
    // Gets Sound listed before Boom.wav is added, which makes that file a probe for a second
    // listing.
    EXPECT_FALSE(PlatFindAny("data\\sound\\boom.wav"));
    // Put there behind the game's back: a folder listed again would show it.
    dir.Write("Data/Sound/Boom.wav", "b");
    const struct {
        const char* mWhat;
        std::function<bool()> mWrite;
        std::vector<std::string> mNowThere;
        std::vector<std::string> mNowGone;
    } writes[] = {
        {"a file replaced in a sub-folder",
         [] { return PlatWriteFileAtomically("data\\motion\\run.bmf", "r", 1); },
         {"data\\motion\\RUN.BMF", absolute + "\\DATA\\motion\\run.bmf"},
         {}},
        {"a file replaced in the current folder",
         [] { return PlatWriteFileAtomically("modsset.txt", "m", 1); },
         {"ModsSet.txt", absolute + "\\modsset.txt"},
         {}},
        {"a file moved to another folder",
         [] { return PlatRenameNoReplace("data\\motion\\run.bmf", "data\\keys\\run.bmf") == 0; },
         {"data\\keys\\run.bmf"},
         {"data\\motion\\run.bmf", absolute + "\\data\\motion\\run.bmf"}},
    };
    // The rows run in order and build on each other: the third moves the run.bmf that the first
    // wrote. A move changes two folders, so the new name must appear and the old one must go.
    for (const auto& write : writes) {
        // These look-ups also put the old answers into the snapshot; without them a write that
        // failed to refresh its folder could go unnoticed. Relative and absolute names are both
        // asked, since both must be refreshed.
        for (const std::string& name : write.mNowThere) {
            EXPECT_FALSE(PlatFindAny(name)) << write.mWhat << ": " << name << " before";
        }
        for (const std::string& name : write.mNowGone) {
            EXPECT_TRUE(PlatFindAny(name)) << write.mWhat << ": " << name << " before";
        }
        ASSERT_TRUE(write.mWrite()) << write.mWhat;
        for (const std::string& name : write.mNowThere) {
            EXPECT_TRUE(PlatFindAny(name)) << write.mWhat << ": " << name << " after";
        }
        for (const std::string& name : write.mNowGone) {
            EXPECT_FALSE(PlatFindAny(name)) << write.mWhat << ": " << name << " after";
        }
        // The folder nothing was written to keeps its listing, and asking it costs nothing.
        EXPECT_FALSE(PlatFindAny("data\\sound\\boom.wav")) << write.mWhat;
        // In the first round shot.wav has not been asked for before, so a count of zero shows that
        // the listing taken for boom.wav answers for other names in the folder too.
        EXPECT_EQ(PathCallsOf([] { EXPECT_TRUE(PlatFindAny("data\\sound\\shot.wav")); }), 0u) << write.mWhat;
    }
}

TEST(PlatPath, ListsAFolderByNameWithoutRegardToCase) {
    TsTempDir dir;
    dir.Write("Data/Motion/Walk.bmf", "w");
    dir.Write("Data/Motion/Run.bmf", "r");
    PathCwdGuard cwd(dir.Path());
    std::vector<std::string> names;
    ASSERT_TRUE(PlatListFolderNames("DATA\\motion", names));
    // The listing comes in no set order, so it is sorted before comparing; '.' sorts ahead of
    // letters, which puts the two dot entries first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "Run.bmf", "Walk.bmf"}));
    EXPECT_FALSE(PlatListFolderNames("data\\nothing", names));
    // The vector still held four names from the call before, so this shows that a failed listing
    // empties it.
    EXPECT_TRUE(names.empty());
}
