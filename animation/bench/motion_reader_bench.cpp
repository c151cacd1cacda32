// Registering the sample walk (60 frames, 22 bones, a key on every frame) from its motion text file against
// its motion cache, the files in a folder of their own, and the two reads on bytes in memory; and the
// soldiers' whole motion set read from its binary files as a load reads it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "animation/files/motion_reader.h"
#include "animation/human/human_motion_set.h"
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

namespace {

// The game's own load: every motion of the soldiers' set read from its binary file, the bytes
// already in memory, into one fresh table with the set's key steps.
struct MotionSetFiles {
    MotionSetFiles() {
        TsSkeletonBuilder::Human().Build(human);
        for (const HumanMotionSetRow& row : kHumanMotionSet) {
            std::ifstream file(std::filesystem::path(TESS_SAMPLE_MOTIONS_DIR) /
                                   (std::string(row.name) + ".bmf"),
                               std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!bytes.empty()) {
                files.push_back({&row, std::move(bytes)});
            }
        }
    }
    struct File {
        const HumanMotionSetRow* row;
        std::string bytes;
    };
    TsSkeleton human;
    std::vector<File> files;
};

const MotionSetFiles& TheMotionSetFiles() {
    static const MotionSetFiles files;
    return files;
}

// A table of its own for each pass, put away outside the timing.
struct FreshMotionTable final : MotionTable {};

void BM_ReadSampleMotionSet(benchmark::State& state) {
    const MotionSetFiles& set = TheMotionSetFiles();
    for (auto _ : state) {
        std::optional<FreshMotionTable> motions;
        motions.emplace();
        for (const MotionSetFiles::File& file : set.files) {
            MotionReader reader(2, set.human.boneCount);
            reader.scale = {0.01f, 0.01f, 0.01f};
            // The drift taken out along the ground, as for most of the set.
            reader.switchesA[0] = 1;
            reader.switchesA[1] = 1;
            MotionReader::Request request;
            request.motions = &*motions;
            request.bones = &set.human.table;
            request.key = file.row->name;
            request.keyStep = file.row->keyStep;
            KvBinaryReader in(file.bytes.data(), file.bytes.size(), file.row->name);
            if (!reader.ReadBinary(in, request)) {
                state.SkipWithError("a sample motion did not read");
                return;
            }
        }
        benchmark::DoNotOptimize(motions->GetCount());
        state.PauseTiming();
        motions.reset();
        state.ResumeTiming();
    }
    state.counters["motions"] = static_cast<double>(set.files.size());
}
BENCHMARK(BM_ReadSampleMotionSet)->Unit(benchmark::kMicrosecond);

// The plain yardstick: the same files walked by hand, each track's rotation keys turned into a
// rotation for every frame between them, into one buffer; no clip, table, names or checks.
void BM_PlainSlerpSampleMotions(benchmark::State& state) {
    const MotionSetFiles& set = TheMotionSetFiles();
    std::vector<KvQuaternion> frames;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const MotionSetFiles::File& file : set.files) {
            KvBinaryReader in(file.bytes.data(), file.bytes.size(), file.row->name);
            in.ReadF32();
            frames.assign(in.ReadU32(), KvQuaternion());
            const uint32_t tracks = in.ReadU32();
            for (uint32_t t = 0; t < tracks && in.Ok(); ++t) {
                in.ReadView(in.ReadU32());
                in.ReadView(in.ReadU32() * 16);
                const uint32_t keys = in.ReadU32();
                uint32_t lastFrame = 0;
                KvQuaternion last;
                for (uint32_t k = 0; k < keys && in.Ok(); ++k) {
                    const uint32_t frame = in.ReadU32();
                    KvQuaternion q;
                    ReadFloat4(in, q);
                    for (uint32_t f = lastFrame; f <= frame && f < frames.size(); ++f) {
                        QuaternionSlerp(frames[f], last, q,
                                        static_cast<float>(f - lastFrame + 1) /
                                            static_cast<float>(frame - lastFrame + 1));
                    }
                    lastFrame = frame;
                    last = q;
                }
                sum += frames.empty() ? 0.0f : frames.back().w;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainSlerpSampleMotions)->Unit(benchmark::kMicrosecond);

} // namespace
