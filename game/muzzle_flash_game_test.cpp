#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "data/files/gun_file.h"
#include "data/files/kit_firearm.h"
#include "display/oru_display_mgr.h"
#include "effects/manager/muzzle_flash_record.h"
#include "effects/manager/oru_effects_mgr.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/lights/projector_light.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "scene/world/world_interface.h"
#include "scene/world/world_room.h"
#include "state/default_state_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

int FlashGlow(uint32_t argb) {
    return static_cast<int>((argb >> 16) & 255) + static_cast<int>((argb >> 8) & 255) +
           static_cast<int>(argb & 255);
}

// The training mission drawn off-screen by the game's own frame, a rifleman of the yard firing.
class MuzzleFlashGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDrawnYard());
        RunFrame(20);
    }
    void RunFrame(uint32_t ms) {
        mClock.AdvanceMs(ms);
        gOruGameMgr->Update();
    }
    static SimHuman* Rifleman() {
        for (int32_t id = 0; id < 256; ++id) {
            auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
            const KitFirearm* firearm = human ? human->GetCurrentFirearm() : nullptr;
            const GunFile* gun = firearm ? firearm->GetGun() : nullptr;
            if (gun && gun->mModelFileName.EqualsChars("rifle_ar7.kvm") && human->mItemNode) {
                return human;
            }
        }
        return nullptr;
    }
    // The glow of the frame round the point: the brightest of the pixels within three of it.
    int GlowAt(const KvVector3& point) const {
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(point, screen);
        const int cx = static_cast<int>(std::lround(screen[0]));
        const int cy = static_cast<int>(std::lround(screen[1]));
        int best = 0;
        for (int y = cy - 3; y <= cy + 3; ++y) {
            for (int x = cx - 3; x <= cx + 3; ++x) {
                if (x >= 0 && y >= 0 && x < 640 && y < 480) {
                    const uint32_t p =
                        mRenderer->ReadPresentedPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                    best = std::max(best, FlashGlow(p));
                }
            }
        }
        return best;
    }
};

// A rifleman's single shot flashes at his rifle for one flicker of the rifle's shot interval:
// the frame shows the glow there at the flicker's peak, and it is gone once the flicker ends.
TEST_F(MuzzleFlashGameTest, ARiflemansShotFlashesAtHisRifleAndTheFlashIsGoneAfterTheBurst) {
    SimHuman* soldier = Rifleman();
    ASSERT_NE(soldier, nullptr) << "the yard has a soldier holding the rifle";
    auto* rifle = dynamic_cast<KvNode*>(soldier->mItemNode);
    ASSERT_NE(rifle, nullptr);
    // The rifle's middle, which the view looks at.
    const KvVector3 muzzle = rifle->GetWorldPosition();
    // The rifle's own model hangs there before any flash does.
    const uint32_t unlit = rifle->GetChildCount();
    const KvVector3 eye = muzzle + KvVector3(1.5f, -1.5f, 0.6f);
    gIOruDisplayMgr->SetCameraPosition(eye);
    gIOruDisplayMgr->SetCameraLookDirection(muzzle - eye);
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    RunFrame(20);
    RunFrame(20);
    TsDumpFrame(*mRenderer, "muzzle_flash_before", true);

    soldier->BeginFiring();
    ASSERT_EQ(gOruEffectsMgr->GetActiveMuzzleFlashes().GetCount(), 1) << mLog.Text();
    MuzzleFlashRecord* flash = *gOruEffectsMgr->GetActiveMuzzleFlashes().Begin();
    EXPECT_EQ(flash->mNode, rifle);
    // 750 rounds a minute: a flicker of 80 ms, at its peak after 40.
    EXPECT_NEAR(flash->mPeriod, 0.08f, 1e-5f);
    soldier->EndFiring();
    RunFrame(40);
    TsDumpFrame(*mRenderer, "muzzle_flash_peak", true);
    // The flash stands at the barrel's front end, 45 cm ahead of the rifle's middle.
    ASSERT_NE(flash->mModel, nullptr);
    const KvVector3 front = flash->mModel->mWorldPosition;
    const KvVector3 along = front - muzzle;
    EXPECT_NEAR(std::sqrt(KvVector3::Dot(along, along)), 0.45f, 0.05f) << "the flash at the muzzle";
    const int peak = GlowAt(front);
    EXPECT_GT(peak, GlowAt(muzzle) + 60) << "brighter at the muzzle than at the rifle's middle";

    RunFrame(30);
    RunFrame(30);
    TsDumpFrame(*mRenderer, "muzzle_flash_after", true);
    EXPECT_EQ(gOruEffectsMgr->GetActiveMuzzleFlashes().GetCount(), 0);
    EXPECT_EQ(rifle->GetChildCount(), unlit) << "nothing of the flash is left on the rifle";
    EXPECT_LT(GlowAt(front), peak - 60) << "the muzzle dark again";
}

