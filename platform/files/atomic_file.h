#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A file replaced whole or not at all. The bytes go to a temporary file beside the target; every
// write is checked, the data is flushed to the disk (unless it is a cache), and only then does the temporary
// file take the target's name in one step. A process killed at any moment, or a full disk, leaves the old
// file or the new one, never a part of either. The temporary file is the target's name with
// kPlatTemporarySuffix, locked while it is written: one whose writer was killed is stale, and
// PlatRemoveStaleTemporaries removes it. A second writer of the same target at the same time
// cannot open.
class PlatAtomicFile {
public:
    PlatAtomicFile() = default;
    ~PlatAtomicFile();
    PlatAtomicFile(const PlatAtomicFile&) = delete;
    PlatAtomicFile& operator=(const PlatAtomicFile&) = delete;

    // Who may read the file once it is in place.
    enum class Access : uint8_t { kEveryone, kOwnerOnly };

    // Opens the temporary file for the game path; false when it cannot be made.
    bool Open(std::string_view gamePath, Access access = Access::kEveryone);
    // False once any write has failed; later writes do nothing.
    bool Write(const void* data, size_t size);
    // What the commit asks of the disk. kDurable flushes the data, and the folder after the rename,
    // so a power cut keeps the new file (what the player made: saves, settings). kRebuildable
    // leaves the flushing to the system: for a cache the game derives again when it finds it gone
    // or damaged, whose two flushes would cost a load more than the rest of the write. A killed
    // process leaves the old file or the new one either way.
    enum class Flush : uint8_t { kDurable, kRebuildable };
    // Closes the file and puts it in place of the target. False leaves the target as it was.
    bool Commit(Flush flush = Flush::kDurable);
    // Drops the temporary file; the target stays as it was.
    void Abandon();

    bool IsOpen() const { return mFd >= 0; }
    const std::string& TargetPath() const { return mTarget; }

private:
    int mFd = -1;
    bool mFailed = false;
    std::string mTarget;
    std::string mTemporary;
};

inline constexpr const char* kPlatTemporarySuffix = ".tmp";

// Removes, from the folder of the game path, the temporary files that no atomic write holds: the
// ones killed writes left. The count removed.
size_t PlatRemoveStaleTemporaries(std::string_view gameFolder);

// Writes every byte to an open descriptor, going on after interruptions. False on any failure.
bool PlatWriteAll(int fd, const void* data, size_t size);

// The whole write in one call.
bool PlatWriteFileAtomically(std::string_view gamePath, const void* data, size_t size);

// Whether the game path names a regular file holding exactly these bytes, which for kOwnerOnly
// nobody but its owner may read or write.
bool PlatFileHolds(std::string_view gamePath, std::string_view bytes,
                   PlatAtomicFile::Access access = PlatAtomicFile::Access::kEveryone);

// A file of the player's settings, replaced whole and durably, unless it already holds these
// very bytes: then it is left alone, its time and all. The options are saved on every accept of
// their screen, mostly unchanged, and syncing the same bytes to the disk again costs the accept
// more than the rest of it. True when the file holds the bytes afterwards.
bool PlatWriteSettingsFile(std::string_view gamePath, std::string_view bytes,
                           PlatAtomicFile::Access access = PlatAtomicFile::Access::kEveryone);
