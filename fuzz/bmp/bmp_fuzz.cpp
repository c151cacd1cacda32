// A BMP picture, and what the texture loader makes of an accepted one.
#include "foundation/streams/binary_reader.h"
#include "fuzz/fuzz_support.h"
#include "render/images/bmp_image.h"
#include "render/images/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvBinaryReader in(data, size, "fuzz.bmp");
    KvBmpImage bmp;
    if (bmp.Read(in) != KvBmpImage::kBmpOk) {
        FzCheck(bmp.mPixels.empty() && bmp.mLoaded == 0, "a refused picture keeps no pixels");
        return 0;
    }
    // Widened before multiplying: 65536 by 65536 would come to 0 in 32 bits.
    const size_t pixels = size_t{bmp.GetWidth()} * bmp.GetHeight();
    // Rows are expected without padding: 5 by 2 pixels at 24 bits must give 10 * 3 = 30 bytes.
    FzCheck(bmp.mPixels.size() == pixels * (bmp.GetBitCount() / 8u), "every pixel has its bytes");
    // Both modes convert the same picture, each into a new image, so neither result depends on the
    // other.
    for (uint32_t mode : {0u, 3u}) {
        KvImage image;
        image.FromBmp(bmp, mode);
        FzCheck(image.mPixels.size() == pixels * image.mBytesPerPixel, "the image holds every pixel");
    }
    return 0;
}