// With foot shadows on, the ground round a standing soldier's feet darkens under two strips from
// him out to his feet; the same view without them shows the bare ground.
TEST_F(MuzzleFlashGameTest, ASoldiersFeetCastTheirShadowsOnTheGround) {
    SimHuman* soldier = Rifleman();
    ASSERT_NE(soldier, nullptr);
    OruOptions* options = gIOruStateMgr->GetOruOptions();
    ASSERT_NE(options, nullptr);
    const KvVector3 feet = soldier->GetWorldPosition();
    // From in front of him and above, so that the ground beside his boots shows.
    const KvVector3 eye = feet + KvVector3(1.2f, -1.2f, 2.2f);
    gIOruDisplayMgr->SetCameraPosition(eye);
    gIOruDisplayMgr->SetCameraLookDirection(feet - eye);
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    const auto groundSum = [&] {
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(feet, screen);
        const int cx = static_cast<int>(std::lround(screen[0]));
        const int cy = static_cast<int>(std::lround(screen[1]));
        int64_t sum = 0;
        for (int y = cy - 40; y <= cy + 40; ++y) {
            for (int x = cx - 40; x <= cx + 40; ++x) {
                sum += FlashGlow(
                    mRenderer->ReadPresentedPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
            }
        }
        return sum;
    };
    const int32_t detail = options->mHumanShadowDetail;
    options->mHumanShadowDetail = 0;
    RunFrame(20);
    RunFrame(20);
    TsDumpFrame(*mRenderer, "foot_shadow_off", true);
    const int64_t bare = groundSum();

    options->mHumanShadowDetail = 1;
    RunFrame(20);
    RunFrame(20);
    TsDumpFrame(*mRenderer, "foot_shadow_on", true);
    const int64_t shaded = groundSum();
    options->mHumanShadowDetail = detail;
    EXPECT_LT(shaded, bare - 2000) << shaded << " against " << bare;
}

// A flash by the house's south wall, inside, lights the wall at the doorway's foot while it
// shines: the room bakes it into the wall with its other lights, and the wall takes on the
// flash's orange (the house's own lights already light it fully, so it shows as colour rather
// than as more light). At the dark part of its cycle and once it is over the wall is as before.
TEST_F(MuzzleFlashGameTest, AFlashLightsTheWallBesideItOnlyWhileItShines) {
    const KvVector3 muzzle(-9.6f, 1.5f, 0.5f);
    KvSimRoom* simRoom = gKvSimScene ? gKvSimScene->FindRoomAt(muzzle) : nullptr;
    ASSERT_NE(simRoom, nullptr);
    KvWorldRoom* room = KvWorldInterface::FindRoom(simRoom->mRenderRoom);
    ASSERT_NE(room, nullptr) << "the house";
    // The wall beside the doorway, a hand from its corner at the floor.
    const KvVector3 wall(-9.85f, 1.0f, 0.15f);
    const KvVector3 eye(-8.0f, 4.0f, 1.2f);
    gIOruDisplayMgr->SetCameraPosition(eye);
    gIOruDisplayMgr->SetCameraLookDirection(wall - eye);
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    gIOruDisplayMgr->SetCameraRoom(room);
    // How far the wall's pixel leans to the flash's colour: red over blue.
    const auto tint = [&] {
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(wall, screen);
        const uint32_t p = mRenderer->ReadPresentedPixel(static_cast<uint32_t>(std::lround(screen[0])),
                                                         static_cast<uint32_t>(std::lround(screen[1])));
        return static_cast<int>((p >> 16) & 255) - static_cast<int>(p & 255);
    };
    RunFrame(20);
    RunFrame(20);
    TsDumpFrame(*mRenderer, "flash_wall_before", true);
    const int before = tint();
    const int32_t roomLights = room->mRendererLights.GetCount();

    KvNode weapon;
    weapon.mLocalPosition = muzzle;
    weapon.UpdateTransform();
    // The node goes before the game: nothing of a flash may still hang on it then.
    struct FlashOff {
        KvNode& mNode;
        ~FlashOff() { gIOruEffectsMgr->StopMuzzleFlash(&mNode, false); }
    } off{weapon};
    const KvVector3 atNode;
    // One cycle of 0.2 s: bright over its first tenth, peaking at 0.05 s, dark after.
    gIOruEffectsMgr->ShowMuzzleFlash(&weapon, 1.5f, 0.2f, 1, &atNode, nullptr);
    ASSERT_EQ(gOruEffectsMgr->GetActiveMuzzleFlashes().GetCount(), 1);
    MuzzleFlashRecord* flash = *gOruEffectsMgr->GetActiveMuzzleFlashes().Begin();
    EXPECT_EQ(room->mRendererLights.GetCount(), roomLights + 1) << "the flash is one of the house's lights";
    RunFrame(50);
    RunFrame(0);
    TsDumpFrame(*mRenderer, "flash_wall_peak", true);
    const int peak = tint();
    EXPECT_GT(peak, before + 40) << peak << " against " << before;

    RunFrame(70);
    RunFrame(0);
    ASSERT_EQ(gOruEffectsMgr->GetActiveMuzzleFlashes().GetCount(), 1);
    EXPECT_EQ(flash->mLight->mDiffuseScale, 0.0f);
    TsDumpFrame(*mRenderer, "flash_wall_dark", true);
    EXPECT_NEAR(tint(), before, 4) << "dark half of the cycle";

    RunFrame(100);
    RunFrame(0);
    EXPECT_EQ(gOruEffectsMgr->GetActiveMuzzleFlashes().GetCount(), 0);
    EXPECT_EQ(room->mRendererLights.GetCount(), roomLights) << "the flash left the house's lights";
    TsDumpFrame(*mRenderer, "flash_wall_after", true);
    EXPECT_NEAR(tint(), before, 4);
}

} // namespace

