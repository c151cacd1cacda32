#include "platform/mapping/file_view.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/files/path.h"

bool PlatFileView::Open(std::string_view gamePath, uint32_t* fileSize) {
    Close();
    const std::string host = PlatHostPath(gamePath);
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (fileSize) {
        *fileSize = static_cast<uint32_t>(size);
    }
    if (size == 0 || size > UINT32_MAX) {
        close(fd);
        return false;
    }
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping keeps the file open.
    close(fd);
    if (p == MAP_FAILED) {
        return false;
    }
    // Loaders read front to back.
    madvise(p, size, MADV_SEQUENTIAL);
    mData = static_cast<const uint8_t*>(p);
    mSize = static_cast<uint32_t>(size);
    return true;
}

void PlatFileView::Close() {
    if (mData) {
        munmap(const_cast<uint8_t*>(mData), mSize);
    }
    mData = nullptr;
    mSize = 0;
}
