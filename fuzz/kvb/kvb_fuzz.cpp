// A KVB texture file. What reads is written (always the newest version), read again and written
// again, and the two writes must match; a refused read leaves the image without buffers.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/images/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvBinaryReader in(data, size, "fuzz.kvb");
    KvImage image;
    if (!image.Read(in)) {
        FzCheck(image.mPixels.empty() && image.mPalette.empty() && image.mMipLevels.empty(),
                "a refused file leaves no buffers");
        return 0;
    }
    FzCheck(!image.mProperties.mMipMapped ||
                image.mProperties.mMipCount <= KvImage::MipChainLength(image.mWidth, image.mHeight),
            "the mip chain never outgrows the picture");
    KvBinaryWriter out;
    image.Write(out);
    KvBinaryReader back(out.Data(), out.Size(), "written.kvb");
    KvImage again;
    FzCheck(again.Read(back) && back.AtEnd(), "a written image reads back whole");
    KvBinaryWriter outAgain;
    again.Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "an image writes back to the same bytes");
    // What the device layer does with a loaded image.
    if (image.mWidth <= 1024 && image.mHeight <= 1024) {
        image.ReduceDetail(1, true);
        image.GenerateMipMaps();
    }
    return 0;
}
