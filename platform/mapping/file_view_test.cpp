/*
 * Checks file views against real files in a temporary folder, and shared blocks against the names
 * listed in /dev/shm. The view tests cross the border between reading and mapping; the block test
 * follows one name through several holders, its release and a new start.
 */
#include "platform/mapping/file_view.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/path.h"
#include "platform/mapping/shared_block.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The alphabet repeats every 26 bytes, which does not divide a 4096-byte page, so bytes displaced
// by one page would not match.
std::string ViewPattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

// Both sides of the size at which reading gives way to mapping give the file's bytes.
TEST(PlatFileView, SmallAndLargeFilesGiveTheirBytesAndOthersFail) {
    TsTempDir dir;
    // 262144 bytes is the largest size that is read, 262145 the smallest that is mapped.
    for (uint64_t size : {uint64_t{1}, PlatFileView::kReadWholeBytes, PlatFileView::kReadWholeBytes + 1}) {
        const std::string text = ViewPattern(static_cast<size_t>(size));
        dir.Write("data.bin", text);
        PlatFileView view;
        uint32_t seen = 0;
        ASSERT_TRUE(view.Open(PlatGamePath(dir.File("data.bin")), &seen)) << size;
        EXPECT_EQ(seen, size);
        ASSERT_EQ(view.Size(), size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Data()), view.Size()), text) << size;
        view.Close();
        EXPECT_FALSE(view.IsOpen());
    }

    dir.Write("empty.bin", "");
    // Nobody writes to the fifo, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(mkfifo(dir.File("fifo.bin").c_str(), 0600), 0);
    struct Case {
        const char* mName;
        PlatReadOpen mOutcome;
    } cases[] = {
        {"empty.bin", PlatReadOpen::kOpened},
        {"fifo.bin", PlatReadOpen::kNotRegular},
        {"", PlatReadOpen::kNotRegular},
        {"missing.bin", PlatReadOpen::kMissing},
    };
    for (const Case& c : cases) {
        PlatFileView view;
        EXPECT_FALSE(view.Open(PlatGamePath(dir.File(c.mName)))) << c.mName;
        EXPECT_EQ(view.LastOpenOutcome(), c.mOutcome) << c.mName;
        EXPECT_EQ(view.Data(), nullptr);
    }
}

// The "tess-" names under /dev/shm; other runs on the machine (a fuzzer's game folders) may
// have left some, so a test compares the sets.
std::set<std::string> ShmTessNames() {
    std::set<std::string> names;
    DIR* d = opendir("/dev/shm");
    if (!d) {
        // Without the folder both sets are empty and the comparison still holds.
        return names;
    }
    while (dirent* e = readdir(d)) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (std::string(e->d_name).rfind("tess-", 0) == 0) {
            names.insert(e->d_name);
        }
    }
    closedir(d);
    return names;
}

TEST(PlatSharedBlock, HoldersInTheProcessShareItAndTheSystemNeverSeesIt) {
    const std::set<std::string> before = ShmTessNames();
    {
        // The inner scope makes both holders go before the name is used again.
        PlatSharedBlock a("KvFileData", 24);
        ASSERT_NE(a.Data(), nullptr);
        auto* bytes = static_cast<unsigned char*>(a.Data());
        for (int i = 0; i < 24; ++i) {
            ASSERT_EQ(bytes[i], 0) << "a new block is zero";
        }
        PlatSharedBlock b("KvFileData", 24);
        bytes[5] = 42;
        EXPECT_EQ(static_cast<unsigned char*>(b.Data())[5], 42);
        // The refused holder must not count as one, nor free the block when the temporary goes.
        EXPECT_EQ(PlatSharedBlock("KvFileData", 25).Data(), nullptr) << "larger than the block made";
        EXPECT_EQ(ShmTessNames(), before) << "another game on the machine cannot open it";
    }
    // The last holder freed it: a new block starts at zero again.
    PlatSharedBlock again("KvFileData", 24);
    ASSERT_NE(again.Data(), nullptr);
    // A block kept from before would still show the 42 here.
    EXPECT_EQ(static_cast<unsigned char*>(again.Data())[5], 0);
    EXPECT_EQ(PlatSharedBlock(nullptr, 24).Data(), nullptr);
}

} // namespace
