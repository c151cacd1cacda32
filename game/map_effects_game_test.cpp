#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "effects/catalogue/billboard_instance.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/light_halo_instance.h"
#include "effects/catalogue/light_instance.h"
#include "effects/catalogue/particle_effect_instance.h"
#include "effects/catalogue/projectile_light_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "sound/sound_mgr.h"
#include "sound/sound_object.h"
#include "state/default_state_mgr.h"
#include "testsupport/game/fixed_gun_shooter.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/running_game_fixture.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

struct MeColour {
    int r, g, b;
    int Sum() const { return r + g + b; }
};

// The training mission in the game's own off-screen frame, at the highest particle detail.
class MapEffectsGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDrawnYard());
        gIOruStateMgr->GetOruOptions()->mParticleDetail = 2;
        RunFrame();
    }

    EffectManager& Catalogue() { return gOruEffectsMgr->GetEffectManager(); }

    template <class T> T* LiveNear(uint32_t classIndex, const KvVector3& point, float reach) {
        for (EffectInstance* at = Catalogue().GetPool<T>().GetLive().Begin(); at; at = at->mNextLive) {
            auto* instance = static_cast<T*>(at);
            if (at->mClassIndex == classIndex && (PointOf(*instance) - point).Length() < reach) {
                return instance;
            }
        }
        return nullptr;
    }
    static KvVector3 PointOf(const ParticleEffectInstance& effect) { return effect.mWorldPosition; }
    static KvVector3 PointOf(const LightInstance& light) { return light.mFixedPosition; }
    static KvVector3 PointOf(const LightHaloInstance& halo) { return halo.mPosition; }

    void LookFrom(const KvVector3& eye, const KvVector3& target, int32_t room = 0) {
        gIOruDisplayMgr->SetCameraPosition(eye);
        gIOruDisplayMgr->SetCameraLookDirection(target - eye);
        gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
        gIOruDisplayMgr->SetFieldOfView(0.7853982f);
        gIOruDisplayMgr->SetCameraRoom(gKvWorldScene->mRooms[room]);
    }

    void RunFrame() {
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
    }

    // The brightest pixel of the presented frame in a square around the point's place on screen.
    MeColour Brightest(const KvVector3& point, int reach) const {
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(point, screen);
        const int cx = static_cast<int>(std::lround(screen[0]));
        const int cy = static_cast<int>(std::lround(screen[1]));
        MeColour best{0, 0, 0};
        for (int y = std::max(0, cy - reach); y <= std::min(479, cy + reach); ++y) {
            for (int x = std::max(0, cx - reach); x <= std::min(639, cx + reach); ++x) {
                const uint32_t p =
                    mRenderer->ReadPresentedPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                const MeColour c{static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                                 static_cast<int>(p & 255)};
                if (c.Sum() > best.Sum()) {
                    best = c;
                }
            }
        }
        return best;
    }

    // The channel sums of the presented frame's pixels in a square around the point's place.
    std::vector<int> SumsAround(const KvVector3& point, int reach) const {
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(point, screen);
        const int cx = static_cast<int>(std::lround(screen[0]));
        const int cy = static_cast<int>(std::lround(screen[1]));
        std::vector<int> sums;
        for (int y = cy - reach; y <= cy + reach; ++y) {
            for (int x = cx - reach; x <= cx + reach; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < 640 && y < 480;
                const uint32_t p =
                    inside ? mRenderer->ReadPresentedPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y))
                           : 0u;
                sums.push_back(static_cast<int>(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)));
            }
        }
        return sums;
    }
    // How many of the pixels are plainly brighter in the first than in the second.
    static int Brightened(const std::vector<int>& lit, const std::vector<int>& unlit) {
        int count = 0;
        for (size_t i = 0; i < lit.size() && i < unlit.size(); ++i) {
            count += lit[i] > unlit[i] + 90 ? 1 : 0;
        }
        return count;
    }

    // Pixels of the presented frame that are plainly orange.
    int OrangePixels() const {
        int count = 0;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                const uint32_t p = mRenderer->ReadPresentedPixel(x, y);
                const int r = static_cast<int>((p >> 16) & 255);
                const int g = static_cast<int>((p >> 8) & 255);
                const int b = static_cast<int>(p & 255);
                count += r > 200 && g > 60 && g < 190 && b < 90 ? 1 : 0;
            }
        }
        return count;
    }
};

