// The multiplayer menu's periodic redraw of its table of LAN servers with 64 answered servers
// (the answered ones counted, a page of rows filled from their records, the page buttons and the
// picked row), against a plain walk over the same 64 records that copies each into the texts a
// row shows of it: its name cut to its field, its ping, game type, players, status and mods. The
// plain copy runs over all 64 servers, and over the 12 of one page, which is all a refresh fills.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/text/str_mgr.h"
#include "testsupport/net/server_list.h"
#include "testsupport/platform/temp_dir.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/framework/root_container.h"
#include "ui/screens/mp_host_join.h"
#include "ui/screens/server_browser.h"

namespace {

constexpr int32_t kServers = 64;

// The sample's multiplayer menu and texts, showing a LAN list of 64 servers that all answered,
// the fifth of them picked.
struct BenchServers {
    BenchServers() {
        for (const auto& [name, bytes] : SampleStringFiles()) {
            folder.Write(name, std::string(bytes.begin(), bytes.end()));
        }
        CreateStrMgr();
        loaded = GetStrMgr()->LoadBinary(folder.File("strings.res").c_str());
        for (int32_t i = 0; i < kServers; ++i) {
            OruGameInfo& game = list.Add("10.0.0." + std::to_string(i + 1) + ":2348",
                                         ("Ridge patrol server number " + std::to_string(i)).c_str());
            game.mPingTime = static_cast<uint32_t>(20 + i);
            game.mNumPlayers = static_cast<uint32_t>(i % 16);
            game.mLobbyConfig = 2 + i % 3;
            game.mServerStatus = 1 + i % 4;
            game.mActiveMod = KvString(i % 2 ? "\\mods\\tanks,\\mods\\winter" : "");
            game.mPlayerPasswordRequired = i % 5 == 0;
        }
        root.AddChild(SampleMpMenu());
        menu = dynamic_cast<MPPCHostJoinMenu*>(root.FindChild(u"MULTI_SETUP"));
        if (!menu) {
            return;
        }
        root.Initialize();
        root.UpdateLayout();
        root.CreateGraphics();
        menu->UseServerList(&list);
        menu->RefreshTable();
    }
    ~BenchServers() { DestroyStrMgr(); }

    TsTempDir folder;
    bool loaded = false;
    TsServerList list;
    KvRootContainer root;
    MPPCHostJoinMenu* menu = nullptr;
};

BenchServers& Servers() {
    static BenchServers servers;
    return servers;
}

void BM_ServerTableRefresh(benchmark::State& state) {
    BenchServers& servers = Servers();
    if (!servers.loaded || !servers.menu || !servers.menu->IsServerListMode() ||
        servers.menu->GetValidCount() != kServers || servers.menu->GetShownRows() != UIServerBrowser::kRows) {
        state.SkipWithError("the menu does not show a full page of the 64 servers");
        return;
    }
    for (auto _ : state) {
        servers.menu->RefreshTable();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ServerTableRefresh);

void BM_PlainCopyOfTheServersTexts(benchmark::State& state) {
    BenchServers& servers = Servers();
    std::array<std::array<KvWString, 6>, kServers> rows;
    const auto copied = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        for (int32_t i = 0; i < copied; ++i) {
            const auto* game = static_cast<const OruGameInfo*>(servers.list.GetGameInfo(i, false));
            std::array<KvWString, 6>& row = rows[static_cast<size_t>(i)];
            row[0] = UIServerBrowser::PeerText(game->mGameName, UIServerBrowser::kServerNameLength);
            row[1] = KvWString(std::to_string(game->mPingTime).c_str());
            row[2] = UIServerBrowser::Text(UIServerBrowser::kTextModes +
                                           static_cast<uint32_t>(game->mLobbyConfig));
            row[3] = KvWString(
                (std::to_string(game->mNumPlayers) + "/" + std::to_string(game->mMaxPlayers)).c_str());
            row[4] = UIServerBrowser::Text(UIServerBrowser::kTextStatusFirst +
                                           static_cast<uint32_t>(game->mServerStatus - 1));
            row[5] = UIServerBrowser::ModNames(game->mActiveMod);
        }
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopyOfTheServersTexts)->Arg(kServers)->Arg(UIServerBrowser::kRows);

} // namespace
