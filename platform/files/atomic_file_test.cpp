/*
 * Checks atomic file replacement against real files in a temporary folder, comparing contents,
 * modes, times and inodes afterwards. Steps that would kill or limit the test process run in a
 * forked child, whose fate comes back as one number. Files, fifos and links are planted under the
 * temporary name or the target's to stand for killed runs and foreign objects.
 */
#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/path.h"
#include "platform/files/read_file.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The text repeats after 23 bytes, which does not divide the 64-byte chunks used below, so a lost
// or misplaced chunk shows up. Seed 'a' gives a to w and 'A' gives A to W, so old and new text
// differ at every position.
std::string AtomicPattern(size_t size, char seed) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>(seed + static_cast<char>(i % 23));
    }
    return text;
}

// access() follows links, so a link counts as existing only while its target does.
bool AtomicExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Runs `body` in a child process and returns its exit status, or -signal when a signal ended it.
template <typename Body> int AtomicInChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit ends the child without unwinding the stack or running exit handlers, so the
        // objects it copied from the parent, such as the temporary folder, are not destroyed
        // twice.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit codes are 0 to 255, so a negative result can only mean a signal.
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

// Covers both kinds of commit over an existing target, then reads the result back with a size cap.
TEST(PlatAtomicFile, ReplacesTheTargetWholeAndLeavesNoTemporaryFile) {
    TsTempDir dir;
    dir.Write("save.sav", "old contents");
    const std::string text = AtomicPattern(5000, 'a');
    ASSERT_TRUE(PlatWriteFileAtomically(PlatGamePath(dir.File("save.sav")), text.data(), text.size()));
    EXPECT_EQ(dir.Read("save.sav"), text);
    EXPECT_FALSE(AtomicExists(dir.File("save.sav.tmp")));

    // A cache's commit, which leaves the flushing to the system, replaces the target the same way.
    dir.Write("map.sht", "old cache");
    PlatAtomicFile cache;
    ASSERT_TRUE(cache.Open(PlatGamePath(dir.File("map.sht"))));
    ASSERT_TRUE(cache.Write(text.data(), text.size()));
    ASSERT_TRUE(cache.Commit(PlatAtomicFile::Flush::kRebuildable));
    EXPECT_EQ(dir.Read("map.sht"), text);
    EXPECT_FALSE(AtomicExists(dir.File("map.sht.tmp")));

    std::vector<uint8_t> back;
    // The cap equals the file's size of 5000 bytes, which is still accepted; 4999 is not.
    ASSERT_TRUE(PlatReadWholeFile(PlatGamePath(dir.File("save.sav")), text.size(), back));
    EXPECT_EQ(std::string(back.begin(), back.end()), text);
    // One byte over the cap is refused rather than read.
    EXPECT_FALSE(PlatReadWholeFile(PlatGamePath(dir.File("save.sav")), text.size() - 1, back));
    EXPECT_TRUE(back.empty());
}

// The process is killed after every few bytes of the write, before the commit and right after
// it: the target always holds the old file or the new one, whole.
TEST(PlatAtomicFile, AKillAtAnyMomentLeavesTheOldFileOrTheNewOneWhole) {
    TsTempDir dir;
    const std::string oldText = AtomicPattern(300, 'A');
    const std::string newText = AtomicPattern(4096, 'a');
    const std::string game = PlatGamePath(dir.File("quick_save.sav"));
    for (size_t cut = 0; cut <= newText.size() + 1; cut += 97) {
        // The save at the end of the previous round left the new text here, so the old one is put
        // back.
        dir.Write("quick_save.sav", oldText);
        const bool commit = cut > newText.size();
        const int result = AtomicInChild([&] {
            PlatAtomicFile file;
            if (!file.Open(game)) {
                return 3;
            }
            const size_t upTo = commit ? newText.size() : cut;
            for (size_t i = 0; i < upTo; i += 64) {
                // The last chunk may be short: a cut of 97 writes 64 bytes and then 33.
                file.Write(newText.data() + i, std::min<size_t>(64, upTo - i));
            }
            if (commit && !file.Commit()) {
                return 4;
            }
            // SIGKILL cannot be caught, so the destructor never gets to remove the temporary file.
            // The return below is reached only if the signal was not delivered.
            raise(SIGKILL);
            return 5;
        });
        // An exit code of 3, 4 or 5 from the child would arrive as a positive number and fail
        // here.
        ASSERT_EQ(result, -SIGKILL) << cut;
        EXPECT_EQ(dir.Read("quick_save.sav"), commit ? newText : oldText) << cut;
        // The next save goes through despite what the killed one left.
        ASSERT_TRUE(PlatWriteFileAtomically(game, newText.data(), newText.size())) << cut;
        EXPECT_EQ(dir.Read("quick_save.sav"), newText) << cut;
    }
}

