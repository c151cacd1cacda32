#pragma once

#include <cstdint>
#include <string_view>

// A read-only view of a whole file mapped into memory.
class PlatFileView {
public:
    PlatFileView() = default;
    PlatFileView(const PlatFileView&) = delete;
    PlatFileView& operator=(const PlatFileView&) = delete;
    ~PlatFileView() { Close(); }

    // Maps the file at the game path. An empty file cannot be mapped, nor can one of 4 GB or
    // more: both fail. `fileSize` (when given) receives the low 32 bits of the size as soon as
    // the file is open, also when the mapping then fails.
    bool Open(std::string_view gamePath, uint32_t* fileSize = nullptr);
    void Close();

    const uint8_t* Data() const { return mData; }
    uint32_t Size() const { return mSize; }
    bool IsOpen() const { return mData != nullptr; }

private:
    const uint8_t* mData = nullptr;
    uint32_t mSize = 0;
};
