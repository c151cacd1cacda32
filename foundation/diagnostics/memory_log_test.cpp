#include "foundation/diagnostics/memory_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

#include "testsupport/foundation/memory_log_fixture.h"
#include "testsupport/platform/temp_dir.h"

namespace {

using MemoryLogTest = TsMemoryLogTest;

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
