// Picture decoding and mip chains against stb_image and stb_image_resize on the same bytes; the
// KVB read against a plain copy of its bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/images/bmp_image.h"
#include "render/images/image.h"
#include "render/images/tga_image.h"
#include "testsupport/render/image_bytes.h"

namespace {

// A power of two, 2 to the 10th, so ten halvings lead exactly to a 1 x 1 level.
constexpr uint32_t kSide = 1024;

// A texture-like picture: flat areas in 16-pixel blocks (runs for the run-length coder) broken
// by a noisy block in every five.
std::vector<uint8_t> Picture(uint32_t bytesPerPixel) {
    std::vector<uint8_t> pixels(size_t{kSide} * kSide * bytesPerPixel);
    // The fixed seed makes each call with the same pixel size return the same bytes, so the
    // decoders compared get equal input.
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            // One number per 16 x 16 block. Block column 0 of row 0 gives 0, a multiple of 5, and
            // is noisy; column 1 gives 7 and is flat, with channel bytes 21, 28 and 35. Larger
            // products wrap to a byte: column 63 gives 441, and 441 * 3 = 1323 is stored as 43.
            const uint32_t block = (x / 16) * 7 + (y / 16) * 13;
            uint8_t* p = pixels.data() + (size_t{y} * kSide + x) * bytesPerPixel;
            for (uint32_t c = 0; c < bytesPerPixel; ++c) {
                // The generator steps for flat bytes too, so noisy blocks do not repeat one
                // another's sequence from the start. The top byte is taken because the low bits of
                // such a generator have short periods.
                noise = noise * 1103515245u + 12345u;
                p[c] = block % 5 == 0 ? static_cast<uint8_t>(noise >> 24)
                                      : static_cast<uint8_t>(block * (c + 3));
            }
        }
    }
    return pixels;
}

// Both files are built on the first call, whichever is asked for. The benchmarks call this ahead
// of their timing loops, so the encoding is not measured.
const std::vector<uint8_t>& TgaBytes(bool runLength) {
    static const std::vector<uint8_t> plain = TsTgaFile(kSide, kSide, Picture(4), false, true).Bytes();
    static const std::vector<uint8_t> rle = TsTgaFile(kSide, kSide, Picture(4), true, true).Bytes();
    return runLength ? rle : plain;
}

const std::vector<uint8_t>& BmpBytes() {
    static const std::vector<uint8_t> bytes = TsBmp24File(kSide, kSide, Picture(3), 0).Bytes();
    return bytes;
}

