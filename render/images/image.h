#pragma once

#include <cstdint>
#include <vector>

#include "foundation/files/file_name.h"
#include "render/images/image_format.h"
#include "render/images/texture_properties.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvBmpImage;
class KvTgaImage;

// One texture in memory: size, pixel format, palette, base pixels, the mip chain below it, the
// texture properties and the file it came from. Its file form is the KVB file.
class KvImage {
public:
    using Buffer = std::vector<uint8_t>;

    // The newest file version; Write always writes it.
    static constexpr uint32_t kKvbVersion = 8;

    KvImage() = default;
    KvImage(const KvImage& other) { Assign(other); }
    KvImage& operator=(const KvImage& other) {
        if (this != &other) {
            Assign(other);
        }
        return *this;
    }

    // Stores the counts and derives the format and the byte sizes; a combination of no known
    // layout leaves the format and the sizes as they were.
    void SetPixelFormat(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);

    // The file's size and format fields. False without reading when the reader has failed or is
    // at its end, and after a version above 8.
    bool ReadHeader(KvBinaryReader& in);
    // The whole file. A size or count the bytes left cannot hold, and a file that ends early,
    // fail the read; the image is then left without buffers.
    bool Read(KvBinaryReader& in);
    // Always the newest version.
    bool Write(KvBinaryWriter& out) const;

    void CopyHeader(const KvImage& source);
    // A deep copy.
    void Assign(const KvImage& source);

    uint64_t PaletteSize() const;
    uint64_t PixelDataSize(uint32_t width, uint32_t height) const;
    uint8_t* PaletteEntry(uint32_t index) { return mPalette.data() + index * mBytesPerPaletteEntry; }
    // 0-255 values; 16-bit entries are A1R5G5B5, 32-bit ones bytes alpha, red, green, blue.
    void GetPaletteColor(uint32_t index, int& red, int& green, int& blue, int& alpha) const;
    void AllocateBuffers();
    void AllocateMipLevels();
    void FreeMipLevels() { mMipLevels.clear(); }
    void FreeBuffers();
    // Levels below the base a w x h image can have before a side reaches zero.
    static uint32_t MipChainLength(uint32_t width, uint32_t height);

    // Mip maps and detail reduction (image_mips.cpp).
    void GenerateMipMaps();
    bool ReduceDetail(uint32_t halvings, bool filter);
    Buffer HalveIndexed(const uint8_t* source, uint32_t width, uint32_t height, bool filter) const;
    Buffer HalveR5G6B5(const uint8_t* source, uint32_t width, uint32_t height, bool filter) const;
    Buffer HalveRGB24(const uint8_t* source, uint32_t width, uint32_t height, bool filter) const;
    Buffer HalveARGB32(const uint8_t* source, uint32_t width, uint32_t height, bool filter) const;

    // Loading and conversion (image_load.cpp, image_convert.cpp).
    bool Load(const KvFileName& name, bool refresh);
    bool ReadKvbFile();
    bool SaveKvb();
    bool FromBmp(const KvBmpImage& bmp, uint32_t loadMode);
    bool FromTga(const KvTgaImage& tga, uint32_t loadMode);
    // Raw pixels as the picture readers give them: 3 bytes blue, green, red or 4 bytes alpha,
    // blue, green, red; palettes of 3 or 4 bytes blue, green, red (reserved).
    bool SetIndexed16(const uint8_t* indices, const uint8_t* palette, uint32_t entries, uint32_t entryBytes,
                      uint32_t width, uint32_t height);
    bool SetIndexed32(const uint8_t* indices, const uint8_t* palette, uint32_t entries, uint32_t entryBytes,
                      uint32_t width, uint32_t height);
    bool SetR5G6B5(const uint8_t* raw, uint32_t rawBytesPerPixel, uint32_t width, uint32_t height);
    bool SetA1R5G5B5(const uint8_t* raw, uint32_t rawBytesPerPixel, uint32_t width, uint32_t height);
    bool SetA4R4G4B4(const uint8_t* raw, uint32_t rawBytesPerPixel, uint32_t width, uint32_t height);
    bool SetR8G8B8(const uint8_t* raw, uint32_t rawBytesPerPixel, uint32_t width, uint32_t height);
    bool SetA8R8G8B8(const uint8_t* raw, uint32_t rawBytesPerPixel, uint32_t width, uint32_t height);
    // One pixel of formats 0 to 4; other formats are left alone.
    void SetPixel(int red, int green, int blue, int alpha, uint8_t* destination) const;
    // The dropped low bits come back as zero; formats without alpha give alpha 0.
    void GetPixel(const uint8_t* source, int& red, int& green, int& blue, int& alpha) const;
    // The lowest index of least summed channel distance.
    uint32_t FindNearestPaletteIndex(int red, int green, int blue, int alpha) const;
    bool Resample(KvImage& destination, uint32_t width, uint32_t height) const;
    bool Enlarge(KvImage& destination, uint32_t width, uint32_t height) const;
    bool ResizeToPowerOfTwoSquare(KvImage& destination) const;

    uint32_t mVersion = 1;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint8_t mPalettised = 0;
    // Palettised halving picks indices instead of averaging colours.
    uint8_t mPointSampleIndices = 0;
    uint8_t mSpareFlag = 0;
    uint32_t mIndexBits = 0;
    uint32_t mPaletteEntries = 0;
    uint32_t mRedBits = 0;
    uint32_t mGreenBits = 0;
    uint32_t mBlueBits = 0;
    uint32_t mAlphaBits = 0;
    uint32_t mBytesPerPixel = 2;
    uint32_t mBytesPerPaletteEntry = 2;
    KvImageFormat mFormat = kKvImageFormat_None;
    KvTextureProperties mProperties;
    Buffer mPalette;
    Buffer mPixels;
    // Level i is the image at (width >> (i + 1)) x (height >> (i + 1)).
    std::vector<Buffer> mMipLevels;
    KvFileName mFileName;

private:
    // The index at pixel `i` of a palettised buffer; 0 past its end.
    uint32_t GetIndex(const uint8_t* pixels, uint64_t size, uint64_t i) const;
    static void PutIndex(uint8_t* pixels, uint32_t indexBits, uint64_t i, uint32_t index);
    // Sum of one pixel's channels, for the box filter and the half-size kernel.
    void GetColorAt(const uint8_t* pixels, uint64_t size, uint64_t i, int rgba[4]) const;
    void TakePixels(Buffer pixels, uint32_t width, uint32_t height);
};

// The 16-bit layouts widened to bytes (each field in the top bits of its byte) and back; each
// returns a new buffer of width x height pixels.
KvImage::Buffer ExpandR5G6B5ToRGB(const uint8_t* source, uint32_t width, uint32_t height);
KvImage::Buffer PackRGBToR5G6B5(const uint8_t* source, uint32_t width, uint32_t height);
KvImage::Buffer ExpandA4R4G4B4ToARGB(const uint8_t* source, uint32_t width, uint32_t height);
KvImage::Buffer PackARGBToA4R4G4B4(const uint8_t* source, uint32_t width, uint32_t height);
KvImage::Buffer ExpandA1R5G5B5ToARGB(const uint8_t* source, uint32_t width, uint32_t height);
KvImage::Buffer PackARGBToA1R5G5B5(const uint8_t* source, uint32_t width, uint32_t height);

// Whether the value is a power of two (zero is not).
bool KvIsPowerOfTwo(uint32_t value);
