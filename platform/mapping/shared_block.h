#pragma once

#include <cstdint>
#include <string>

// A named block of memory shared between processes, zero when first created. Opening a name that
// another holder has created gives the same bytes. The creator removes the name when it goes;
// holders that opened it keep their view.
class PlatSharedBlock {
public:
    PlatSharedBlock(const char* name, uint32_t size);
    PlatSharedBlock(const PlatSharedBlock&) = delete;
    PlatSharedBlock& operator=(const PlatSharedBlock&) = delete;
    ~PlatSharedBlock();

    // Null when the block could not be created or mapped.
    void* Data() const { return mData; }
    uint32_t Size() const { return mSize; }

private:
    std::string mName;
    void* mData = nullptr;
    uint32_t mSize = 0;
    bool mCreated = false;
};
