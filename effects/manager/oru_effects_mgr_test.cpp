/*
 * Checks the effects manager from outside: which effects it agrees to make, who ends them, how
 * weather requests become levels, what each reset leaves, and what the saved section looks like
 * byte by byte. Managers are built bare, without Initialize; where effects or saves are involved
 * the catalogue's classes are registered directly first. Messages go straight to their handlers,
 * and results are read from the manager's getters, the captured log and the fake sound manager.
 * Most tests walk a table. The catalogue, weather and mission-load tables share one manager across
 * their rows, so row order counts there, while the reset and save tables start afresh for each
 * row.
 */
#include "effects/manager/oru_effects_mgr.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/lights/projector_light.h"
#include "testsupport/effects/particle_prototypes.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_sound_mgr.h"

namespace {

// Kinds are checked per family: 58 is accepted for a node effect and 59 is not, while a linked
// effect accepts 0 and 2 but not 5. A kind valid in one family can therefore be refused in the
// other, and -1 is refused in both.
TEST(OruEffectsMgrCatalogue, TheKindsTheGameMakesAreTheCataloguesAndNoOthers) {
    TsLogCapture log;
    OruEffectsMgr effects;
    ASSERT_TRUE(effects.GetEffectManager().RegisterAll());
    TsGiveParticlePrototypes(effects.GetEffectManager());
    log.Clear();
    // One array feeds both factories. 30000 occurs only at index 3, so finding it as the light's
    // width and as the particle's total length shows that each factory reads that slot in its own
    // way.
    const float values[9] = {0, 1, 0, 30000, 0, 0, 0, 0, 1};
    const struct {
        bool linked;
        int32_t kind;
        bool made;
    } cases[] = {
        {false, 0, true}, {false, 19, true},  {false, 52, true}, {false, 58, true},  {true, 0, true},
        {true, 2, true},  {false, 59, false}, {true, 5, false},  {false, -1, false}, {true, -1, false},
    };
    int32_t particles = 0;
    int32_t lights = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.linked ? " linked" : " node"));
        // Cleared for each row, so a refusal line found below was written for this kind and not
        // left by an earlier one.
        log.Clear();
        EffectInstance* made =
            c.linked ? effects.CreateProjectileLight({}, {}, c.kind, nullptr, nullptr, nullptr, values)
                     : effects.CreateParticleEffect({}, {0, 0, 1}, c.kind, nullptr, nullptr, values);
        if (!c.made) {
            EXPECT_EQ(made, nullptr);
            // The wording tells the two families apart. Kind 5 with linked set must give "no
            // linked effect of kind 5, none made", and a refused kind also returns null instead of
            // falling back to another class.
            const std::string line = std::string("OruEffectsMgr: no ") + (c.linked ? "linked" : "node") +
                                     " effect of kind " + std::to_string(c.kind) + ", none made\n";
            EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->mClassIndex, static_cast<uint32_t>(c.kind));
        if (c.linked) {
            ++lights;
            ASSERT_EQ(made->mType, ProjectileLightInstance::kType);
            EXPECT_EQ(static_cast<ProjectileLightInstance*>(made)->mLight->mWidth, 30000.0f);
        } else {
            ++particles;
            ASSERT_EQ(made->mType, ParticleEffectInstance::kType);
            // Value A, the delay, the lifetime and the fades in the callers' order.
            const auto* effect = static_cast<ParticleEffectInstance*>(made);
            EXPECT_EQ(effect->mValueA, 0.0f);
            EXPECT_EQ(effect->mDelay, 1.0f);
            // The creation value is taken as it stands, already in milliseconds. SetEffectDuration
            // differs: it takes seconds and multiplies by 1000.
            EXPECT_EQ(effect->mTotalLength, 30000.0f);
            EXPECT_EQ(effect->mCreationFlag, 0);
        }
    }
    // The counts cover the whole table, four particle effects and two lights, so a refused kind
    // that still took an instance from a pool would show up here.
    EXPECT_EQ(effects.GetEffectManager().GetPool<ParticleEffectInstance>().GetLiveCount(), particles);
    EXPECT_EQ(effects.GetEffectManager().GetPool<ProjectileLightInstance>().GetLiveCount(), lights);
}