// The mission's campfire, started by message, and the map's own fire, lamp and halo beside it
// are all made once the map is set up, and the campfire, the lamp's pool and the halo show
// together in one frame.
TEST_F(MapEffectsGameTest, TheCampfireAndTheMapsHelpersShowAFireASpotlightAndAHaloAtOnce) {
    ASSERT_TRUE(gOruEffectsMgr->IsMapSetUp()) << mLog.Text();
    ParticleEffectInstance* campfire =
        LiveNear<ParticleEffectInstance>(0, KvVector3(-3.0f, -4.0f, 0.0f), 0.5f);
    ASSERT_NE(campfire, nullptr) << "message 400 of the mission's start: " << mLog.Text();
    EXPECT_EQ(campfire->mKeep, 0);
    ParticleEffectInstance* fire = LiveNear<ParticleEffectInstance>(0, KvVector3(-7.0f, -5.0f, 0.0f), 0.1f);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->mKeep, 1);
    EXPECT_EQ(fire->mEnabled, 0);
    LightInstance* lamp = LiveNear<LightInstance>(3, KvVector3(-10.0f, 9.0f, 3.0f), 0.1f);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->mIncludeAdjacentRooms, 1);
    LightHaloInstance* halo = LiveNear<LightHaloInstance>(1, KvVector3(-4.0f, -6.0f, 2.0f), 0.1f);
    ASSERT_NE(halo, nullptr);

    // One view holds all three: from high in the court's south half, the campfire and the halo
    // over it, and through the east side of the house's doorway, past its door, the lamp's pool
    // on the boards. The fire is given a second to grow.
    const KvVector3 pool(-10.0f, 9.0f, 0.0f);
    const KvVector3 flamesAt(-3.0f, -4.0f, 0.3f);
    const auto lookAtAll = [&] {
        const KvVector3 eye(-9.3f, -14.0f, 2.9f);
        LookFrom(eye, eye + KvVector3(0.27f, 0.96f, -0.16f), 0);
    };
    lookAtAll();
    for (int i = 0; i < 50; ++i) {
        RunFrame();
    }
    TsDumpFrame(*mRenderer, "map_effects_together", true);
    const std::vector<int> poolShown = SumsAround(pool, 30);
    const int orange = OrangePixels();
    const MeColour flames = Brightest(flamesAt, 10);

    // The house: the lamp's pool by the table, seen close.
    LookFrom(KvVector3(-4.0f, 4.0f, 2.5f), pool, 1);
    for (int i = 0; i < 5; ++i) {
        RunFrame();
    }
    TsDumpFrame(*mRenderer, "map_effects_lamp", true);
    const MeColour lit = Brightest(pool, 3);
    gIOruEffectsMgr->DestroyEffect(lamp, nullptr);
    RunFrame();
    RunFrame();
    EXPECT_GT(lit.Sum(), Brightest(pool, 3).Sum() + 30) << "the lamp's pool on the house's boards";

    // The view of all three again, each effect taken away in turn: the lamp, the halo, the rest.
    lookAtAll();
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "map_effects_no_lamp", true);
    EXPECT_GT(Brightened(poolShown, SumsAround(pool, 30)), 30) << "the lamp's pool through the doorway";
    gIOruEffectsMgr->DestroyEffect(halo, nullptr);
    RunFrame();
    RunFrame();
    EXPECT_GT(orange, OrangePixels() + 500) << "the orange halo";
    const MeColour flamesAlone = Brightest(flamesAt, 10);
    Catalogue().ReleaseAllInstances(false);
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "map_effects_off", true);
    const MeColour none = Brightest(flamesAt, 10);
    EXPECT_GT(flamesAlone.Sum(), none.Sum() + 30) << "the campfire's flames";
    // Flames, not grey smoke: their light leans to red over blue, more than the earth's does.
    EXPECT_GT(flamesAlone.r - flamesAlone.b, none.r - none.b + 40) << "the flames burn orange";
    EXPECT_GT(flames.Sum(), none.Sum() + 30);
}

constexpr uint16_t kMapEffectsShooterClass = 252;

