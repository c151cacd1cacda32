#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files/read_file.h"

// A read-only view of a whole file in memory. Small files (all the game's data files) are read
// with one read into memory of their own: mapping them costs more in setting up and tearing down
// the mapping than the copy does. Large ones are mapped.
class PlatFileView {
public:
    // Files up to this size are read, larger ones mapped.
    static constexpr uint64_t kReadWholeBytes = 256u * 1024u;

    PlatFileView() = default;
    PlatFileView(const PlatFileView&) = delete;
    PlatFileView& operator=(const PlatFileView&) = delete;
    ~PlatFileView() { Close(); }

    // Opens the file at the game path; only a regular file is opened (never waiting on a fifo),
    // see platform/files/read_file.h. An empty file gives no view, nor does one of 4 GB or more:
    // both fail. `fileSize` (when given) receives the low 32 bits of the size as soon as the
    // file is open, also when the view then fails.
    bool Open(std::string_view gamePath, uint32_t* fileSize = nullptr);
    void Close();

    const uint8_t* Data() const { return mData; }
    uint32_t Size() const { return mSize; }
    bool IsOpen() const { return mData != nullptr; }
    // How the last Open went; kOpened also for an empty file, which gives no view.
    PlatReadOpen LastOpenOutcome() const { return mOutcome; }

private:
    const uint8_t* mData = nullptr;
    uint32_t mSize = 0;
    bool mMapped = false;
    PlatReadOpen mOutcome = PlatReadOpen::kOpened;
    std::unique_ptr<uint8_t[]> mBytes;
};