// Follows one particle effect and one projectile light on the same node. Dropping the node's tree
// only detaches the particle effect, which stays live until it is destroyed, and leaves the light
// alone altogether. Code that makes a light must therefore destroy it itself.
TEST(OruEffectsMgrCatalogue, ANodesEffectsGoWithItsTreeAndALinkedEffectWithItsOwner) {
    OruEffectsMgr effects;
    ASSERT_TRUE(effects.GetEffectManager().RegisterAll());
    TsGiveParticlePrototypes(effects.GetEffectManager());
    KvNode owner;
    IKvNode* node = &owner;
    // A null value list is accepted by both factories; the instances are still made.
    EffectInstance* particles = effects.CreateParticleEffect({}, {0, 0, 1}, 19, node, nullptr, nullptr);
    EffectInstance* light = effects.CreateProjectileLight({}, {}, 0, node, node, nullptr, nullptr);
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(light, nullptr);
    auto* projectile = static_cast<ProjectileLightInstance*>(light);
    effects.StartEffect(light, 0);
    EXPECT_TRUE(projectile->mStarted);
    effects.SetEffectDuration(light, 1.3f);
    EXPECT_FLOAT_EQ(projectile->mTravelPeriod, 1300.0f) << "kept in milliseconds";
    effects.SetEffectDuration(particles, 2.5f);
    EXPECT_FLOAT_EQ(static_cast<ParticleEffectInstance*>(particles)->mTotalLength, 2500.0f);

    EffectManager& catalogue = effects.GetEffectManager();
    // Let go of, the trail plays out; released with the tree, it ends.
    effects.DestroyTreeInstances(node);
    ASSERT_EQ(catalogue.GetPool<ParticleEffectInstance>().GetLiveCount(), 1);
    EXPECT_EQ(static_cast<ParticleEffectInstance*>(particles)->mOwner, nullptr);
    EXPECT_EQ(static_cast<ParticleEffectInstance*>(particles)->mEndless, 0);
    // The node passed is no longer the effect's owner, since the call above cleared it, yet the
    // effect still goes at once.
    effects.DestroyEffect(particles, node);
    EXPECT_EQ(catalogue.GetPool<ParticleEffectInstance>().GetLiveCount(), 0);
    ASSERT_EQ(catalogue.GetPool<ProjectileLightInstance>().GetLiveCount(), 1);
    EXPECT_TRUE(catalogue.IsLive(light)) << "the light is its owner's to destroy";
    effects.DestroyEffect(light, node);
    EXPECT_EQ(catalogue.GetPool<ProjectileLightInstance>().GetLiveCount(), 0);
    // Given back twice, or never made: nothing happens.
    effects.DestroyEffect(light, node);
    // The pointer now names an instance already given back to its pool. Callers may hold such
    // pointers, so these calls must do nothing with one that is no longer live, and the live count
    // has to stay at 0.
    effects.StartEffect(light, 0);
    effects.SetEffectRoom(light, nullptr);
    effects.SetEffectDuration(light, 2.0f);
    EXPECT_EQ(catalogue.GetPool<ProjectileLightInstance>().GetLiveCount(), 0);
}

