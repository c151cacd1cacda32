/*
 * Drives the effects manager as the game does: a test builds a message, posts it through a message
 * manager that passes it on, and compares the lines written down by recording classes with the
 * expected text. The fixture puts its own state, simulation and scene into the globals before the
 * manager is initialised, and puts the old ones back after it is terminated. Recorded effect calls
 * still run the real manager, so its pools and bullet holes change too. Other tests cover casings,
 * short messages, the numbers in helper names and the effects set up from a map's helper points.
 */
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/catalogue/light_instance.h"
#include "effects/catalogue/particle_effect_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "render/camera/camera.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/oru_sim_controller.h"
#include "state/default_state_mgr.h"
#include "testsupport/effects/particle_prototypes.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/framework/recording_object_mgr.h"

namespace {

// The expected strings rest on %g: six significant digits and no trailing zeros. So 1.0 is written
// "1", 1000000 is "1e+06" and 128/255 is "0.501961".
std::string EmNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}
std::string EmPoint(const KvVector3& p) {
    return "(" + EmNumber(p.x) + ", " + EmNumber(p.y) + ", " + EmNumber(p.z) + ")";
}
// A null room is written as -1, which tells it apart from room 0. The static cast holds because
// the rooms in these tests are KvWorldRoom objects of the fixture's scene.
std::string EmRoom(const KvRenderRoom* room) {
    return std::to_string(room ? static_cast<const KvWorldRoom*>(room)->mIndex : -1);
}

// The manager with every effect it is asked for written down as one line, then made as usual.
class EmRecordingEffects final : public OruEffectsMgr {
public:
    // The line is written before the real call, so the request is on record even if the manager
    // then makes nothing. The node and slots 5, 6 and 8 are left out, so a change in those does
    // not show in the expected strings.
    EffectInstance* CreateParticleEffect(const KvVector3& point, const KvVector3& direction, int32_t kind,
                                         IKvNode* node, KvRenderRoom* room, const float v[9]) override {
        mCalls.push_back("particle " + std::to_string(kind) + " at " + EmPoint(point) + " along " +
                         EmPoint(direction) + " room " + EmRoom(room) + " value " + EmNumber(v[0]) +
                         " delay " + EmNumber(v[1]) + " life " + EmNumber(v[2]) + " fades " + EmNumber(v[3]) +
                         " " + EmNumber(v[4]) + " flag " + EmNumber(v[7]));
        return OruEffectsMgr::CreateParticleEffect(point, direction, kind, node, room, v);
    }
    EffectInstance* CreateBillboard(const KvVector3& position, int32_t classIndex, IKvNode* owner,
                                    KvRenderRoom* room, float scale, float delay) override {
        mCalls.push_back("billboard " + std::to_string(classIndex) + " at " + EmPoint(position) + " room " +
                         EmRoom(room) + " scale " + EmNumber(scale) + " delay " + EmNumber(delay));
        return OruEffectsMgr::CreateBillboard(position, classIndex, owner, room, scale, delay);
    }
    // The count and the candidate node are not written down; the four sizes are width, height,
    // near and far, in that order.
    EffectInstance* CreateDecal(const KvVector3& position, const KvVector3& direction, KvRenderRoom* room,
                                uint32_t count, IKvNode* candidate, int32_t classIndex, float width,
                                float height, float nearDistance, float farDistance, float delay) override {
        mCalls.push_back("decal " + std::to_string(classIndex) + " at " + EmPoint(position) + " along " +
                         EmPoint(direction) + " room " + EmRoom(room) + " size " + EmNumber(width) + " " +
                         EmNumber(height) + " " + EmNumber(nearDistance) + " " + EmNumber(farDistance) +
                         " delay " + EmNumber(delay));
        return OruEffectsMgr::CreateDecal(position, direction, room, count, candidate, classIndex, width,
                                          height, nearDistance, farDistance, delay);
    }
    // Only the first point and slots 3 and 4 are recorded, the two slots in which HandleExplosion
    // puts its flash size.
    EffectInstance* CreateProjectileLight(const KvVector3& first, const KvVector3& second, int32_t kind,
                                          IKvNode* node, IKvNode* target, KvRenderRoom* room,
                                          const float v[9]) override {
        mCalls.push_back("flash " + std::to_string(kind) + " at " + EmPoint(first) + " room " + EmRoom(room) +
                         " size " + EmNumber(v[3]) + " " + EmNumber(v[4]));
        return OruEffectsMgr::CreateProjectileLight(first, second, kind, node, target, room, v);
    }
    // Slots 0 to 2 and both owner nodes are left out of the line.
    EffectInstance* CreateLight(const KvVector3& position, const KvVector3& aim, int32_t classIndex,
                                IKvNode* positionOwner, IKvNode* targetOwner, KvRenderRoom* room,
                                const float v[8]) override {
        mCalls.push_back("spotlight " + std::to_string(classIndex) + " at " + EmPoint(position) + " aim " +
                         EmPoint(aim) + " room " + EmRoom(room) + " size " + EmNumber(v[3]) + " " +
                         EmNumber(v[4]) + " " + EmNumber(v[5]) + " " + EmNumber(v[6]) + " delay " +
                         EmNumber(v[7]));
        return OruEffectsMgr::CreateLight(position, aim, classIndex, positionOwner, targetOwner, room, v);
    }
    EffectInstance* CreateLightHalo(const KvVector3& position, const KvVector3& direction, int32_t classIndex,
                                    IKvNode* owner, KvRenderRoom* room, float scale, float maxSize,
                                    const float c[4], float delay) override {
        mCalls.push_back("halo " + std::to_string(classIndex) + " at " + EmPoint(position) + " along " +
                         EmPoint(direction) + " room " + EmRoom(room) + " scale " + EmNumber(scale) +
                         " max " + EmNumber(maxSize) + " colour " + EmNumber(c[0]) + " " + EmNumber(c[1]) +
                         " " + EmNumber(c[2]) + " " + EmNumber(c[3]) + " delay " + EmNumber(delay));
        return OruEffectsMgr::CreateLightHalo(position, direction, classIndex, owner, room, scale, maxSize, c,
                                              delay);
    }
    // Lines stand in the order of the calls, so comparing the whole vector also checks that order.
    // It grows until a test clears it.
    std::vector<std::string> mCalls;
};

