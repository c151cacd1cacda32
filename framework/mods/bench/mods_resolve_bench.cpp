// The same 10,000 names through the real mods system: "\data", "origmiss" and one mod.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/file_data.h"
#include "framework/mods/mods_system.h"
#include "platform/files/path.h"

namespace {

// The names start with a small "m" while the files on disk start with "M", so each lookup also has
// to bridge the case.
std::string BenchNameMods(int i) {
    std::string name = "m";
    name += std::to_string(i);
    name += ".xml";
    return name;
}

constexpr int kModsBenchNames = 10000;

void BM_ModsResolveThroughThreeSources(benchmark::State& state) {
    std::string root = (std::filesystem::temp_directory_path() / "tess-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so root holds the real folder from here
    // on.
    if (!mkdtemp(root.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const char* folders[] = {"/data/missions", "/mods/origmiss/missions", "/mods/tanks/Missions"};
    for (int i = 0; i < kModsBenchNames; ++i) {
        // Files are dealt out in turn: M0 goes to the data folder, M1 to origmiss, M2 to tanks, M3
        // to the data folder again.
        const std::string folder = root + folders[i % 3];
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/M" + std::to_string(i) + ".xml") << "x";
    }
    std::ofstream(root + "/ModsSet.txt") << "tanks\n";
    // The current folder belongs to the whole process, so it is kept here and put back at the end.
    const std::string old = PlatGetCurrentFolder();
    PlatSetCurrentFolder(PlatGamePath(root));
    {
        KvModsSystem* mods = KvModsSystem::Create();
        mods->AddMod(KvString("origmiss"), true);
        mods->EnableModByName(KvString("origmiss"));
        mods->SetCurrentMod(KvString("origmiss"));
        mods->ScanMods();
        KvFileData* registry = mods->GetFileData();
        std::vector<int32_t> ids;
        for (int i = 0; i < kModsBenchNames; ++i) {
            ids.push_back(registry->Register(KvString(BenchNameMods(i).c_str())));
        }
        for (auto _ : state) {
            // This runs inside the timed loop, so its cost is part of each pass.
            registry->ResetFound();
            for (int32_t id : ids) {
                benchmark::DoNotOptimize(registry->FindFile(id).Chars());
            }
        }
        // One iteration looks up all 10,000 names, so the reported rate is in names, not in
        // passes.
        state.SetItemsProcessed(state.iterations() * kModsBenchNames);
        KvModsSystem::Destroy();
    }
    // Leave the temporary folder before it is deleted.
    PlatSetCurrentFolder(old);
    std::filesystem::remove_all(root);
}

} // namespace

BENCHMARK(BM_ModsResolveThroughThreeSources)->Unit(benchmark::kMillisecond);