TEST(OruEffectsMgrRequests, TheWeatherTakesItsLevelFromTheIntensity) {
    TsLogCapture log;
    TsFakeSoundMgr sound;
    OruEffectsMgr effects;
    // The message's kinds: 0 clear, 1 rain, 2 snow; the weather's own: 0 rain, 1 snow.
    const struct {
        int32_t weather;
        float intensity;
        int32_t kind;
        // The intensity picks one of three levels, with cuts somewhere between 0.2 and 0.33 and
        // between 0.66 and 0.67. Rain at 0.2, 0.5 and 0.9 aims for 1000, 2000 and 4000; snow has
        // its own smaller figures, such as 833 at 0.1 and 1250 at 0.33.
        int32_t target;
        // The rain sound runs one above the weather's level, because sound level 0 means no rain:
        // rain at its lowest level asks for "level 1". Snow asks for "level 0" at either intensity
        // tried, and kinds 3 and 5 ask for nothing.
        std::vector<std::string> rain;
    } cases[] = {
        {1, 0.5f, WeatherEffect::kRain, 2000, {"level 2"}},
        {2, 0.1f, WeatherEffect::kSnow, 833, {"level 0"}},
        {2, 0.33f, WeatherEffect::kSnow, 1250, {"level 0"}},
        // The float nearest 0.67 lies above the double 0.67.
        {1, 0.67f, WeatherEffect::kRain, 4000, {"level 3"}},
        {1, 0.66f, WeatherEffect::kRain, 2000, {"level 2"}},
        {1, 0.9f, WeatherEffect::kRain, 4000, {"level 3"}},
        {1, 0.2f, WeatherEffect::kRain, 1000, {"level 1"}},
        {0, 0.9f, -1, 0, {"ambience 0", "level 0"}},
        {3, 0.9f, -1, 0, {}},
        {5, 0.2f, -1, 0, {}},
    };
    // The manager carries its weather from row to row, so a row also tests the change from the one
    // before. The clear row comes ahead of the unknown kinds, which thus start with no weather and
    // must not make one.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.weather) + " at " + std::to_string(c.intensity));
        sound.mRainCalls.clear();
        KvGameMessage* weather = KvGameMessage::Create(kMsgID_Weather);
        // The order of the parameters is fixed: the kind as an integer, then the intensity as a
        // float, then a third value that is the same in every row.
        weather->AddInt(c.weather);
        weather->AddFloat(c.intensity);
        weather->AddFloat(0.5f);
        effects.HandleWeather(weather);
        weather->RemoveRef();
        const WeatherEffect* made = effects.GetWeatherEffect();
        EXPECT_EQ(made ? made->GetKind() : -1, c.kind);
        EXPECT_EQ(made ? made->mTargetCount : 0, c.target);
        EXPECT_EQ(sound.mRainCalls, c.rain);
    }
    // The last case left no weather: a level alone changes nothing.
    sound.mRainCalls.clear();
    effects.SetWeatherLevel(2);
    EXPECT_EQ(effects.GetWeatherEffect(), nullptr);
    EXPECT_TRUE(sound.mRainCalls.empty());
    // Rain is started first so that the short message has something it could wrongly change or
    // remove.
    effects.SetWeather(1);
    KvGameMessage* bad = KvGameMessage::Create(kMsgID_Weather);
    bad->AddFloat(1.0f);
    effects.HandleWeather(bad);
    bad->RemoveRef();
    ASSERT_NE(effects.GetWeatherEffect(), nullptr) << "a short message changes nothing";
    EXPECT_TRUE(log.Contains("OruEffectsMgr::HandleWeather: message 401 lacks its parameters, dropped"));
}

// What a manager holds before each reset: loaded resources, rain, foliage, a map light, an
// owner-id counter, the map set up, and a kept and an unkept particle effect.
void FillForReset(OruEffectsMgr& effects) {
    // Loading takes nothing from the message, so null is enough to build the pools and overlays.
    effects.HandleMissionLoaded(nullptr);
    effects.SetWeather(1);
    effects.SetDynamicFoliage(std::make_unique<DynamicFoliage>());
    effects.SetNodeIdCounter(5);
    // Keeps to the display's rule of setting the map up only while it is not marked as set up.
    if (!effects.IsMapSetUp()) {
        effects.SetUpMapEffects();
    }
    // The set-up makes the map light again from the map's sun; this map has none.
    effects.SetMapLight(std::make_unique<KvLight>());
    EffectManager& catalogue = effects.GetEffectManager();
    // Whatever loading or the set-up made goes first, so that the live count checked after a reset
    // concerns just the two effects created below.
    catalogue.ReleaseAllInstances(false);
    TsGiveParticlePrototypes(catalogue);
    // The keep mark is what separates the resets: a quick one leaves 1 of the 2 effects, the
    // mission reset leaves none, marked or not.
    catalogue.CreateParticleEffect(1, ParticleEffectArgs())->mKeep = 1;
    catalogue.CreateParticleEffect(2, ParticleEffectArgs());
}

