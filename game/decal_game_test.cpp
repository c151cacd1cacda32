#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "effects/catalogue/decal_instance.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/manager/oru_effects_mgr.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/objects/geometry_object.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

struct DecalChannels {
    int r, g, b;
    int Sum() const { return r + g + b; }
};

// The middle of the court's puddle, on its water.
const KvVector3 kPuddle(-17.5f, -16.5f, 0.02f);

// The training mission drawn off-screen by the game's own frame, looking down on the puddle in
// the court's south-west corner.
class DecalGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDrawnYard());
        ASSERT_TRUE(gOruEffectsMgr->AreResourcesLoaded()) << mLog.Text();
        for (KvWorldRoom* room : gKvWorldScene->mRooms) {
            if (room && room->GetName().EqualsChars("3")) {
                mCourt = room;
            }
        }
        ASSERT_NE(mCourt, nullptr);
        const KvVector3 eye = kPuddle + KvVector3(2.5f, 2.5f, 4.0f);
        gIOruDisplayMgr->SetCameraPosition(eye);
        gIOruDisplayMgr->SetCameraLookDirection(kPuddle - eye);
        gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
        gIOruDisplayMgr->SetFieldOfView(0.7853982f);
        gIOruDisplayMgr->SetCameraRoom(mCourt);
        RunFrame();
        RunFrame();
    }

    void RunFrame() {
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
    }

    DecalChannels Presented(const KvVector3& point) const {
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(point, screen);
        const uint32_t argb = mRenderer->ReadPresentedPixel(static_cast<uint32_t>(std::lround(screen[0])),
                                                            static_cast<uint32_t>(std::lround(screen[1])));
        return {static_cast<int>((argb >> 16) & 255), static_cast<int>((argb >> 8) & 255),
                static_cast<int>(argb & 255)};
    }

    KvWorldRoom* mCourt = nullptr;
};

// A foot's splash thrown down onto the court takes only its water, where the projector points:
// the ring it shows brightens the puddle under it, and the earth beside the puddle and the
// water outside the ring's square are left as they were.
TEST_F(DecalGameTest, ASplashBlendsOverThePuddleWhereTheProjectorPoints) {
    // Points out from the splash's middle, on which its spreading ring lies somewhere.
    std::vector<KvVector3> across;
    for (int k = 0; k < 15; ++k) {
        across.push_back(kPuddle + KvVector3(0.05f * static_cast<float>(k), 0.0f, 0.0f));
    }
    const KvVector3 farWater = kPuddle + KvVector3(-1.2f, 1.2f, 0.0f);
    const KvVector3 earth = kPuddle + KvVector3(0.0f, -2.0f, -0.02f);
    TsDumpFrame(*mRenderer, "decal_off", true);
    std::vector<DecalChannels> before;
    for (const KvVector3& p : across) {
        before.push_back(Presented(p));
    }
    const DecalChannels farBefore = Presented(farWater);
    const DecalChannels earthBefore = Presented(earth);

    // As a foot's splash is laid: 0.75 m round the point, straight down.
    EffectInstance* made =
        gIOruEffectsMgr->CreateDecal(kPuddle + KvVector3(0.0f, 0.0f, 0.2f), KvVector3(0.0f, 0.0f, -1.0f),
                                     mCourt, 0, nullptr, 8, 0.75f, 0.75f, 0.1f, 1.0f, 0.0f);
    ASSERT_NE(made, nullptr) << mLog.Text();
    auto* splash = static_cast<DecalInstance*>(made);
    ASSERT_NE(splash->mDecalMesh, nullptr) << "the puddle's water takes it";
    for (const KvVector3& p : splash->mDecalMesh->mPositions) {
        EXPECT_NEAR(p.z, 0.02f, 1e-4f) << "only the water, never the earth under it";
    }
    ASSERT_EQ(splash->mFrameCount, 4u) << mLog.Text();
    // Into its second frame, whose ring has spread to 0.4 of its radius.
    for (int k = 0; k < 8; ++k) {
        RunFrame();
    }
    ASSERT_TRUE(gOruEffectsMgr->GetEffectManager().GetPool<DecalInstance>().IsLive(splash));
    TsDumpFrame(*mRenderer, "decal_on", true);
    int brightest = 0;
    int rise = 0;
    for (size_t k = 0; k < across.size(); ++k) {
        const int gained = Presented(across[k]).Sum() - before[k].Sum();
        if (gained > rise) {
            rise = gained;
            brightest = static_cast<int>(k);
        }
    }
    EXPECT_GT(rise, 60) << "at " << 0.05f * static_cast<float>(brightest) << " m";
    const DecalChannels ring = Presented(across[static_cast<size_t>(brightest)]);
    EXPECT_LE(ring.r, ring.b) << "the ring's pale blue over the water";
    EXPECT_NEAR(Presented(farWater).Sum(), farBefore.Sum(), 3);
    EXPECT_NEAR(Presented(earth).Sum(), earthBefore.Sum(), 3);

    // It fades with its last frame and is gone.
    for (int k = 0; k < 20; ++k) {
        RunFrame();
    }
    EXPECT_FALSE(gOruEffectsMgr->GetEffectManager().GetPool<DecalInstance>().IsLive(splash));
    for (size_t k = 0; k < across.size(); ++k) {
        EXPECT_NEAR(Presented(across[k]).Sum(), before[k].Sum(), 3) << k;
    }
}

} // namespace
