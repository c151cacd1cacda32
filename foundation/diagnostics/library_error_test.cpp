/*
 * Runs pairs of text and error name through KvLogLibraryError and compares the captured line, line
 * end included, with the expected one.
 */
#include "foundation/diagnostics/library_error.h"

#include <gtest/gtest.h>

#include "testsupport/foundation/log_capture.h"

namespace {

TEST(LibraryError, OneLineWithOneSpaceBeforeTheLibrarysWord) {
    struct Case {
        const char* text;
        const char* error;
        const char* line;
    };
    const Case cases[] = {
        {"KvSoundMgr: Unable to set environment", "Invalid Value",
         "KvSoundMgr: Unable to set environment Invalid Value\n"},
        {"KvInputImpl: Could not create DirectInput: ", "No Video",
         "KvInputImpl: Could not create DirectInput: No Video\n"},
        {"Nothing to add", "", "Nothing to add\n"},
        {nullptr, nullptr, "\n"},
    };
    for (const Case& c : cases) {
        // A new capture for each case makes the count of one hold for a single call, not for the
        // whole table.
        TsLogCapture capture;
        EXPECT_FALSE(KvLogLibraryError(c.text, c.error));
        ASSERT_EQ(capture.Messages().size(), 1u);
        EXPECT_EQ(capture.Messages()[0], c.line);
    }
}

} // namespace
