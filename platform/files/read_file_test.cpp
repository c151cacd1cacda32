/*
 * Checks how files are opened and read, using real entries in a temporary folder that are reached
 * through game paths. The first test goes through PlatReadFileText, where outcome and text are
 * checked together; the second takes one PlatReadFile through open, exact reads and close.
 */
#include "platform/files/read_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/path.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// What can stand where a data file belongs. A fifo with no writer is the one that used to hold
// the game in open() for ever; reaching the end of this test at all shows it no longer does.
TEST(PlatReadFile, OnlyARegularFileIsReadAndNothingWaits) {
    TsTempDir dir;
    dir.Write("gun.gun", "<GunFile/>\n");
    dir.Write("empty.xml", "");
    ASSERT_EQ(mkfifo(dir.File("fifo.gun").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.File("folder.gun").c_str(), 0700), 0);
    // A link is judged by what it leads to: this one ends at a device and is refused, while
    // link.gun ends at a regular file and opens.
    ASSERT_EQ(symlink("/dev/zero", dir.File("zero.gun").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("gun.gun").c_str(), dir.File("link.gun").c_str()), 0);
    struct Case {
        const char* mName;
        PlatReadOpen mOutcome;
        const char* mText;
    } cases[] = {
        {"gun.gun", PlatReadOpen::kOpened, "<GunFile/>\n"},
        {"link.gun", PlatReadOpen::kOpened, "<GunFile/>\n"},
        {"empty.xml", PlatReadOpen::kOpened, ""},
        {"GUN.GUN", PlatReadOpen::kOpened, "<GunFile/>\n"},
        {"missing.gun", PlatReadOpen::kMissing, ""},
        {"missing\\gun.gun", PlatReadOpen::kMissing, ""},
        {"fifo.gun", PlatReadOpen::kNotRegular, ""},
        {"folder.gun", PlatReadOpen::kNotRegular, ""},
        {"zero.gun", PlatReadOpen::kNotRegular, ""},
    };
    for (const Case& c : cases) {
        // Starts filled, so a refused or empty file passes only if the call clears the text.
        std::string text = "stale";
        EXPECT_EQ(PlatReadFileText(PlatGamePath(dir.Path()) + "\\" + c.mName, 1024, text), c.mOutcome)
            << c.mName;
        EXPECT_EQ(text, c.mText) << c.mName;
    }
    std::string text;
    // The file holds 11 bytes, ten characters and a newline, so a limit of 10 is one too few.
    EXPECT_EQ(PlatReadFileText(PlatGamePath(dir.File("gun.gun")), 10, text), PlatReadOpen::kTooLarge);
    EXPECT_EQ(text, "");
    EXPECT_STREQ(PlatReadOpenText(PlatReadOpen::kNotRegular),
                 "is not a regular file (a folder, fifo or device); not read");
}

TEST(PlatReadFile, TheDescriptorBlocksAgainAndReadsExactly) {
    TsTempDir dir;
    dir.Write("a.bin", "0123456789");
    PlatReadFile file;
    ASSERT_EQ(file.Open(PlatGamePath(dir.File("a.bin"))), PlatReadOpen::kOpened);
    EXPECT_EQ(file.Size(), 10u);
    EXPECT_EQ(fcntl(file.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
    char bytes[8] = {};
    ASSERT_TRUE(file.ReadExactly(bytes, 6));
    EXPECT_EQ(std::string(bytes, 6), "012345");
    // Six of the ten bytes are read by now; a request for five must fail, not pass as a short
    // read.
    EXPECT_FALSE(file.ReadExactly(bytes, 5)) << "only four bytes are left";
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

} // namespace
