/*
 * Checks PlatRenameNoReplace first on real files in a temporary folder, where both the error
 * number and the contents left behind count, then with the move itself swapped for a stub. The
 * swapped call is shared by the whole process, so the second test puts back what it found.
 */
#include "platform/files/rename.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>

#include "platform/files/path.h"
#include "testsupport/platform/temp_dir.h"

namespace {

bool RenameExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

TEST(PlatRenameNoReplaceTest, AFileTakesAFreeNameAndNeverOneThatIsTaken) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        const char* existing; // another file there first, or null
        int error;
    };
    const Case cases[] = {
        {"a free name", "journal.rpf", "patrol.rpf", nullptr, 0},
        {"a taken name", "journal.rpf", "patrol.rpf", "patrol.rpf", EEXIST},
        {"a name taken in another letter case", "journal.rpf", "patrol.rpf", "PATROL.RPF", EEXIST},
        {"no such file", "missing.rpf", "patrol.rpf", nullptr, ENOENT},
        {"no such folder", "journal.rpf", "gone/patrol.rpf", nullptr, ENOENT},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so a file moved or left by one cannot take a name in the
        // next.
        TsTempDir dir;
        dir.Write("journal.rpf", "recorded");
        if (c.existing) {
            dir.Write(c.existing, "kept");
        }
        const std::string from = PlatGamePath(dir.File(c.from));
        const std::string to = PlatGamePath(dir.File(c.to));
        EXPECT_EQ(PlatRenameNoReplace(from, to), c.error) << c.what;
        if (c.error == 0) {
            EXPECT_FALSE(RenameExists(dir.File("journal.rpf"))) << c.what;
            EXPECT_EQ(dir.Read(c.to), "recorded") << c.what;
        } else {
            EXPECT_EQ(dir.Read("journal.rpf"), "recorded") << c.what << ": the file stays where it was";
        }
        // Matters most for PATROL.RPF: it must keep its own text although the move asked for
        // patrol.rpf.
        if (c.existing) {
            EXPECT_EQ(dir.Read(c.existing), "kept") << c.what;
        }
    }
}

// Refuses without touching a file, so the source must still be there afterwards.
int RenameRefused(const char*, const char*) {
    return EACCES;
}

TEST(PlatRenameNoReplaceTest, TheMoveGoesThroughTheCallATestPutsInUntilItIsTakenOut) {
    TsTempDir dir;
    dir.Write("journal.rpf", "recorded");
    const std::string from = PlatGamePath(dir.File("journal.rpf"));
    const std::string to = PlatGamePath(dir.File("patrol.rpf"));
    const PlatRenameCall system = PlatSetRenameCall(&RenameRefused);
    EXPECT_EQ(PlatRenameNoReplace(from, to), EACCES);
    EXPECT_TRUE(RenameExists(dir.File("journal.rpf")));
    // Null brings the system's move back, and the returned pointer shows that the stub was in
    // place until now.
    EXPECT_EQ(PlatSetRenameCall(nullptr), &RenameRefused);
    EXPECT_EQ(PlatRenameNoReplace(from, to), 0) << "the system's move again";
    EXPECT_EQ(dir.Read("patrol.rpf"), "recorded");
    PlatSetRenameCall(system);
}

} // namespace