class EmState final : public OruDefaultStateMgr {
public:
    OruOptions* GetOruOptions() const override { return &mOptions; }
    uint32_t GetControlledObjectId() const override { return mControlled; }
    // Mutable because the const getter hands out a pointer through which the options can be
    // changed.
    mutable OruOptions mOptions;
    // An id that no test object uses, so by default no shooter is taken for the player's own.
    uint32_t mControlled = 0xFFFFFFFFu;
};

class EmSimulation final : public OruDefaultSimulationMgr {
public:
    void DamageAtPoint(const KvVector3& position, KvRenderRoom* room, const KvVector3& direction) override {
        mDamage.push_back("damage at " + EmPoint(position) + " room " + EmRoom(room) + " along " +
                          EmPoint(direction));
    }
    void AddDamagePoint(const KvString& helper, int32_t roomNumber, const KvVector3& point) override {
        mDamage.push_back(std::string("damage point ") + helper.Chars() + " room " +
                          std::to_string(roomNumber) + " at " + EmPoint(point));
    }
    // With the switch on, HandlePointEffect picks kind 57 whatever number it draws, which keeps
    // the expected result free of chance.
    uint8_t IsSquirrelKiteOn() const override { return mDebug; }
    std::vector<std::string> mDamage;
    uint8_t mDebug = 1;
};

// A gun whose position the test sets; it counts the casings launched from its breech (without
// a renderer they have no model to fly with).
class EmGun final : public OruSimController {
public:
    // Being a gun is enough to pass the shooter check in HandleShotFired, which accepts a human or
    // a gun.
    bool IsGun() const override { return true; }
    KvVector3 GetPosition() override { return mAt; }
    // Being asked for the ejection point is what counts as a launch, so the number is right only
    // while the manager asks once per casing.
    KvVector3 GetBrassEjectionPoint() override {
        ++mLaunches;
        return mAt;
    }
    KvVector3 mAt;
    int mLaunches = 0;
};