namespace {

// The house's lamp lights the court only through the doorway between them: a soldier in the
// court who sees the lamp through the doorway takes its light, one beside the doorway whose
// way to the lamp crosses the wall does not, though the lamp reaches both.
TEST_F(MuzzleFlashGameTest, AHouseLampLightsTheCourtOnlyWhereItShinesThroughTheDoorway) {
    const KvVector3 inView(-11.0f, -2.0f, 1.0f);
    const KvVector3 behindWall(-5.0f, -1.0f, 1.0f);
    ASSERT_NE(gKvSimScene, nullptr);
    KvSimRoom* court = gKvSimScene->FindRoomAt(inView);
    ASSERT_NE(court, nullptr);
    ASSERT_EQ(gKvSimScene->FindRoomAt(behindWall), court) << "both stand in the court";
    auto* room = static_cast<KvWorldRoom*>(court->mRenderRoom);
    ASSERT_NE(room, nullptr);
    KvLight* lamp = nullptr;
    for (LightData* light : room->mMapLights) {
        if (light && light->mName.EqualsChars("light4_lamp")) {
            ASSERT_NE(light->mOwnerRoom, room) << "the lamp is the house's";
            lamp = light->GetRendererLight();
        }
    }
    ASSERT_NE(lamp, nullptr) << "the court holds the house's lamp among its neighbours' lights";
    const auto lit = [&](const KvVector3& at) {
        KvNode model;
        model.mWorldSphere = KvSphere(at, 0.5f);
        uint8_t cache = 0;
        gIOruEffectsMgr->GatherLights(&model, room, at, 8, &cache, 0, false, false);
        return std::find(model.mLights.begin(), model.mLights.end(), lamp) != model.mLights.end();
    };
    EXPECT_TRUE(lit(inView)) << "seen through the doorway";
    EXPECT_FALSE(lit(behindWall)) << "the wall stands between them";
}

} // namespace
