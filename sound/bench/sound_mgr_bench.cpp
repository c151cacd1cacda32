// The frame's update of a world full of placed sounds that stand still and wait, against the
// least a frame could do for them: walk them and read their parameters.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/interfaces/data_mgr_interface.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/sound_mgr.h"
#include "tools/sample_sounds/sample_sounds.h"

namespace {

constexpr int32_t kMgrBenchRate = 22050;
constexpr int kBenchSounds = 300;

// One short tone every sound of the bench plays, with its sound-volume entry.
class BenchSoundVolumes final : public OruDefaultDataMgr {
public:
    BenchSoundVolumes() : mPrevious(gIOruDataMgr) {
        mPath = (std::filesystem::temp_directory_path() / "tess_sound_mgr_bench.wav").string();
        const std::vector<uint8_t> silence(kMgrBenchRate / 10 * 2, 0);
        const std::string bytes = SampleWaveBytes(1, 16, kMgrBenchRate, silence);
        std::ofstream(mPath, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        mEntry.mLength = 0.1f;
        gIOruDataMgr = this;
    }
    ~BenchSoundVolumes() {
        gIOruDataMgr = mPrevious;
        std::filesystem::remove(mPath);
    }
    const SoundVolEntry& GetSoundVolume(const KvString& soundName) const override {
        (void)soundName;
        return mEntry;
    }
    uint32_t GetSoundVolumeCount() const override { return 1; }

    std::string mPath;

private:
    SoundVolEntry mEntry;
    IOruDataMgr* mPrevious;
};

// 300 placed sounds of the loopback device, each loaded and placed around the listener, none
// playing; the walk of the yardstick or the manager's frame runs over them.
struct BenchSoundWorld {
    // With `looping` every sound plays a loop, as engines and ambient sounds do.
    explicit BenchSoundWorld(bool looping = false) {
        KvSoundMgrPC::Instance().UseLoopbackDevice(kMgrBenchRate);
        KvSoundMgrPC::Instance().SetSampleCount(1);
        sound.CreateDevice();
        for (int i = 0; i < kBenchSounds; ++i) {
            IOruSoundObject* object = sound.CreateSound3D(true);
            object->Load(volumes.mPath.c_str(), 0.0f);
            object->SetPosition(KvVector3(static_cast<float>(i % 20), static_cast<float>(i / 20), 0.0f), 7);
            if (looping) {
                object->Play(0, -1, 0.0f);
            }
        }
        sound.Step(0.0f);
    }
    ~BenchSoundWorld() {
        sound.Shutdown();
        sound.ReleaseDevice(false);
        KvSoundMgrPC::Instance().UseLoopbackDevice(0);
    }

    BenchSoundVolumes volumes;
    OruSoundMgr sound;
};

void BM_SoundFrameYardstickWalkAndRead(benchmark::State& state) {
    BenchSoundWorld world;
    if (!world.sound.IsDeviceActive()) {
        state.SkipWithError("no loopback device");
        return;
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (const std::unique_ptr<OruSoundObject>& object : world.sound.Get3DSounds()) {
            const KvEffectParams& params = object->GetParams();
            sum += params.mSourcePosition.x + params.mOutputVolume + params.mGain;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBenchSounds);
}
BENCHMARK(BM_SoundFrameYardstickWalkAndRead);

void BM_SoundFrameUpdateOfUnmovedSounds(benchmark::State& state) {
    BenchSoundWorld world;
    if (!world.sound.IsDeviceActive()) {
        state.SkipWithError("no loopback device");
        return;
    }
    for (auto _ : state) {
        world.sound.Step(0.016f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchSounds);
}
BENCHMARK(BM_SoundFrameUpdateOfUnmovedSounds);

// The same sounds all playing: each asks the mixer whether its voice still plays.
void BM_SoundFrameUpdateOfUnmovedLoops(benchmark::State& state) {
    BenchSoundWorld world(true);
    if (!world.sound.IsDeviceActive()) {
        state.SkipWithError("no loopback device");
        return;
    }
    for (auto _ : state) {
        world.sound.Step(0.016f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchSounds);
}
BENCHMARK(BM_SoundFrameUpdateOfUnmovedLoops);

} // namespace
