#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "render/device/headless_renderer.h"
#include "render/renderer/renderer.h"
#include "scene/world/world_scene.h"
#include "testsupport/effects/frame_call_recorder.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

const std::vector<std::string> kDrawnFrame = {"Update",
                                              "BeginSceneEffects",
                                              "DrawWorldEffects",
                                              "ApplyProjectileLights",
                                              "DrawWeatherAndHalos",
                                              "EndSceneEffects",
                                              "DrawScreenOverlays"};

// The training mission on the sample data, in a game started with the command line.
class EffectsGameTest : public TsRunningGameTest {
protected:
    void StartTraining(const char* commandLine) {
        TsCopySampleData(mRoot);
        EnterFolder();
        if (std::string(commandLine).empty()) {
            ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        } else {
            ASSERT_EQ(StartGame(commandLine), 0) << mLog.Text();
        }
        gOruGameMgr->Start();
        gOruGameMgr->Reset(0);
        TsLoadMissionFile("training_yard.mis");
        ASSERT_NE(gKvWorldScene, nullptr) << mLog.Text();
        ASSERT_NE(gOruEffectsMgr, nullptr);
    }
    static void PostMissionLoaded() { KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_MissionLoaded)); }
    static std::vector<uint8_t> EffectsSection() {
        KvBinaryWriter out;
        gOruEffectsMgr->Write(out);
        return out.Bytes();
    }
};

// The mission's load posts 376, which builds the pools and overlays; another 376 builds nothing
// again until the final reset gives them back. Every frame the display makes the effects
// manager's calls in their order with its scene camera.
TEST_F(EffectsGameTest, TheTrainingMissionLoadsTheEffectsOnceAndEachFrameMakesTheDisplaysCalls) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    OruEffectsMgr& effects = *gOruEffectsMgr;
    ASSERT_TRUE(effects.AreResourcesLoaded()) << mLog.Text();
    ASSERT_EQ(effects.GetBulletHoles().size(), 200u);
    const KvMemoryPool<MuzzleFlashRecord>* flashes = effects.GetMuzzleFlashPool();
    PostMissionLoaded();
    EXPECT_EQ(effects.GetMuzzleFlashPool(), flashes) << "loaded once";
    effects.Reset(false, true);
    EXPECT_FALSE(effects.AreResourcesLoaded());
    PostMissionLoaded();
    EXPECT_TRUE(effects.AreResourcesLoaded());
    EXPECT_EQ(effects.GetBulletHoles().size(), 200u);
    EXPECT_EQ(effects.GetDebris().size(), 50u);
    EXPECT_EQ(effects.GetCasings().size(), 30u);
    ASSERT_NE(effects.GetMuzzleFlashPool(), nullptr);
    EXPECT_EQ(effects.GetMuzzleFlashPool()->GetBlockCount() * OruEffectsMgr::kMuzzleFlashesPerBlock, 16);
    EXPECT_EQ(effects.GetEffectManager().GetLoaderCount(), 96);

    gIOruDisplayMgr->SetCameraPosition(KvVector3(-8.0f, -0.5f, 2.0f));
    gIOruDisplayMgr->SetCameraDirection(KvVector3(1.0f, 0.0f, -0.25f));
    gIOruDisplayMgr->SetCameraUp(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetCameraFov(0.7853982f);
    {
        TsFrameCallRecorder recorder(&effects);
        std::vector<std::string> first = {"SetUpMapEffects"};
        first.insert(first.end(), kDrawnFrame.begin(), kDrawnFrame.end());
        for (const auto& expected : {first, kDrawnFrame, kDrawnFrame}) {
            recorder.mCalls.clear();
            recorder.mCameras.clear();
            gOruGameMgr->Update();
            EXPECT_EQ(recorder.mCalls, expected);
            for (size_t i = 0; i < recorder.mCalls.size(); ++i) {
                const std::string& call = recorder.mCalls[i];
                if (call == "Update" || call.rfind("Draw", 0) == 0 || call == "ApplyProjectileLights") {
                    EXPECT_EQ(recorder.mCameras[i], call == "DrawScreenOverlays"
                                                        ? gOruDisplayMgr->GetOverlayCamera()
                                                        : gOruDisplayMgr->GetMainCamera())
                        << call;
                }
            }
        }
        EXPECT_TRUE(effects.IsMapSetUp());
    }
    EXPECT_EQ(gOruEffectsMgr, &effects);
    TsDumpFrame(*renderer, "effects_training", true);
    // Nothing of the effects is missing from the sample or said to fail.
    for (const char* line : {"EffectManager::", "OruEffectsMgr", "Could not find file sphere_billboard",
                             "Unable to find white.kvb"}) {
        EXPECT_FALSE(mLog.Contains(line)) << line;
    }
}

// A dedicated server sets the map's effects up and updates them, and draws nothing.
TEST_F(EffectsGameTest, UnderAutoServeTheDisplayOnlySetsUpAndUpdatesTheEffects) {
    ASSERT_NO_FATAL_FAILURE(StartTraining("-autoserve"));
    EXPECT_NE(dynamic_cast<KvHeadlessRenderer*>(gKvRenderer), nullptr) << "nothing to draw with";
    TsFrameCallRecorder recorder(gOruEffectsMgr);
    gOruGameMgr->Update();
    gOruGameMgr->Update();
    const std::vector<std::string> expected = {"SetUpMapEffects", "Update", "Update"};
    EXPECT_EQ(recorder.mCalls, expected);
}

// The console's save and load give the effects section back byte for byte: rain, the owner-id
// counter and the live instances with their classes and serials.
TEST_F(EffectsGameTest, SaveAndLoadGiveTheEffectsSectionBackByteForByte) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    OruEffectsMgr& effects = *gOruEffectsMgr;
    gOruGameMgr->Update();
    KvGameMessage* weather = KvGameMessage::Create(kMsgID_Weather);
    weather->AddInt(1);
    weather->AddFloat(0.5f);
    weather->AddFloat(0.0f);
    KvPostToLocalPlayer(weather);
    ASSERT_NE(effects.GetWeatherEffect(), nullptr);
    effects.SetNodeIdCounter(12);
    EffectManager& catalogue = effects.GetEffectManager();
    catalogue.CreateParticleEffect(57, ParticleEffectArgs())->mKeep = 1;
    catalogue.CreateDecal(3, DecalArgs());
    catalogue.CreateProjectileLight(1, ProjectileLightArgs());
    const std::vector<uint8_t> before = EffectsSection();

    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame effects.sav"));
    const std::string saved = mRoot.Read("data/save/game/effects.sav");
    ASSERT_NE(saved.find(std::string(before.begin(), before.end())), std::string::npos) << mLog.Text();

    effects.SetWeather(2);
    effects.SetNodeIdCounter(0);
    catalogue.ReleaseAllInstances(false);
    catalogue.CreateLight(0, LightArgs());
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame effects.sav"));
    EXPECT_FALSE(TsSampleRunLoggedFailure(mLog.Text())) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("the load fails")) << mLog.Text();
    const std::vector<uint8_t> after = EffectsSection();
    EXPECT_EQ(after, before);
    EXPECT_EQ(catalogue.GetPool<LightInstance>().GetLiveCount(), 0);
}

} // namespace
