#include "platform/mapping/shared_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

PlatSharedBlock::PlatSharedBlock(const char* name, uint32_t size) {
    if (!name || size == 0) {
        return;
    }
    // Shared-memory names are one component starting with '/'.
    mName = "/tess-";
    for (const char* p = name; *p; ++p) {
        mName += *p == '/' ? '_' : *p;
    }
    int fd = shm_open(mName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        mCreated = true;
    } else {
        fd = shm_open(mName.c_str(), O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            return;
        }
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || (static_cast<uint64_t>(st.st_size) < size && ftruncate(fd, size) != 0)) {
        close(fd);
        if (mCreated) {
            shm_unlink(mName.c_str());
            mCreated = false;
        }
        return;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        if (mCreated) {
            shm_unlink(mName.c_str());
            mCreated = false;
        }
        return;
    }
    mData = p;
    mSize = size;
}

PlatSharedBlock::~PlatSharedBlock() {
    if (mData) {
        munmap(mData, mSize);
    }
    if (mCreated) {
        shm_unlink(mName.c_str());
    }
}