// The manager with its catalogue and pools, three rooms of a world scene, and a camera at
// (0, 0, 1.7) looking along +x.
class EffectMessagesTest : public ::testing::Test {
protected:
    // The initialiser list saves the old globals before the body overwrites them. The options, the
    // scene and the material maker are in place before Initialize and LoadResources run.
    EffectMessagesTest()
        : mPreviousState(gIOruStateMgr), mPreviousSimulation(gIOruSimulationMgr),
          mPreviousScene(gKvWorldScene) {
        gIOruStateMgr = &mState;
        gIOruSimulationMgr = &mSimulation;
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mState.mOptions.mBulletHoleMax = 200;
        mState.mOptions.mParticleDetail = 2;
        gKvWorldScene = &mScene;
        // Makes rooms 0, 1 and 2, so 3 is the first index past the scene. The nodes stay where
        // they are created, so local and world coordinates agree in the expected lines.
        for (int i = 0; i < 3; ++i) {
            mScene.CreateRoom()->mNode.UpdateTransform();
        }
        // Without passing through, a posted message would be recorded but would not reach the
        // manager's handlers.
        mMessages.SetPassThrough(true);
        // The code is kept for a test to check, because GoogleTest's fatal assertions cannot be
        // used in a constructor.
        mInitialized = mEffects.Initialize();
        // The prototypes go into the manager's own catalogue, hence after Initialize and before
        // the resources are loaded.
        TsGiveParticlePrototypes(mEffects.GetEffectManager());
        mEffects.LoadResources();
        mCamera.mLocalPosition = KvVector3(0.0f, 0.0f, 1.7f);
        mCamera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        // The position and up vector set above are local; the handlers read the camera's world
        // position and look point, which this brings up to date.
        mCamera.UpdateTransform();
        mEffects.SetFrameCamera(&mCamera);
    }
    // The manager is terminated while the globals still point at the fixture's objects, and only
    // then do the old ones return. The material maker is not saved beforehand, so it goes back to
    // null.
    ~EffectMessagesTest() override {
        mEffects.Terminate();
        gKvWorldScene = mPreviousScene;
        gIOruSimulationMgr = mPreviousSimulation;
        gIOruStateMgr = mPreviousState;
        gKvMakeSceneMaterial = nullptr;
    }

    // Through the message manager, as the game delivers it.
    void Deliver(KvGameMessage* message) {
        // Posting is followed by giving up the reference held since Create, so a test must not
        // touch the message after delivering it.
        mMessages.Post(message, 0);
        message->RemoveRef();
    }

    // Members are destroyed in reverse order, so the log, the managers, the scene and the camera
    // declared above mEffects outlive it.
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    TsFakeSoundMgr mSound;
    TsRecordingObjectMgr mObjects;
    EmState mState;
    EmSimulation mSimulation;
    KvWorldScene mScene;
    KvCamera mCamera;
    EmRecordingEffects mEffects;
    IOruStateMgr* mPreviousState;
    IOruSimulationMgr* mPreviousSimulation;
    KvWorldScene* mPreviousScene;
    // Starts at a value other than 0, the result that the test takes for success.
    int32_t mInitialized = -1;
};

// The fill function must add the values in the order in which the handler reads them. The caller
// owns the new message until it hands it to Deliver.
KvGameMessage* EmMessage(uint16_t id, const std::function<void(KvGameMessage&)>& fill) {
    KvGameMessage* message = KvGameMessage::Create(id);
    fill(*message);
    return message;
}

// A hit at height 1 whose normal points along -x. With the camera at the origin looking along +x,
// a positive x is in front of it with the surface facing it, and a negative x is behind.
KvGameMessage* EmImpact(float x, uint16_t flags, uint32_t room) {
    return EmMessage(kMsgID_BulletHole, [&](KvGameMessage& m) {
        m.AddFloat3(x, 0.0f, 1.0f);
        m.AddFloat3(-1.0f, 0.0f, 0.0f);
        m.AddUShort(flags);
        m.AddULong(room);
    });
}

