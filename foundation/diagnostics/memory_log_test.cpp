#include "foundation/diagnostics/memory_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

#include "testsupport/temp_dir.h"

namespace {

// The memory log lives in the current folder: each test works in its own folder and puts the
// process back as it found it.
class MemoryLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        mPreviousFolder = cwd;
        ASSERT_EQ(chdir(mDir.Path().c_str()), 0);
        CloseMemoryLog();
    }
    void TearDown() override {
        CloseMemoryLog();
        EXPECT_EQ(chdir(mPreviousFolder.c_str()), 0);
    }
    bool LogExists() const { return access(mDir.File("memory.log").c_str(), F_OK) == 0; }

    TsTempDir mDir;
    std::string mPreviousFolder;
};

TEST_F(MemoryLogTest, WithoutMemdumpNothingIsWrittenAndNoFileIsCreated) {
    KvMemoryLog("Main: Memory at start");
    WriteMemoryLogLine("KvMemoryPool::ExtendPool KvBool to 2");
    SetMemoryDumpFlag(true); // the flag is not reachable yet: still off
    EXPECT_FALSE(IsMemoryDumpOn());
    KvMemoryLog("Main: Game started");
    InitMemoryDumpFlag(); // reachable, but not turned on
    KvMemoryLog("Main: Game shutdown");
    EXPECT_FALSE(LogExists());
}

TEST_F(MemoryLogTest, WithMemdumpEachLineIsTextEqualsBytesInUse) {
    InitMemoryDumpFlag();
    SetMemoryDumpFlag(true);
    ASSERT_TRUE(IsMemoryDumpOn());
    KvMemoryLog("Main: Memory at start");
    KvMemoryLog("KvMemoryPool::ExtendPool ", "KvBool", " to ", 2);
    KvMemoryLog("Main: Leaving main");
    // Each line is flushed as it is written: the file is complete before the log closes.
    std::string text = mDir.Read("memory.log");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m,
                                 std::regex("Main: Memory at start = ([0-9]+)\n"
                                            "KvMemoryPool::ExtendPool KvBool to 2 = ([0-9]+)\n"
                                            "Main: Leaving main = ([0-9]+)\n")))
        << text;
    EXPECT_GT(std::stoull(m[1]), 1u << 20); // a process uses more than a megabyte of address space
}

TEST_F(MemoryLogTest, EachRunTruncatesTheFile) {
    mDir.Write("memory.log", "an older run's lines\n");
    InitMemoryDumpFlag();
    SetMemoryDumpFlag(true);
    KvMemoryLog("Main: Memory at start");
    std::string text = mDir.Read("memory.log");
    EXPECT_EQ(text.rfind("Main: Memory at start = ", 0), 0u) << text;
    EXPECT_EQ(text.find("older"), std::string::npos);
}

TEST_F(MemoryLogTest, AFileThatCannotBeCreatedSilencesTheLines) {
    ASSERT_EQ(mkdir(mDir.File("memory.log").c_str(), 0755), 0); // a folder where the file should be
    InitMemoryDumpFlag();
    SetMemoryDumpFlag(true);
    KvMemoryLog("Main: Memory at start");
    KvMemoryLog("Main: Game started");
    SUCCEED(); // no crash and no exception; nothing to read
}

} // namespace
