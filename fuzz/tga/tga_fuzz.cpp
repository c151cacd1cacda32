// A TGA picture, and what the texture loader makes of an accepted one.
#include "foundation/streams/binary_reader.h"
#include "fuzz/fuzz_support.h"
#include "render/images/image.h"
#include "render/images/tga_image.h"

// Decodes the input as a TGA and, if accepted, converts it to a 16-bit image, checking the pixel
// buffer's size after each step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvBinaryReader in(data, size, "fuzz.tga");
    KvTgaImage tga;
    if (!tga.Read(in)) {
        FzCheck(tga.mPixels.empty(), "a refused picture keeps no pixels");
        return 0;
    }
    // Widening the width first keeps the product in size_t; 2 by 3 pixels need 24 bytes.
    FzCheck(tga.mPixels.size() == size_t{tga.mWidth} * tga.mHeight * 4, "every pixel has its 4 bytes");
    KvImage image;
    image.mProperties.mMipMapped = 1;
    image.mProperties.mMipCount = 16;
    image.FromTga(tga, 2);
    // Even with the mip fields set, the buffer must hold one level only: 12 bytes for 2 by 3.
    FzCheck(image.mPixels.size() == size_t{tga.mWidth} * tga.mHeight * 2, "A4R4G4B4 takes 2 bytes a pixel");
    return 0;
}
