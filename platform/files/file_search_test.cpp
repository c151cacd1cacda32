/*
 * Checks pattern matching on a table of cases, and searches and subfolder listings on real files
 * in a temporary folder. Files are made under one spelling and looked up through game paths whose
 * case differs, so path resolution is exercised too. The snapshot test depends on its order: later
 * steps build on what earlier ones listed, created or ended.
 */
#include "platform/files/file_search.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/files/path.h"
#include "testsupport/platform/temp_dir.h"

TEST(PlatFileSearch, PatternTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "readme", true},      {"*.*", "a.b.c", true},       {"*", "x", true},
        {"*.xml", "M01.XML", true},   {"*.xml", "m01.xmlx", false}, {"m??.xml", "m01.xml", true},
        {"m?.xml", "m01.xml", false}, {"abc", "ABC", true},         {"abc.*", "abc", true},
        {"*.kvb", "kvb", false},      {"a*b*c", "aXbYc", true},     {"a*b*c", "aXbY", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatMatchPattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
    }
}

TEST(PlatFileSearch, ListsMatchesInNameOrderWithTheirKind) {
    TsTempDir dir;
    dir.Write("Data/b.xml", "bb");
    dir.Write("Data/A.XML", "a");
    dir.Write("Data/c.txt", "c");
    dir.Write("Data/Sub/x", "");
    const std::string folder = PlatGamePath(dir.Path()) + "\\DATA\\";

    PlatFileSearch search;
    PlatFindData data;
    std::vector<std::string> names;
    for (bool ok = search.First(folder + "*.xml", data); ok; ok = search.Next(data)) {
        names.push_back(data.mName);
    }
    // "a.xml" sorts before "b.xml" once lowered, and each name keeps its spelling from the disk.
    EXPECT_EQ(names, (std::vector<std::string>{"A.XML", "b.xml"}));
    EXPECT_FALSE(search.Next(data)) << "stays exhausted";

    ASSERT_TRUE(search.First(folder + "sub", data));
    EXPECT_TRUE(data.mInfo.mIsFolder);
    ASSERT_TRUE(search.First(folder + "b.xml", data));
    EXPECT_FALSE(data.mInfo.mIsFolder);
    EXPECT_EQ(data.mInfo.mSize, 2u);

    EXPECT_FALSE(search.First(folder + "*.bmp", data));
    EXPECT_FALSE(search.First(folder, data)) << "a folder with a trailing separator is no pattern";
    EXPECT_FALSE(PlatFindAny(PlatGamePath(dir.Path()) + "\\nothing\\*.*"));
}

TEST(PlatFileSearch, WithinASnapshotAFolderIsListedOnceForItsSubfoldersAndItsNames) {
    TsTempDir dir;
    dir.Write("Data/Sub/x", "");
    dir.Write("Data/Other/y", "");
    dir.Write("Data/file.txt", "f");
    // Link targets are relative to the link's own folder, Data, so they hold wherever the
    // temporary folder lies.
    ASSERT_EQ(symlink("Sub", dir.File("Data/Link").c_str()), 0);
    ASSERT_EQ(symlink("file.txt", dir.File("Data/FileLink").c_str()), 0);
    const std::string data = PlatGamePath(dir.Path()) + "\\DATA";
    const auto names = [](const std::vector<PlatFindData>& folders) {
        std::vector<std::string> out;
        for (const PlatFindData& folder : folders) {
            out.push_back(folder.mName + (folder.mInfo.mIsLink ? " (link)" : ""));
        }
        return out;
    };
    const auto callsOf = [](auto look) {
        const uint64_t before = PlatFileCallCount();
        look();
        return PlatFileCallCount() - before;
    };
    std::vector<PlatFindData> folders;
    // Starts as true, so the check below shows that the call clears it.
    bool cut = true;
    PlatListSubfolders(data, folders, cut);
    // FileLink is looked up, since a link may lead to a folder, and left out because its target is
    // a file.
    const std::vector<std::string> expected{"Link (link)", "Other", "Sub"};
    EXPECT_EQ(names(folders), expected) << "outside a snapshot";
    EXPECT_FALSE(cut);

    PlatBeginFileSnapshot();
    PlatListSubfolders(data + "\\", folders, cut);
    EXPECT_EQ(names(folders), expected) << "within a snapshot";
    EXPECT_FALSE(cut);
    std::vector<std::string> listed;
    EXPECT_EQ(callsOf([&] { EXPECT_TRUE(PlatListFolderNames(data, listed)); }), 0u)
        << "the names come from the listing the subfolders were taken from";
    // Sub, Other, file.txt, Link and FileLink, plus "." and "..", which the names include.
    EXPECT_EQ(listed.size(), 7u);
    // The listing and the info of the possible folders are both held by now, so no disk call is
    // left to make.
    EXPECT_EQ(callsOf([&] { PlatListSubfolders(data, folders, cut); }), 0u);
    // What the game makes itself is seen at once, what others make at the next snapshot.
    ASSERT_TRUE(PlatCreateFolder(data + "\\Made"));
    PlatListSubfolders(data, folders, cut);
    EXPECT_EQ(names(folders), (std::vector<std::string>{"Link (link)", "Made", "Other", "Sub"}));
    // Made without going through the file layer, so the snapshot still answers from its listing.
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("Data/Behind")));
    PlatListSubfolders(data, folders, cut);
    EXPECT_EQ(names(folders), (std::vector<std::string>{"Link (link)", "Made", "Other", "Sub"}));
    PlatEndFileSnapshot();
    // Ending the only hold and beginning again gives a new snapshot number, under which the folder
    // is checked against the disk.
    PlatBeginFileSnapshot();
    PlatListSubfolders(data, folders, cut);
    EXPECT_EQ(names(folders), (std::vector<std::string>{"Behind", "Link (link)", "Made", "Other", "Sub"}));
    PlatListSubfolders(data + "\\nothing", folders, cut);
    EXPECT_TRUE(folders.empty());
    EXPECT_FALSE(cut);
    PlatEndFileSnapshot();
}
