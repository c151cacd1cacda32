// A dedicated server handles every effect message as any machine of the game does: what it is
// asked for is made and updated, while nothing is drawn and nothing sounds, and the messages its
// senders address to every machine go on to a peer that joined it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "effects/catalogue/billboard_instance.h"
#include "effects/catalogue/decal_instance.h"
#include "effects/catalogue/particle_effect_instance.h"
#include "effects/catalogue/projectile_light_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "effects/world/debris_projectile.h"
#include "effects/world/weather_effect.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "game/oru_game_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/server.h"
#include "render/device/headless_renderer.h"
#include "render/renderer/renderer.h"
#include "scene/world/world_scene.h"
#include "simulation/shots/shot_messages.h"
#include "sound/sound_mgr.h"
#include "testsupport/effects/frame_call_recorder.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/joining_peer.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// What the server's effects hold, counted before and after a message.
struct ServerEffects {
    int32_t mParticles = 0;
    int32_t mBillboards = 0;
    int32_t mDecals = 0;
    int32_t mLights = 0;
    uint32_t mHoles = 0;
    int32_t mDebris = 0;
    int32_t mCasings = 0;
    int32_t mSkyEvents = 0;
    // The weather's kind when a message changed it, else -1.
    int32_t mWeather = -1;

    static ServerEffects Now(OruEffectsMgr& effects) {
        EffectManager& catalogue = effects.GetEffectManager();
        ServerEffects now;
        now.mParticles = catalogue.GetPool<ParticleEffectInstance>().GetLiveCount();
        now.mBillboards = catalogue.GetPool<BillboardInstance>().GetLiveCount();
        now.mDecals = catalogue.GetPool<DecalInstance>().GetLiveCount();
        now.mLights = catalogue.GetPool<ProjectileLightInstance>().GetLiveCount();
        now.mHoles = effects.GetNextBulletHole();
        for (const auto& piece : effects.GetDebris()) {
            now.mDebris += piece->IsActive() ? 1 : 0;
        }
        for (const auto& casing : effects.GetCasings()) {
            now.mCasings += casing->IsActive() ? 1 : 0;
        }
        now.mSkyEvents = effects.GetSkyEventCount();
        const WeatherEffect* weather = effects.GetWeatherEffect();
        now.mWeather = weather ? weather->GetKind() : -1;
        return now;
    }
    ServerEffects operator-(const ServerEffects& before) const {
        ServerEffects grown;
        grown.mParticles = mParticles - before.mParticles;
        grown.mBillboards = mBillboards - before.mBillboards;
        grown.mDecals = mDecals - before.mDecals;
        grown.mLights = mLights - before.mLights;
        grown.mHoles = mHoles - before.mHoles;
        grown.mDebris = mDebris - before.mDebris;
        grown.mCasings = mCasings - before.mCasings;
        grown.mSkyEvents = mSkyEvents - before.mSkyEvents;
        grown.mWeather = mWeather != before.mWeather ? mWeather : -1;
        return grown;
    }
    bool operator==(const ServerEffects&) const = default;
};

void PrintTo(const ServerEffects& e, std::ostream* out) {
    *out << "{particles " << e.mParticles << ", billboards " << e.mBillboards << ", decals " << e.mDecals
         << ", lights " << e.mLights << ", holes " << e.mHoles << ", debris " << e.mDebris << ", casings "
         << e.mCasings << ", sky events " << e.mSkyEvents << ", weather " << e.mWeather << "}";
}

ServerEffects Grows(int32_t particles, int32_t billboards, int32_t decals, int32_t lights, uint32_t holes = 0,
                    int32_t debris = 0, int32_t weather = -1) {
    ServerEffects grown;
    grown.mParticles = particles;
    grown.mBillboards = billboards;
    grown.mDecals = decals;
    grown.mLights = lights;
    grown.mHoles = holes;
    grown.mDebris = debris;
    grown.mWeather = weather;
    return grown;
}

ServerEffects SkyEvent() {
    ServerEffects grown;
    grown.mSkyEvents = 1;
    return grown;
}

class EffectMessagesServerGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        TsDropSampleRotation(mRoot);
        EnterFolder();
        StartLoopbackServer();
        ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
        ASSERT_TRUE(mPeer.Connect(gOruNetworkMgr->GetServer()->GetListenAddress()));
        ASSERT_TRUE(PumpUntil([&] { return mPeer.HeardMessage(kMsgID_PlayerJoinedGroup, "Observer"); }))
            << mLog.Text();
        TsLoadMissionFile("training_yard.mis");
        ASSERT_NE(gKvWorldScene, nullptr) << mLog.Text();
        ASSERT_NE(gKvSimScene, nullptr);
        Frames(2);
    }
    template <class F> bool PumpUntil(F done, int frames = 200) {
        for (int i = 0; i < frames; ++i) {
            if (done()) {
                return true;
            }
            Frames(1);
        }
        return done();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            mClock.AdvanceMs(50);
            gOruGameMgr->Update();
            mPeer.Update();
            mPeer.Poll();
        }
    }

    TsJoiningPeer mPeer{"Observer", ""};
};

// Each message as its sender on a server builds and addresses it: the local machine alone, or
// every machine of the group (the explosion, the named effect and the weather). A server loads
// no textures, and a decal takes only textured surfaces: the scorch and the floor splashes find
// nothing to lie on there, while the billboards, particles, flash, holes, debris and weather
// that the same messages make on a player's machine are made and updated on the server too.
TEST_F(EffectMessagesServerGameTest, ADedicatedServerHandlesEachEffectMessageDrawingAndSoundingNothing) {
    ASSERT_NE(dynamic_cast<KvHeadlessRenderer*>(gKvRenderer), nullptr) << "nothing to draw with";
    ASSERT_NE(gOruSoundMgr, nullptr);
    // The water of the court's puddle, where a player's machine lays a foot's splash and ripple.
    const KvSimRoom* yard = gKvSimScene->FindRoom(KvString("3"));
    ASSERT_NE(yard, nullptr);
    const uint32_t yardValue = yard->GetRenderRoomValue();
    const KvVector3 at(-17.5f, -16.5f, 0.02f);
    // The server's scene camera looks at it, so that no impact is culled.
    gIOruDisplayMgr->SetCameraPosition(KvVector3(-17.5f, -10.0f, 2.0f));
    gIOruDisplayMgr->SetCameraLookDirection(KvVector3(0.0f, -1.0f, -0.3f));
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    Frames(1);

    const struct Case {
        uint16_t mId;
        bool mToEveryMachine;
        std::function<void(KvGameMessage*)> mFill;
        ServerEffects mGrows;
    } cases[] = {
        // Every mission start sends it again; the pools were made by the first.
        {kMsgID_MissionLoaded, true,
         [](KvGameMessage* m) {
             m->AddUShort(0);
             m->AddLong(-1);
         },
         Grows(0, 0, 0, 0)},
        // A shooter the server does not know of ejects nothing.
        {kMsgID_ShotReport, false,
         [](KvGameMessage* m) {
             m->AddLong(9999);
             m->AddChar(0);
         },
         Grows(0, 0, 0, 0)},
        {kMsgID_BulletHole, false,
         [&](KvGameMessage* m) {
             m->AddFloat3(at.x, at.y, at.z);
             m->AddFloat3(0.0f, 0.0f, 1.0f);
             m->AddUShort(static_cast<uint16_t>(0x8000u | 3u << 8 | 3u));
             m->AddULong(yardValue);
         },
         Grows(0, 1, 0, 0, 2)},
        {kMsgID_Debris, false,
         [&](KvGameMessage* m) {
             m->AddStr("grenade_frag.qob");
             m->AddFloat3(at.x, at.y, at.z + 1.0f);
             m->AddFloat3(0.0f, 0.0f, 2.0f);
             m->AddULong(yardValue);
         },
         Grows(0, 0, 0, 0, 0, 1)},
        {kMsgID_EffectByType, false,
         [&](KvGameMessage* m) {
             m->AddLong(70);
             m->AddFloat3(at.x, at.y, at.z);
             m->AddFloat3(0.0f, 0.0f, 1.0f);
         },
         Grows(0, 1, 0, 0)},
        {kMsgID_ExplosionEffect, true,
         [&](KvGameMessage* m) {
             m->AddFloat3(at.x, at.y, at.z);
             m->AddFloat3(0.0f, 0.0f, 1.0f);
             m->AddUChar(4);
             m->AddUChar(static_cast<uint8_t>(yard->mId));
             m->AddBool(false);
             m->AddBool(false);
             m->AddFloat(0.0f);
         },
         Grows(0, 1, 0, 1)},
        // The model's pointer is the sender's alone: nothing to darken.
        {kMsgID_WaterSurfaceEffect, false,
         [&](KvGameMessage* m) {
             m->AddFloat3(0.0f, 0.0f, 1.0f);
             m->AddFloat(-0.02f);
             m->AddParam(KvVoidPtr::CreateWith(nullptr));
         },
         Grows(0, 0, 0, 0)},
        {kMsgID_FootSplash, false,
         [&](KvGameMessage* m) {
             m->AddFloat3(at.x, at.y, at.z);
             m->AddInt(yard->mId);
         },
         Grows(0, 0, 0, 0)},
        {kMsgID_WadingRipple, false,
         [&](KvGameMessage* m) {
             m->AddFloat3(at.x, at.y, at.z);
             m->AddInt(yard->mId);
         },
         Grows(0, 0, 0, 0)},
        {kMsgID_PassThroughEffect, false, [&](KvGameMessage* m) { m->AddFloat3(at.x, at.y, at.z); },
         Grows(1, 0, 0, 0)},
        {kMsgID_StartEffect, true,
         [&](KvGameMessage* m) {
             m->AddStr("fire_small_type1x");
             m->AddFloat3(at.x, at.y, at.z);
             m->AddFloat3(1.0f, 0.0f, 0.0f);
             m->AddUShort(yard->mId);
         },
         Grows(1, 0, 0, 0)},
        {kMsgID_Weather, true,
         [&](KvGameMessage* m) {
             m->AddInt(2);
             m->AddFloat(0.5f);
             m->AddFloat(0.0f);
         },
         Grows(0, 0, 0, 0, 0, 0, WeatherEffect::kSnow)},
        {kMsgID_SkyEvent, false,
         [](KvGameMessage* m) {
             m->AddUChar(1);
             m->AddUChar(0);
             m->AddFloat3(0.0f, 0.6f, 0.8f);
         },
         SkyEvent()},
        {kMsgID_BodyImpact, false, [&](KvGameMessage* m) { m->AddFloat3(at.x, at.y, at.z); },
         Grows(0, 1, 0, 0)},
        {kMsgID_EffectsDetail, false, [&](KvGameMessage* m) { m->AddULong(2); }, Grows(0, 0, 0, 0)},
    };

    // The recorder stands in the display's way from here on; the handlers stay the game's own.
    OruEffectsMgr& effects = *gOruEffectsMgr;
    TsFrameCallRecorder recorder(&effects);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mId);
        mLog.Clear();
        const ServerEffects before = ServerEffects::Now(effects);
        const int32_t heardBefore = mPeer.CountMessages(c.mId);
        KvGameMessage* message = KvGameMessage::Create(c.mId);
        c.mFill(message);
        message->SetRecipientsForGroup(kShotGroup, c.mToEveryMachine ? 1 : 0);
        gKvGameMessageMgr->PostIfGroupOwner(kShotGroup, message, 0);
        message->RemoveRef();
        // Dispatched on the server as it is posted, as its own recipient.
        EXPECT_EQ(ServerEffects::Now(effects) - before, c.mGrows) << "made on the server as on any machine";
        Frames(2);
        if (c.mToEveryMachine) {
            EXPECT_TRUE(PumpUntil([&] { return mPeer.CountMessages(c.mId) > heardBefore; }, 40))
                << "passed on to the peer";
        } else {
            EXPECT_EQ(mPeer.CountMessages(c.mId), heardBefore) << "kept on the server";
        }
        EXPECT_TRUE(gOruSoundMgr->Get2DSounds().empty() && gOruSoundMgr->Get3DSounds().empty())
            << "nothing sounds";
        EXPECT_FALSE(mLog.Contains("OruEffectsMgr")) << mLog.Text();
        EXPECT_FALSE(TsSampleRunLoggedFailure(mLog.Text())) << mLog.Text();
    }
    for (const std::string& call : recorder.mCalls) {
        EXPECT_EQ(call, "Update") << "the server only updates its effects";
    }
    EXPECT_FALSE(recorder.mCalls.empty());
}

} // namespace