// A disk that fills up part-way is reported and keeps the old file.
TEST(PlatAtomicFile, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
    TsTempDir dir;
    dir.Write("save.sav", "old contents");
    const std::string text = AtomicPattern(64 * 1024, 'a');
    const std::string game = PlatGamePath(dir.File("save.sav"));
    const int result = AtomicInChild([&] {
        // By default this signal would end the child; ignored, it lets the write past the limit
        // fail with an error that the code can report.
        signal(SIGXFSZ, SIG_IGN);
        // The text is 64 KiB, so the limit of 4096 bytes stops it part-way. The limit holds for
        // the child alone.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        return PlatWriteFileAtomically(game, text.data(), text.size()) ? 1 : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dir.Read("save.sav"), "old contents");
    EXPECT_FALSE(AtomicExists(dir.File("save.sav.tmp")));
}

// The temporary file belongs beside its target, so a missing folder already fails Open; no folder
// is created.
TEST(PlatAtomicFile, AFolderThatDoesNotExistFailsWithoutWriting) {
    TsTempDir dir;
    const std::string text = "x";
    EXPECT_FALSE(PlatWriteFileAtomically(PlatGamePath(dir.File("missing/save.sav")), text.data(), 1));
    std::vector<uint8_t> back;
    EXPECT_FALSE(PlatReadWholeFile(PlatGamePath(dir.File("missing/save.sav")), 100, back));
}

// A fifo under the temporary name must not hold the save in open(), and a folder, fifo or device
// in the target's place is not replaced by a file.
TEST(PlatAtomicFile, NothingButARegularFileIsWrittenOrReplaced) {
    TsTempDir dir;
    // Opening a fifo for writing without blocking fails at once when nobody reads it, so the save
    // of a.sav is refused instead of hanging.
    ASSERT_EQ(mkfifo(dir.File("a.sav.tmp").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo.sav").c_str(), 0600), 0);
    dir.Write("folder.sav/inside", "kept");
    const std::string text = "new";
    // For a.sav the obstacle is the temporary name; the other two are turned down by the check of
    // the target, before a temporary file is made.
    for (const char* name : {"a.sav", "fifo.sav", "folder.sav"}) {
        EXPECT_FALSE(PlatWriteFileAtomically(PlatGamePath(dir.File(name)), text.data(), text.size())) << name;
    }
    struct stat st {};
    ASSERT_EQ(lstat(dir.File("fifo.sav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(dir.File("a.sav.tmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "not ours to remove";
    EXPECT_EQ(dir.Read("folder.sav/inside"), "kept");
}

// O_CREAT applies its mode only to a file it creates, so the leftover's 0644 would survive without
// the fchmod in Open. The rename then carries 0600 over to the target.
TEST(PlatAtomicFile, OwnerOnlyFilesAreMode0600EvenOverAnOldTemporaryFile) {
    TsTempDir dir;
    dir.Write("options.xml.tmp", "left by a killed run");
    ASSERT_EQ(chmod(dir.File("options.xml.tmp").c_str(), 0644), 0);
    PlatAtomicFile file;
    ASSERT_TRUE(file.Open(PlatGamePath(dir.File("options.xml")), PlatAtomicFile::Access::kOwnerOnly));
    ASSERT_TRUE(file.Write("x", 1));
    ASSERT_TRUE(file.Commit());
    struct stat st {};
    ASSERT_EQ(stat(dir.File("options.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Same bytes: not a byte, time or inode of the file changes. Other bytes, or an owner-only
// file others may read: replaced by a new file through the atomic write.
TEST(PlatAtomicFile, ASettingsFileIsReplacedOnlyWhenItWouldChange) {
    const struct {
        const char* mWhat;
        const char* mOnDisk; // null: no file
        mode_t mMode;
        const char* mWritten;
        PlatAtomicFile::Access mAccess;
        bool mReplaced;
    } cases[] = {
        {"the same bytes", "<Keys>a</Keys>", 0644, "<Keys>a</Keys>", PlatAtomicFile::Access::kEveryone,
         false},
        {"the same bytes, owner only", "<Opt/>", 0600, "<Opt/>", PlatAtomicFile::Access::kOwnerOnly, false},
        {"one byte other", "<Keys>a</Keys>", 0644, "<Keys>b</Keys>", PlatAtomicFile::Access::kEveryone, true},
        {"a byte more", "<Keys>a</Keys>", 0644, "<Keys>a</Keys>\n", PlatAtomicFile::Access::kEveryone, true},
        {"a byte less", "<Keys>a</Keys>", 0644, "<Keys>a</Keys", PlatAtomicFile::Access::kEveryone, true},
        {"empty to some", "", 0644, "x", PlatAtomicFile::Access::kEveryone, true},
        {"no file yet", nullptr, 0644, "<Opt/>", PlatAtomicFile::Access::kOwnerOnly, true},
        {"the same bytes others may read", "<Opt/>", 0644, "<Opt/>", PlatAtomicFile::Access::kOwnerOnly,
         true},
    };
    for (const auto& c : cases) {
        TsTempDir dir;
        const std::string path = dir.File("settings.xml");
        struct stat before {};
        if (c.mOnDisk) {
            dir.Write("settings.xml", c.mOnDisk);
            // Set explicitly, because the mode of a newly written file depends on the umask.
            ASSERT_EQ(chmod(path.c_str(), c.mMode), 0);
            // A time long past: a rewrite in this second cannot keep it by chance.
            const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
            ASSERT_EQ(stat(path.c_str(), &before), 0);
        }
        const std::string written = c.mWritten;
        ASSERT_TRUE(PlatWriteSettingsFile(PlatGamePath(path), written, c.mAccess)) << c.mWhat;
        std::string text;
        ASSERT_EQ(PlatReadHostFileText(path, 1024, text), PlatReadOpen::kOpened) << c.mWhat;
        EXPECT_EQ(text, written) << c.mWhat;
        // For an owner-only case this also checks the mode: 0644 & 077 is 044, not zero, which is
        // why that row is replaced despite equal bytes.
        EXPECT_TRUE(PlatFileHolds(PlatGamePath(path), written, c.mAccess)) << c.mWhat;
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        if (c.mAccess == PlatAtomicFile::Access::kOwnerOnly) {
            EXPECT_EQ(after.st_mode & 0777, 0600u) << c.mWhat;
        }
        EXPECT_FALSE(AtomicExists(path + kPlatTemporarySuffix)) << c.mWhat;
        // Without an earlier file there is no time or inode to compare, so mReplaced goes
        // unchecked for that row.
        if (!c.mOnDisk) {
            continue;
        }
        const bool sameTime =
            after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
        EXPECT_EQ(!sameTime, c.mReplaced) << c.mWhat;
        // The temporary file is created while the old one still holds its inode, so a replacement
        // cannot end up with the same number.
        EXPECT_EQ(after.st_ino != before.st_ino, c.mReplaced)
            << c.mWhat << ": replaced by a new file, never in place";
    }
}

// What killed writes left is removed; a file being written, and anything not a file, stay.
TEST(PlatAtomicFile, StaleTemporaryFilesGoAndOnlyThose) {
    TsTempDir dir;
    const std::string text = AtomicPattern(4096, 'a');
    // The child dies holding a lock on a file of 1000 bytes; the lock goes with it and the file
    // stays, which is what makes it stale.
    ASSERT_EQ(AtomicInChild([&] {
                  PlatAtomicFile file;
                  if (!file.Open(PlatGamePath(dir.File("killed.sav"))) || !file.Write(text.data(), 1000)) {
                      return 3;
                  }
                  raise(SIGKILL);
                  return 5;
              }),
              -SIGKILL);
    ASSERT_TRUE(AtomicExists(dir.File("killed.sav.tmp")));
    dir.Write("old.sav.tmp", "left long ago");
    dir.Write("notes.txt", "kept");
    // This name and the fifo's carry the suffix and can be opened, but neither is a regular file,
    // so the removal passes them by.
    dir.Write("folder.tmp/inside", "kept");
    ASSERT_EQ(mkfifo(dir.File("fifo.sav.tmp").c_str(), 0600), 0);
    dir.Write("aimed.txt", "kept");
    // The removal opens with O_NOFOLLOW, so the link fails to open, and neither it nor the file it
    // points to is touched.
    ASSERT_EQ(symlink(dir.File("aimed.txt").c_str(), dir.File("link.sav.tmp").c_str()), 0);

    PlatAtomicFile live;
    ASSERT_TRUE(live.Open(PlatGamePath(dir.File("live.sav"))));
    ASSERT_TRUE(live.Write(text.data(), 100));
    PlatAtomicFile second;
    // flock locks belong to the open file, not the process, so a second open conflicts even within
    // one process. The refused writer forgets the temporary name, so its cleanup cannot delete the
    // first one's file.
    EXPECT_FALSE(second.Open(PlatGamePath(dir.File("live.sav")))) << "one writer of a file at a time";

    // Two are counted, the killed child's file and the old one; the file of `live` is skipped
    // because its lock is held.
    EXPECT_EQ(PlatRemoveStaleTemporaries(PlatGamePath(dir.Path())), 2u);
    for (const char* gone : {"killed.sav.tmp", "old.sav.tmp"}) {
        EXPECT_FALSE(AtomicExists(dir.File(gone))) << gone;
    }
    for (const char* kept :
         {"live.sav.tmp", "notes.txt", "folder.tmp/inside", "fifo.sav.tmp", "link.sav.tmp", "aimed.txt"}) {
        EXPECT_TRUE(AtomicExists(dir.File(kept))) << kept;
    }
    // Writing goes on from byte 100 after the cleanup, which shows that the open file was neither
    // removed nor emptied.
    ASSERT_TRUE(live.Write(text.data() + 100, text.size() - 100));
    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(dir.Read("live.sav"), text);
    // The commit renamed the last regular temporary file away, and a folder that cannot be opened
    // counts as 0 too.
    EXPECT_EQ(PlatRemoveStaleTemporaries(PlatGamePath(dir.Path())), 0u);
    EXPECT_EQ(PlatRemoveStaleTemporaries(PlatGamePath(dir.File("missing"))), 0u);
    EXPECT_TRUE(second.Open(PlatGamePath(dir.File("live.sav")))) << "once the first is done";
}
