#pragma once

#include <cstdint>
#include <vector>

class KvBinaryReader;

// Reads the one kind of TGA picture textures are made from: 32-bit true colour, plain (type 2)
// or run-length encoded (type 10), either row order. Pixels are kept top row first, 4 bytes each
// in the order alpha, blue, green, red.
class KvTgaImage {
public:
    // The only pixel kind accepted: true colour.
    static constexpr uint32_t kTrueColorReader = 3;

    // True when the picture was accepted and every pixel was read.
    bool Read(KvBinaryReader& in);

    std::vector<uint8_t> mPixels;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mPixelReader = 0;
    uint32_t mRow = 0;
    uint32_t mColumn = 0;
    uint32_t mRunCount = 0;
    uint32_t mBytesPerPixel = 0;
    uint8_t mRunLength = 0;
    uint8_t mBottomUp = 0;
    uint8_t mColorMap[256][4] = {};
    uint32_t mColorMapLength = 0;

private:
    bool ReadHeader(KvBinaryReader& in);
    bool ReadPixels(KvBinaryReader& in);
};
