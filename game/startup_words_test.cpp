/*
 * Runs a table of command lines through the scanner and compares both flags for each row, from
 * null and blank input to near misses such as a longer word, a prefix or quotes.
 */
#include "game/startup_words.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanStartupWordsTest, FindsWholeWordsInAnyCase) {
    struct Case {
        const char* mLine;
        bool mMemDump;
        bool mServer;
    };
    const Case cases[] = {
        {nullptr, false, false},
        {"", false, false},
        {"   ", false, false},
        {"memdump", true, false},
        {"MEMDUMP", true, false},
        {"-autoserve memdump", true, true},
        {"memdump  -AutoServe", true, true},
        {"  -mission m.xml   -autoserve  ", false, true},
        {"-autoserve=1", false, false},
        {"memdumpx -autoservex", false, false},
        {"xmemdump", false, false},
        {"\"memdump\"", false, false},
    };
    for (const Case& c : cases) {
        KvStartupWords words = ScanStartupWords(c.mLine);
        // The line itself labels a failure, so a broken row can be told from the others.
        EXPECT_EQ(words.mMemDump, c.mMemDump) << (c.mLine ? c.mLine : "(null)");
        EXPECT_EQ(words.mDedicatedServer, c.mServer) << (c.mLine ? c.mLine : "(null)");
    }
}

} // namespace
