/*
 * Gives a read-only view of a whole file, reading it into its own array up to 256 KB and mapping
 * it above that. Open drops any earlier view first and sets the data pointer last, so a failed
 * Open leaves the view closed with its reason in mOutcome. mMapped tells Close how the memory has
 * to be given back.
 */
#include "platform/mapping/file_view.h"

#include <sys/mman.h>

#include <new>

bool PlatFileView::Open(std::string_view gamePath, uint32_t* fileSize) {
    Close();
    PlatReadFile file;
    const PlatReadOpen outcome = file.Open(gamePath);
    mOutcome = outcome;
    if (outcome != PlatReadOpen::kOpened) {
        return false;
    }
    const uint64_t size = file.Size();
    if (fileSize) {
        *fileSize = static_cast<uint32_t>(size);
    }
    // The size must fit the 32 bits of mSize, and mmap refuses a length of zero.
    if (size == 0 || size > UINT32_MAX) {
        mOutcome = size == 0 ? PlatReadOpen::kOpened : PlatReadOpen::kTooLarge;
        return false;
    }
    if (size <= kReadWholeBytes) {
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
        if (!bytes || !file.ReadExactly(bytes.get(), static_cast<size_t>(size))) {
            mOutcome = PlatReadOpen::kFailed;
            return false;
        }
        mBytes = std::move(bytes);
        mData = mBytes.get();
        mSize = static_cast<uint32_t>(size);
        return true;
    }
    // The mapping keeps the file open after the descriptor goes.
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Descriptor(), 0);
    if (p == MAP_FAILED) {
        mOutcome = PlatReadOpen::kFailed;
        return false;
    }
    // Loaders read front to back.
    madvise(p, size, MADV_SEQUENTIAL);
    mData = static_cast<const uint8_t*>(p);
    mSize = static_cast<uint32_t>(size);
    mMapped = true;
    return true;
}

// Closing twice is harmless because the fields are reset; munmap needs the length before that
// happens.
void PlatFileView::Close() {
    if (mData && mMapped) {
        munmap(const_cast<uint8_t*>(mData), mSize);
    }
    mBytes.reset();
    mData = nullptr;
    mSize = 0;
    mMapped = false;
}
