#pragma once

#include <cstdint>
#include <string>

// A named block of memory, zero when first made. Holders of one name in this process see the
// same bytes; the block is the process's own (anonymous memory, named nowhere in the system), so
// two games on one machine never share it and nothing of it outlives the process, however it
// ends. The last holder to go frees it.
class PlatSharedBlock {
public:
    PlatSharedBlock(const char* name, uint32_t size);
    PlatSharedBlock(const PlatSharedBlock&) = delete;
    PlatSharedBlock& operator=(const PlatSharedBlock&) = delete;
    ~PlatSharedBlock();

    // Null when the block could not be made, or a holder made it smaller than `size`.
    void* Data() const { return mData; }
    uint32_t Size() const { return mSize; }

private:
    std::string mName;
    void* mData = nullptr;
    uint32_t mSize = 0;
};
