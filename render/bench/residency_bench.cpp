// 1000 surfaces of one size class made resident in turn under a budget of 100 of them: taking over
// the least recently used one's GL texture against releasing it and making a new one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/gl_context.h"
#include "render/device/gl_streaming_queue.h"
#include "render/surfaces/surface.h"

namespace {

constexpr uint32_t kChurnSurfaces = 1000;
constexpr uint32_t kChurnResident = 100;
constexpr uint32_t kChurnSide = 16;
constexpr uint32_t kChurnBytes = kChurnSide * kChurnSide * 4;

// Without donors every allocation that fails evicts, and the next one makes a new texture.
class KvNoDonorQueue final : public KvGLStreamingQueue {
public:
    using KvGLStreamingQueue::KvGLStreamingQueue;
    KvSurface* FindReusable(KvSurface*) override { return nullptr; }
};

std::vector<std::unique_ptr<KvSurface>> StagedSurfaces(KvStreamingQueue& queue) {
    std::vector<std::unique_ptr<KvSurface>> surfaces;
    for (uint32_t i = 0; i < kChurnSurfaces; ++i) {
        auto surface = std::make_unique<KvSurface>();
        KvImage& image = surface->mImages[0];
        image.mWidth = kChurnSide;
        image.mHeight = kChurnSide;
        image.SetPixelFormat(8, 8, 8, 8);
        image.mPixels.assign(kChurnBytes, static_cast<uint8_t>(i));
        surface->mWidth = kChurnSide;
        surface->mHeight = kChurnSide;
        surface->mFormat = kKvSurfaceFormat_A8R8G8B8;
        surface->mMemorySize = kChurnBytes;
        surface->mPerformanceType = 0;
        queue.LoadStaging(surface.get());
        surfaces.push_back(std::move(surface));
    }
    return surfaces;
}

template <typename Queue> void MakeResidentInTurn(benchmark::State& state) {
    std::string error;
    static std::unique_ptr<PlatGLContext> context = PlatGLContext::CreateOffscreen(&error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    Queue queue(kChurnResident * kChurnBytes);
    std::vector<std::unique_ptr<KvSurface>> surfaces = StagedSurfaces(queue);
    for (auto _ : state) {
        for (auto& surface : surfaces) {
            queue.Touch(surface.get());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChurnSurfaces);
    for (auto& surface : surfaces) {
        queue.Remove(surface.get());
    }
}

void DonorReuse(benchmark::State& state) {
    MakeResidentInTurn<KvGLStreamingQueue>(state);
}
BENCHMARK(DonorReuse)->Unit(benchmark::kMillisecond);

void ReleaseAndCreate(benchmark::State& state) {
    MakeResidentInTurn<KvNoDonorQueue>(state);
}
BENCHMARK(ReleaseAndCreate)->Unit(benchmark::kMillisecond);

} // namespace
