// Writing a mip chain into a surface's staging copy, against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/surfaces/surface.h"

namespace {

// The side is a power of two, so halving it reaches 1 exactly and the chain has no odd sizes.
constexpr uint32_t kStagedSide = 1024;

// A 1024 x 1024 32-bit surface with its whole mip chain, staged once.
KvSurface& Surface() {
    static KvSurface surface;
    // Both statics are set up on the first call, so the fill, the mip chain and the staging copy
    // are made once and later calls from either benchmark get the same surface.
    static const bool staged = [] {
        KvImage& image = surface.mImages[0];
        image.mWidth = kStagedSide;
        image.mHeight = kStagedSide;
        image.SetPixelFormat(8, 8, 8, 8);
        image.mPixels.resize(size_t{kStagedSide} * kStagedSide * 4);
        for (size_t i = 0; i < image.mPixels.size(); ++i) {
            // The product is taken before the shift and the cast keeps eight bits, so neighbouring
            // bytes differ: i = 1 gives 0x9E3779B1 and the byte 0x9E, i = 2 gives 0x3C.
            image.mPixels[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        }
        surface.mWidth = kStagedSide;
        surface.mHeight = kStagedSide;
        surface.mFormat = kKvSurfaceFormat_A8R8G8B8;
        // This count includes the base, 1024 down to 1 in 11 levels, while mMipCount below counts
        // only the 10 under it.
        surface.mLevelCount = 11;
        image.mProperties.mMipMapped = 1;
        image.mProperties.mMipCount = 10;
        image.GenerateMipMaps();
        return surface.CreateStagingTexture();
    }();
    (void)staged;
    return surface;
}

// Sums the staged levels. Both benchmarks report this sum, so their byte rates compare directly.
uint64_t ChainBytes() {
    uint64_t bytes = 0;
    for (uint32_t level = 0; level < Surface().GetStagingLevelCount(); ++level) {
        bytes += Surface().GetStagingLevel(level)->size();
    }
    return bytes;
}

void OursStagingLevels(benchmark::State& state) {
    KvSurface& surface = Surface();
    for (auto _ : state) {
        for (uint32_t level = 0; level < surface.mLevelCount; ++level) {
            surface.UploadLevel(level);
        }
        benchmark::DoNotOptimize(surface.GetStagingLevel(0)->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ChainBytes()));
}
BENCHMARK(OursStagingLevels);

void PlainCopy(benchmark::State& state) {
    const KvImage& image = Surface().mImages[0];
    // The targets are allocated before the timed loop, one per level, so only copying is measured.
    std::vector<std::vector<uint8_t>> out;
    out.emplace_back(image.mPixels.size());
    for (const auto& level : image.mMipLevels) {
        out.emplace_back(level.size());
    }
    for (auto _ : state) {
        std::memcpy(out[0].data(), image.mPixels.data(), image.mPixels.size());
        for (size_t i = 0; i < image.mMipLevels.size(); ++i) {
            // out[0] holds the base image, so mip i goes to out[i + 1].
            std::memcpy(out[i + 1].data(), image.mMipLevels[i].data(), image.mMipLevels[i].size());
        }
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ChainBytes()));
}
BENCHMARK(PlainCopy);

} // namespace
