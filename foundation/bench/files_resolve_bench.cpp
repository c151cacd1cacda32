// Resolving 10,000 registered file names through three data sources, as after every re-sort of
// the mods: each name is looked up from the highest source down until one has it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/files/data_source.h"
#include "foundation/files/file_data.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"

namespace {

// Builds a throwaway tree of small files, registers their names with a KvFileData, and times
// repeated passes that resolve each registered name. A BenchFolderSource indexes one folder when
// it is built and answers FindFile from that index, while BenchSources hands the registry raw
// pointers to three of them. The files must therefore exist before the sources are built, and the
// sources must stay alive for as long as the registry looks names up.
std::string BenchNameFiles(int i) {
    std::string name = "file";
    name += std::to_string(i);
    name += ".xml";
    return name;
}

constexpr int kBenchNames = 10000;

// A source over one folder, indexed once by name as the mod containers do.
class BenchFolderSource : public IKvDataSource {
public:
    explicit BenchFolderSource(const std::string& folder) {
        PlatFileSearch search;
        PlatFindData data;
        for (bool ok = search.First(PlatGamePath(folder) + "\\*.*", data); ok; ok = search.Next(data)) {
            // The key is lower-cased while the value keeps the spelling on disk, so file7.xml
            // leads to File7.Xml. If two names differ only in case, emplace keeps the first.
            mByName.emplace(PlatLowerAscii(data.mName), PlatGamePath(folder) + "\\" + data.mName);
        }
    }
    bool IsEnabled() const override { return true; }
    bool FindFile(KvFileName& name) override {
        if (PlatFindAny(name.Chars())) {
            return true;
        }
        // Only the last part of the name is looked up, with no lower-casing here; the benchmark
        // registers its names in lower case already. A hit rewrites name to the full path, a miss
        // leaves it as it came.
        auto it = mByName.find(name.GetFileName().Chars());
        if (it == mByName.end()) {
            return false;
        }
        name = KvFileName(it->second.c_str());
        return true;
    }
    void MapDataPath(KvString& out, const KvString& path) const override { out = path; }

private:
    std::unordered_map<std::string, std::string> mByName;
};

class BenchSources : public IKvDataSources {
public:
    int32_t GetSourceCount() const override { return static_cast<int32_t>(mSources.size()); }
    IKvDataSource* GetSource(int32_t i) const override { return mSources[static_cast<size_t>(i)]; }
    int32_t GetCurrentSourceIndex() const override { return 0; }
    // Not owned: these point at sources on the benchmark's stack.
    std::vector<IKvDataSource*> mSources;
};

void BM_ResolveThroughThreeSources(benchmark::State& state) {
    std::string root = (std::filesystem::temp_directory_path() / "tess-bench-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so from here on root holds the real folder name.
    if (!mkdtemp(root.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // Names spread over the sources so that a third is found at each depth.
    for (int i = 0; i < kBenchNames; ++i) {
        // File 7 goes to source1, as 7 % 3 is 1. source0 receives 3334 files, the other two 3333
        // each.
        const std::string folder = root + "/source" + std::to_string(i % 3);
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/File" + std::to_string(i) + ".Xml") << "x";
    }
    {
        // The inner block destroys the registry and then the sources before the tree is removed
        // below.
        BenchFolderSource s0(root + "/source0"), s1(root + "/source1"), s2(root + "/source2");
        BenchSources sources;
        sources.mSources = {&s0, &s1, &s2};
        KvFileData registry;
        registry.SetDataSources(&sources);
        std::vector<int32_t> ids;
        for (int i = 0; i < kBenchNames; ++i) {
            ids.push_back(registry.Register(KvString(BenchNameFiles(i).c_str())));
        }
        for (auto _ : state) {
            // This runs inside the timed loop, so its cost is part of each pass.
            registry.ResetFound();
            for (int32_t id : ids) {
                benchmark::DoNotOptimize(registry.FindFile(id).Chars());
            }
        }
        // Counts names rather than passes, so the reported rate is names resolved per second.
        state.SetItemsProcessed(state.iterations() * kBenchNames);
    }
    std::filesystem::remove_all(root);
}

} // namespace

BENCHMARK(BM_ResolveThroughThreeSources)->Unit(benchmark::kMillisecond);
