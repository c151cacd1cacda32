#pragma once

#include <cstdint>
#include <vector>

class KvBinaryReader;
class KvBinaryWriter;

// BMP pictures: reads 8-bit paletted and 24-bit uncompressed ones, builds and writes the 24-bit
// screenshots. Pixels are kept top row first without row padding, 24-bit ones as blue, green,
// red; the palette as the file has it (blue, green, red, reserved).
class KvBmpImage {
public:
    enum : uint32_t {
        kBmpOk = 0,
        // The stream failed or ended (also a picture cut short), or planes is not 1.
        kBmpErrorStream = 1,
        kBmpErrorBitCount = 2,
        kBmpErrorCompressed = 3,
        // A size or count the bytes left cannot hold: no buffer is made for it.
        kBmpErrorAllocate = 4,
    };

    uint32_t Read(KvBinaryReader& in);
    uint32_t Write(KvBinaryWriter& out) const;
    // Screenshots from a locked back buffer; `pitch` is the source's bytes a row. The width is
    // rounded up to a multiple of 4, the extra pixels black.
    void FromR5G6B5(const uint8_t* source, uint32_t width, uint32_t height, uint32_t pitch);
    void FromX8R8G8B8(const uint8_t* source, uint32_t width, uint32_t height, uint32_t pitch);

    uint32_t GetWidth() const { return static_cast<uint32_t>(mInfoWidth); }
    uint32_t GetHeight() const { return static_cast<uint32_t>(mInfoHeight); }
    uint32_t GetBitCount() const { return mBitCount; }

    // File header.
    uint16_t mType = 0;
    uint32_t mFileSize = 0;
    uint16_t mReserved1 = 0;
    uint16_t mReserved2 = 0;
    uint32_t mPixelOffset = 0;
    // Info header.
    uint32_t mInfoSize = 0;
    int32_t mInfoWidth = 0;
    int32_t mInfoHeight = 0;
    uint16_t mPlanes = 0;
    uint16_t mBitCount = 0;
    uint32_t mCompression = 0;
    uint32_t mImageSize = 0;
    int32_t mXPixelsPerMetre = 0;
    int32_t mYPixelsPerMetre = 0;
    uint32_t mUsedColors = 0;
    uint32_t mImportantColors = 0;

    uint8_t mPalette[256][4] = {};
    uint32_t mPaletteEntries = 0;
    std::vector<uint8_t> mPixels;
    uint8_t mLoaded = 0;

private:
    void BuildScreenshotHeaders(uint32_t paddedWidth, uint32_t height);
};
