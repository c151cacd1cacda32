#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "foundation/diagnostics/memory_log.h"
#include "testsupport/platform/temp_dir.h"

// The memory log is written in the current folder: each test works in a folder of its own and
// puts the process back as it found it.
class TsMemoryLogTest : public ::testing::Test {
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
