#include "platform/files/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/path.h"
#include "platform/files/read_file.h"

namespace {

// The folder must learn of the new name too, or a power cut may bring back the old entry.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

PlatAtomicFile::~PlatAtomicFile() {
    Abandon();
}

bool PlatAtomicFile::Open(std::string_view gamePath, Access access) {
    Abandon();
    mFailed = false;
    mTarget = PlatHostPath(gamePath);
    if (mTarget.empty()) {
        return false;
    }
    // A folder, fifo or device in the file's place is not ours to replace with a file.
    struct stat target {};
    if (lstat(mTarget.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode)) {
        return false;
    }
    // One fixed name: a temporary file left by a killed run is taken over and emptied.
    mTemporary = mTarget + kPlatTemporarySuffix;
    // O_NOFOLLOW: a link planted under that name must not send the bytes elsewhere; O_NONBLOCK:
    // nor may a fifo there hold the game in open() until a reader comes.
    const bool ownerOnly = access == Access::kOwnerOnly;
    // The lock marks the file as being written. The name is checked to still be the locked
    // file, since a stale one may have been removed between the open and the lock.
    for (int attempt = 0; attempt < 3 && mFd < 0; ++attempt) {
        const int fd = open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            ownerOnly ? 0600 : 0644);
        if (fd < 0) {
            break;
        }
        struct stat opened {};
        struct stat named {};
        const int flags = fcntl(fd, F_GETFL);
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || flags < 0 ||
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            // Not a file: not ours to remove.
            close(fd);
            break;
        }
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        const bool same = lstat(mTemporary.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
                          named.st_dev == opened.st_dev;
        if (!same) {
            // Removed as stale meanwhile: a new one is made.
            close(fd);
            continue;
        }
        if (!locked) {
            // Another writer's, still being written.
            close(fd);
            break;
        }
        if (ftruncate(fd, 0) != 0) {
            close(fd);
            break;
        }
        mFd = fd;
    }
    if (mFd < 0) {
        mTemporary.clear();
        return false;
    }
    // A temporary file left by an earlier run keeps its old mode through O_CREAT.
    if (ownerOnly && fchmod(mFd, 0600) != 0) {
        Abandon();
        return false;
    }
    return true;
}

bool PlatWriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool PlatAtomicFile::Write(const void* data, size_t size) {
    if (mFd < 0 || mFailed) {
        mFailed = true;
        return false;
    }
    if (!PlatWriteAll(mFd, data, size)) {
        mFailed = true;
        return false;
    }
    return true;
}

bool PlatAtomicFile::Commit(Flush flush) {
    if (mFd < 0) {
        return false;
    }
    const bool durable = flush == Flush::kDurable;
    // Renamed while still open and locked, so that nobody takes it for stale on the way.
    const bool ok =
        !mFailed && (!durable || fsync(mFd) == 0) && rename(mTemporary.c_str(), mTarget.c_str()) == 0;
    if (!ok) {
        unlink(mTemporary.c_str());
    }
    close(mFd);
    mFd = -1;
    mTemporary.clear();
    if (ok) {
        if (durable) {
            SyncFolderOf(mTarget);
        }
        PlatForgetFileSnapshotFolderOf(mTarget);
    }
    return ok;
}

void PlatAtomicFile::Abandon() {
    if (mFd >= 0) {
        close(mFd);
        mFd = -1;
    }
    if (!mTemporary.empty()) {
        unlink(mTemporary.c_str());
        mTemporary.clear();
    }
}

size_t PlatRemoveStaleTemporaries(std::string_view gameFolder) {
    std::string folder = PlatHostPath(gameFolder);
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty()) {
        folder = ".";
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return 0;
    }
    const size_t suffix = std::strlen(kPlatTemporarySuffix);
    size_t removed = 0;
    std::string lastRemoved;
    while (const dirent* entry = readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (length <= suffix || std::strcmp(entry->d_name + length - suffix, kPlatTemporarySuffix) != 0) {
            continue;
        }
        const std::string path = folder + "/" + entry->d_name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        struct stat named {};
        // Only a file nobody writes, still under that name.
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev && unlink(path.c_str()) == 0) {
            ++removed;
            lastRemoved = path;
        }
        close(fd);
    }
    closedir(dir);
    if (removed > 0) {
        PlatForgetFileSnapshotFolderOf(lastRemoved);
    }
    return removed;
}

bool PlatWriteFileAtomically(std::string_view gamePath, const void* data, size_t size) {
    PlatAtomicFile file;
    return file.Open(gamePath) && file.Write(data, size) && file.Commit();
}

bool PlatFileHolds(std::string_view gamePath, std::string_view bytes, PlatAtomicFile::Access access) {
    PlatReadFile file;
    if (file.Open(gamePath) != PlatReadOpen::kOpened || file.Size() != bytes.size()) {
        return false;
    }
    if (access == PlatAtomicFile::Access::kOwnerOnly) {
        struct stat st {};
        if (fstat(file.Descriptor(), &st) != 0 || (st.st_mode & 077) != 0) {
            return false;
        }
    }
    std::string held(bytes.size(), '\0');
    return file.ReadExactly(held.data(), held.size()) && held == bytes;
}

bool PlatWriteSettingsFile(std::string_view gamePath, std::string_view bytes, PlatAtomicFile::Access access) {
    if (PlatFileHolds(gamePath, bytes, access)) {
        return true;
    }
    PlatAtomicFile file;
    return file.Open(gamePath, access) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}
