// The frame of the training yard through the rifleman's eyes, as the simulation camera has it
// drawn: world, effects, sky, screen effects, the HUD, the reticle and every soldier's name over
// his head; against the world scene alone from the same view, in the same run. Each frame ends
// by reading a pixel back: left queued, the rasterising lands on whichever frame the driver
// throttles. The target: the whole frame within 1.2 times the scene alone.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>

#include "display/display_switches.h"
#include "display/oru_display_mgr.h"
#include "foundation/maths/random.h"
#include "framework/messages/game_message.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "scene/world/world_scene.h"
#include "simulation/simulation_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/bench_game.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The soldiers and the rain draw from the global generator: one seed before the game starts puts
// the same yard in every run, so runs and builds draw the same frames.
const char* SeededYardCommandLine() {
    GetGlobalRandom().Seed(7);
    return "-mission training_yard.mis -toe alpha_company.toe";
}

// The yard started as a player starts it, drawing off-screen, the camera settled behind the
// team leader's eyes.
class FrameBenchYard : public TsBenchGame {
public:
    FrameBenchYard() : TsBenchGame(SeededYardCommandLine()) {
        if (!mStarted) {
            return;
        }
        int settled = 0;
        for (int frame = 0; frame < 200 && settled < 40; ++frame) {
            mClock.AdvanceMs(50);
            gOruGameMgr->Update();
            settled += gOruSimulationMgr->IsMissionStarted() ? 1 : 0;
        }
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        if (settled < 40 || !mRenderer || !gKvWorldScene) {
            mError = "the yard's mission did not come to run";
            mRenderer = nullptr;
        }
        gKvDisplaySwitches.mDebugNames = 1;
        gKvDisplaySwitches.mRangeReadout = 1;
    }

    KvGLRenderer* GetRenderer() const { return mRenderer; }

private:
    KvGLRenderer* mRenderer = nullptr;
};

FrameBenchYard& Yard() {
    return TsBenchGameOf<FrameBenchYard>();
}

void RenderFrames(benchmark::State& state, bool noHud) {
    KvGLRenderer* renderer = Yard().GetRenderer();
    if (!renderer) {
        state.SkipWithError(Yard().GetError().c_str());
        return;
    }
    static bool dumped = false;
    for (auto _ : state) {
        gOruDisplayMgr->BeginFrame();
        gOruDisplayMgr->RenderFrame(noHud);
        gOruDisplayMgr->EndFrame();
        benchmark::DoNotOptimize(renderer->ReadPixel(320, 300));
        // The first frame the run draws, when TESS_FRAME_DUMP is set: to look at, and to compare
        // byte for byte between two builds run with the same filter (the rain moves on with
        // every frame after it).
        if (!dumped) {
            dumped = true;
            TsDumpFrame(*renderer, noHud ? "frame_without_hud" : "frame_with_hud", true);
        }
    }
}

void BM_RenderFrameWithHud(benchmark::State& state) {
    RenderFrames(state, false);
}
BENCHMARK(BM_RenderFrameWithHud)->Unit(benchmark::kMillisecond);

// The same frame stopped after the screen effects: what the HUD and the labels add is the
// difference to the one above.
void BM_RenderFrameWithoutHud(benchmark::State& state) {
    RenderFrames(state, true);
}
BENCHMARK(BM_RenderFrameWithoutHud)->Unit(benchmark::kMillisecond);

// The yardstick: every room of the world from the same view, nothing over it.
void BM_RenderSceneOnly(benchmark::State& state) {
    KvGLRenderer* renderer = Yard().GetRenderer();
    if (!renderer) {
        state.SkipWithError(Yard().GetError().c_str());
        return;
    }
    // The yardstick leaves the scene drawing every room, as it is meant to; the game never draws
    // it, so the frames measured after it get the flag back as the game has it.
    const uint32_t allRooms = gKvWorldScene->mFlags & KvWorldScene::kDrawAllRooms;
    for (auto _ : state) {
        gOruDisplayMgr->RenderSceneOnly();
        benchmark::DoNotOptimize(renderer->ReadPixel(320, 300));
    }
    gKvWorldScene->mFlags = (gKvWorldScene->mFlags & ~KvWorldScene::kDrawAllRooms) | allRooms;
}
BENCHMARK(BM_RenderSceneOnly)->Unit(benchmark::kMillisecond);

} // namespace
