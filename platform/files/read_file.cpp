#include "platform/files/read_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/path.h"

const char* PlatReadOpenText(PlatReadOpen outcome) {
    switch (outcome) {
    case PlatReadOpen::kOpened:
        return "";
    case PlatReadOpen::kMissing:
        return "does not exist";
    case PlatReadOpen::kNotRegular:
        return "is not a regular file (a folder, fifo or device); not read";
    case PlatReadOpen::kTooLarge:
        return "is too large; not read";
    case PlatReadOpen::kFailed:
        break;
    }
    return "could not be opened";
}

PlatReadOpen PlatReadFile::Open(std::string_view gamePath) {
    bool exists = false;
    std::string host = PlatResolveHostPath(gamePath, exists);
    // A snapshot's listings already say the file is not there.
    if (!exists && PlatFileSnapshotNumber() != 0) {
        Close();
        return PlatReadOpen::kMissing;
    }
    return OpenHost(host);
}

PlatReadOpen PlatReadFile::OpenHost(const std::string& host) {
    Close();
    if (host.empty()) {
        return PlatReadOpen::kMissing;
    }
    // O_NONBLOCK: opening a fifo does not wait for a writer; O_NOCTTY: a terminal put in place of
    // a file does not become the game's.
    PlatNoteFileCall();
    const int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? PlatReadOpen::kMissing : PlatReadOpen::kFailed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return PlatReadOpen::kFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return PlatReadOpen::kNotRegular;
    }
    // Reads of a regular file never wait whatever the flag says, so the whole-file reads that
    // make up a load leave it set and save a system call each; Descriptor() clears it.
    mFd = fd;
    mSize = static_cast<uint64_t>(st.st_size);
    mNonBlocking = true;
    return PlatReadOpen::kOpened;
}

int PlatReadFile::Descriptor() const {
    // The open set no other status flag, so there is nothing to read back first.
    if (mFd >= 0 && mNonBlocking && fcntl(mFd, F_SETFL, 0) == 0) {
        mNonBlocking = false;
    }
    return mFd;
}

void PlatReadFile::Close() {
    if (mFd >= 0) {
        close(mFd);
    }
    mFd = -1;
    mSize = 0;
    mNonBlocking = false;
}

bool PlatReadFile::ReadExactly(void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = read(mFd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

template <typename Buffer>
PlatReadOpen ReadWholeInto(PlatReadFile& file, PlatReadOpen opened, size_t maxBytes, Buffer& out) {
    out.clear();
    if (opened != PlatReadOpen::kOpened) {
        return opened;
    }
    if (file.Size() > maxBytes) {
        return PlatReadOpen::kTooLarge;
    }
    out.resize(static_cast<size_t>(file.Size()));
    if (!file.ReadExactly(out.data(), out.size())) {
        out.clear();
        return PlatReadOpen::kFailed;
    }
    return PlatReadOpen::kOpened;
}

} // namespace

PlatReadOpen PlatReadFileText(std::string_view gamePath, size_t maxBytes, std::string& out) {
    PlatReadFile file;
    return ReadWholeInto(file, file.Open(gamePath), maxBytes, out);
}

PlatReadOpen PlatReadHostFileText(const std::string& hostPath, size_t maxBytes, std::string& out) {
    PlatReadFile file;
    return ReadWholeInto(file, file.OpenHost(hostPath), maxBytes, out);
}

bool PlatReadWholeFile(std::string_view gamePath, size_t maxBytes, std::vector<uint8_t>& out) {
    PlatReadFile file;
    return ReadWholeInto(file, file.Open(gamePath), maxBytes, out) == PlatReadOpen::kOpened;
}
