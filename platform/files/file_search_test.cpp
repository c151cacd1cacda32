#include "platform/files/file_search.h"

#include <gtest/gtest.h>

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