TEST(OruEffectsMgrResets, EachResetKeepsWhatItsStrengthLeaves) {
    enum Reset { kQuick, kMission, kFinal, kToDebriefing, kToShell, kToLoading, kFromShell };
    const struct {
        const char* mName;
        Reset mReset;
        size_t mHoles;
        bool mLoaded;
        // Stands for the weather, the foliage and the map light together, as a reset keeps or
        // drops all three alike.
        bool mWorld;
        uint32_t mCounter;
        bool mMapSetUp;
        int32_t mInstances;
        bool mProjector;
    } cases[] = {
        // name, reset, holes, loaded, weather+foliage+map light, counter, set up, instances, projector
        {"quick", kQuick, 200, true, true, 5, true, 1, true},
        {"mission", kMission, 200, true, false, 0, false, 0, true},
        {"mission to loading (38: 3 to 5)", kToLoading, 200, true, true, 5, true, 2, true},
        {"shell to debriefing (38: 7 to 6)", kFromShell, 200, true, true, 5, true, 2, true},
        {"mission to debriefing (38: 3 to 6)", kToDebriefing, 0, false, false, 0, false, 0, false},
        {"mission to shell (38: 3 to 7)", kToShell, 0, false, false, 0, false, 0, false},
        {"final (Terminate)", kFinal, 0, false, false, 0, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        OruEffectsMgr effects;
        ASSERT_TRUE(effects.GetEffectManager().RegisterAll());
        FillForReset(effects);
        // The state travels in the top byte of each value, the next state before the previous one:
        // changing(6, 3) sends 0x06000000 and then 0x03000000. Swapping the two would turn leaving
        // a mission into entering one.
        const auto changing = [&effects](uint32_t next, uint32_t previous) {
            KvGameMessage* message = KvGameMessage::Create(kMsgID_GameStateChanging);
            message->AddULong(next << 24);
            message->AddULong(previous << 24);
            effects.OnGameStateChanging(message);
            message->RemoveRef();
        };
        // Both ends of a state change matter. Going from 3 to 5 or from 7 to 6 touches nothing,
        // not even the unkept effect, while 3 to 6 and 3 to 7 clear as much as Terminate does.
        switch (c.mReset) {
        case kQuick:
            effects.Reset(uint8_t{1});
            break;
        case kMission:
            effects.Reset(uint8_t{0});
            break;
        case kFinal:
            effects.Terminate();
            break;
        case kToDebriefing:
            changing(6, 3);
            break;
        case kToShell:
            changing(7, 3);
            break;
        case kToLoading:
            changing(5, 3);
            break;
        case kFromShell:
            changing(6, 7);
            break;
        }
        EXPECT_EQ(effects.GetBulletHoles().size(), c.mHoles);
        EXPECT_EQ(effects.GetDebris().size(), c.mLoaded ? 50u : 0u);
        EXPECT_EQ(effects.GetCasings().size(), c.mLoaded ? 30u : 0u);
        EXPECT_EQ(effects.GetMuzzleFlashPool() != nullptr, c.mLoaded);
        EXPECT_EQ(effects.GetNightVisionLight() != nullptr, c.mLoaded);
        EXPECT_EQ(effects.GetNightVisionMesh() != nullptr, c.mLoaded);
        EXPECT_EQ(effects.AreResourcesLoaded(), c.mLoaded);
        EXPECT_EQ(effects.GetWeatherEffect() != nullptr, c.mWorld);
        EXPECT_EQ(effects.GetDynamicFoliage() != nullptr, c.mWorld);
        EXPECT_EQ(effects.GetMapLight() != nullptr, c.mWorld);
        EXPECT_EQ(effects.GetNodeIdCounter(), c.mCounter);
        EXPECT_EQ(effects.IsMapSetUp(), c.mMapSetUp);
        EXPECT_EQ(effects.GetEffectManager().GetPool<ParticleEffectInstance>().GetLiveCount(), c.mInstances);
        EXPECT_EQ(effects.GetShadowProjector() != nullptr, c.mProjector);
    }
}

// The three rows are one story on one manager and must stay in order: the first load builds, the
// second finds the resources present and builds nothing, and the third builds again because
// Terminate has cleared the loaded mark.
TEST(OruEffectsMgrResets, MessageThreeSeventySixBuildsThePoolsOnceAndAgainAfterTheFinalReset) {
    OruEffectsMgr effects;
    ASSERT_TRUE(effects.GetEffectManager().RegisterAll());
    const struct {
        const char* mName;
        bool mTerminateFirst;
        bool mBuilt;
    } cases[] = {{"the first", false, true}, {"a second", false, false}, {"after Terminate", true, true}};
    const KvGeometryObject* hole = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        if (c.mTerminateFirst) {
            effects.Terminate();
            EXPECT_TRUE(effects.GetBulletHoles().empty());
        }
        // Read after any Terminate, when it is null, so a new pool that happens to get the old
        // one's address still counts as built.
        const KvMemoryPool<MuzzleFlashRecord>* pool = effects.GetMuzzleFlashPool();
        KvGameMessage* loaded = KvGameMessage::Create(kMsgID_MissionLoaded);
        effects.HandleMissionLoaded(loaded);
        loaded->RemoveRef();
        ASSERT_EQ(effects.GetBulletHoles().size(), 200u);
        EXPECT_EQ(effects.GetDebris().size(), 50u);
        EXPECT_EQ(effects.GetCasings().size(), 30u);
        ASSERT_NE(effects.GetMuzzleFlashPool(), nullptr);
        // 4 blocks of 4 records give the 16 flashes available at the start.
        EXPECT_EQ(effects.GetMuzzleFlashPool()->GetBlockCount() * OruEffectsMgr::kMuzzleFlashesPerBlock, 16);
        EXPECT_EQ(effects.GetMuzzleFlashPool() != pool, c.mBuilt);
        if (!c.mBuilt) {
            EXPECT_EQ(effects.GetBulletHoles()[0].mGeometry.get(), hole) << "the holes are not built again";
        }
        hole = effects.GetBulletHoles()[0].mGeometry.get();
        // Every hole is its own copy of the first one's mesh.
        EXPECT_NE(effects.GetBulletHoles()[199].mGeometry.get(), hole);
    }
}

