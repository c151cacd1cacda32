// The reticle's frame (its update from the aim spread and its draw) off-screen, against the same
// quads drawn as a bare colour mesh through the same camera. Each frame ends by reading a pixel
// back, so the rasterising is counted in the frame that asked for it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "data/files/gun_file.h"
#include "display/bench/hud_bench_data.h"
#include "display/hud/reticle.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/mods/mods_system.h"
#include "render/camera/camera.h"
#include "render/objects/color_mesh.h"
#include "testsupport/display/hud_test_world.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

constexpr uint32_t kReticlePass = 3;

const char* const kRifleText =
    "<GunFile>\n\t<ModelFileName>ar.kvm</ModelFileName>\n"
    "\t<MagazineCapacity>30</MagazineCapacity>\n"
    "\t<ReticuleTextureName>ret.kvb</ReticuleTextureName>\n"
    "\t<ReticuleBaseLeft>0</ReticuleBaseLeft>\n\t<ReticuleBaseTop>0</ReticuleBaseTop>\n"
    "\t<ReticuleBaseRight>32</ReticuleBaseRight>\n"
    "\t<ReticuleBaseBottom>32</ReticuleBaseBottom>\n"
    "\t<ReticulePipLeft>40</ReticulePipLeft>\n\t<ReticulePipTop>14</ReticulePipTop>\n"
    "\t<ReticulePipRight>48</ReticulePipRight>\n"
    "\t<ReticulePipBottom>18</ReticulePipBottom>\n"
    "\t<ReticulePipBaseOffset>6</ReticulePipBaseOffset>\n"
    "\t<ReticulePipMaxOffset>40</ReticulePipMaxOffset>\n"
    "\t<WeaponMotionType>1</WeaponMotionType>\n</GunFile>\n";

// A soldier with a rifle whose reticle is a flat picture, on a 640 x 480 off-screen frame.
class ReticleBenchScene {
public:
    ReticleBenchScene() = default;
    ReticleBenchScene(const ReticleBenchScene&) = delete;
    ReticleBenchScene& operator=(const ReticleBenchScene&) = delete;

    bool Open(std::string* error) {
        if (!mFrame.Open(640, 480, error)) {
            return false;
        }
        const TsTempDir& dir = mFrame.GetFolder();
        dir.Write("data/equip/ar.gun", kRifleText);
        dir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
        mFrame.WriteTexture("ret.kvb", 64, 32, std::vector<uint32_t>(64 * 32, 0xFFFFFFFFu));
        mFrame.WriteTexture("reticle_misc.kvb", 256, 128, std::vector<uint32_t>(256 * 128, 0xFFFFFFFFu));
        mFrame.ScanSources();
        if (!mData.Open(dir.Path(), error)) {
            return false;
        }
        mSoldier = std::make_unique<HudTestHuman>();
        mSoldier->mInventory.AddFirearmById(0, mData.Get().FindGunIndex(KvString("ar.gun")), 3);
        mWorld.mHumans[1] = mSoldier.get();
        mWorld.mViewed = 1;
        mReticle.Build();
        mReticle.Update(0.25f, false);
        if (mReticle.GetMode() != OruHudReticle::kModeFirearm) {
            *error = "the rifle's reticle is not drawn";
            return false;
        }
        return true;
    }
    // What the display does each frame: the camera's spread, which moves the pips every frame
    // here, then the draw.
    void ReticleFrame() {
        mSpread = mSpread > 0.5f ? 0.1f : mSpread + 0.05f;
        mReticle.Update(mSpread, false);
        mReticle.Draw();
        EndFrame();
    }
    std::unique_ptr<KvColorMesh> CopyQuads() const { return mReticle.GetBaseMesh().Clone(); }
    void BareFrame(KvColorMesh& mesh) {
        KvCamera* camera = gIOruDisplayMgr->GetOverlayCamera();
        camera->ApplyToRenderer();
        mesh.Draw(camera, kReticlePass);
        EndFrame();
    }
    void BeginFrame() {
        mFrame.BeginFrame();
        EndFrame();
    }
    void Dump(const std::string& tag) const { mFrame.Dump(tag); }

private:
    void EndFrame() { benchmark::DoNotOptimize(mFrame.Pixel(320, 240)); }

    TsUIFrame mFrame;
    TsRecordingMessageMgr mMessages;
    HudBenchData mData;
    std::unique_ptr<HudTestHuman> mSoldier;
    HudTestWorld mWorld;
    OruHudReticle mReticle{mWorld};
    float mSpread = 0.1f;
};

void BM_ReticleFrame(benchmark::State& state) {
    ReticleBenchScene scene;
    std::string error;
    if (!scene.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    scene.BeginFrame();
    for (auto _ : state) {
        scene.ReticleFrame();
    }
    scene.BeginFrame();
    scene.ReticleFrame();
    scene.Dump("reticle_bench");
}
BENCHMARK(BM_ReticleFrame)->Unit(benchmark::kMicrosecond);

// The yardstick: the reticle's five quads as they stand, drawn without the reticle.
void BM_ReticleBareQuads(benchmark::State& state) {
    ReticleBenchScene scene;
    std::string error;
    if (!scene.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::unique_ptr<KvColorMesh> quads = scene.CopyQuads();
    scene.BeginFrame();
    for (auto _ : state) {
        scene.BareFrame(*quads);
    }
    scene.BeginFrame();
    scene.BareFrame(*quads);
    scene.Dump("reticle_bare_bench");
}
BENCHMARK(BM_ReticleBareQuads)->Unit(benchmark::kMicrosecond);

} // namespace
