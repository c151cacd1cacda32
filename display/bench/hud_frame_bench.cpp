// A frame of the HUD's weapon panel and message list, updated and drawn off-screen, against the
// same quads drawn as bare colour meshes through the same camera. Each frame ends by reading a
// pixel back: left queued, the rasterising lands on whichever frame the driver throttles, and
// the times swing several-fold from run to run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "data/files/inventory.h"
#include "data/files/kit_firearm.h"
#include "display/bench/hud_bench_data.h"
#include "display/hud/message_list.h"
#include "display/hud/weapon_panel.h"
#include "foundation/files/file_name.h"
#include "foundation/strings/wide_string.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/mods/mods_system.h"
#include "render/camera/camera.h"
#include "render/objects/color_mesh.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/render/recording_font_mgr.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr uint32_t kHudPass = 3;
// A pixel of the panel's plate, read back to end each frame.
constexpr uint32_t kPlateX = 560;
constexpr uint32_t kPlateY = 425;

const char* const kGunText = "<GunFile>\n\t<ModelFileName>ar.kvm</ModelFileName>\n"
                             "\t<NameToken>TOKEN_AR</NameToken>\n\t<Weight>3</Weight>\n"
                             "\t<MagazineCapacity>30</MagazineCapacity>\n"
                             "\t<MagazineWeight>0.5</MagazineWeight>\n\t<Selective>\n"
                             "\t\t<SelectiveOption RateOfFire = \"600\"/>\n"
                             "\t\t<SelectiveOption RateOfFire = \"700\"/>\n\t</Selective>\n"
                             "\t<WeaponMotionType>0</WeaponMotionType>\n</GunFile>\n";
const char* const kChargeText = "<HandHeldItemFile>\n\t<NameToken>CHARGE</NameToken>\n"
                                "\t<Weight>1.5</Weight>\n\t<Type>1</Type>\n"
                                "\t<ModelFileName>charge.kvm</ModelFileName>\n</HandHeldItemFile>\n";

std::vector<uint32_t> Flat(uint32_t width, uint32_t height, uint32_t argb) {
    return std::vector<uint32_t>(size_t{width} * height, argb);
}

// A soldier's kit (a rifle in slot 0, a charge in slot 3) in an installation whose textures are
// flat pictures, on a 640 x 480 off-screen frame, with a full message list and a panel that has
// shown its first selection.
class HudBenchScene {
public:
    HudBenchScene() = default;
    HudBenchScene(const HudBenchScene&) = delete;
    HudBenchScene& operator=(const HudBenchScene&) = delete;

    bool Open(std::string* error) {
        if (!mFrame.Open(kWidth, kHeight, error)) {
            return false;
        }
        const TsTempDir& dir = mFrame.GetFolder();
        dir.Write("data/equip/ar.gun", kGunText);
        dir.Write("data/equip/charge.itm", kChargeText);
        dir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
        mFrame.WriteTexture("hud.kvb", 256, 256, Flat(256, 256, 0xC0FFFFFFu));
        mFrame.WriteTexture("ar.kvb", 32, 16, Flat(32, 16, 0xFFFF00FFu));
        mFrame.WriteTexture("charge.kvb", 32, 16, Flat(32, 16, 0xFF00FFFFu));
        mFrame.ScanSources();
        if (!mData.Open(dir.Path(), error)) {
            return false;
        }
        mInventory = std::make_unique<Inventory>();
        mInventory->AddFirearmById(0, mData.Get().FindGunIndex(KvString("ar.gun")), 3);
        mInventory->AddHandHeldItemByName(3, KvFileName("charge.itm"), 2);
        if (!dynamic_cast<KitFirearm*>(mInventory->GetItem(0))) {
            *error = "the rifle is not in the kit";
            return false;
        }
        for (int i = 0; i < OruHudMessageList::kMaxLines; ++i) {
            mList.Add(KvWString(("Bravo team: moving to the north ridge, " + std::to_string(i)).c_str()), 0,
                      KvColor::Yellow);
        }
        mPanel.SetSelection(0, 0);
        return true;
    }
    // What the display does for the HUD each frame: the camera's selection, then the panel and
    // the list drawn, the texts queued for the font manager.
    void HudFrame() {
        mFonts.mNormalized.clear();
        mPanel.SetSelection(0, 0);
        mPanel.Draw();
        mList.Draw();
        EndFrame();
    }
    // The rifle fires a round each frame, so the panel rewrites its quads every frame.
    void FiringHudFrame() {
        KitFirearm& rifle = Rifle();
        if (mInventory->GetRounds(0) == 0) {
            rifle.Refill();
        }
        rifle.UseRound();
        HudFrame();
    }

