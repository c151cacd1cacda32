#pragma once

#include <cstdint>
#include <vector>

#include "testsupport/foundation/byte_builder.h"

class KvImage;

// Byte builders of the picture files, written field by field from their layouts so the tests
// compare the readers against bytes that do not come from the code under test.

// A KVB file of `version` (0 to 8) holding the image's fields, its palette, pixels, the
// properties block of that version and its mip levels: each field only where that version
// stores it. Strings go in the binary string form.
TsBytes TsKvbFile(uint32_t version, const KvImage& image);

// The 18-byte TGA header.
struct TsTgaHeader {
    uint8_t mIdLength = 0;
    uint8_t mColorMapType = 0;
    uint8_t mImageType = 2;
    uint16_t mFirstEntry = 0;
    uint16_t mMapLength = 0;
    uint8_t mMapEntryBits = 0;
    uint16_t mWidth = 0;
    uint16_t mHeight = 0;
    uint8_t mDepth = 32;
    uint8_t mDescriptor = 0x28; // top-down, 8 alpha bits
};
TsBytes TsTgaHeaderBytes(const TsTgaHeader& header);

// A 32-bit TGA file; `pixels` are the file's 4-byte pixels (blue, green, red, alpha), top row
// first. Run-length files pack each row into runs of equal pixels (header bit 7) and raw
// packets, at most 128 pixels a packet; bottom-up files store the last row first.
TsBytes TsTgaFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, bool runLength,
                  bool bottomUp);

// An 8-bit BMP: `palette` holds 4-byte entries (blue, green, red, reserved), its entry count
// becomes the used-colours field; `indices` are top row first. Rows are padded to 4 bytes.
TsBytes TsBmp8File(uint32_t width, uint32_t height, const std::vector<uint8_t>& palette,
                   const std::vector<uint8_t>& indices);
// A 24-bit BMP with 3-byte pixels blue, green, red, top row first, padded rows; the image-size
// field is `imageSize` (0 is allowed by the format).
TsBytes TsBmp24File(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, uint32_t imageSize);
// The 54 header bytes alone, for the refused variants.
TsBytes TsBmpHeaders(int32_t width, int32_t height, uint16_t planes, uint16_t bitCount, uint32_t compression,
                     uint32_t imageSize, uint32_t usedColors);