// A shot at the court's south wall goes through the real simulation, which posts the bullet
// hole message: the wall gets its hole, the impact shows in the frame and the game's sound
// manager plays its sound there.
TEST_F(MapEffectsGameTest, AShotAtAWallLeavesAHoleAndAnImpactInTheFrame) {
    Catalogue().ReleaseAllInstances(false);
    const uint32_t holesBefore = gOruEffectsMgr->GetNextBulletHole();
    TsFixedGunShooter::sGun = TsStraightestBulletGun();
    ASSERT_GE(TsFixedGunShooter::sGun, 0);
    gKvObjectFactory->Register(kMapEffectsShooterClass, &TsFixedGunShooter::Create);
    const int32_t shooterId = gKvGameObjectMgr->AllocateObjectId();
    KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
    create->AddUShort(kMapEffectsShooterClass);
    create->AddLong(shooterId);
    create->AddChar(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(create, 0);
    create->RemoveRef();
    RunFrame();
    auto* shooter = dynamic_cast<TsFixedGunShooter*>(gKvGameObjectMgr->GetObject(shooterId));
    ASSERT_NE(shooter, nullptr) << mLog.Text();
    shooter->SetRoom(gKvSimScene->mRooms[0]);
    const KvVector3 wall(-10.0f, -22.0f, 1.5f);
    LookFrom(KvVector3(-10.0f, -16.0f, 1.6f), wall);
    RunFrame();
    // The mission's objects take part, as once a game is under way.
    KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
    replicate->AddBool(true);
    gKvGameMessageMgr->Post(replicate, 0);
    replicate->RemoveRef();
    RunFrame();
    ASSERT_TRUE(gIOruSimulationMgr->AreObjectsActive());
    KvGameMessage* shot = KvGameMessage::Create(kMsgID_Shot);
    shot->AddLong(shooterId);
    shot->AddChar(0);
    shot->AddFloat3(-10.0f, -17.0f, 1.5f);
    shot->AddFloat3(0.0f, -1.0f, 0.0f);
    gKvGameMessageMgr->Post(shot, 0);
    shot->RemoveRef();
    RunFrame();
    RunFrame();
    shooter->SetRoom(nullptr);
    ASSERT_EQ(gOruEffectsMgr->GetNextBulletHole(), holesBefore + 1) << mLog.Text();
    const BulletHole& hole = gOruEffectsMgr->GetBulletHoles()[holesBefore];
    EXPECT_NEAR(hole.mPoint.y, -22.0f, 0.01f);
    EXPECT_NEAR(hole.mPoint.x, -10.0f, 0.01f);
    const bool impact = Catalogue().GetPool<ParticleEffectInstance>().GetLiveCount() +
                            Catalogue().GetPool<BillboardInstance>().GetLiveCount() >
                        0;
    EXPECT_TRUE(impact) << "the impact's particles or flash";
    // The game's own sound manager plays the bullet's impact where it struck.
    ASSERT_NE(gOruSoundMgr, nullptr);
    OruSoundObject* heard = nullptr;
    for (const std::unique_ptr<OruSoundObject>& sound : gOruSoundMgr->Get2DSounds()) {
        if (std::string(sound->GetName()).rfind("e_bullet_", 0) == 0 &&
            (sound->GetPosition() - hole.mPoint).Length() < 0.01f) {
            heard = sound.get();
        }
    }
    ASSERT_NE(heard, nullptr) << "an impact sound at the hole among the manager's sounds";
    for (int i = 0; i < 3; ++i) {
        RunFrame();
    }
    TsDumpFrame(*mRenderer, "shot_impact", true);
}

// An explosion on the court's earth, as the simulation announces a grenade's, shows its fireball
// and lights the court with its flash.
TEST_F(MapEffectsGameTest, AnExplosionShowsItsFireballAndFlash) {
    Catalogue().ReleaseAllInstances(false);
    const KvVector3 blast(-10.0f, -10.0f, 0.0f);
    LookFrom(KvVector3(-10.0f, -3.0f, 2.0f), blast + KvVector3(0.0f, 0.0f, 1.0f));
    RunFrame();
    RunFrame();
    const MeColour before = Brightest(blast + KvVector3(0.0f, 0.0f, 1.0f), 20);
    KvGameMessage* explosion = KvGameMessage::Create(kMsgID_ExplosionEffect);
    explosion->AddFloat3(blast.x, blast.y, blast.z);
    explosion->AddFloat3(0.0f, 0.0f, 1.0f);
    explosion->AddUChar(4);
    explosion->AddUChar(0);
    explosion->AddBool(false);
    explosion->AddBool(false);
    explosion->AddFloat(0.0f);
    gKvGameMessageMgr->Post(explosion, 0);
    explosion->RemoveRef();
    EXPECT_EQ(Catalogue().GetPool<BillboardInstance>().GetLiveCount(), 1) << mLog.Text();
    EXPECT_EQ(Catalogue().GetPool<ProjectileLightInstance>().GetLiveCount(), 1);
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "explosion", true);
    const MeColour fireball = Brightest(blast + KvVector3(0.0f, 0.0f, 1.0f), 20);
    EXPECT_GT(fireball.Sum(), before.Sum() + 60) << "the fireball";
}

// Messages name a room by the simulation room's id and draw in the render scene's room of that
// index: the two agree for every room of the sample map.
TEST_F(MapEffectsGameTest, EverySimulationRoomIdIsItsRenderRoomsIndex) {
    ASSERT_NE(gKvSimScene, nullptr);
    ASSERT_EQ(gKvSimScene->mRooms.GetCount(), gKvWorldScene->GetRoomCount());
    for (int32_t i = 0; i < gKvSimScene->mRooms.GetCount(); ++i) {
        const KvSimRoom& room = *gKvSimScene->mRooms[i];
        SCOPED_TRACE(room.GetSourceName().Chars());
        EXPECT_EQ(room.GetRenderRoomValue(), room.mId);
        EXPECT_EQ(gKvWorldScene->mRooms[static_cast<int32_t>(room.mId)]->mIndex,
                  static_cast<int32_t>(room.mId));
    }
}

} // namespace