// The effects section of a manager holding nothing: the counter, no weather, eleven empty
// instance sections, no cracks, no debris and the noise time.
TsBytes EmptySection(uint32_t counter) {
    // The layout comes to 64 bytes: the counter at 0, the weather kind at 4 with -1 for none, the
    // eleven instance counts from 8, the crack count at 52, the debris count at 56 and the noise
    // time at 60. The offsets expected in the damaged-section test follow from this.
    return TsBytes().U32(counter).I32(-1).Zeros(11 * 4).I32(0).I32(0).F32(0.0f);
}

TEST(OruEffectsMgrSave, TheEffectsSectionIsPinnedByteForByteAndReadsBackTheSame) {
    const struct {
        const char* mName;
        int32_t mWeather;
        // The light rain row holds only the start of its section; the rest depends on a decal made
        // at run time and is appended in the loop. Rain is message kind 1 but is written as the
        // weather's own kind 0, followed by 4000 and the lowest level's target of 1000.
        TsBytes mBytes;
    } cases[] = {
        {"no weather", 0, EmptySection(9)},
        {"light rain", 1, TsBytes().U32(9).I32(0).I32(4000).I32(1000)},
        {"snow", 2, TsBytes().U32(9).I32(1).I32(2500).I32(833).Zeros(11 * 4).I32(0).I32(0).F32(0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        OruEffectsMgr effects;
        ASSERT_TRUE(effects.GetEffectManager().RegisterAll());
        effects.SetNodeIdCounter(9);
        effects.SetWeather(c.mWeather);
        // Has to follow SetWeather, because a level without weather does nothing, as in the first
        // row.
        effects.SetWeatherLevel(0);
        TsBytes expected = c.mBytes;
        if (c.mWeather == 1) {
            // A decal of class 4 (its serial is the object's own) projected onto nothing, permanent,
            // with its class's timing, and a disabled one.
            const auto* made =
                static_cast<const DecalInstance*>(effects.GetEffectManager().CreateDecal(4, DecalArgs()));
            effects.GetEffectManager().CreateDecal(5, DecalArgs())->SetEnabled(0);
            // The first section counts one record although two decals were made: a disabled decal
            // is not saved. The serial and the duration are taken from the live object, since
            // neither is known beforehand.
            expected.U32(1).U32(6).U32(4).U8(0).U8(1).U32(made->mSerial);
            expected.U8(1).Zeros(2 * 12).U32(0xFFFFFFFFu).U8(0).F32(0.0f).U8(1).F32(made->mDuration);
            expected.U32(0).U32(0).F32(-1.0f).U32(made->mFrameCount);
            // Ten empty sections follow the decal section, making up the eleven.
            expected.Zeros(10 * 4).I32(0).I32(0).F32(0.0f);
        }
        KvBinaryWriter out;
        effects.Write(out);
        ASSERT_EQ(out.Bytes(), expected.Bytes());

        OruEffectsMgr loaded;
        ASSERT_TRUE(loaded.GetEffectManager().RegisterAll());
        // The loading manager starts with snow and a kept decal, so reading has something to
        // replace. Even the keep mark must not carry the decal through a load.
        loaded.SetWeather(2);
        loaded.GetEffectManager().CreateDecal(9, DecalArgs())->mKeep = 1;
        KvBinaryReader in(out.Data(), out.Size(), "save");
        loaded.Read(in);
        ASSERT_TRUE(in.Ok());
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(loaded.GetNodeIdCounter(), 9u);
        EXPECT_EQ(loaded.GetWeatherEffect() != nullptr, c.mWeather != 0);
        EXPECT_EQ(loaded.GetEffectManager().GetPool<DecalInstance>().GetLiveCount(), c.mWeather == 1 ? 1 : 0)
            << "what was read took the place of what was live";
        // Writing the loaded manager again covers the fields not looked at one by one above, such
        // as the weather's counts and the decal's serial and timing.
        KvBinaryWriter again;
        loaded.Write(again);
        EXPECT_EQ(again.Bytes(), out.Bytes());
    }
}

TEST(OruEffectsMgrSave, ADamagedSectionFailsTheLoadWithOneLine) {
    // Same 64-byte layout as the empty section, with the three checked values open. Behind the
    // crack count at 52 only 8 bytes remain, so a count of 9 is refused outright, while a count of
    // 1 is let through and fails inside the crack itself.
    const auto section = [](int32_t kind, int32_t cracks, int32_t debris) {
        return TsBytes().U32(1).I32(kind).Zeros(11 * 4).I32(cracks).I32(debris).F32(0.0f);
    };
    const struct {
        const char* mName;
        // In the debris row the reported offset is 60 bytes up to and including the debris count,
        // 4 for the empty name, 93 zeros and 4 for the first state index, which gives 161.
        TsBytes mBytes;
        const char* mLine;
    } cases[] = {
        {"weather kind 2", section(2, 0, 0),
         "OruEffectsMgr::Read: weather kind 2 in [save] at offset 4; the load fails"},
        {"weather kind -2", section(-2, 0, 0),
         "OruEffectsMgr::Read: weather kind -2 in [save] at offset 4; the load fails"},
        {"a negative crack count", section(-1, -1, 0),
         "OruEffectsMgr::Read: crack count -1 in [save] at offset 52; the load fails"},
        {"a crack count past the bytes", section(-1, 9, 0),
         "OruEffectsMgr::Read: crack count 9 in [save] at offset 52; the load fails"},
        {"a crack cut short", section(-1, 1, 0),
         "GlassCrack::Read: crack of object 0 in [save] at offset 62; the load fails"},
        {"more debris than the bytes hold", section(-1, 0, 51),
         "OruEffectsMgr::Read: active debris count 51 in [save] at offset 56; the load fails"},
        {"a piece short of the smallest piece", section(-1, 0, 1),
         "OruEffectsMgr::Read: active debris count 1 in [save] at offset 56; the load fails"},
        // No name, the times and the last check, then a body whose state indices are both 5.
        {"a debris piece",
         TsBytes().U32(1).I32(-1).Zeros(11 * 4).I32(0).I32(1).U32(0).Zeros(29 + 64).U32(5).U32(5).Zeros(200),
         "KvBinaryReader: damaged KvRigidBody in [save] at offset 161"},
        {"an instance section cut short", TsBytes().U32(1).I32(-1).U32(2),
         "EffectManager::ReadInstances: the section of instance type 6 in [save] at offset 8 counts 2 "
         "records "
         "that cannot be there; the load fails"},
        {"rain cut short", TsBytes().U32(1).I32(0).I32(5),
         "KvBinaryReader: damaged effects section in [save]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        TsLogCapture log;
        OruEffectsMgr effects;
        ASSERT_TRUE(effects.GetEffectManager().RegisterAll());
        // The resources are loaded before the read and the log is cleared after, so the messages
        // counted below come from Read alone.
        effects.HandleMissionLoaded(nullptr);
        log.Clear();
        KvBinaryReader in(c.mBytes.Data(), c.mBytes.Size(), "save");
        effects.Read(in);
        EXPECT_FALSE(in.Ok());
        EXPECT_TRUE(log.Contains(c.mLine)) << log.Text();
        // Exactly one line is allowed: the first fault found is the one reported, and the parts
        // behind it must not add complaints of their own.
        EXPECT_EQ(log.Messages().size(), 1u) << log.Text();
    }
}

} // namespace
