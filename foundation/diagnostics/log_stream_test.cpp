/*
 * Checks the log's life cycle and its two sinks. Except in the first test, which creates and
 * destroys the log itself, a capture stands in each scope that logs and shows what was sent out,
 * while a temporary folder shows what reached the file.
 */
#include "foundation/diagnostics/log_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"

namespace {

TEST(LogStream, DropsMessagesWhenNoLogExists) {
    ASSERT_EQ(GetLogStream(), nullptr);
    KvLog("nobody: hears this"); // must be a no-op, not a crash
    CreateLogStream();
    ASSERT_NE(GetLogStream(), nullptr);
    DestroyLogStream();
    EXPECT_EQ(GetLogStream(), nullptr);
    KvLog("nobody: hears this either");
}

TEST(LogStream, WritesEachMessageOnceWithoutTheTailOfALongerOne) {
    TsTempDir dir;
    TsLogCapture capture;
    GetLogStream()->OpenFile(dir.File("Game.log").c_str());
    ASSERT_TRUE(GetLogStream()->IsFileOpen());

    std::string longText(5000, 'x');
    // Both messages use one buffer, so "Short: 42" is written over the start of the 5000 x's that
    // are still there.
    KvLog("Origin: ", longText);
    KvLog("Short: ", 42);
    GetLogStream()->Flush(); // nothing inserted: an empty text

    // The bare Flush counts as a third, empty message but adds nothing to the file.
    ASSERT_EQ(capture.Messages().size(), 3u);
    EXPECT_EQ(capture.Messages()[0], "Origin: " + longText + "\n");
    EXPECT_EQ(capture.Messages()[1], "Short: 42\n");
    EXPECT_EQ(capture.Messages()[2], "");
    EXPECT_EQ(dir.Read("Game.log"), "Origin: " + longText + "\nShort: 42\n");
}

TEST(LogStream, SecondStartReplacesTheFile) {
    TsTempDir dir;
    for (const char* run : {"first run", "second run"}) {
        TsLogCapture capture;
        GetLogStream()->OpenFile(dir.File("Game.log").c_str());
        KvLog("Start: ", run);
    }
    EXPECT_EQ(dir.Read("Game.log"), "Start: second run\n");
}

TEST(LogStream, UnopenableFileLeavesTheDebuggerOutputAsTheOnlySink) {
    TsTempDir dir;
    TsLogCapture capture;
    std::string name = dir.File("missing/folder/Game.log");
    GetLogStream()->OpenFile(name.c_str());
    EXPECT_FALSE(GetLogStream()->IsFileOpen());
    KvLog("Later: still seen");
    // The first message is the failure notice, which OpenFile flushes itself.
    ASSERT_EQ(capture.Messages().size(), 2u);
    EXPECT_EQ(capture.Messages()[0], "Unable to open the file [" + name + "]\n");
    EXPECT_EQ(capture.Messages()[1], "Later: still seen\n");
}

} // namespace
