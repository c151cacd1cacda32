#pragma once

#include <cstdint>
#include <memory>

class PlatSharedBlock;

// A small named block of memory shared with other processes; zero when first created.
class KvSharedMemory {
public:
    KvSharedMemory(const char* name, uint32_t size);
    KvSharedMemory(const KvSharedMemory&) = delete;
    KvSharedMemory& operator=(const KvSharedMemory&) = delete;
    virtual ~KvSharedMemory();

    // Null when the block could not be created or mapped.
    void* GetView() const { return mView; }

private:
    std::unique_ptr<PlatSharedBlock> mHandle;
    void* mView = nullptr;
};
