/*
 * Follows fired and thrown grenades through the running game, from the message through the
 * simulated projectile, its scene node and its effects to the pixels of the presented frame. The
 * tests find a soldier with Grenadier, move him to a fixed spot and post launch or key messages,
 * each followed by a frame in which the game can act on it. Round and TrailOf then look the
 * results up in the object manager and the effect pools. Picture checks compare two 640 by 480
 * frames around a projected world point, so the camera must stay put between the two.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "data/files/inventory.h"
#include "data/files/projectile_file.h"
#include "display/oru_display_mgr.h"
#include "effects/catalogue/billboard_instance.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/particle_effect_instance.h"
#include "effects/catalogue/projectile_light_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "effects/particles/particle_system.h"
#include "framework/console/console.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_projectile.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/render/png_file.h"

namespace {

// The explosions the game announces.
class GfExplosionTap {
public:
    // Fills two parallel vectors, so an index means the same explosion in both. The id and the
    // parameter count are tested first, so parameters 0 and 2 are only read from a message that
    // has them.
    void OnMessage(KvGameMessage* message) {
        if (message->GetId() == kMsgID_ExplosionEffect && message->GetParamCount() >= 3) {
            const float* p = message->GetParam(0)->GetFloat3();
            mPoints.push_back(KvVector3(p[0], p[1], p[2]));
            mKinds.push_back(message->GetParam(2)->GetUChar());
        }
    }
    std::vector<KvVector3> mPoints;
    std::vector<int> mKinds;
};

// The training mission drawn off-screen, its instructor firing the launcher of his kit down the
// court.
class GrenadeFlightGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDrawnYard());
        // Set before the mission state is entered, so effects made in the mission are made under
        // this detail level.
        gIOruStateMgr->GetOruOptions()->mParticleDetail = 2;
        RunFrame();
        // The main state goes in the top byte of the state word: a state numbered 3 would be
        // passed as 0x03000000. The cast keeps the shift unsigned.
        gOruStateMgr->ChangeState(uint32_t{kKvMainStateInMission} << 24);
        ASSERT_TRUE(KvIsInMission());
        // The mission's objects take part, as once a game is under way.
        KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
        replicate->AddBool(true);
        gKvGameMessageMgr->Post(replicate, 0);
        // Drops the reference held since Create, so the message must not be touched after this.
        replicate->RemoveRef();
        RunFrame();
        ASSERT_TRUE(gIOruSimulationMgr->AreObjectsActive());
    }

    // The clock moves before the update, so each frame sees a step of 20 ms. Loop limits in the
    // tests are counts of these frames: 50 make one second, 400 make eight.
    void RunFrame() {
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
    }
    EffectManager& Catalogue() { return gOruEffectsMgr->GetEffectManager(); }

    // Returns the first human among ids 0 to 64 whose item 1 is a firearm he can fire, or null.
    // Ids that hold nothing or another kind of object fail the cast and are passed over. Item 1 is
    // also the one Fire names in its message.
    SimHuman* Grenadier() const {
        for (int32_t id = 0; id <= 64; ++id) {
            auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
            if (human && human->GetInventory()->IsFirearm(1) && human->CanFireItem(1)) {
                return human;
            }
        }
        return nullptr;
    }
    // Returns the projectile with the lowest id from 0 to 256, or null. It can't tell two
    // projectiles apart, so the tests use it with a single one in flight. The pointer is good only
    // while that object exists, which is why callers keep its id as well.
    static SimProjectile* Round() {
        for (int32_t id = 0; id <= 256; ++id) {
            if (auto* round = dynamic_cast<SimProjectile*>(gKvGameObjectMgr->GetObject(id))) {
                return round;
            }
        }
        return nullptr;
    }
    // The launcher fired along `direction`; the server launches from its own copy of the soldier's
    // muzzle whatever point the message carries.
    void Fire(SimHuman& soldier, const KvVector3& from, const KvVector3& direction) {
        KvGameMessage* launch = KvGameMessage::Create(kMsgID_ProjectileLaunch);
        launch->AddLong(soldier.GetId());
        launch->AddChar(1);
        launch->AddFloat3(from.x, from.y, from.z + 1.4f);
        launch->AddFloat3(direction.x, direction.y, direction.z);
        launch->AddFloat(0.0f);
        launch->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(launch, 0);
        launch->RemoveRef();
        // The frame runs before Fire returns, so a caller can ask Round for the projectile
        // straight away.
        RunFrame();
    }
    // Walks the live particle effects for one of class 19 owned by this node. Once a trail's owner
    // has been cleared it is no longer found through its old node, so a test that follows it
    // further has to keep the pointer.
    ParticleEffectInstance* TrailOf(const KvNode* node) {
        const EffectLiveList& live = Catalogue().GetPool<ParticleEffectInstance>().GetLive();
        for (EffectInstance* at = live.Begin(); at; at = at->mNextLive) {
            auto* effect = static_cast<ParticleEffectInstance*>(at);
            if (at->mClassIndex == 19 && effect->mOwner == node) {
                return effect;
            }
        }
        return nullptr;
    }
    // Counts only the live lights of class 0. The flash of a burst sits in the same pool under
    // class 1 and must not be mistaken for a round's light.
    size_t RoundLights() {
        size_t n = 0;
        const EffectLiveList& lights = Catalogue().GetPool<ProjectileLightInstance>().GetLive();
        for (const EffectInstance* at = lights.Begin(); at; at = at->mNextLive) {
            n += at->mClassIndex == 0 ? 1 : 0;
        }
        return n;
    }
    // Sets the whole view: position, direction, up, a field of view of 45 degrees in radians, and
    // the first room. The up vector must not run along the view direction, so a camera looking
    // straight down has to pass something other than the default z axis.
    void LookFrom(const KvVector3& eye, const KvVector3& target, const KvVector3& up = KvVector3(0, 0, 1)) {
        gIOruDisplayMgr->SetCameraPosition(eye);
        gIOruDisplayMgr->SetCameraLookDirection(target - eye);
        gIOruDisplayMgr->SetCameraUpDirection(up);
        gIOruDisplayMgr->SetFieldOfView(0.7853982f);
        gIOruDisplayMgr->SetCameraRoom(gKvWorldScene->mRooms[0]);
    }
    // Returns the frame row by row, so pixel (x, y) is at y * 640 + x, the index GainAround uses.
    // If TESS_FRAME_DUMP is set, its value is put before the tag to name a PNG of the same pixels;
    // the result doesn't change.
    std::vector<uint32_t> Presented(const char* tag) const {
        std::vector<uint32_t> pixels;
        pixels.reserve(640 * 480);
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                pixels.push_back(mRenderer->ReadPresentedPixel(x, y));
            }
        }
        if (const char* prefix = std::getenv("TESS_FRAME_DUMP")) {
            TsWritePng(std::string(prefix) + tag + ".png", 640, 480, pixels);
        }
        return pixels;
    }
    // The point's place in the presented frame.
    static void OnScreen(const KvVector3& point, int& x, int& y) {
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(point, screen);
        x = static_cast<int>(std::lround(screen[0]));
        y = static_cast<int>(std::lround(screen[1]));
    }
    // Adds the three low bytes and ignores the top one, giving 0 to 765. For example, 0x00FF8040
    // gives 255 + 128 + 64 = 447.
    static int Sum(uint32_t p) {
        return static_cast<int>((p >> 16) & 255) + static_cast<int>((p >> 8) & 255) +
               static_cast<int>(p & 255);
    }
    // How much brighter `now` is than `before` on the whole, around a point's place on screen.
    static int GainAround(const std::vector<uint32_t>& now, const std::vector<uint32_t>& before,
                          const KvVector3& point, int reach) {
        int cx = 0;
        int cy = 0;
        OnScreen(point, cx, cy);
        int gain = 0;
        // The square is clipped to the frame, so a point near the border is measured over fewer
        // pixels. One that lies wholly outside leaves the loops empty and the gain at 0: x 1000
        // with reach 12 would run from 988 to 639.
        for (int y = std::max(0, cy - reach); y <= std::min(479, cy + reach); ++y) {
            for (int x = std::max(0, cx - reach); x <= std::min(639, cx + reach); ++x) {
                const size_t i = static_cast<size_t>(y) * 640 + static_cast<size_t>(x);
                // Pixels that became darker count as zero, so a shadow or dark smoke can't cancel
                // light gained elsewhere in the square.
                gain += std::max(0, Sum(now[i]) - Sum(before[i]));
            }
        }
        return gain;
    }

    // The tap is a member of the fixture, so its handler has to be unregistered before the fixture
    // goes, and while the message manager still exists. The null check covers a SetUp that failed
    // before there was a manager.
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsRunningGameTest::TearDown();
    }
    // Posts one key change and runs a frame. A press lasts until a second call with false, so the
    // frames run between the two calls set how long the key is held.
    void Key(const SimHuman& soldier, uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(soldier.GetId());
        key->AddBool(pressed);
        key->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(key, 0);
        key->RemoveRef();
        RunFrame();
    }

    GfExplosionTap mTap;
};

// The grenade leaves the launcher as a round the frame shows: its model hangs under its node, which
// the round carries along its flight with the trail under it; at the wall it goes off and lets the
// trail go.
TEST_F(GrenadeFlightGameTest, AFiredGrenadeFliesShownWithItsTrailFollowingIt) {
    SimHuman* soldier = Grenadier();
    ASSERT_NE(soldier, nullptr) << "the yard's instructor carries the launcher";
    const KvVector3 from(-10.0f, -3.0f, 0.0f);
    ASSERT_TRUE(soldier->TeleportTo(from));
    // A side view: the round flies along y at x -10, and the eye stands five units off at x -5,
    // level with y -8.
    LookFrom(KvVector3(-5.0f, -8.0f, 2.5f), KvVector3(-10.0f, -8.0f, 1.5f));
    // Two frames pass before the reference picture, so it shows the soldier and the camera in
    // their new places.
    RunFrame();
    RunFrame();
    const std::vector<uint32_t> before = Presented("grenade_before");

    Fire(*soldier, from, KvVector3(0.0f, -1.0f, 0.0f));
    SimProjectile* round = Round();
    ASSERT_NE(round, nullptr) << mLog.Text();
    ASSERT_NE(round->GetRecord(), nullptr);
    EXPECT_EQ(KvString(round->GetRecord()->mFileName.GetFileName()), KvString("grenade_he40.prj"));
    ASSERT_TRUE(round->IsInWorld()) << mLog.Text();
    auto* node = dynamic_cast<KvNode*>(round->GetSceneNode());
    ASSERT_NE(node, nullptr) << "the round is shown: " << mLog.Text();
    const auto* model = dynamic_cast<const KvGeometryObject*>(node->GetChild(0));
    ASSERT_NE(model, nullptr);
    EXPECT_NEAR(round->mCollisionRadius, 0.02f, 1e-4f) << "half the median of its 10 x 4 x 4 cm model";
    ParticleEffectInstance* trail = TrailOf(node);
    ASSERT_NE(trail, nullptr) << "the trail hangs under the round's node";
    EXPECT_EQ(trail->mEndless, 1);
    EXPECT_EQ(RoundLights(), 1u);

    // The id outlives the round. The loops below ask the manager by id, because the round and its
    // node may be gone after any frame.
    const int32_t roundId = round->GetId();
    float lastY = node->GetWorldPosition().y;
    int shown = 0;
    int emitting = 0;
    for (int frame = 0; frame < 3 && gKvGameObjectMgr->GetObject(roundId); ++frame) {
        RunFrame();
        // Asked again after the frame, since the round may have gone off in it and its node must
        // then not be read.
        if (!gKvGameObjectMgr->GetObject(roundId)) {
            break;
        }
        const KvVector3 at = node->GetWorldPosition();
        // More than one unit in a 20 ms frame means faster than 50 units a second.
        EXPECT_LT(at.y, lastY - 1.0f) << "it flies down the court";
        lastY = at.y;
        ASSERT_EQ(TrailOf(node), trail);
        EXPECT_NEAR((trail->mWorldPosition - at).Length(), 0.0f, 1e-3f) << "the trail follows it";
        emitting += trail->GetSystem()->mLiveCount > 0 ? 1 : 0;
        const std::vector<uint32_t> now = Presented(("grenade_flight_" + std::to_string(frame)).c_str());
        // Reach 12 covers 25 by 25 pixels, so 300 is less than half a level per pixel on average.
        // One frame that passes is enough for the check after the loop.
        shown += GainAround(now, before, at, 12) > 300 ? 1 : 0;
    }
    EXPECT_GT(emitting, 0) << "the trail emits behind it";
    EXPECT_GT(shown, 0) << "the round and its trail show in the court's frame";

    for (int frame = 0; frame < 30 && gKvGameObjectMgr->GetObject(roundId); ++frame) {
        RunFrame();
    }
    ASSERT_EQ(gKvGameObjectMgr->GetObject(roundId), nullptr) << "it went off";
    const float wentOff = static_cast<float>(gKvClock->GetGameTime()) * 1000.0f;
    const EffectLiveList& live = Catalogue().GetPool<ParticleEffectInstance>().GetLive();
    ASSERT_TRUE(live.Contains(trail)) << "the trail outlives the round";
    EXPECT_EQ(trail->mOwner, nullptr);
    EXPECT_EQ(trail->mEndless, 0) << "and ends on its own";
    EXPECT_EQ(trail->GetSystem()->mEmissionEnd, 0.0f) << "emitting no more";
    // Contains comes first, so the class is only read from an instance that is live. One that is
    // live under another class also counts as an ended trail.
    for (int frame = 0; frame < 400 && live.Contains(trail) && trail->mClassIndex == 19; ++frame) {
        RunFrame();
    }
    EXPECT_FALSE(live.Contains(trail) && trail->mClassIndex == 19);
    const float ended = static_cast<float>(gKvClock->GetGameTime()) * 1000.0f;
    // The window around 6000 ms allows for time moving in 20 ms steps: one frame early at most,
    // and less than five frames late.
    EXPECT_GE(ended - wentOff, 5980.0f);
    EXPECT_LT(ended - wentOff, 6100.0f) << "six seconds after the round went off";
}

// A game saved while the round flies loads with the round shown again and its trail under it.
TEST_F(GrenadeFlightGameTest, AGameSavedMidFlightBringsTheRoundBackWithItsTrail) {
    SimHuman* soldier = Grenadier();
    ASSERT_NE(soldier, nullptr);
    const KvVector3 from(-10.0f, -3.0f, 0.0f);
    ASSERT_TRUE(soldier->TeleportTo(from));
    RunFrame();
    Fire(*soldier, from, KvVector3(0.0f, -1.0f, 0.0f));
    // One more frame takes the round further along its path, so the saved position is one reached
    // in flight.
    RunFrame();
    SimProjectile* round = Round();
    ASSERT_NE(round, nullptr) << mLog.Text();
    // Copied out before the load. Afterwards the round is looked up afresh with Round, and the old
    // pointer is not used again.
    const KvVector3 at = round->mCurrentState.Current().mPosition;
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame flight.sav"));
    // Cleared between saving and loading, so the log printed on a failure below tells of the load.
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame flight.sav"));
    SimProjectile* loaded = Round();
    ASSERT_NE(loaded, nullptr) << mLog.Text();
    EXPECT_NEAR((loaded->mCurrentState.Current().mPosition - at).Length(), 0.0f, 1e-4f);
    auto* node = dynamic_cast<KvNode*>(loaded->GetSceneNode());
    ASSERT_NE(node, nullptr) << "shown again: " << mLog.Text();
    ParticleEffectInstance* trail = TrailOf(node);
    ASSERT_NE(trail, nullptr) << "its trail under its node again";
    // The trail is compared with its node only after two frames, which shows that it still follows
    // and was not merely placed there by the load.
    RunFrame();
    RunFrame();
    EXPECT_NEAR((trail->mWorldPosition - node->GetWorldPosition()).Length(), 0.0f, 1e-3f)
        << "and following it";
}

// The round's light goes with it down the court: the floor beside its path lights up under it and
// stays dark far ahead of it, and the light ends with the round.
TEST_F(GrenadeFlightGameTest, AFiredGrenadesLightCrossesTheFloorAndEndsWithTheRound) {
    SimHuman* soldier = Grenadier();
    ASSERT_NE(soldier, nullptr);
    const KvVector3 from(-10.0f, -3.0f, 0.0f);
    ASSERT_TRUE(soldier->TeleportTo(from));
    // The court from overhead.
    LookFrom(KvVector3(-10.0f, -12.0f, 26.0f), KvVector3(-10.0f, -12.0f, 0.0f), KvVector3(0, 1, 0));
    RunFrame();
    RunFrame();
    const std::vector<uint32_t> before = Presented("grenade_light_before");

    Fire(*soldier, from, KvVector3(0.0f, -1.0f, 0.0f));
    SimProjectile* round = Round();
    ASSERT_NE(round, nullptr) << mLog.Text();
    ASSERT_NE(round->GetSceneNode(), nullptr) << mLog.Text();
    const int32_t roundId = round->GetId();
    // Holds the round's y for each frame in which the floor beside it was lit, in order of flight.
    std::vector<float> litAt;
    for (int frame = 0; frame < 30 && gKvGameObjectMgr->GetObject(roundId); ++frame) {
        // Read at the top of the loop, right after the condition has confirmed that the round
        // still exists, and before the next frame can end it.
        const KvVector3 at = dynamic_cast<KvNode*>(round->GetSceneNode())->GetWorldPosition();
        const std::vector<uint32_t> now = Presented(("grenade_light_" + std::to_string(frame)).c_str());
        // Two metres to the side of its path, clear of the trail, and nine along the court from
        // there, inside the court.
        const KvVector3 beside(at.x + 2.0f, at.y, 0.0f);
        // The dark point is taken on whichever side has room: a round at y -10 is compared with y
        // -19, one at y -15 with y -6.
        const KvVector3 away(at.x + 2.0f, at.y > -12.0f ? at.y - 9.0f : at.y + 9.0f, 0.0f);
        if (at.y < -4.0f && at.y > -20.0f) {
            const int side = GainAround(now, before, beside, 4);
            const int far = GainAround(now, before, away, 4);
            // Reach 4 covers 81 pixels, so 1000 asks for a gain of about 12 out of 765 on each.
            // Weaker frames are left out rather than failed; the count after the loop makes sure
            // that enough remain.
            if (side > 1000) {
                litAt.push_back(at.y);
                EXPECT_GT(side, 4 * far)
                    << "the floor is lit round the round, not nine metres off, frame " << frame;
            }
        }
        RunFrame();
    }
    ASSERT_EQ(gKvGameObjectMgr->GetObject(roundId), nullptr) << "it went off";
    ASSERT_GE(litAt.size(), 5u) << "the floor lit beside the round in its frames";
    // The round flies toward falling y, so the first entry is the larger: lit from -5 to -15 gives
    // 10.
    EXPECT_GT(litAt.front() - litAt.back(), 8.0f) << "the lit floor moved down the court with it";
    // The light gets up to 100 frames, two seconds, to go after the round has.
    for (int frame = 0; frame < 100 && RoundLights() > 0; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(RoundLights(), 0u) << "its light went with it";
}

// The instructor's hand grenade, thrown: its fuse runs out on the court, the game announces the
// explosion, and the frame shows its fireball and flash.
TEST_F(GrenadeFlightGameTest, AThrownHandGrenadeBurstsWithItsFireballAndFlash) {
    // Switched off before the throw, so that the key messages alone steer the soldier.
    gOruAIMgr->SetAIEnabled(false);
    SimHuman* soldier = Grenadier();
    ASSERT_NE(soldier, nullptr);
    constexpr int8_t kGrenadeSlot = 2;
    ASSERT_TRUE(soldier->GetInventory()->IsThrownItem(kGrenadeSlot)) << "the instructor's kit has grenades";
    const int32_t count = soldier->GetInventory()->GetCount(kGrenadeSlot);
    ASSERT_GT(count, 0);
    ASSERT_TRUE(soldier->TeleportTo(KvVector3(-10.0f, -3.0f, 0.0f)));
    // Minus a quarter turn in radians, which sends the throw toward falling y. The blast check
    // relies on this: he stands at y -3 and the burst must be below -4.
    soldier->SetHeading(-1.5707964f);
    soldier->SelectItem(kGrenadeSlot);
    RunFrame();
    // Registered before the key is pressed, so the explosion can't be missed. TearDown takes the
    // tap out again.
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_ExplosionEffect, new KvGameMessageHandler<GfExplosionTap>(&mTap, &GfExplosionTap::OnMessage),
        0, 1);

    // The key is down for the frame inside Key and the five after it, 120 ms in all, before the
    // release is posted.
    Key(*soldier, kMsgID_UseItem, true);
    for (int frame = 0; frame < 5; ++frame) {
        RunFrame();
    }
    Key(*soldier, kMsgID_UseItem, false);
    SimProjectile* grenade = nullptr;
    // The condition also assigns: the loop ends at the first frame in which Round finds a
    // projectile, or after 150 frames with grenade still null.
    for (int frame = 0; frame < 150 && !(grenade = Round()); ++frame) {
        RunFrame();
    }
    ASSERT_NE(grenade, nullptr) << "thrown: " << mLog.Text();
    EXPECT_EQ(KvString(grenade->GetRecord()->mFileName.GetFileName()), KvString("grenade_frag.prj"));
    EXPECT_NE(grenade->GetSceneNode(), nullptr) << "shown in flight";
    EXPECT_EQ(soldier->GetInventory()->GetCount(kGrenadeSlot), count - 1);
    const int32_t grenadeId = grenade->GetId();
    // Its fuse: three seconds of 20 ms frames, and a little more.
    for (int frame = 0; frame < 200 && mTap.mPoints.empty(); ++frame) {
        RunFrame();
    }
    ASSERT_EQ(mTap.mPoints.size(), 1u) << "message 391 at the fuse's end: " << mLog.Text();
    EXPECT_EQ(mTap.mKinds[0], 4);
    EXPECT_EQ(gKvGameObjectMgr->GetObject(grenadeId), nullptr) << "the grenade is gone";
    const KvVector3 blast = mTap.mPoints[0];
    EXPECT_LT(blast.y, -4.0f) << "it went off down the court, where it was thrown";
    // The effects are counted before another frame runs, as the frame that announced the explosion
    // left them.
    int fireballs = 0;
    for (const EffectInstance* at = Catalogue().GetPool<BillboardInstance>().GetLive().Begin(); at;
         at = at->mNextLive) {
        fireballs += at->mClassIndex == 2 ? 1 : 0;
    }
    int flashes = 0;
    for (const EffectInstance* at = Catalogue().GetPool<ProjectileLightInstance>().GetLive().Begin(); at;
         at = at->mNextLive) {
        flashes += at->mClassIndex == 1 ? 1 : 0;
    }
    EXPECT_EQ(fireballs, 1) << "the fireball's billboard";
    EXPECT_EQ(flashes, 1) << "the flash's light";

    const KvVector3 centre = blast + KvVector3(0.0f, 0.0f, 0.5f);
    LookFrom(KvVector3(blast.x + 5.0f, blast.y + 6.0f, 3.0f), centre);
    RunFrame();
    const std::vector<uint32_t> burst = Presented("hand_grenade_burst");
    // Here the reference picture comes second. With the effects released and the camera unmoved,
    // whatever else stays the same in both frames cancels out, and the gain of the burst over it
    // is the light of the effects.
    Catalogue().ReleaseAllInstances(false);
    RunFrame();
    RunFrame();
    const std::vector<uint32_t> after = Presented("hand_grenade_after");
    // Reach 30 covers 61 by 61 pixels, so 20000 is a little over 5 levels per pixel on average.
    EXPECT_GT(GainAround(burst, after, centre, 30), 20000) << "the fireball and its flash";
}

} // namespace
