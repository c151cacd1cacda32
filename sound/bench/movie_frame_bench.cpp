// What putting a movie's 640 x 480 picture on its texture costs, against a plain copy of the
// picture's bytes in the surface's layout: converting the decoder's picture, handing it to the
// surface and uploading it are to stay within four times the copy. The conversion alone, done
// ahead on the decoding thread, is measured beside it.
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

// The off-screen renderer with the power-of-two surface a 640 x 480 movie is shown on.
class BenchTarget {
public:
    explicit BenchTarget(benchmark::State& state) {
        std::string error;
        mContext = PlatGLContext::CreateOffscreen(&error);
        if (!mContext || BenchPicture().IsEmpty()) {
            state.SkipWithError(mContext ? "no picture" : error.c_str());
            return;
        }
        mRenderer = std::make_unique<KvGLRenderer>(64, 64, mContext.get());
        if (!mRenderer->Create(nullptr, KvGLRenderer::kOffscreen)) {
            state.SkipWithError("no renderer");
            return;
        }
        gKvRenderer = mRenderer.get();
        mSurface = mRenderer->GetTextureMgr()->CreateScratchSurface(1024, 512, 3, kKvSurfaceFormat_A8R8G8B8);
        int32_t result = kPlatMovieOk;
        mTarget = std::make_unique<KvTextureRenderer>(mSurface, &result);
        if (result != kPlatMovieOk) {
            state.SkipWithError("no movie surface");
            mTarget.reset();
        }
    }
    ~BenchTarget() {
        mTarget.reset();
        if (mSurface) {
            mRenderer->GetTextureMgr()->ReleaseSurface(mSurface);
        }
        gKvRenderer = nullptr;
    }
    BenchTarget(const BenchTarget&) = delete;
    BenchTarget& operator=(const BenchTarget&) = delete;

    KvTextureRenderer* Get() const { return mTarget.get(); }

private:
    std::unique_ptr<PlatGLContext> mContext;
    std::unique_ptr<KvGLRenderer> mRenderer;
    KvSurface* mSurface = nullptr;
    std::unique_ptr<KvTextureRenderer> mTarget;
};

// A picture's whole way onto the device: converted into the memory the surface gave back, handed
// to the surface and uploaded, the device done. The player splits it between its decoding
// thread (the conversion) and the frame (the hand-over and the upload).
void BM_MovieFrameConvertAndUpload(benchmark::State& state) {
    BenchTarget target(state);
    if (!target.Get()) {
        return;
    }
    KvReadyPicture ready;
    for (auto _ : state) {
        if (!target.Get()->Convert(BenchPicture(), ready) || !target.Get()->Show(ready)) {
            state.SkipWithError("not shown");
            break;
        }
        glFinish();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchWidth * kBenchHeight * 4);
}
BENCHMARK(BM_MovieFrameConvertAndUpload)->Unit(benchmark::kMicrosecond);

// The decoding thread's share, off the frame: the decoder's picture into the surface's texels.
void BM_MovieFrameConvertAhead(benchmark::State& state) {
    BenchTarget target(state);
    if (!target.Get()) {
        return;
    }
    KvReadyPicture ready;
    for (auto _ : state) {
        target.Get()->Convert(BenchPicture(), ready);
        benchmark::DoNotOptimize(ready.mTexels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchWidth * kBenchHeight * 4);
}
BENCHMARK(BM_MovieFrameConvertAhead)->Unit(benchmark::kMicrosecond);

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
