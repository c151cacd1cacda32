#pragma once

#include <cstdint>

// The pixel layout of an image. Never stored: derived from the stored bit counts.
enum KvImageFormat : uint32_t {
    kKvImageFormat_R5G6B5 = 0,
    kKvImageFormat_A1R5G5B5 = 1,
    kKvImageFormat_A4R4G4B4 = 2,
    kKvImageFormat_R8G8B8 = 3,   // bytes red, green, blue
    kKvImageFormat_A8R8G8B8 = 4, // bytes alpha, red, green, blue
    kKvImageFormat_Index4Pal16 = 5,
    kKvImageFormat_Index8Pal16 = 6,
    kKvImageFormat_Index4Pal32 = 7,
    kKvImageFormat_Index8Pal32 = 8,
    // Block-compressed; only the device layer makes these.
    kKvImageFormat_DXT1 = 9,
    kKvImageFormat_DXT2 = 10,
    kKvImageFormat_DXT3 = 11,
    kKvImageFormat_DXT4 = 12,
    kKvImageFormat_DXT5 = 13,
    kKvImageFormat_None = 14,
};
