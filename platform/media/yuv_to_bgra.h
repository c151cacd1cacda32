#pragma once

#include <cstddef>
#include <cstdint>

// A 4:2:0 picture as its decoder leaves it: luma at full size, both chroma planes at half size
// each way, each plane's rows `Pitch` bytes apart.
struct PlatYuvPlanes {
    const uint8_t* mY = nullptr;
    const uint8_t* mU = nullptr;
    const uint8_t* mV = nullptr;
    ptrdiff_t mYPitch = 0;
    ptrdiff_t mUPitch = 0;
    ptrdiff_t mVPitch = 0;
};

// Writes the picture, unscaled, as `height` rows of 32-bit blue, green, red, opaque alpha, `pitch`
// bytes apart, touching nothing past `width` texels of a row: the same bytes swscale's own
// conversion of those formats gives. False, with nothing written, for odd sides (swscale takes
// another way for those), planes that cannot be read, or a processor without AVX2.
bool PlatConvertYuv420ToBgra(const PlatYuvPlanes& planes, uint32_t width, uint32_t height, uint8_t* out,
                             ptrdiff_t pitch);
