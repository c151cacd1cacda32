// One frame of a dedicated server of the real managers playing the sample rotation's mission,
// with players on the loopback who walk their soldiers, each sending his soldier's state every
// other frame as a player's machine does; the players' own side is not timed. The yardstick is
// the same frame with two players, one a side. The target: sixteen players cost at most 8 times
// two, though each of them is sent 15 soldiers' states instead of one. The counter
// "bytes_per_player_s" is what the server sends each player a second of game time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <string>

#include "game/oru_game_mgr.h"
#include "testsupport/game/bench_game.h"
#include "testsupport/game/playing_players.h"
#include "testsupport/game/running_game.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"

namespace {

constexpr uint32_t kMbFrameMs = 50;

void BM_MissionServerFrame(benchmark::State& state) {
    const auto players = static_cast<int32_t>(state.range(0));
    TsEndKeptBenchGame();
    char startFolder[4096] = {};
    if (!getcwd(startFolder, sizeof startFolder)) {
        state.SkipWithError("no working folder");
        return;
    }
    TsTempDir root;
    TsCopySampleData(root);
    TsFakeTimeSource clock{1000000000ull};
    std::string why;
    if (!TsWriteCrowdedRotation(root, players) || chdir(root.Path().c_str()) != 0) {
        state.SkipWithError("the sample rotation could not be written");
        return;
    }
    if (TsStartLoopbackServer(clock) != 0) {
        why = "the server did not start";
    }
    {
        TsPlayingPlayers playing(clock, kMbFrameMs);
        if (why.empty() && playing.Join(players, why) && playing.StartMission(why)) {
            const uint64_t heardBefore = playing.HeardBytes();
            int64_t frame = 0;
            for (auto _ : state) {
                state.PauseTiming();
                if (frame % 2 == 0) {
                    playing.SendWalks(static_cast<float>(frame) * static_cast<float>(kMbFrameMs) / 1000.0f);
                }
                ++frame;
                state.ResumeTiming();
                playing.ServerFrame();
                state.PauseTiming();
                playing.PlayersFrame();
                state.ResumeTiming();
            }
            const double seconds = static_cast<double>(frame) * kMbFrameMs / 1000.0;
            state.counters["players"] = players;
            state.counters["bytes_per_player_s"] =
                static_cast<double>(playing.HeardBytes() - heardBefore) / players / seconds;
            if (playing.Joined() != players) {
                why = "a player was lost";
            }
        }
        TsStopGame();
    }
    if (chdir(startFolder) != 0 || !why.empty()) {
        state.SkipWithError(why.empty() ? "the working folder could not be restored" : why.c_str());
    }
}
// Each run plays the mission a minute of game time from its start.
BENCHMARK(BM_MissionServerFrame)->Arg(2)->Arg(16)->Iterations(1200)->Unit(benchmark::kMillisecond);

} // namespace