void OursTga(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = TgaBytes(state.range(0) != 0);
    for (auto _ : state) {
        // The reader and the image are new in each iteration, so every pass decodes from the first
        // byte and pays for its own pixel storage.
        KvBinaryReader in(bytes.data(), bytes.size());
        KvTgaImage tga;
        if (!tga.Read(in)) {
            state.SkipWithError("refused");
        }
        benchmark::DoNotOptimize(tga.mPixels.data());
    }
    // The rate counts decoded pixels, 1024 * 1024 * 4 = 4,194,304 bytes per pass, not the file
    // size. This keeps the run-length and plain figures comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(OursTga)->Arg(0)->Arg(1)->ArgName("rle");

void StbTga(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = TgaBytes(state.range(0) != 0);
    for (auto _ : state) {
        int w, h, n;
        // The final 0 asks for the file's own channel count, so no channel conversion is added to
        // the time.
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 0);
        if (!pixels) {
            state.SkipWithError("refused");
        }
        benchmark::DoNotOptimize(pixels);
        // The decoded buffer belongs to the caller. Freeing it inside the loop also times the
        // release, as the image's destructor does in OursTga.
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(StbTga)->Arg(0)->Arg(1)->ArgName("rle");

void OursBmp24(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = BmpBytes();
    for (auto _ : state) {
        KvBinaryReader in(bytes.data(), bytes.size());
        KvBmpImage bmp;
        // Read returns a status here, not a bool, so it is compared with the success value.
        if (bmp.Read(in) != KvBmpImage::kBmpOk) {
            state.SkipWithError("refused");
        }
        benchmark::DoNotOptimize(bmp.mPixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(OursBmp24);

void StbBmp24(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = BmpBytes();
    for (auto _ : state) {
        int w, h, n;
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 0);
        if (!pixels) {
            state.SkipWithError("refused");
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(StbBmp24);

// A mip-mapped 1024 x 1024 A8R8G8B8 texture as a KVB file.
const std::vector<uint8_t>& KvbBytes() {
    // The lambda runs once, on the first call, and the finished file is kept for both the read and
    // the plain copy.
    static const std::vector<uint8_t> bytes = [] {
        const std::vector<uint8_t> raw = Picture(4);
        KvImage image;
        image.mProperties.mMipMapped = 1;
        // The ten levels below the base have sides of 512, 256, 128 and so on down to 1.
        image.mProperties.mMipCount = 10;
        image.SetA8R8G8B8(raw.data(), 4, kSide, kSide);
        KvBinaryWriter out;
        image.Write(out);
        return out.Take();
    }();
    return bytes;
}

void OursKvbRead(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = KvbBytes();
    for (auto _ : state) {
        KvBinaryReader in(bytes.data(), bytes.size());
        KvImage image;
        if (!image.Read(in)) {
            state.SkipWithError("refused");
        }
        benchmark::DoNotOptimize(image.mPixels.data());
    }
    // Counts the bytes of the whole file, as CopyKvbBytes does, so the two rates can be set
    // directly against each other.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(OursKvbRead);

// The yardstick: the file's bytes copied into a fresh buffer.
void CopyKvbBytes(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = KvbBytes();
    for (auto _ : state) {
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(CopyKvbBytes);

// Shared by both mip chain benchmarks, so they halve identical pixels.
const std::vector<uint8_t>& RgbPicture() {
    static const std::vector<uint8_t> pixels = Picture(3);
    return pixels;
}

void OursMipChain(benchmark::State& state) {
    KvImage image;
    image.SetPixelFormat(8, 8, 8, 0);
    image.mWidth = kSide;
    image.mHeight = kSide;
    // The picture is copied in once, before the loop, so the timing covers GenerateMipMaps and not
    // this copy.
    image.mPixels = RgbPicture();
    image.mProperties.mMipMapped = 1;
    image.mProperties.mMipCount = 10;
    for (auto _ : state) {
        image.GenerateMipMaps();
        benchmark::DoNotOptimize(image.mMipLevels.back().data());
    }
    // Only the base level is counted, here and in StbMipChain, so the rates compare although
    // neither includes the smaller levels.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(OursMipChain);

// stb_image_resize's box filter halving each level from the one above, wrapping at the edges.
void StbMipChain(benchmark::State& state) {
    const std::vector<uint8_t>& base = RgbPicture();
    // Kept outside the loop: after the first pass each level already has its size, so the later
    // resizes allocate nothing.
    std::vector<std::vector<uint8_t>> levels(10);
    for (auto _ : state) {
        const uint8_t* source = base.data();
        int side = static_cast<int>(kSide);
        for (std::vector<uint8_t>& level : levels) {
            // The first level is 512 x 512 x 3 = 786,432 bytes. The tenth halves a side of 2 to 1
            // and holds 3 bytes; an eleventh would have a side of 0.
            const int half = side / 2;
            level.resize(size_t(half) * size_t(half) * 3);
            // The zeros after the sizes are row strides, meaning tightly packed rows.
            stbir_resize_uint8_generic(source, side, side, 0, level.data(), half, half, 0, 3,
                                       STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_WRAP, STBIR_FILTER_BOX,
                                       STBIR_COLORSPACE_LINEAR, nullptr);
            // The next level reads from this one. The pointer stays valid because only the other
            // levels are resized during the rest of the pass.
            source = level.data();
            side = half;
        }
        benchmark::DoNotOptimize(levels.back().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(StbMipChain);

} // namespace
