#include "platform/files/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/path.h"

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
    // One fixed name: a temporary file left by a killed run is simply overwritten next time.
    mTemporary = mTarget + ".tmp";
    // O_NOFOLLOW: a link planted under that name must not send the bytes elsewhere; O_NONBLOCK:
    // nor may a fifo there hold the game in open() until a reader comes.
    const bool ownerOnly = access == Access::kOwnerOnly;
    mFd = open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
               ownerOnly ? 0600 : 0644);
    if (mFd < 0) {
        // Not ours to remove.
        mTemporary.clear();
        return false;
    }
    struct stat st {};
    const int flags = fcntl(mFd, F_GETFL);
    bool ok = fstat(mFd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 &&
              fcntl(mFd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    if (!ok) {
        close(mFd);
        mFd = -1;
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

bool PlatAtomicFile::Commit() {
    if (mFd < 0) {
        return false;
    }
    bool ok = !mFailed && fsync(mFd) == 0;
    ok = close(mFd) == 0 && ok;
    mFd = -1;
    if (!ok || rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
        unlink(mTemporary.c_str());
        mTemporary.clear();
        return false;
    }
    mTemporary.clear();
    SyncFolderOf(mTarget);
    return true;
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

bool PlatWriteFileAtomically(std::string_view gamePath, const void* data, size_t size) {
    PlatAtomicFile file;
    return file.Open(gamePath) && file.Write(data, size) && file.Commit();
}
