/*
 * Measures how long the game's start-up loading takes, and how fast actor names are found in two
 * kinds of hash table. The loading benchmarks first build an installation in a temporary folder,
 * then for each iteration set up the mods system and a new data manager with the timer paused, so
 * that the loading calls dominate the measured time. The mods system is a process-wide object:
 * each iteration destroys and recreates it, and each loading benchmark destroys it at its end. The
 * look-up benchmarks need no installation and fill their tables before the timed loop starts.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/data_mgr.h"
#include "foundation/containers/hashtable.h"
#include "foundation/xml/xml_document.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/mods/mods_system.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"

namespace {

// Copies the whole stream buffer at once, with line ends kept as they are by the binary mode. A
// file that cannot be opened gives an empty string, not an error.
std::string BenchRead(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void BenchWrite(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the function returns.
    std::ofstream(file, std::ios::binary) << text;
}

// Replaces the first occurrence of `from` only; a text without it comes back unchanged.
std::string BenchReplace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// An installation with 200 guns and 100 hand-held items in the game's data, each also in the one
// active mod, made from the sample records. Removed at exit.
class BenchInstallation {
public:
    // The benchmark compares the loaded counts with these two constants, so they set both what is
    // written and what is expected.
    static constexpr int kGuns = 200;
    static constexpr int kItems = 100;

    BenchInstallation() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/tess-bench-XXXXXX";
        mRoot = mkdtemp(pattern);
        const std::filesystem::path sample = TESS_SAMPLE_DATA_DIR;
        const std::string gun = BenchRead(sample / "equip" / "rifle_ar7.gun");
        const std::string item = BenchRead(sample / "equip" / "charge_breach.itm");
        // Both sources get the same file names and the same texts: 300 files each, 600 texts in
        // all. The second set should therefore take the place of the first in the data manager's
        // tables, not double them.
        for (const char* source : {"data", "mods/bench"}) {
            for (int i = 0; i < kGuns; ++i) {
                const std::string text = BenchReplace(gun, "GUN_AR7_NAME", "GUN_" + std::to_string(i));
                BenchWrite(mRoot / source / "equip" / ("gun_" + std::to_string(i) + ".gun"), text);
                mTexts.push_back(text);
            }
            for (int i = 0; i < kItems; ++i) {
                const std::string text = BenchReplace(item, "ITM_BREACH_NAME", "ITM_" + std::to_string(i));
                BenchWrite(mRoot / source / "equip" / ("item_" + std::to_string(i) + ".itm"), text);
                mTexts.push_back(text);
            }
        }
        // The list of active mods: its header line, then the name of the mod folder made above,
        // with CRLF line ends.
        BenchWrite(mRoot / "ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\nbench\r\n");
    }
    ~BenchInstallation() {
        // The overload with an error code does not throw on a failed removal, which matters
        // because an exception leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    std::string GameRoot() const { return PlatGamePath(mRoot.string()); }
    const std::vector<std::string>& Texts() const { return mTexts; }

private:
    std::filesystem::path mRoot;
    std::vector<std::string> mTexts;
};

// The data sources as start-up sets them up, over a fresh file registry.
void BenchStartSources(const BenchInstallation& installation) {
    // Destroying the old mods system first means that no iteration profits from what an earlier
    // one has registered. The game's own source is then added, enabled and made current before the
    // scan for further mods.
    KvModsSystem::Destroy();
    PlatSetCurrentFolder(installation.GameRoot());
    KvModsSystem* mods = KvModsSystem::Create();
    mods->AddMod(KvString("origmiss"), true);
    mods->EnableModByName(KvString("origmiss"));
    mods->SetCurrentMod(KvString("origmiss"));
    mods->ScanMods();
}

// The XML parse of every file the loading reads, from memory: the parser's share of the loading.
double BenchParseMs(const std::vector<std::string>& texts) {
    // One pass over the texts in memory, so no disk access is counted. Building the stream and the
    // document for each text is part of the measured time.
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& text : texts) {
        std::istringstream in(text);
        KvXMLDocument document;
        benchmark::DoNotOptimize(document.Load(in));
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Start-up loading of the guns and items of both sources. Missions join it once their file class
// exists.
void BM_StartUpLoadingGunsAndItems(benchmark::State& state) {
    // Static, so the 600 files are written once however often the library calls this function, and
    // removed when the process ends.
    static const BenchInstallation installation;
    KvDirectories directories;
    directories.SetRoot(KvString(installation.GameRoot().c_str()));
    // Summed by hand beside the library's own timer, because the counters at the end need the
    // loading time inside this function.
    double loadMs = 0.0;
    for (auto _ : state) {
        // Creating the mods system, scanning the mods and creating the manager are set-up and stay
        // outside the timed part.
        state.PauseTiming();
        BenchStartSources(installation);
        auto data = std::make_unique<OruDataMgr>();
        data->SetDirectories(&directories);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        data->LoadHandHeldItems();
        data->LoadGuns();
        loadMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // Each gun and item exists in both sources, so correct loading ends with 200 guns and 100
        // items. Counts of 400 and 200 would mean that the mod's copies were added beside the
        // game's.
        if (data->GetGunCount() != BenchInstallation::kGuns ||
            data->GetHandHeldItemCount() != BenchInstallation::kItems) {
            state.SkipWithError("the records did not load");
        }
        // Freed while the timer is paused, so tearing down the tables is not counted as loading.
        data.reset();
        state.ResumeTiming();
    }
    KvModsSystem::Destroy();
    // loadMs is the sum over all iterations, while the parse below runs once, so the sum is
    // divided first to compare one load with one parse. With 300 ms over five iterations and a
    // parse of 30 ms, load_ms is 60 and xml_share is 0.5.
    const double perLoadMs = loadMs / static_cast<double>(state.iterations());
    const double parseMs = BenchParseMs(installation.Texts());
    state.counters["load_ms"] = perLoadMs;
    state.counters["xml_parse_ms"] = parseMs;
    state.counters["xml_share"] = parseMs / perLoadMs;
}
BENCHMARK(BM_StartUpLoadingGunsAndItems)->Unit(benchmark::kMillisecond)->Iterations(5);

// A message manager for the data manager to register its handlers with as it starts.
class BenchMessageMgr : public KvGameMessageMgr {
public:
    BenchMessageMgr() {
        SetMaxId(515);
        Initialize();
    }
};

// The sample data set as an installation's "data", copied once. Removed at exit.
class BenchSampleInstallation {
public:
    BenchSampleInstallation() {
        char pattern[] = "/tmp/tess-bench-sample-XXXXXX";
        mRoot = mkdtemp(pattern);
        // The target folder does not exist yet; the recursive copy creates it along with its
        // subfolders.
        std::filesystem::copy(TESS_SAMPLE_DATA_DIR, mRoot / "data", std::filesystem::copy_options::recursive);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mRoot / "data")) {
            // Folders are visited too but add 0, so the counter holds regular files only.
            mFiles += entry.is_regular_file() ? 1 : 0;
        }
    }
    ~BenchSampleInstallation() {
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    std::string GameRoot() const { return PlatGamePath(mRoot.string()); }
    int Files() const { return mFiles; }

private:
    std::filesystem::path mRoot;
    int mFiles = 0;
};

// The data manager's whole start-up loading of the sample data, as the game starts it.
void BM_StartUpLoadingSampleData(benchmark::State& state) {
    static const BenchSampleInstallation installation;
    BenchMessageMgr messages;
    // The global pointer is about to refer to a local object. The old value is put back before the
    // function returns, or the pointer would outlive the manager it refers to.
    KvGameMessageMgr* previous = gKvGameMessageMgr;
    gKvGameMessageMgr = &messages;
    KvDirectories directories;
    directories.SetRoot(KvString(installation.GameRoot().c_str()));
    for (auto _ : state) {
        state.PauseTiming();
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(installation.GameRoot());
        KvModsSystem* mods = KvModsSystem::Create();
        mods->AddMod(KvString("origmiss"), true);
        mods->EnableModByName(KvString("origmiss"));
        mods->SetCurrentMod(KvString("origmiss"));
        mods->ScanMods();
        auto data = std::make_unique<OruDataMgr>();
        data->SetDirectories(&directories);
        state.ResumeTiming();
        const int32_t code = data->Initialize();
        state.PauseTiming();
        // A folder without matching files only logs a line and does not make Initialize fail, so a
        // code of 0 is not proof enough: there must be guns and items as well.
        const bool loaded = code == 0 && data->GetGunCount() > 0 && data->GetHandHeldItemCount() > 0;
        data.reset();
        // The timer is resumed before the loop is left or repeated, so that each pause has its
        // matching resume.
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError("the sample data did not load");
            break;
        }
    }
    gKvGameMessageMgr = previous;
    KvModsSystem::Destroy();
    state.counters["files"] = installation.Files();
}
BENCHMARK(BM_StartUpLoadingSampleData)->Unit(benchmark::kMillisecond)->Iterations(20);

// Actor file names: the same stem with three digits, so the length-times-sum hash puts the 1000
// names into only 28 buckets.
std::vector<std::string> BenchActorNames() {
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        // Adding 1000 and dropping the first digit pads the number with zeros: 7 becomes 1007,
        // then "007", and the name is "mp_007.atr". All names thus have ten characters. Only the
        // digit sum, 0 to 27, varies in their character sum, so "mp_019.atr" and "mp_190.atr"
        // collide in a hash made from length and sum alone.
        std::string digits = std::to_string(1000 + i).substr(1);
        names.push_back("mp_" + digits + ".atr");
    }
    return names;
}

void BM_ActorNameLookupNameTable(benchmark::State& state) {
    const std::vector<std::string> texts = BenchActorNames();
    std::vector<KvString> names;
    // The stored values are the indexes 0 to 999, so they fit 16 bits and none of them equals
    // 0xFFFF.
    KvHashtable<KvString, uint16_t> table(1000, KvString(), 0xFFFF);
    for (size_t i = 0; i < texts.size(); ++i) {
        // The converted names are kept, so the timed loop looks up ready KvStrings and measures no
        // conversion.
        names.emplace_back(texts[i].c_str());
        table.Add(names.back(), static_cast<uint16_t>(i));
    }
    // One flag for each possible result of Hash(1000). Names that share a bucket set the same
    // flag, so the number of set flags is the number of buckets in use.
    std::vector<bool> used(1000);
    for (const KvString& name : names) {
        used[name.Hash(1000)] = true;
    }
    for (auto _ : state) {
        for (const KvString& name : names) {
            benchmark::DoNotOptimize(table.Get(name));
        }
    }
    state.counters["buckets_used"] = static_cast<double>(std::count(used.begin(), used.end(), true));
    // An iteration looks up all 1000 names, so the reported rate is per name and can be compared
    // with the other table's.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ActorNameLookupNameTable)->Unit(benchmark::kMicrosecond);

// The same names and values in the standard container, as the yardstick for the game's own table.
void BM_ActorNameLookupUnorderedMap(benchmark::State& state) {
    const std::vector<std::string> names = BenchActorNames();
    std::unordered_map<std::string, uint16_t> table;
    for (size_t i = 0; i < names.size(); ++i) {
        table.emplace(names[i], static_cast<uint16_t>(i));
    }
    for (auto _ : state) {
        for (const std::string& name : names) {
            benchmark::DoNotOptimize(table.find(name));
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ActorNameLookupUnorderedMap)->Unit(benchmark::kMicrosecond);

} // namespace
