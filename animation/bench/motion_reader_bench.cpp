// Registering the sample walk (60 frames, 22 bones, a key on every frame) from its motion text file against
// its motion cache, the files in a folder of their own, and the two reads on bytes in memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "animation/files/motion_reader.h"
#include "animation/motion/motion_table.h"
#include "foundation/streams/binary_reader.h"
#include "platform/files/path.h"
#include "testsupport/animation/skeleton_builder.h"
#include "tools/sample_motions/sample_motions.h"

namespace {

const char* const kWalk = "087_tum_w2";

struct Folders {
    Folders() {
        TsSkeletonBuilder::Human().Build(human);
        // Under the current folder, as the game's motion folder lies under the game's: a crowded
        // system temporary folder would make every name look-up list hundreds of entries.
        root = "tess_motion_bench_" + std::to_string(::getpid());
        for (const char* sub : {"text", "cache"}) {
            std::filesystem::create_directories(root / sub);
            std::ofstream(root / sub / (std::string(kWalk) + ".not"), std::ios::binary) << BakedWalkText();
        }
        MotionTable motions;
        Load("cache", motions, true);
    }
    ~Folders() { std::filesystem::remove_all(root); }
    bool Load(const char* sub, MotionTable& motions, bool writeCache) const {
        MotionReader reader(2, human.boneCount);
        reader.scale = {0.01f, 0.01f, 0.01f};
        const std::string folder = root.string() + "\\" + sub + "\\";
        return reader.Load(KvString(folder.c_str()), KvString(kWalk), &motions, &human.table, 1, KvString(),
                           0, writeCache, 1, 0, 0);
    }
    TsSkeleton human;
    std::filesystem::path root;
};

const Folders& TheFolders() {
    static const Folders folders;
    return folders;
}

void BM_RegisterFromText(benchmark::State& state) {
    const Folders& folders = TheFolders();
    // One table, as the game keeps one; the motion is taken out again after each registration.
    MotionTable motions;
    for (auto _ : state) {
        if (!folders.Load("text", motions, false)) {
            state.SkipWithError("the walk did not load");
            break;
        }
        benchmark::DoNotOptimize(motions.GetCount());
        motions.Remove(KvString(kWalk));
    }
}
BENCHMARK(BM_RegisterFromText)->Unit(benchmark::kMicrosecond);

void BM_RegisterFromCache(benchmark::State& state) {
    const Folders& folders = TheFolders();
    if (!std::filesystem::exists(folders.root / "cache" / (std::string(kWalk) + ".dam"))) {
        state.SkipWithError("no cache was written");
        return;
    }
    // One table, as the game keeps one; the motion is taken out again after each registration.
    MotionTable motions;
    for (auto _ : state) {
        if (!folders.Load("cache", motions, false)) {
            state.SkipWithError("the cache did not load");
            break;
        }
        benchmark::DoNotOptimize(motions.GetCount());
        motions.Remove(KvString(kWalk));
    }
}
BENCHMARK(BM_RegisterFromCache)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The same two reads on bytes already in memory: the formats alone, without the folder look-ups.
void BM_ReadTextBytes(benchmark::State& state) {
    const Folders& folders = TheFolders();
    const std::string text = BakedWalkText();
    // One table, as the game keeps one; the motion is taken out again after each registration.
    MotionTable motions;
    for (auto _ : state) {
        MotionReader reader(2, folders.human.boneCount);
        MotionReader::Request request;
        request.motions = &motions;
        request.bones = &folders.human.table;
        request.key = kWalk;
        std::istringstream in(text);
        if (!reader.ReadText(in, request)) {
            state.SkipWithError("the walk did not read");
            break;
        }
        motions.Remove(KvString(kWalk));
    }
}
BENCHMARK(BM_ReadTextBytes)->Unit(benchmark::kMicrosecond);

void BM_ReadCacheBytes(benchmark::State& state) {
    const Folders& folders = TheFolders();
    std::ifstream file(folders.root / "cache" / (std::string(kWalk) + ".dam"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // One table, as the game keeps one; the motion is taken out again after each registration.
    MotionTable motions;
    for (auto _ : state) {
        MotionReader reader(2, folders.human.boneCount);
        MotionReader::Request request;
        request.motions = &motions;
        request.key = kWalk;
        KvBinaryReader in(bytes.data(), bytes.size(), "walk.dam");
        if (!reader.ReadCache(in, request)) {
            state.SkipWithError("the cache did not read");
            break;
        }
        motions.Remove(KvString(kWalk));
    }
}
BENCHMARK(BM_ReadCacheBytes)->Unit(benchmark::kMicrosecond);

} // namespace
