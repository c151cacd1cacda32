// Filling the saved games' list from a folder of 200 saves (search, header reads, the context's
// filter, the newest-first order, the rows), against a plain listing of the same folder that
// reads each header and keeps it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/streams/binary_writer.h"
#include "framework/options/directories.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"
#include "platform/files/read_file.h"
#include "state/game_state_mgr.h"
#include "state/saves/save_game.h"
#include "testsupport/platform/temp_dir.h"
#include "ui/controls/selector.h"
#include "ui/screens/load_menu.h"

namespace {

constexpr int32_t kSaves = 200;

// A game folder of 200 quick-mission saves, the state manager's folders rooted in it.
struct SaveFolder {
    SaveFolder() {
        state.CreateDirectories();
        state.GetDirectories()->SetRoot(KvString(PlatGamePath(folder.Path()).c_str()));
        gKvGameStateMgr = &state;
        for (int32_t i = 0; i < kSaves; ++i) {
            SaveGameHeader header;
            header.mTitle = KvWString(("Save " + std::to_string(i)).c_str());
            header.mMissionFileName = KvFileName("ridge.mis");
            KvBinaryWriter out;
            WriteSaveGameHeader(out, header);
            // A save's body follows its header; a few kilobytes, as a small mission writes.
            folder.Write("data/save/game/save" + std::to_string(i) + ".sav",
                         std::string(out.Bytes().begin(), out.Bytes().end()) + std::string(4096, 'x'));
        }
        pattern = std::string(state.GetDirectories()->mSavedGames.Chars()) + "\\*.sav";
    }
    ~SaveFolder() { gKvGameStateMgr = nullptr; }

    TsTempDir folder;
    KvGameStateMgr state;
    std::string pattern;
};

SaveFolder& Folder() {
    static SaveFolder folder;
    return folder;
}

void BM_FillSaveList(benchmark::State& state) {
    SaveFolder& folder = Folder();
    UISelector list;
    std::vector<SaveListEntry> entries;
    for (auto _ : state) {
        FillSaveList(entries, &list);
        benchmark::DoNotOptimize(entries.data());
    }
    if (entries.size() != kSaves) {
        state.SkipWithError("not every save listed");
    }
    (void)folder;
}
BENCHMARK(BM_FillSaveList);

void BM_PlainListingWithHeaders(benchmark::State& state) {
    SaveFolder& folder = Folder();
    std::vector<SaveGameHeader> headers;
    for (auto _ : state) {
        headers.clear();
        PlatFileSearch search;
        PlatFindData file;
        const std::string folderPath = folder.pattern.substr(0, folder.pattern.size() - 6);
        for (bool more = search.First(folder.pattern, file); more; more = search.Next(file)) {
            std::vector<uint8_t> bytes;
            const std::string path = folderPath + "\\" + file.mName;
            if (PlatReadWholeFile(path, kMaxSaveFileBytes, bytes)) {
                KvBinaryReader in(bytes.data(), bytes.size(), path);
                headers.emplace_back();
                ReadSaveGameHeader(in, headers.back());
            }
        }
        search.Close();
        benchmark::DoNotOptimize(headers.data());
    }
}
BENCHMARK(BM_PlainListingWithHeaders);

} // namespace
