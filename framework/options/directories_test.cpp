/*
 * Checks that a directory set derives its folders from one root, and that CreateDirectoryPath
 * makes a chain of folders on disk. Expected game paths use backslashes, while the disk is
 * inspected through std::filesystem with slashes, so GameForm turns a host path into the form the
 * tested code takes. Tests that change the current folder of the process put it back before they
 * check results, so a failed check cannot leave later tests running in a temporary or removed
 * folder.
 */
#include "framework/options/directories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// Only the separators change, so "/tmp/a" becomes "\tmp\a" and the length stays the same.
std::string GameForm(const std::string& hostPath) {
    std::string text = hostPath;
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    return text;
}

TEST(KvDirectories, EveryFolderHangsBelowTheRoot) {
    // The root is given once without and once with a trailing separator; both must yield the same
    // texts, with no doubled or leftover backslash.
    for (const char* root : {"\\games\\tess", "\\games\\tess\\"}) {
        SCOPED_TRACE(root);
        OruDirectories directories;
        directories.SetRoot(KvString(root));
        // The table points at the members of this round's directory set, so it has to be built
        // after SetRoot and inside the loop. The two "current" folders are expected to start out
        // equal to the plain replay and saved-game folders.
        const std::pair<const KvString*, const char*> folders[] = {
            {&directories.mRoot, "\\games\\tess"},
            {&directories.mActors, "\\games\\tess\\data\\actor"},
            {&directories.mCharacters, "\\games\\tess\\data\\character"},
            {&directories.mMaps, "\\games\\tess\\data\\map"},
            {&directories.mMotions, "\\games\\tess\\data\\motion"},
            {&directories.mMissions, "\\games\\tess\\data\\mission"},
            {&directories.mMusic, "\\games\\tess\\data\\sound\\music"},
            {&directories.mOrigMissSound, "\\games\\tess\\mods\\origmiss\\sound"},
            {&directories.mReplays, "\\games\\tess\\data\\save\\replay"},
            {&directories.mSavedGames, "\\games\\tess\\data\\save\\game"},
            {&directories.mCurrentReplays, "\\games\\tess\\data\\save\\replay"},
            {&directories.mCurrentSavedGames, "\\games\\tess\\data\\save\\game"},
            {&directories.mModels, "\\games\\tess\\data\\model"},
            {&directories.mTextures, "\\games\\tess\\data\\textures"},
            {&directories.mShellArt, "\\games\\tess\\data\\shell\\art"},
            {&directories.mShellFonts, "\\games\\tess\\data\\shell\\fonts"},
            {&directories.mEquipment, "\\games\\tess\\data\\equip"},
            {&directories.mTemporary, "\\games\\tess\\data\\temp"},
            {&directories.mKits, "\\games\\tess\\data\\kits"},
            {&directories.mScriptSaves, "\\games\\tess\\data\\save\\script"},
            {&directories.mShell, "\\games\\tess\\data\\shell"},
            {&directories.mOutfits, "\\games\\tess\\data\\outfits"},
            {&directories.mPlayerFiles, "\\games\\tess\\data\\player"},
        };
        for (const auto& [folder, text] : folders) {
            EXPECT_STREQ(folder->Chars(), text);
        }
    }
}

TEST(KvDirectories, FoldersAreUnsetUntilARootIsGiven) {
    KvDirectories directories;
    // A new set already carries the default root, but the folders below it have no text until one
    // of the SetRoot calls derives them.
    EXPECT_FALSE(directories.mRoot.IsEmpty());
    EXPECT_FALSE(directories.mActors.IsAllocated());
    EXPECT_STREQ(directories.mRoot.Chars(), KvDirectories::GetDefaultRoot().Chars());
}

TEST(KvDirectories, TheCurrentFolderBecomesTheRoot) {
    OruDirectories directories;
    directories.SetRootFromCurrentDirectory();
    EXPECT_EQ(std::string(directories.mRoot.Chars()), PlatGetCurrentFolder());
    EXPECT_EQ(std::string(directories.mKits.Chars()), PlatGetCurrentFolder() + "\\data\\kits");
}

TEST(KvDirectories, AnUnreadableCurrentFolderFallsBackWithTwoLogLines) {
    TsTempDir temp;
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::string doomed = temp.File("gone");
    std::filesystem::create_directory(doomed);
    ASSERT_EQ(chdir(doomed.c_str()), 0);
    // On Linux a process may stay in a folder that has been removed, but asking for its path then
    // fails, which is the error this test needs.
    std::filesystem::remove(doomed);

    // Capturing starts only after the folder has been prepared, so the count of two below covers
    // what the directory set itself logs.
    TsLogCapture log;
    KvDirectories directories;
    directories.SetRootFromCurrentDirectory();
    // Restored before the first ASSERT on the log, because a failing ASSERT leaves the test at
    // once.
    std::filesystem::current_path(previous);

    // This is an ASSERT since the checks below index both messages.
    ASSERT_EQ(log.Messages().size(), 2u);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the system's error text open.
    EXPECT_EQ(log.Messages()[0].rfind("OPTIONS: Error getting current directory: ", 0), 0u);
    // The log names the default in host form, the folder of the running program, while mRoot is
    // compared with GetDefaultRoot.
    EXPECT_EQ(log.Messages()[1], "OPTIONS: Using default of " +
                                     std::filesystem::read_symlink("/proc/self/exe").parent_path().string() +
                                     "\n");
    EXPECT_STREQ(directories.mRoot.Chars(), KvDirectories::GetDefaultRoot().Chars());
    EXPECT_STREQ(directories.mMaps.Chars(), (KvDirectories::GetDefaultRoot() + "\\data\\map").Chars());
}

TEST(CreateDirectoryPath, CreatesTheChainAndReportsTheLastFolder) {
    TsTempDir temp;
    const std::string base = GameForm(temp.Path());
    const KvString path((base + "\\save\\game\\one\\").c_str());
    // The temporary folder already exists and only "save", "game" and "one" are new, so an
    // existing folder early in the chain must not turn the result into a failure.
    EXPECT_TRUE(CreateDirectoryPath(path));
    EXPECT_TRUE(std::filesystem::is_directory(temp.File("save/game/one")));
    // Every folder exists now, so the last creation fails.
    EXPECT_FALSE(CreateDirectoryPath(path));

    // Without a trailing separator the last part is taken for a file name.
    EXPECT_TRUE(CreateDirectoryPath(KvString((base + "\\replay\\last").c_str())));
    EXPECT_TRUE(std::filesystem::is_directory(temp.File("replay")));
    EXPECT_FALSE(std::filesystem::exists(temp.File("replay/last")));
}

TEST(CreateDirectoryPath, RelativeAndEmptyPathsCreateNothing) {
    TsTempDir temp;
    const std::filesystem::path previous = std::filesystem::current_path();
    // Working inside the temporary folder means that a relative path created by mistake would show
    // up there as "save", which the last check looks for.
    std::filesystem::current_path(temp.Path());
    const bool relative = CreateDirectoryPath(KvString("save\\game\\"));
    const bool empty = CreateDirectoryPath(KvString(""));
    const bool unallocated = CreateDirectoryPath(KvString());
    // A drive and no folder at all: nothing to make, nothing failed.
    const bool driveOnly = CreateDirectoryPath(KvString("c:save"));
    std::filesystem::current_path(previous);
    EXPECT_FALSE(relative);
    EXPECT_FALSE(empty);
    EXPECT_FALSE(unallocated);
    EXPECT_TRUE(driveOnly);
    EXPECT_FALSE(std::filesystem::exists(temp.File("save")));
}

} // namespace
