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

bool PlatAtomicFile::Open(std::string_view gamePath) {
    Abandon();
    mFailed = false;
    mTarget = PlatHostPath(gamePath);
    if (mTarget.empty()) {
        return false;
    }
    // One fixed name: a temporary file left by a killed run is simply overwritten next time.
    mTemporary = mTarget + ".tmp";
    mFd = open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    return mFd >= 0;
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

bool PlatReadWholeFile(std::string_view gamePath, size_t maxBytes, std::vector<uint8_t>& out) {
    out.clear();
    const std::string path = PlatHostPath(gamePath);
    if (path.empty()) {
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= maxBytes;
    if (ok) {
        out.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (ok && done < out.size()) {
            const ssize_t n = read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ok = false;
            } else {
                done += static_cast<size_t>(n);
            }
        }
    }
    close(fd);
    if (!ok) {
        out.clear();
    }
    return ok;
}