// The explosion is fixed at (10, 0, 0) in room 1 with an upward normal and the `first` value
// false; kind, overhead and distance are what the cases vary.
KvGameMessage* EmExplosion(uint8_t kind, bool overhead, float distance) {
    return EmMessage(kMsgID_ExplosionEffect, [&](KvGameMessage& m) {
        m.AddFloat3(10.0f, 0.0f, 0.0f);
        m.AddFloat3(0.0f, 0.0f, 1.0f);
        m.AddUChar(kind);
        m.AddUChar(1);
        m.AddBool(false);
        m.AddBool(overhead);
        m.AddFloat(distance);
    });
}

// The place, the direction +y and room 2 are fixed, so the name alone decides between an effect,
// damage and nothing.
KvGameMessage* EmNamed(const char* name) {
    return EmMessage(kMsgID_StartEffect, [&](KvGameMessage& m) {
        m.AddStr(name);
        m.AddFloat3(1.0f, 2.0f, 3.0f);
        m.AddFloat3(0.0f, 1.0f, 0.0f);
        m.AddUShort(2);
    });
}

KvGameMessage* EmByType(int32_t type) {
    return EmMessage(kMsgID_EffectByType, [&](KvGameMessage& m) {
        m.AddLong(type);
        m.AddFloat3(1.0f, 2.0f, 3.0f);
        m.AddFloat3(0.0f, 0.0f, 1.0f);
    });
}

