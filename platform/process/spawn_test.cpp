#include "platform/process/spawn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/platform/temp_dir.h"

namespace {

// A program that writes back where it started, its arguments one a line in brackets, and whether
// it holds the descriptor it is told of; the file appears whole, by a rename.
std::string SpawnEchoScript(const std::string& out, int descriptor) {
    return "#!/bin/sh\n"
           "{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; "
           "if [ -e /proc/self/fd/" +
           std::to_string(descriptor) + " ]; then echo inherited; else echo closed; fi; } > '" + out +
           ".part' && mv '" + out + ".part' '" + out + "'\n";
}

// The child runs on its own: its answer is waited for, a bounded number of times.
std::string SpawnAwait(const TsTempDir& dir, const std::string& name) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (std::filesystem::exists(dir.File(name))) {
            return dir.Read(name);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<no answer>";
}

// The arguments arrive one by one as given, blanks, quotes and shell words included, none of
// them run; the program starts in the folder named and keeps none of the game's files.
TEST(PlatSpawnProcess, TheProgramGetsExactlyItsArgumentsAndFolderAndNoShell) {
    TsTempDir dir;
    const int held = open(dir.File("held.txt").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(held, 3);
    dir.Write("bin/echo args.exe", SpawnEchoScript(dir.File("answer.txt"), held));
    ASSERT_EQ(chmod(dir.File("bin/echo args.exe").c_str(), 0700), 0);
    dir.Write("work folder/.keep", "");
    std::string error = "stale";
    ASSERT_TRUE(PlatSpawnProcess(dir.File("bin/echo args.exe"),
                                 {"-f", "two words", "\"TSRN\"", "$(touch shell_ran)", ";", ""},
                                 dir.File("work folder"), error))
        << error;
    EXPECT_EQ(error, "");
    const std::string real = std::filesystem::canonical(dir.File("work folder")).string();
    EXPECT_EQ(SpawnAwait(dir, "answer.txt"),
              real + "\n[-f]\n[two words]\n[\"TSRN\"]\n[$(touch shell_ran)]\n[;]\n[]\nclosed\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("work folder/shell_ran")));
    close(held);
}

// Nothing starts without a program that can run, or without its folder; the error says which.
TEST(PlatSpawnProcess, WhatCannotStartSaysWhy) {
    TsTempDir dir;
    dir.Write("plain.txt", "not a program\n");
    dir.Write("runs.sh", "#!/bin/sh\ntouch '" + dir.File("ran") + "'\n");
    ASSERT_EQ(chmod(dir.File("runs.sh").c_str(), 0700), 0);
    const struct {
        std::string mProgram;
        std::string mFolder;
        std::string mError;
    } cases[] = {
        {dir.File("missing.exe"), dir.Path(), "there is no program " + dir.File("missing.exe")},
        {"", dir.Path(), "there is no program "},
        {dir.File("plain.txt"), dir.Path(), dir.File("plain.txt") + " is not a program that can be run"},
        {dir.Path(), dir.Path(), dir.Path() + " is not a program that can be run"},
        {dir.File("runs.sh"), dir.File("nowhere"),
         "there is no folder " + dir.File("nowhere") + " to start " + dir.File("runs.sh") + " in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mProgram);
        std::string error;
        EXPECT_FALSE(PlatSpawnProcess(c.mProgram, {}, c.mFolder, error));
        EXPECT_EQ(error, c.mError);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("ran")));
}

} // namespace
