// One refill of a playing stream against the copy of its half second of samples that it cannot
// do without: the refill hands the mapped bytes to the mixer's buffer and must cost little more.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_source.h"
#include "sound/device/wave_file.h"
#include "sound/device/wave_stream.h"
#include "tools/sample_sounds/sample_sounds.h"

namespace {

constexpr uint32_t kBenchRate = 44100;

// Ten seconds of 16-bit stereo at 44.1 kHz: music as the game streams it.
struct BenchStreamFile {
    BenchStreamFile() {
        path = std::filesystem::temp_directory_path() / "tess_wave_stream_bench.wav";
        std::vector<uint8_t> data(kBenchRate * 4u * 10u);
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<uint8_t>(i * 7u);
        }
        const std::string bytes = SampleWaveBytes(2, 16, kBenchRate, data);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~BenchStreamFile() { std::filesystem::remove(path); }
    std::filesystem::path path;
};

void BM_StreamChunkRefill(benchmark::State& state) {
    BenchStreamFile file;
    auto device = PlatAudioDevice::OpenLoopback(static_cast<int32_t>(kBenchRate), nullptr);
    if (!device || device->Start() != kPlatAudioOk) {
        state.SkipWithError("no loopback device");
        return;
    }
    KvWaveFile wave(KvString(file.path.c_str()));
    KvWaveStream stream(device.get(), &wave, false);
    if (stream.Create() != kPlatAudioOk) {
        state.SkipWithError("no stream");
        return;
    }
    stream.Rewind(true);
    PlatAudioBuffer buffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stream.Refill(buffer));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stream.GetChunkSize());
}
BENCHMARK(BM_StreamChunkRefill);

void BM_StreamChunkCopyYardstick(benchmark::State& state) {
    BenchStreamFile file;
    KvWaveFile wave;
    wave.Parse(file.path.c_str());
    const uint32_t chunk = wave.GetFormat()->mBlockAlign * (wave.GetFormat()->mSamplesPerSec / 2u);
    const uint8_t* data = wave.GetData();
    std::vector<uint8_t> copy(chunk);
    uint32_t offset = 0;
    for (auto _ : state) {
        std::memcpy(copy.data(), data + offset, chunk);
        benchmark::DoNotOptimize(copy.data());
        offset = offset + 2 * chunk <= wave.GetDataSize() ? offset + chunk : 0;
    }
    wave.ReleaseData();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk);
}
BENCHMARK(BM_StreamChunkCopyYardstick);

} // namespace