TEST_F(EffectMessagesTest, EachMessageMakesItsEffectsAndSounds) {
    // Stops here if the set-up failed, since the later comparisons would then mean little.
    ASSERT_EQ(mInitialized, 0);
    // After the game-state messages every manager hears.
    EXPECT_EQ(mMessages.RegisteredIds(static_cast<OruEffectsMgr*>(&mEffects)),
              std::vector<uint16_t>({38,  39,  125, 387, 386, 388, 389, 391, 392, 393, 394,
                                     404, 395, 396, 397, 399, 376, 400, 401, 402, 403}));
    // The two endings differ only in the lifetime: a handler that passes kPlainParticle hands over
    // 0, while an effect started by name gets 1000000, matched by a sound lasting 1000.
    const std::string plain = " value 1 delay 0 life 0 fades 0 0 flag 0";
    const std::string named = " value 1 delay 0 life 1e+06 fades 0 0 flag 0";
    const struct {
        const char* what;
        KvGameMessage* message;
        std::vector<std::string> effects;
        std::vector<std::string> sounds;
        // How far the next-hole index must move: 2 for a two-sided hit, and 0 where the message is
        // dropped or the material takes no hole, as with 6 and 10.
        uint32_t holes;
    } cases[] = {
        {"389 a type-2 fire", EmByType(3), {}, {}, 0},
        {"389 the large explosion",
         EmByType(70),
         {"billboard 0 at (1, 2, 3) room -1 scale 4 delay 0"},
         {},
         0},
        {"389 medium smoke",
         EmByType(10),
         {"particle 10 at (1, 2, 3) along (0, 0, 1) room -1" + plain},
         {},
         0},
        {"389 no type", EmByType(100), {}, {}, 0},
        {"389 below the types", EmByType(-1), {}, {}, 0},
        // The type's rotation turns the world's x axis onto +y, so its z axis stays up.
        {"400 in capitals",
         EmNamed("FIRE_SMALL_TYPE1"),
         {"particle 0 at (1, 2, 3) along (0, 0, 1) room 2" + named},
         {"effect 0 delay 0 for 1000 at (1, 2, 3) room 65535"},
         0},
        {"400 with more after the name",
         EmNamed("fire_small_type1x"),
         {"particle 0 at (1, 2, 3) along (0, 0, 1) room 2" + named},
         {"effect 0 delay 0 for 1000 at (1, 2, 3) room 65535"},
         0},
        {"400 a short name", EmNamed("fire"), {}, {}, 0},
        {"400 damage", EmNamed("damage_gate"), {}, {}, 0},
        {"387 two-sided on plaster",
         EmImpact(10.0f, 0x8000 | (0 << 8) | 17, 1),
         {"billboard 7 at (10, 0, 1.5) room -1 scale 1 delay 0"},
         {"impact 0 at (10, 0, 1) room 17 delay 0.1"},
         2},
        {"387 material 6",
         EmImpact(10.0f, (6 << 8) | 3, 1),
         {"billboard 7 at (10, 0, 1.5) room -1 scale 1 delay 0"},
         {"impact 6 at (10, 0, 1) room 3 delay 0.1"},
         0},
        {"387 material 2",
         EmImpact(10.0f, 2 << 8, 0),
         {"particle 31 at (10, 0, 1) along (-1, 0, 0) room -1" + plain},
         {"impact 2 at (10, 0, 1) room 0 delay 0.1"},
         1},
        {"387 material 10",
         EmImpact(10.0f, 10 << 8, 0),
         {"particle 33 at (10, 0, 1) along (-1, 0, 0) room -1" + plain},
         {"impact 10 at (10, 0, 1) room 0 delay 0.1"},
         0},
        {"387 behind the camera",
         EmImpact(-10.0f, 2 << 8, 0),
         {},
         {"impact 2 at (-10, 0, 1) room 0 delay 0.1"},
         1},
        {"387 no room", EmImpact(10.0f, 2 << 8, 0xFFFFFFFFu), {}, {}, 0},
        {"387 a room past the scene", EmImpact(10.0f, 2 << 8, 3), {}, {}, 0},
        {"391 kind 4 on the ground",
         EmExplosion(4, false, 0.0f),
         {"billboard 2 at (10, 0, 1) room -1 scale 5 delay 0",
          "decal 2 at (10, 0, 0) along (1, 0, 0) room 1 size 3 3 0.1 4 delay 0",
          "flash 1 at (10, 0, 0) room 1 size 30 30"},
         {"sound 68 at (10, 0, 0) room 1"},
         0},
        {"391 kind 5", EmExplosion(5, false, 0.0f), {}, {}, 0},
        {"391 kind 0", EmExplosion(0, false, 0.0f), {}, {}, 0},
        {"391 kind 2 overhead",
         EmExplosion(2, true, 1.5f),
         {"particle 35 at (10, 0, 1.5) along (0, 0, 1) room -1" + plain,
          "particle 36 at (10, 0, 1.5) along (0, 0, 1) room -1" + plain,
          "decal 2 at (10, 0, 0) along (1, 0, 0) room 1 size 4 4 0.1 5 delay 0"},
         {"sound 69 at (10, 0, 0) room 1"},
         0},
        {"391 kind 3 on the ground",
         EmExplosion(3, false, 0.0f),
         {"particle 26 at (10, 0, 0) along (0, 0, 1) room 1" + plain,
          "particle 27 at (10, 0, 0) along (0, 0, 1) room 1" + plain,
          "decal 2 at (10, 0, 0) along (1, 0, 0) room 1 size 3 3 0.1 4 delay 0"},
         {"sound 68 at (10, 0, 0) room 1"},
         0},
        {"391 kind 1 overhead far up",
         EmExplosion(1, true, 5.0f),
         {"billboard 3 at (10, 0, 0) room -1 scale 2.5 delay 0",
          "decal 2 at (10, 0, 0) along (1, 0, 0) room 1 size 3 3 0.1 4 delay 0"},
         {"sound 83 at (10, 0, 0) room 1"},
         0},
        {"404",
         EmMessage(kMsgID_BodyImpact, [](KvGameMessage& m) { m.AddFloat3(1.0f, 2.0f, 3.0f); }),
         {"billboard 6 at (1, 2, 3) room -1 scale 0.5 delay 0"},
         {},
         0},
        {"396",
         EmMessage(kMsgID_FootSplash,
                   [](KvGameMessage& m) {
                       m.AddFloat3(1.0f, 2.0f, 0.0f);
                       // Room 2 is the last room of the scene, so the decal is given a real room.
                       m.AddInt(2);
                   }),
         {"decal 8 at (1, 2, 1) along (0, 0, -1) room 2 size 1 1 0.1 2 delay 0"},
         {},
         0},
        {"397",
         EmMessage(kMsgID_WadingRipple,
                   [](KvGameMessage& m) {
                       m.AddFloat3(1.0f, 2.0f, 0.0f);
                       // Room 7 does not exist. The decal is still asked for, but with a null
                       // room, which the expected line shows as -1.
                       m.AddInt(7);
                   }),
         {"decal 9 at (1, 2, 1) along (0, 0, -1) room -1 size 2 2 0.1 3 delay 0"},
         {},
         0},
        {"399 with the debug switch on",
         EmMessage(kMsgID_PassThroughEffect, [](KvGameMessage& m) { m.AddFloat3(1.0f, 2.0f, 3.0f); }),
         {"particle 57 at (1, 2, 3) along (0, 0, 1) room -1" + plain},
         {"sound 42 at (1, 2, 3) room 65535"},
         0},
        // A pointer never crosses the network: from a peer it is null.
        {"393 from a peer",
         EmMessage(kMsgID_WaterSurfaceEffect,
                   [](KvGameMessage& m) {
                       m.AddFloat3(0.0f, 0.0f, 1.0f);
                       m.AddFloat(-0.5f);
                       m.AddParam(KvVoidPtr::CreateWith(nullptr));
                   }),
         {},
         {},
         0},
    };
    // The messages were built together with the table, and each is delivered and released once
    // here, so a case cannot be run twice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before each delivery so that a case sees only its own calls and sounds.
        mEffects.mCalls.clear();
        mSound.mEffectSounds.clear();
        // Holes add up over the cases, so the difference is compared and not the index itself. The
        // whole table places 4, far below the maximum of 200.
        const uint32_t before = mEffects.GetNextBulletHole();
        Deliver(c.message);
        EXPECT_EQ(mEffects.mCalls, c.effects);
        EXPECT_EQ(mSound.mEffectSounds, c.sounds);
        EXPECT_EQ(mEffects.GetNextBulletHole() - before, c.holes);
    }
    // The damage list is not cleared between cases: exactly one entry proves that "damage_gate"
    // reached the simulation and that no other case did.
    ASSERT_EQ(mSimulation.mDamage.size(), 1u);
    EXPECT_EQ(mSimulation.mDamage[0], "damage at (1, 2, 3) room 2 along (0, 1, 0)");
    // The two holes of the two-sided hit: one point, opposite normals, on the room's node.
    const std::vector<BulletHole>& holes = mEffects.GetBulletHoles();
    // Slots 0 and 1 belong to the two-sided case because it is the first in the table to place
    // holes. Putting another hole-making case before it would break these checks.
    EXPECT_EQ(holes[0].mPoint, holes[1].mPoint);
    EXPECT_EQ(holes[0].mNormal, KvVector3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(holes[1].mNormal, KvVector3(1.0f, 0.0f, 0.0f));
}

