// The pregame's periodic refresh with all 64 player slots filled (the launch button, the
// readiness counter, the player list with its markers and one platoon's nine rows), against a
// single plain walk over the same slot records that turns each into what a roster line shows
// of it: its name, widened and cut to its field, and its readiness.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/objects/object_factory.h"
#include "net/game/oru_network_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/ui/lobby_state.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/framework/root_container.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/mp_pregame.h"

namespace {

constexpr int32_t kSlots = 64;

// A lobby of 64 players, a quarter of them placed in platoon 1 to 4, a third of them ready;
// this machine is slot 1, the server slot 0.
struct BenchLobby {
    BenchLobby() {
        gIOruStateMgr = &state;
        gKvRecipientGroups = &rules;
        gKvGameRulesMgr = &rules;
        rules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000);
        rules.SetLocalPlayer(1);
        rules.SetGroupOwner(1, 0);
        gKvNetworkMgr = &network;
        gIOruNetworkMgr = &network;
        network.Initialize();
        for (int8_t slot = 0; slot < kSlots; ++slot) {
            auto* record = new OruPlayerInfo();
            record->mSystemId = slot;
            record->mUserName = ("Player " + std::to_string(slot)).c_str();
            record->mReady = slot % 3 == 0;
            if (slot % 4 == 1 && slot / 4 < 9 * MPPCPregame::kPlatoons) {
                const int32_t place = slot / 4;
                record->mPlatoon = place / 9 + 1;
                record->mFireTeam = place % 9 / 3 + 1;
                record->mPosition = place % 3 + 1;
                record->mAssigned = true;
            }
            TsJoinLobbySlot(network, record);
        }
        SamplePregameScreens(root);
        screen = dynamic_cast<MPPCPregame*>(root.FindChild(u"MULTI_PREGAME"));
        root.CreateGraphics();
        screen->SetVisible(true);
    }
    ~BenchLobby() {
        root.CloseAllScreens();
        gKvNetworkMgr = nullptr;
        gIOruNetworkMgr = &OruDefaultNetworkMgr::Instance();
        gKvGameRulesMgr = nullptr;
        gKvRecipientGroups = nullptr;
        gIOruStateMgr = &OruDefaultStateMgr::Instance();
    }

    TsLobbyStateMgr state;
    KvGameRulesMgr rules;
    OruNetworkMgr network;
    KvRootContainer root;
    MPPCPregame* screen = nullptr;
};

BenchLobby& Lobby() {
    static BenchLobby lobby;
    return lobby;
}

void BM_PregameRosterRefresh(benchmark::State& state) {
    BenchLobby& lobby = Lobby();
    if (!lobby.screen || lobby.network.CountFilledSlots() != kSlots) {
        state.SkipWithError("the lobby is not full");
        return;
    }
    for (auto _ : state) {
        lobby.screen->RefreshLobby();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PregameRosterRefresh);

void BM_PlainWalkOfTheSlotRecords(benchmark::State& state) {
    BenchLobby& lobby = Lobby();
    for (auto _ : state) {
        int32_t ready = 0;
        int32_t units = 0;
        for (int32_t s = 0; s < kSlots; ++s) {
            const KvPlayerInfo* info = lobby.network.GetSlotPlayerInfo(s);
            if (!info || info->GetClassId() != kClassId_OruPlayerInfo) {
                continue;
            }
            const auto* player = static_cast<const OruPlayerInfo*>(info);
            ready += player->mReady ? 1 : 0;
            const KvWString shown =
                MPPCClientJoin::PeerText(player->mUserName, MPPCClientJoin::kPlayerNameLength);
            units += shown.Length();
        }
        benchmark::DoNotOptimize(ready);
        benchmark::DoNotOptimize(units);
    }
}
BENCHMARK(BM_PlainWalkOfTheSlotRecords);

} // namespace