    // The panel's quads as they stand, copied into meshes of their own.
    std::vector<std::unique_ptr<KvColorMesh>> CopyQuads() const {
        std::vector<std::unique_ptr<KvColorMesh>> meshes;
        meshes.push_back(mPanel.GetMainMesh().Clone());
        for (int32_t slot = 0; slot < OruHudWeaponPanel::kSlotCount; ++slot) {
            if (!mPanel.GetIconMesh(slot).mHidden) {
                meshes.push_back(mPanel.GetIconMesh(slot).Clone());
            }
        }
        meshes.push_back(mPanel.GetLabelMesh().Clone());
        return meshes;
    }
    void BareFrame(const std::vector<std::unique_ptr<KvColorMesh>>& meshes) {
        KvCamera* camera = gIOruDisplayMgr->GetOverlayCamera();
        camera->ApplyToRenderer();
        for (const auto& mesh : meshes) {
            mesh->Draw(camera, kHudPass);
        }
        EndFrame();
    }

    uint32_t IconLoads() const { return mPanel.GetIconLoadCount(); }
    size_t QueuedTexts() const { return mFonts.mNormalized.size(); }
    // Cleared, and nothing left queued from before, so no frame pays for another's drawing.
    void BeginFrame() {
        mFrame.BeginFrame();
        EndFrame();
    }
    void Dump(const std::string& tag) const { mFrame.Dump(tag); }

private:
    void EndFrame() { benchmark::DoNotOptimize(mFrame.Pixel(kPlateX, kPlateY)); }
    KitFirearm& Rifle() { return *dynamic_cast<KitFirearm*>(mInventory->GetItem(0)); }

    TsUIFrame mFrame;
    TsRecordingFontMgr mFonts;
    TsRecordingMessageMgr mMessages;
    HudBenchData mData;
    std::unique_ptr<Inventory> mInventory;
    OruHudMessageList mList;
    OruHudWeaponPanel mPanel{[this] { return mInventory.get(); }};
};

void BM_HudFrame(benchmark::State& state) {
    HudBenchScene scene;
    std::string error;
    if (!scene.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    scene.BeginFrame();
    for (auto _ : state) {
        scene.HudFrame();
    }
    state.counters["texts"] = static_cast<double>(scene.QueuedTexts());
    scene.BeginFrame();
    scene.HudFrame();
    scene.Dump("hud_frame_bench");
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);

void BM_HudFiringFrame(benchmark::State& state) {
    HudBenchScene scene;
    std::string error;
    if (!scene.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const uint32_t loads = scene.IconLoads();
    scene.BeginFrame();
    for (auto _ : state) {
        scene.FiringHudFrame();
    }
    state.counters["rebuilds"] = benchmark::Counter(static_cast<double>(scene.IconLoads() - loads),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HudFiringFrame)->Unit(benchmark::kMicrosecond);

// The yardstick: the panel's quads, copied once, drawn as plain colour meshes.
void BM_BareColorMeshFrame(benchmark::State& state) {
    HudBenchScene scene;
    std::string error;
    if (!scene.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<std::unique_ptr<KvColorMesh>> meshes = scene.CopyQuads();
    scene.BeginFrame();
    for (auto _ : state) {
        scene.BareFrame(meshes);
    }
    scene.BeginFrame();
    scene.BareFrame(meshes);
    scene.Dump("bare_color_mesh_bench");
}
BENCHMARK(BM_BareColorMeshFrame)->Unit(benchmark::kMicrosecond);

} // namespace