// The first case launches a casing, and each later one changes a single value of it and expects
// none, which ties each refusal to one cause.
TEST_F(EffectMessagesTest, ACasingFliesOnlyFromAnotherSoldiersGunInViewAndNear) {
    EmGun gun;
    // The gun is known by id 5. Asking for id 6 finds no object, and making 5 the controlled
    // object turns the gun into the player's own.
    mObjects.Add(5, &gun);
    const struct {
        const char* what;
        KvVector3 at;
        uint32_t controlled;
        int32_t detail;
        int32_t id;
        int casings;
    } cases[] = {
        {"ahead at 10 m", {10.0f, 0.0f, 1.7f}, 9, 2, 5, 1},
        {"the player's own", {10.0f, 0.0f, 1.7f}, 5, 2, 5, 0},
        {"31 m away", {31.0f, 0.0f, 1.7f}, 9, 2, 5, 0},
        {"behind the camera", {-10.0f, 0.0f, 1.7f}, 9, 2, 5, 0},
        {"no particle detail", {10.0f, 0.0f, 1.7f}, 9, 0, 5, 0},
        {"no such object", {10.0f, 0.0f, 1.7f}, 9, 2, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mEffects.Reset(true, false);
        // The gun is at the camera's height of 1.7, so its offset runs purely along x: 10 ahead,
        // 31 for 961 against the limit of 900, or 10 behind.
        gun.mAt = c.at;
        mState.mControlled = c.controlled;
        mState.mOptions.mParticleDetail = c.detail;
        Deliver(EmMessage(kMsgID_ShotReport, [&](KvGameMessage& m) {
            m.AddLong(c.id);
            m.AddChar(0);
            // One value more than the handler asks for. The first case still launches a casing, so
            // extra parameters do not get a message dropped.
            m.AddFloat3(1.0f, 0.0f, 0.0f);
        }));
        EXPECT_EQ(gun.mLaunches, c.casings);
        // Set back to zero so that the next case counts only its own launches.
        gun.mLaunches = 0;
    }
}

// Both messages hold just their first value, which has the right type, so they fail on what is
// absent. No effect may be asked for, and the log must name the handler and the message number.
TEST_F(EffectMessagesTest, AShortMessageIsLoggedAndMakesNothing) {
    Deliver(EmMessage(kMsgID_ExplosionEffect, [](KvGameMessage& m) { m.AddFloat3(1.0f, 2.0f, 3.0f); }));
    Deliver(EmMessage(kMsgID_BulletHole, [](KvGameMessage& m) { m.AddFloat3(1.0f, 2.0f, 3.0f); }));
    EXPECT_TRUE(mEffects.mCalls.empty());
    EXPECT_TRUE(mLog.Contains("OruEffectsMgr::HandleExplosion: message 391 lacks its parameters, dropped"));
    EXPECT_TRUE(
        mLog.Contains("OruEffectsMgr::HandleBulletImpact: message 387 lacks its parameters, dropped"));
}

// Calls the static reader without a manager. Reading stops at the first group that is not
// complete: "(7)(2" yields one value because the second bracket never closes, and a closing
// bracket ahead of the first group yields none.
TEST(OruEffectsMgrHelpers, AHelpersGroupsAreReadUntilOneIsMissing) {
    const struct {
        const char* name;
        int32_t read;
        std::vector<float> values;
        // True only where the group's text is exactly "1". Both "(1.0)" and "(1 )" read as the
        // value 1 and yet are not marked.
        std::vector<bool> ones;
    } cases[] = {
        {"fire_small_type1(5)(1)(1)", 3, {5, 1, 1, 9}, {false, true, true, false}},
        {"fire_small_type1", 0, {9, 9, 9, 9}, {false, false, false, false}},
        {"fire_small_type1(7)(2", 1, {7, 9, 9, 9}, {false, false, false, false}},
        {"fire_small_type1)(7)", 0, {9, 9, 9, 9}, {false, false, false, false}},
        {"x(abc)(1.5e1)(-2)(1.0)", 4, {0, 15, -2, 1}, {false, false, false, false}},
        {"x()(1 )", 2, {0, 1, 9, 9}, {false, false, false, false}},
        // A number text longer than any map writes is read only as far as it goes.
        {"x(0000000000000000000000000000000000000000000000000000000000000000000000000000000012)",
         1,
         {0, 9, 9, 9},
         {false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 9 so that slots the reader leaves alone can be told from slots it set to 0,
        // as it does for "(abc)" and "()".
        float values[4] = {9, 9, 9, 9};
        bool ones[4] = {};
        EXPECT_EQ(OruEffectsMgr::ReadHelperParameters(KvString(c.name), values, ones, 4), c.read);
        // The arrays are copied into vectors so that they compare as a whole and a failure prints
        // all four values.
        EXPECT_EQ(std::vector<float>(values, values + 4), c.values);
        EXPECT_EQ(std::vector<bool>(ones, ones + 4), c.ones);
    }
}

// The map's room 1 carries the helpers; the set-up makes their effects, kept and never saved.
TEST_F(EffectMessagesTest, TheMapsHelperPointsBecomeTheirEffects) {
    // Carries the helper points as mount points and is owned by the test, while the room's node
    // merely has it as a child.
    auto geometry = std::make_unique<KvGeometryObject>();
    const struct {
        const char* name;
        KvVector3 at;
    } helpers[] = {
        {"fire_small_type1(5)(1)(1)", {1, 2, 0}},
        {"explosion_large_dirt(2)(1.5)", {3, 0, 0}},
        {"spotlight_type1(2)(3)(0.5)(50)(1)", {0, 4, 5}},
        {"LightHalo_Type2(1)(10)(255)(128)(0)(255)(1)", {0, 5, 3}},
        {"debris_type1", {1, 1, 1}},
        {"shell_casings(1)", {1, 1, 1}},
        {"smoke_small_type1(7)(2", {6, 0, 0}},
        {"pathpoint_1", {6, 0, 0}},
    };
    // Each point carries a name, a position and its owning geometry. The numbers in brackets after
    // the name are the effect's settings.
    for (const auto& h : helpers) {
        KvMountPoint point;
        point.mName = h.name;
        point.mPosition = h.at;
        point.mOwner = geometry.get();
        geometry->mMountPoints.push_back(point);
    }
    // Held by the test: without a model cache the node would not give it back.
    mScene.mRooms[1]->mNode.AddChild(geometry.get());
    // The points hang two levels down, under the geometry and the room's node, so the transforms
    // are brought up to date before their places are read.
    mScene.mRooms[1]->mNode.UpdateTransform();
    mEffects.SetUpMapEffects();
    EXPECT_TRUE(mEffects.IsMapSetUp());
    // The order is not that of the helper list: the smoke, listed seventh, follows the fire. The
    // fire's (5)(1)(1) becomes life 5000 and fades of 1000, while the smoke's unclosed second
    // group leaves it with life 7000 and no fades. In the halo, 128 becomes 128/255, or 0.501961.
    // The debris, casing and path points ask for no effect here.
    EXPECT_EQ(
        mEffects.mCalls,
        (std::vector<std::string>{
            "particle 0 at (1, 2, 0) along (0, 0, 1) room 1 value 1 delay 0 life 5000 fades 1000 1000 flag 0",
            "particle 9 at (6, 0, 0) along (0, 0, 1) room 1 value 1 delay 0 life 7000 fades 0 0 flag 0",
            "billboard 4 at (3, 0, 0) room 1 scale 6 delay 2000",
            "spotlight 3 at (0, 4, 5) aim (0, 4, 15) room 1 size 2 3 0.5 50 delay 0",
            "halo 1 at (0, 5, 3) along (0, 0, 1) room 1 scale 1 max 10 colour 1 0.501961 0 1 delay 0",
        }));
    // Sound times are a thousandth of the effect times: life 5000 goes with 5, delay 2000 with 2.
    // The spotlight and the halo make no sound.
    EXPECT_EQ(mSound.mEffectSounds, (std::vector<std::string>{
                                        "effect 0 delay 0 for 5 at (1, 2, 0) room 65535",
                                        "effect 9 delay 0 for 7 at (6, 0, 0) room 65535",
                                        "effect 82 delay 2 for 0 at (3, 0, 0) room 65535",
                                    }));
    EffectManager& catalogue = mEffects.GetEffectManager();
    // The instance is taken from the pool's live list because the map set-up returns none. It must
    // be marked as kept, so that it stays, and as not enabled for saving.
    const EffectInstance* fire = catalogue.GetPool<ParticleEffectInstance>().GetLive().Begin();
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->mKeep, 1);
    EXPECT_EQ(fire->mEnabled, 0) << "a map's effects are made again from the map, never saved";
    // The pool's list hands out the base type; the cast is sound because this pool holds only
    // light instances.
    const auto* spot =
        static_cast<const LightInstance*>(catalogue.GetPool<LightInstance>().GetLive().Begin());
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->mIncludeAdjacentRooms, 1);
    EXPECT_EQ(spot->mKeep, 1);
    mEffects.Reset(false, false);
    // The node must let go before the test's unique_ptr frees the geometry, as the scene belongs
    // to the fixture and lives longer than this function.
    mScene.mRooms[1]->mNode.RemoveChild(geometry.get());
}

} // namespace
