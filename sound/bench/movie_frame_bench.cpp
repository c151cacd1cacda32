// A movie's 640 x 480 picture converted into its texture surface and put on the device, as the
// player's Update does each frame, against a plain copy of the picture's bytes in the surface's
// layout: the conversion and the upload stay within four times the copy.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/gl_context.h"
#include "platform/media/movie.h"
#include "render/device/gl_renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "sound/device/texture_renderer.h"
#include "tools/sample_movies/sample_movies.h"

namespace {

constexpr uint32_t kBenchWidth = 640;
constexpr uint32_t kBenchHeight = 480;

// The first picture of an MPEG-1 movie of moving gradients, as its decoder gives it (YUV 4:2:0).
PlatMoviePicture& BenchPicture() {
    static PlatMoviePicture picture;
    [[maybe_unused]] static const bool decoded = [] {
        SampleMovieSpec spec;
        spec.mpeg = true;
        spec.width = kBenchWidth;
        spec.height = kBenchHeight;
        spec.framesPerSecond = 25;
        for (uint32_t f = 0; f < 2; ++f) {
            std::vector<uint32_t> pixels(size_t{kBenchWidth} * kBenchHeight);
            for (uint32_t y = 0; y < kBenchHeight; ++y) {
                for (uint32_t x = 0; x < kBenchWidth; ++x) {
                    pixels[size_t{y} * kBenchWidth + x] =
                        ((x + f) & 0xFF) << 16 | (y & 0xFF) << 8 | ((x ^ y) & 0xFF);
                }
            }
            spec.frames.push_back(std::move(pixels));
        }
        const std::string path =
            (std::filesystem::temp_directory_path() / "tess_movie_frame_bench.mpg").string();
        std::string error;
        bool ok = WriteSampleMovie(path, spec, &error);
        int32_t result = kPlatMovieOk;
        std::unique_ptr<PlatMovie> movie = ok ? PlatMovie::Open(PlatMediaInput::OpenFile(path, &result),
                                                                PlatMovieContainer::kMpeg, {}, &result)
                                              : nullptr;
        ok = movie && movie->OpenVideo() == kPlatMovieOk && movie->NextPicture(picture) == kPlatMovieOk;
        std::filesystem::remove(path);
        return ok;
    }();
    return picture;
}

void BM_MovieFrameConvertAndUpload(benchmark::State& state) {
    std::string error;
    std::unique_ptr<PlatGLContext> context = PlatGLContext::CreateOffscreen(&error);
    if (!context || BenchPicture().IsEmpty()) {
        state.SkipWithError(context ? "no picture" : error.c_str());
        return;
    }
    KvGLRenderer renderer(64, 64, context.get());
    if (!renderer.Create(nullptr, KvGLRenderer::kOffscreen)) {
        state.SkipWithError("no renderer");
        return;
    }
    gKvRenderer = &renderer;
    // The power-of-two surface a 640 x 480 movie is shown on.
    KvSurface* surface =
        renderer.GetTextureMgr()->CreateScratchSurface(1024, 512, 3, kKvSurfaceFormat_A8R8G8B8);
    int32_t result = kPlatMovieOk;
    {
        KvTextureRenderer target(surface, &result);
        for (auto _ : state) {
            target.RenderPicture(BenchPicture());
            glFinish();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchWidth * kBenchHeight * 4);
    renderer.GetTextureMgr()->ReleaseSurface(surface);
    gKvRenderer = nullptr;
}
BENCHMARK(BM_MovieFrameConvertAndUpload)->Unit(benchmark::kMicrosecond);

void BM_MovieFrameCopyYardstick(benchmark::State& state) {
    std::vector<uint8_t> from(size_t{kBenchWidth} * kBenchHeight * 4, 0x5A);
    std::vector<uint8_t> to(size_t{1024} * 512 * 4);
    for (auto _ : state) {
        // Row by row into the surface's pitch, as the texture holds the picture.
        for (uint32_t y = 0; y < kBenchHeight; ++y) {
            std::memcpy(to.data() + size_t{y} * 1024 * 4, from.data() + size_t{y} * kBenchWidth * 4,
                        size_t{kBenchWidth} * 4);
        }
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchWidth * kBenchHeight * 4);
}
BENCHMARK(BM_MovieFrameCopyYardstick)->Unit(benchmark::kMicrosecond);

} // namespace
