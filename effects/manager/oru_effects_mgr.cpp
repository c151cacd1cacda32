/*
 * Owns the visual effects of a running game and drives them through load, frame, save and reset.
 * LoadResources fills fixed pools of bullet holes, debris and casings, while particles, lights,
 * halos and decals live in mEffectManager and are handed out as EffectInstance pointers. Per
 * frame, Update advances the live objects and the draw calls then show them, emptying the shadow
 * queues on the way. Write and Read must handle the same fields in the same order. A final Reset
 * frees what LoadResources made, so LoadResources has to run again before the pools can be used.
 */
#include "effects/manager/oru_effects_mgr.h"

#include "render/lights/projector_light.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/particle_system.h"
#include "effects/world/rain_effect.h"
#include "effects/world/snow_effect.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/effect_type_names.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "render/layers/render_layer.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "scene/world/sky.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "state/default_state_mgr.h"

OruEffectsMgr* gOruEffectsMgr = nullptr;

namespace {

// A light that lights what no room light reaches: ambient of the colour, range 1000, at the
// origin.
std::unique_ptr<KvLight> EffectsAmbientLight(const KvColor& color) {
    auto light = std::make_unique<KvLight>();
    light->mKind = KvLight::kAmbient;
    light->mRange = 1000.0f;
    light->mAmbient = color;
    light->mDiffuse = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
    light->mSpecular = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
    light->mEnabled = 1;
    light->mLocalPosition = KvVector3();
    // Runs after the local position is written, since the transform is worked out from it.
    light->UpdateTransform();
    ++light->mChangeCounter;
    return light;
}

// A texture pass C layer of the named texture, one reference held; null without a renderer.
KvRenderLayer* EffectsMaskLayer(const char* fileName) {
    // The global renderer is tested first because this can run with no renderer, in which case
    // callers simply store a null layer.
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    if (!textures) {
        return nullptr;
    }
    KvSurface* surface = textures->AcquireSurface(KvFileName(fileName), 2, 1);
    KvRenderLayer* layer = gKvRenderer->GetTextureCLayer(surface, 4, 0, 1);
    if (layer) {
        // This reference belongs to the caller and is given back by EffectsReleaseLayer.
        layer->AddRef();
    }
    // The layer holds the surface now.
    textures->ReleaseSurface(surface);
    return layer;
}

// Takes the pointer by reference and leaves it null, so releasing the same member twice does
// nothing the second time. AcquireOverlayLayers, a final Reset and the destructor can therefore
// all release without asking who went first.
void EffectsReleaseLayer(KvRenderLayer*& layer) {
    // Without a renderer its layers went with it.
    if (layer && gKvRenderer) {
        layer->Release();
    }
    layer = nullptr;
}

// The world's up axis.
const KvVector3 kEffectsUp(0.0f, 0.0f, 1.0f);

// Without options the detail counts as 1, which is non-zero and so keeps light halos on when it
// reaches ApplyDetailLevel.
int32_t EffectsParticleDetail() {
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    return options ? options->mParticleDetail : 1;
}

} // namespace

OruEffectsMgr::OruEffectsMgr() = default;

OruEffectsMgr::~OruEffectsMgr() {
    ReleaseOverlayLayers();
    mEffectManager.UnloadAll();
    ClearMuzzleFlashes(true);
    ReleaseShadowProjector();
}

// ---- the manager ----

int32_t OruEffectsMgr::Initialize() {
    // The base class result is kept and returned at the end; the set-up below runs whatever that
    // result is.
    const int32_t code = KvEffectsMgr::Initialize();
    mEffectManager.RegisterAll();
    mEffectManager.LoadSharedResources();
    ParticleFieldForce& gravity = mEffectManager.GetSharedGravityForce();
    gravity.mStrength = 9.8f;
    gravity.mDirection = -kEffectsUp;
    // Lift has half the strength of gravity, 4.9 against 9.8, and points the opposite way. Both
    // are shared objects held by the effect manager, so a change here reaches every effect that
    // uses them.
    ParticleFieldForce& lift = mEffectManager.GetSharedLiftForce();
    lift.mStrength = 4.9f;
    lift.mDirection = kEffectsUp;
    mSceneLight = EffectsAmbientLight(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    return code;
}

// Any non-zero flag asks for a quick reset. The second argument is false, so this path never frees
// the loaded resources; only Terminate and OnGameStateChanging ask for the final form.
void OruEffectsMgr::Reset(uint8_t flag) {
    KvEffectsMgr::Reset(flag);
    Reset(flag != 0, false);
}

void OruEffectsMgr::Terminate() {
    if (IsTerminated()) {
        return;
    }
    // The final reset comes before the base class shuts down, and the check above keeps a second
    // Terminate from repeating either step.
    Reset(false, true);
    KvEffectsMgr::Terminate();
}

// Builds the pools, overlay meshes and layers once. Later calls return at once until a final Reset
// clears mResourcesLoaded. The simulation manager must already exist, because its callbacks are
// read without a null check.
void OruEffectsMgr::LoadResources() {
    if (mResourcesLoaded) {
        return;
    }
    mResourcesLoaded = 1;
    mNodeIdCounter = 0;
    ParticleWorldCollider::InstallHooks(gIOruSimulationMgr->GetRayCallback(),
                                        gIOruSimulationMgr->GetRoomReaderCallback(),
                                        gIOruSimulationMgr->GetRoomWriterCallback());
    mBulletHoles.clear();
    // Reserving the full count up front means the holes are not moved in memory while the loop
    // below adds them.
    mBulletHoles.reserve(kBulletHoleCount);
    BulletHole first;
    // Only the first hole has its mesh built; the others are copied from it, so the front element
    // must be in place before the loop starts.
    first.mGeometry = BuildBulletHoleMesh();
    mBulletHoles.push_back(std::move(first));
    while (mBulletHoles.size() < kBulletHoleCount) {
        mBulletHoles.push_back(BulletHole::CopyOf(mBulletHoles.front()));
    }
    mNextBulletHole = 0;
    mDebris.clear();
    // The debris pool never grows after this. LaunchDebris looks for an idle piece and gives up
    // when there is none, so kDebrisCount is the most that can fly at once. The casings below work
    // the same way.
    for (int32_t i = 0; i < kDebrisCount; ++i) {
        mDebris.push_back(std::make_unique<DebrisProjectile>());
    }
    mCasings.clear();
    for (int32_t i = 0; i < kCasingCount; ++i) {
        mCasings.push_back(std::make_unique<BrassProjectile>());
    }
    mMuzzleFlashPool = std::make_unique<KvMemoryPool<MuzzleFlashRecord>>(
        "MuzzleFlashPool", kMuzzleFlashBlocks, kMuzzleFlashesPerBlock, 1);
    mShadowRenderer = std::make_unique<SimpleShadowRenderer>();
    RecreateShadowProjector();
    mNightVisionOn = 0;
    mLastNoiseTime = 0.0f;
    mNightVisionMesh = std::make_unique<KvColorMesh>();
    mBinocularMesh = std::make_unique<KvColorMesh>();
    mStunFlashMesh = std::make_unique<KvColorMesh>();
    AcquireOverlayLayers();
    BuildOverlayMeshes();
    mNightVisionLight = EffectsAmbientLight(KvColor(0.5f, 0.5f, 0.5f, 1.0f));
}

void OruEffectsMgr::AcquireOverlayLayers() {
    // Drops the layers already held before fetching new ones, so calling this twice does not lose
    // the references taken the first time.
    ReleaseOverlayLayers();
    mMaskLayer = EffectsMaskLayer("mask_nv.kvb");
    mBinocularLayer = EffectsMaskLayer("mask_binoc.kvb");
    mRaisedMaskLayer = EffectsMaskLayer("mask_nv.kvb");
    mWhiteLayer = EffectsMaskLayer("white.kvb");
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    if (textures) {
        KvSurface* noise = textures->AcquireSurface(KvFileName("nvnoise.kvb"), 2, 1);
        // Each list has one entry, all describing the single noise surface. As with the mask
        // layers, a reference is added to the layer before the surface is released.
        mNoiseLayer = gKvRenderer->GetTextureListLayer({noise}, {4}, {0}, {1}, {0xFFFFFFFFu});
        if (mNoiseLayer) {
            mNoiseLayer->AddRef();
        }
        textures->ReleaseSurface(noise);
    }
}

void OruEffectsMgr::ReleaseOverlayLayers() {
    EffectsReleaseLayer(mMaskLayer);
    EffectsReleaseLayer(mBinocularLayer);
    EffectsReleaseLayer(mRaisedMaskLayer);
    EffectsReleaseLayer(mNoiseLayer);
    EffectsReleaseLayer(mWhiteLayer);
}

void OruEffectsMgr::RecreateShadowProjector() {
    ProjectileLightArgs args;
    // No words, a 1 by 1 projector reaching from 0.1 to 6, at once, not moving.
    args.mValues[3] = 1.0f;
    args.mValues[4] = 1.0f;
    args.mValues[5] = 0.1f;
    args.mValues[6] = 6.0f;
    // The pool owns the instance and this member only points at it. DestroyEffect refuses this
    // pointer, so it stays valid until ReleaseShadowProjector hands it back.
    mShadowProjector = static_cast<ProjectileLightInstance*>(mEffectManager.CreateProjectileLight(3, args));
}

void OruEffectsMgr::ReleaseShadowProjector() {
    if (mShadowProjector) {
        mEffectManager.Release(mShadowProjector);
        mShadowProjector = nullptr;
    }
}

// Works at three depths. Quick clears what is in flight but keeps the foliage, weather, map light,
// node counter and mMapSetUp. With both flags false those go too, while the pools stay allocated.
// Final also frees the pools, meshes, layers and shadow renderer. If both flags are true, final
// wins at the early return further down.
void OruEffectsMgr::Reset(bool quick, bool final) {
    if (!quick) {
        mNodeIdCounter = 0;
    }
    if (final) {
        mShadowRenderer.reset();
        ReleaseShadowProjector();
    }
    // Shadows queued but not yet drawn are dropped, so none is drawn after the effects it was
    // queued with have been released.
    mShadowQueue.SetSize(0);
    mProjectedShadowQueue.SetSize(0);
    // The projector is the pool's like any other projectile light: it is given back before the
    // release and made again after it.
    const bool remakeProjector = !quick && !final && mShadowProjector;
    if (remakeProjector) {
        ReleaseShadowProjector();
    }
    mEffectManager.ReleaseAllInstances(quick);
    if (remakeProjector) {
        RecreateShadowProjector();
    }
    if (!quick || final) {
        mMapSetUp = 0;
    }
    mNextBulletHole = 0;
    // Detaches each hole from the node it hangs under but keeps its mesh, so a non-final reset
    // leaves the pool ready for use. The next hole index starts again at zero to match.
    for (BulletHole& hole : mBulletHoles) {
        hole.HangUnder(nullptr);
    }
    if (final) {
        // Down to no storage: the next resources make them again.
        std::vector<BulletHole>().swap(mBulletHoles);
        std::vector<std::unique_ptr<DebrisProjectile>>().swap(mDebris);
        std::vector<std::unique_ptr<BrassProjectile>>().swap(mCasings);
    } else {
        for (auto& debris : mDebris) {
            debris->Deactivate();
        }
        for (auto& casing : mCasings) {
            casing->Deactivate();
        }
    }
    // Cracks have no pool: each is allocated on its own, so clearing the list destroys them at
    // every reset depth.
    mGlassCracks.clear();
    ClearMuzzleFlashes(final);
    mNightVisionOn = 0;
    mLastNoiseTime = 0.0f;
    if (final) {
        mNightVisionLight.reset();
        mNightVisionMesh.reset();
        mBinocularMesh.reset();
        mStunFlashMesh.reset();
        ReleaseOverlayLayers();
    } else if (quick) {
        // A quick reset that is not final ends here, which is what lets the foliage, weather and
        // map light below survive it.
        return;
    }
    mDynamicFoliage.reset();
    mWeather.reset();
    mMapLight.reset();
    if (final) {
        // Clearing this flag is what allows LoadResources to build everything again; without it
        // the emptied pools would stay empty.
        mResourcesLoaded = 0;
        // The camera is only borrowed from Update, so the pointer is forgotten, not deleted.
        mFrameCamera = nullptr;
    }
}

// Performs a final reset when the game leaves state 3 for state 6 or 7, and ignores other changes.
// A message with fewer than two parameters is ignored as well, because both the new and the old
// state are needed.
void OruEffectsMgr::OnGameStateChanging(KvGameMessage* message) {
    if (!message || message->GetParamCount() < 2) {
        return;
    }
    // The state number is the top byte; the new state comes first.
    const uint32_t next = message->GetParam(0)->GetULong() >> 24;
    const uint32_t previous = message->GetParam(1)->GetULong() >> 24;
    if (previous == 3 && (next == 6 || next == 7)) {
        Reset(false, true);
    }
}

// Halos have only on and off, so any non-zero level turns them on, while the foliage receives the
// level itself. Foliage made later gets its level in SetUpDynamicFoliage.
void OruEffectsMgr::ApplyDetailLevel(int32_t level) {
    mEffectManager.SetLightHaloFlag(level != 0);
    if (mDynamicFoliage) {
        mDynamicFoliage->SetDetail(level);
    }
}

// Takes ownership and destroys the foliage held before; passing null just removes it. SetMapLight
// and SetWeatherEffect follow the same rule.
void OruEffectsMgr::SetDynamicFoliage(std::unique_ptr<DynamicFoliage> foliage) {
    mDynamicFoliage = std::move(foliage);
}

void OruEffectsMgr::SetMapLight(std::unique_ptr<KvLight> light) {
    mMapLight = std::move(light);
}

void OruEffectsMgr::SetWeatherEffect(std::unique_ptr<WeatherEffect> weather) {
    mWeather = std::move(weather);
}

// ---- the saved game ----

void OruEffectsMgr::Write(KvBinaryWriter& out) const {
    // The stream holds no field names, so this order is the format: node counter, weather, effect
    // instances, cracks, room node state, active debris, noise time. A change here needs the same
    // change in Read.
    out.WriteU32(mNodeIdCounter);
    // The kind is written even without weather, as -1, so that Read knows whether weather data
    // follows.
    out.WriteI32(mWeather ? mWeather->GetKind() : -1);
    if (mWeather) {
        mWeather->Write(out);
    }
    mEffectManager.WriteInstances(out);
    out.WriteI32(static_cast<int32_t>(mGlassCracks.size()));
    for (const auto& crack : mGlassCracks) {
        crack->Write(out);
    }
    if (gKvWorldScene) {
        // No room count is written. Read walks the rooms of its own scene, so the same world must
        // be loaded, with its rooms in the same order, or the stream falls out of step.
        for (int32_t i = 0; i < gKvWorldScene->GetRoomCount(); ++i) {
            const_cast<OruEffectsMgr*>(this)->WriteNodeEffectState(out, &gKvWorldScene->mRooms[i]->mNode);
        }
    }
    // Idle pieces are skipped, so the active ones are counted first and the count goes ahead of
    // them. The count and the loop below use the same test and must keep agreeing.
    const auto active =
        std::count_if(mDebris.begin(), mDebris.end(),
                      [](const std::unique_ptr<DebrisProjectile>& debris) { return debris->IsActive(); });
    out.WriteI32(static_cast<int32_t>(active));
    for (const auto& debris : mDebris) {
        if (debris->IsActive()) {
            debris->Write(out);
        }
    }
    out.WriteF32(mLastNoiseTime);
}

// Rebuilds the effects from the stream in the order Write used. It stops at the first damage, and
// the parts already read are not rolled back, so after a failure the manager holds a mixture of
// old and new state.
void OruEffectsMgr::Read(KvBinaryReader& in) {
    // Logs the bad value with its source and offset, then marks the reader as failed. It returns
    // nothing, which is why callers can leave Read with a plain return of this call.
    const auto fail = [&in](const char* what, int64_t value, size_t at) {
        KvLog("OruEffectsMgr::Read: ", what, " ", value, " in [", in.Source(), "] at offset ", at,
              "; the load fails");
        in.SetFailed();
    };
    mNodeIdCounter = in.ReadU32();
    // The offset is taken before the read so that an error message points at the start of the bad
    // field, not just past it. The crack and debris counts do the same.
    const size_t weatherAt = in.Position();
    const int32_t kind = in.ReadI32();
    mWeather.reset();
    if (kind == WeatherEffect::kRain) {
        mWeather = std::make_unique<RainEffect>();
    } else if (kind == WeatherEffect::kSnow) {
        mWeather = std::make_unique<SnowEffect>();
    } else if (kind != -1 && in.Ok()) {
        return fail("weather kind", kind, weatherAt);
    }
    if (mWeather) {
        mWeather->Read(in);
    }
    if (!in.Ok()) {
        in.ReportDamage("effects section");
        return;
    }
    // The saved instances take the place of the live ones: a load reads over a running game.
    // A damaged instance set says what it is itself.
    mEffectManager.ReleaseAllInstances(false);
    if (!mEffectManager.ReadInstances(in)) {
        return;
    }
    const size_t cracksAt = in.Position();
    const int32_t cracks = in.ReadI32();
    // The sign is tested before the cast, because a count of -1 would become 4294967295 as an
    // unsigned number. The limit is checked before anything is allocated.
    if (cracks < 0 || !in.CheckCount(static_cast<uint32_t>(cracks), 1, kMaxSavedCracks)) {
        return fail("crack count", cracks, cracksAt);
    }
    mGlassCracks.clear();
    for (int32_t i = 0; i < cracks; ++i) {
        auto crack = std::make_unique<GlassCrack>();
        // A damaged crack says what it is itself.
        if (!crack->Read(in, mEffectManager)) {
            // A crack that fails to read discards those read before it too, so no partial list is
            // kept.
            mGlassCracks.clear();
            return;
        }
        // One whose pane is gone said so and is left out.
        if (crack->mActive) {
            mGlassCracks.push_back(std::move(crack));
        }
    }
    if (gKvWorldScene) {
        for (int32_t i = 0; i < gKvWorldScene->GetRoomCount(); ++i) {
            ReadNodeEffectState(in, &gKvWorldScene->mRooms[i]->mNode);
        }
    }
    const size_t debrisAt = in.Position();
    const int32_t debris = in.ReadI32();
    if (debris < 0 ||
        !in.CheckCount(static_cast<uint32_t>(debris), DebrisProjectile::kMinStreamBytes, kMaxSavedDebris)) {
        return fail("active debris count", debris, debrisAt);
    }
    // All pieces are made idle first, so any beyond the saved count stay idle instead of carrying
    // on from the game that was running.
    for (auto& piece : mDebris) {
        piece->Deactivate();
    }
    // Pieces past the pool are read to keep the stream in step, then dropped.
    DebrisProjectile scratch;
    for (int32_t i = 0; i < debris; ++i) {
        const size_t at = in.Position();
        const auto index = static_cast<size_t>(i);
        // With a pool of 16 and 20 saved pieces, for instance, indices 0 to 15 fill the pool and
        // 16 to 19 are read into scratch.
        DebrisProjectile& piece = index < mDebris.size() ? *mDebris[index] : scratch;
        if (!piece.Read(in)) {
            // If the piece has already reported its damage, a second message is avoided; otherwise
            // the failure is logged here with the piece's index and offset.
            if (in.DamageReported()) {
                return;
            }
            return fail("debris piece", i, at);
        }
        // Done on each pass, so a surplus piece read into scratch does not stay active for the
        // next one or after the loop.
        scratch.Deactivate();
    }
    mLastNoiseTime = in.ReadF32();
    if (!in.Ok()) {
        in.ReportDamage("effects section");
        return;
    }
    // The detail level comes from the current options, not the save, so it is applied again to
    // what was just loaded.
    ApplyDetailLevel(EffectsParticleDetail());
}

// ---- the frame ----

void OruEffectsMgr::SetUpDynamicFoliage() {
    if (!gKvWorldScene) {
        return;
    }
    // The old foliage goes before the search, so a world with no usable helper ends up with none.
    // At most one foliage is built: the first helper that parses decides and ends the search.
    mDynamicFoliage.reset();
    for (int32_t i = 0; i < gKvWorldScene->GetRoomCount(); ++i) {
        const KvWorldRoom& room = *gKvWorldScene->mRooms[i];
        // Only the outdoor rooms, whose names begin with "1", grow foliage.
        if (!room.mGeometry || !(room.mNode.GetName().StartsWith("1") || room.GetName().StartsWith("1"))) {
            continue;
        }
        for (const KvMountPoint& helper : room.mGeometry->mMountPoints) {
            DynamicFoliage::HelperSetup setup;
            if (!helper.mName.StartsWith(DynamicFoliage::kHelperPrefix)) {
                continue;
            }
            // A helper with the right prefix but an unreadable name ends the search in this room
            // only; the outer loop goes on to the next room.
            if (!DynamicFoliage::ParseHelperName(helper.mName, setup)) {
                break;
            }
            // The room's ambient light tints the pieces; white without one.
            KvColor colour(0.0f, 0.0f, 0.0f, 1.0f);
            for (int32_t k = 0; k < room.mMapLights.GetCount(); ++k) {
                if (room.mMapLights[k]->mKind == LightData::kAmbient) {
                    const KvColor& light = room.mMapLights[k]->mColor;
                    // The alpha is raised by one so that a real light can be told from the
                    // starting value. A black light with alpha 0.5 gives 1.5 here, fails the test
                    // below and stays black, while a black light with alpha 0 is treated as no
                    // light.
                    colour = KvColor(light.r, light.g, light.b, 1.0f + light.a);
                    break;
                }
            }
            if (colour.r == 0.0f && colour.g == 0.0f && colour.b == 0.0f && colour.a == 1.0f) {
                colour = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
            }
            // The alpha has done its work as a marker and is set back to opaque before the colour
            // is used.
            colour.a = 1.0f;
            colour.r = std::max(colour.r, 0.0f);
            colour.g = std::max(colour.g, 0.0f);
            colour.b = std::max(colour.b, 0.0f);
            // Scales an overbright colour down by its largest channel, which keeps the hue. For
            // example, (2, 1, 0.5) becomes (1, 0.5, 0.25). Negative channels were raised to zero
            // first, and the division only happens when the largest is above 1.
            const float largest = std::max({colour.r, colour.g, colour.b});
            if (largest > 1.0f) {
                colour = KvColor(colour.r / largest, colour.g / largest, colour.b / largest, 1.0f);
            }
            auto foliage = std::make_unique<DynamicFoliage>();
            foliage->Setup(setup.mType, colour);
            for (const auto& [model, weight] : setup.mParts) {
                foliage->AddPart(KvString(model.c_str()), weight);
            }
            // Foliage that ended up with no parts is thrown away, yet the function still returns,
            // so no later helper is tried.
            if (!foliage->mParts.empty()) {
                foliage->SetDetail(EffectsParticleDetail());
                mDynamicFoliage = std::move(foliage);
            }
            return;
        }
    }
}

// Advances the live effects by one frame and remembers the camera. Without a clock both the time
// and the frame time are zero, so the calls still run but no time passes.
void OruEffectsMgr::Update(KvCamera* camera) {
    mFrameCamera = camera;
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    // The effect manager counts in milliseconds while the clock gives seconds: 2.5 becomes 2500.
    // The muzzle flashes and the noise below take seconds.
    mEffectManager.Update(now * 1000.0f, camera);
    UpdateMuzzleFlashes(gKvClock ? gKvClock->GetGameFrameTime() : 0.0f);
    UpdateNightVisionNoise(now);
    for (auto& debris : mDebris) {
        if (debris->IsActive()) {
            debris->Update();
        }
    }
    for (auto& casing : mCasings) {
        if (casing->IsActive()) {
            casing->Update();
        }
    }
    // The index moves on only when the crack stays. After an erase the next crack has slid into
    // the same slot, so advancing would skip its update.
    for (size_t i = 0; i < mGlassCracks.size();) {
        mGlassCracks[i]->Update();
        if (mGlassCracks[i]->mActive) {
            ++i;
        } else {
            mGlassCracks.erase(mGlassCracks.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void OruEffectsMgr::BeginSceneEffects() {
    // Follows whoever is being viewed, and is sampled again at the start of each scene, so the
    // zero that Reset leaves lasts only until then.
    mNightVisionOn = gIOruSimulationMgr->IsViewedNightVisionOn() ? 1 : 0;
}

// Draws the solid effects and cracks first, then the queued shadows, then the foliage. Drawing
// also consumes the shadow queues, so shadows must be queued again for every draw.
void OruEffectsMgr::DrawWorldEffects(KvCamera* camera) {
    mEffectManager.DrawAll(camera);
    for (auto& debris : mDebris) {
        if (debris->IsActive()) {
            debris->Draw(camera);
        }
    }
    for (auto& casing : mCasings) {
        if (casing->IsActive()) {
            casing->Draw(camera);
        }
    }
    for (auto& crack : mGlassCracks) {
        crack->Draw(camera);
    }
    // The count is tested because taking the address of element 0 needs at least one entry, and
    // the renderer because a final Reset frees it.
    if (mShadowQueue.GetCount() > 0 && mShadowRenderer) {
        mShadowRenderer->DrawSimple(camera, &mShadowQueue[0], mShadowQueue.GetCount());
    }
    // Emptied even when nothing could be drawn, so the queue cannot grow from frame to frame while
    // there is no renderer.
    mShadowQueue.SetSize(0);
    if (mProjectedShadowQueue.GetCount() > 0 && mShadowRenderer) {
        mShadowRenderer->DrawProjected(camera, mShadowProjector, &mProjectedShadowQueue[0],
                                       mProjectedShadowQueue.GetCount());
    }
    mProjectedShadowQueue.SetSize(0);
    if (mDynamicFoliage) {
        KvVector3 view;
        gIOruSimulationMgr->GetViewPosition(view);
        mDynamicFoliage->UpdateAndDraw(view, camera);
    }
}

void OruEffectsMgr::ApplyProjectileLights(KvCamera* camera) {
    mEffectManager.ApplyProjectileLights(camera);
}

void OruEffectsMgr::DrawWeatherAndHalos(KvCamera* camera) {
    if (mWeather) {
        KvVector3 view;
        gIOruSimulationMgr->GetViewPosition(view);
        // The weather is moved on in this draw call; Update does not touch it. The view position
        // comes from the simulation manager, not from the camera passed in.
        mWeather->UpdateAndDraw(view, camera);
    }
    mEffectManager.DrawLightHalos(camera);
}

void OruEffectsMgr::EndSceneEffects() {}

// Passes the loss of the device to the foliage and the weather, if present; RestoreDeviceObjects
// is its counterpart and visits the same two.
void OruEffectsMgr::ReleaseDeviceObjects() {
    if (mDynamicFoliage) {
        mDynamicFoliage->ReleaseDeviceObjects();
    }
    if (mWeather) {
        mWeather->ReleaseDeviceObjects();
    }
}

void OruEffectsMgr::RestoreDeviceObjects() {
    if (mDynamicFoliage) {
        mDynamicFoliage->RestoreDeviceObjects();
    }
    if (mWeather) {
        mWeather->RestoreDeviceObjects();
    }
}

// ---- the weather ----

void OruEffectsMgr::SetWeather(int32_t kind) {
    // The old weather is destroyed whatever the kind, so an unknown number leaves no weather but
    // also leaves the sound settings as they were.
    mWeather.reset();
    switch (kind) {
    case 0:
        gIOruSoundMgr->SetRainAmbience(false);
        gIOruSoundMgr->SetRainLevel(0);
        break;
    case 1:
        // No sound level is sent here; the rain becomes audible through SetWeatherLevel, which
        // therefore has to follow.
        mWeather = std::make_unique<RainEffect>();
        break;
    case 2:
        mWeather = std::make_unique<SnowEffect>();
        gIOruSoundMgr->SetRainLevel(0);
        break;
    default:
        break;
    }
}

// Does nothing without weather, so SetWeather must be called first. The level is not remembered
// for weather made later.
void OruEffectsMgr::SetWeatherLevel(int32_t level) {
    if (!mWeather) {
        return;
    }
    mWeather->SetLevel(level);
    if (mWeather->GetKind() == WeatherEffect::kRain) {
        // The sound level is one higher than the rain level because 0 is what SetWeather sends for
        // no rain: the lightest rain, level 0, gives sound level 1.
        gIOruSoundMgr->SetRainLevel(level + 1);
    }
}

// ---- debris and casings ----

DebrisProjectile* OruEffectsMgr::LaunchDebris(const KvString& modelName, KvWorldRoom* room,
                                              const KvVector3& position, const KvVector3& velocity) {
    // Uses the first idle piece. If its launch fails the result is null and no other piece is
    // tried; a pool with no idle piece also gives null. Callers must expect that, and must not
    // delete the piece, which stays in the pool.
    for (auto& piece : mDebris) {
        if (!piece->IsActive()) {
            return piece->Launch(modelName, room, position, velocity) ? piece.get() : nullptr;
        }
    }
    return nullptr;
}

// Same rules as LaunchDebris: first idle casing, one attempt, null when it fails or when all are
// in use.
BrassProjectile* OruEffectsMgr::LaunchCasing(IOruSimController* shooter) {
    for (auto& casing : mCasings) {
        if (!casing->IsActive()) {
            return casing->Launch(shooter) ? casing.get() : nullptr;
        }
    }
    return nullptr;
}

// ---- what lower layers ask ----

int32_t OruEffectsMgr::FindEffectType(const KvString& name) const {
    return FindEffectTypeName(name);
}

// Turns a handle into its concrete type only if that type's pool lists it as live. A stale handle,
// or one of another type, gives null, and because the pool is asked before the cast, callers can
// try one type after another.
template <class T> T* OruEffectsMgr::FindLive(const EffectInstance* effect) const {
    auto& pool = const_cast<EffectManager&>(mEffectManager).GetPool<T>();
    return pool.IsLive(effect) ? static_cast<T*>(const_cast<EffectInstance*>(effect)) : nullptr;
}

EffectInstance* OruEffectsMgr::CreateParticleEffect(const KvVector3& point, const KvVector3& direction,
                                                    int32_t kind, IKvNode* node, KvRenderRoom* room,
                                                    const float values[9]) {
    ParticleEffectArgs args;
    args.mPosition = point;
    args.mDirection = direction;
    args.mOwner = node;
    args.mRoom = room;
    // Without values the defaults in the arguments stand. Of the nine numbers the first eight are
    // used, the eighth as a yes or no, and the last is ignored.
    if (values) {
        args.mValueA = values[0];
        args.mDelay = values[1];
        args.mLifetime = values[2];
        args.mFadeIn = values[3];
        args.mFadeOut = values[4];
        args.mValueJ = values[5];
        args.mValueK = values[6];
        args.mFlag = values[7] != 0.0f ? 1 : 0;
    }
    EffectInstance* effect =
        kind < 0 ? nullptr : mEffectManager.CreateParticleEffect(static_cast<uint32_t>(kind), args);
    if (!effect) {
        KvLog("OruEffectsMgr: no node effect of kind ", kind, ", none made");
    }
    return effect;
}

EffectInstance* OruEffectsMgr::CreateProjectileLight(const KvVector3& first, const KvVector3& second,
                                                     int32_t kind, IKvNode* node, IKvNode* target,
                                                     KvRenderRoom* room, const float values[9]) {
    ProjectileLightArgs args;
    args.mStart = first;
    args.mEnd = second;
    args.mStartOwner = node;
    args.mEndOwner = target;
    args.mRoom = room;
    if (values) {
        // Unlike CreateParticleEffect, all nine numbers are copied as they are, in order, so the
        // array must hold nine.
        std::copy(values, values + 9, args.mValues);
    }
    EffectInstance* effect =
        kind < 0 ? nullptr : mEffectManager.CreateProjectileLight(static_cast<uint32_t>(kind), args);
    if (!effect) {
        KvLog("OruEffectsMgr: no linked effect of kind ", kind, ", none made");
    }
    return effect;
}

namespace {

uint32_t EffectsClassIndex(int32_t classIndex) {
    // A negative class is no class of any family.
    return classIndex < 0 ? UINT32_MAX : static_cast<uint32_t>(classIndex);
}

} // namespace

// Nodes that are not a KvNode, and null, are quietly ignored.
void OruEffectsMgr::StartModelAnimations(IKvNode* model) {
    if (auto* node = dynamic_cast<KvNode*>(model)) {
        mEffectManager.StartModelAnimations(*node);
    }
}

EffectInstance* OruEffectsMgr::CreateDecal(const KvVector3& position, const KvVector3& direction,
                                           KvRenderRoom* room, uint32_t candidateCount, IKvNode* candidate,
                                           int32_t classIndex, float width, float height, float nearDistance,
                                           float farDistance, float delay) {
    DecalArgs args;
    args.mPosition = position;
    args.mDirection = direction;
    args.mRoom = room;
    args.mCandidateCount = candidateCount;
    // A candidate that is not a KvNode becomes null here, while the candidate count is passed on
    // unchanged.
    args.mCandidate = dynamic_cast<KvNode*>(candidate);
    args.mWidth = width;
    args.mHeight = height;
    args.mNearDistance = nearDistance;
    args.mFarDistance = farDistance;
    args.mDelay = delay;
    return mEffectManager.CreateDecal(EffectsClassIndex(classIndex), args);
}

EffectInstance* OruEffectsMgr::CreateBillboard(const KvVector3& position, int32_t classIndex, IKvNode* owner,
                                               KvRenderRoom* room, float scale, float delay) {
    BillboardArgs args;
    args.mPosition = position;
    args.mOwner = owner;
    args.mRoom = room;
    args.mScale = scale;
    args.mDelay = delay;
    return mEffectManager.CreateBillboard(EffectsClassIndex(classIndex), args);
}

EffectInstance* OruEffectsMgr::CreateProjectileEffect(const KvVector3& start, const KvVector3& end,
                                                      int32_t classIndex, IKvNode* startNode,
                                                      IKvNode* endNode, KvRenderRoom* startRoom,
                                                      KvRenderRoom* endRoom, float scale,
                                                      const float colour[4], float delay, float speed) {
    ProjectileEffectArgs args;
    args.mStart = start;
    args.mEnd = end;
    args.mStartNode = startNode;
    args.mEndNode = endNode;
    args.mStartRoom = startRoom;
    args.mEndRoom = endRoom;
    args.mScale = scale;
    if (colour) {
        std::copy(colour, colour + 4, args.mColor);
    }
    args.mDelay = delay;
    args.mSpeed = speed;
    return mEffectManager.CreateProjectileEffect(EffectsClassIndex(classIndex), args);
}

// A shorthand for projectile effect class 0 with no nodes or rooms. The width travels in the scale
// argument and the length in the speed argument. The instance is not returned, so the caller
// cannot change or destroy it later.
void OruEffectsMgr::CreateLineEffect(const KvVector3& begin, const KvVector3& end, const float colour[4],
                                     float width, float length) {
    CreateProjectileEffect(begin, end, 0, nullptr, nullptr, nullptr, nullptr, width, colour, 0.0f, length);
}

EffectInstance* OruEffectsMgr::CreateLight(const KvVector3& position, const KvVector3& aimPoint,
                                           int32_t classIndex, IKvNode* positionOwner, IKvNode* targetOwner,
                                           KvRenderRoom* room, const float values[8]) {
    LightArgs args;
    args.mPosition = position;
    args.mAimPoint = aimPoint;
    args.mPositionOwner = positionOwner;
    args.mTargetOwner = targetOwner;
    args.mRoom = room;
    // The first three numbers are not read; entries 3 to 7 give width, height, near and far
    // distance and delay. The array must therefore reach index 7.
    if (values) {
        args.mWidth = values[3];
        args.mHeight = values[4];
        args.mNearDistance = values[5];
        args.mFarDistance = values[6];
        args.mDelay = values[7];
    }
    return mEffectManager.CreateLight(EffectsClassIndex(classIndex), args);
}

EffectInstance* OruEffectsMgr::CreateModelShatter(const KvVector3& position, const KvVector3& direction,
                                                  int32_t classIndex, IKvNode* model, IKvNode* owner,
                                                  KvRenderRoom* room, float delay) {
    ModelShatterArgs args;
    args.mPosition = position;
    args.mDirection = direction;
    args.mModel = model;
    args.mOwner = owner;
    args.mRoom = room;
    args.mDelay = delay;
    return mEffectManager.CreateModelShatter(EffectsClassIndex(classIndex), args);
}

// Reports the first live light attached to the node. Half the light's width serves as the beam
// radius, so a width of 3 gives 1.5. When it returns false the two outputs are left untouched, so
// callers must check the result.
bool OruEffectsMgr::GetLightInfo(IKvNode* node, float& beamRadius, float& range) {
    if (!node) {
        return false;
    }
    for (const EffectInstance* at = mEffectManager.GetPool<LightInstance>().GetLive().Begin(); at;
         at = at->mNextLive) {
        const auto* light = static_cast<const LightInstance*>(at);
        if (light->mPositionOwnerKey == node) {
            beamRadius = light->mLight->mWidth * 0.5f;
            range = light->mLight->mFarDistance;
            return true;
        }
    }
    return false;
}

void OruEffectsMgr::SetNodeRelatedObject(IKvNode* node, KvRenderRoom* room) {
    const KvNode* owner = dynamic_cast<KvNode*>(node);
    if (!owner) {
        return;
    }
    // Several effects may follow the same node, so each list is walked to its end instead of
    // stopping at the first match. Only these three types are moved to the new room.
    for (uint32_t type : {LightInstance::kType, ProjectileLightInstance::kType, LightHaloInstance::kType}) {
        for (EffectInstance* at = mEffectManager.GetInstanceType(type)->GetLive().Begin(); at;
             at = at->mNextLive) {
            if (EffectManager::FollowsOwner(*at, owner)) {
                at->SetRelatedObject(room);
            }
        }
    }
}

EffectInstance* OruEffectsMgr::CreateLightHalo(const KvVector3& position, const KvVector3& direction,
                                               int32_t classIndex, IKvNode* owner, KvRenderRoom* room,
                                               float scale, float maxSize, const float colour[4],
                                               float delay) {
    LightHaloArgs args;
    args.mPosition = position;
    args.mDirection = direction;
    args.mOwner = owner;
    args.mRoom = room;
    args.mScale = scale;
    args.mMaxSize = maxSize;
    if (colour) {
        std::copy(colour, colour + 4, args.mColor);
    }
    args.mDelay = delay;
    // Halos ask the simulation how hidden they are; its answer may change with each mission.
    LightHaloInstance::sOcclusionTest = gIOruSimulationMgr->GetCameraOcclusionCallback();
    EffectInstance* halo = mEffectManager.CreateLightHalo(EffectsClassIndex(classIndex), args);
    if (halo) {
        // The same rule as the detail setting: no halos at the lowest particle detail.
        const OruOptions* options = gIOruStateMgr->GetOruOptions();
        static_cast<LightHaloInstance*>(halo)->mShown = options && options->mParticleDetail != 0 ? 1 : 0;
    }
    return halo;
}

void OruEffectsMgr::DestroyEffect(EffectInstance* effect, IKvNode* node) {
    (void)node;
    // Null, handles no longer live, and the manager's own shadow projector are ignored. That lets
    // a caller pass a handle whose effect may have ended already, without checking first.
    if (effect && effect != mShadowProjector && mEffectManager.IsLive(effect)) {
        mEffectManager.Release(effect);
    }
}

void OruEffectsMgr::SetEffectRoom(EffectInstance* effect, KvRenderRoom* room) {
    // Particle effects have the room written straight into them, while projectile lights take it
    // through SetRelatedObject. Effects of other types are left alone.
    if (auto* particles = FindLive<ParticleEffectInstance>(effect)) {
        particles->mRoom = room;
    } else if (auto* light = FindLive<ProjectileLightInstance>(effect)) {
        light->SetRelatedObject(room);
    }
}

void OruEffectsMgr::StartEffect(EffectInstance* effect, int32_t value) {
    (void)value;
    if (FindLive<ParticleEffectInstance>(effect)) {
        // A particle effect starts itself after its delay.
    } else if (auto* light = FindLive<ProjectileLightInstance>(effect)) {
        // Only projectile lights wait for this call; for other types it has no effect.
        light->mStarted = 1;
    }
}

// Gives two zeros when the effect is not a live particle effect or has no system, so the outputs
// are set in every case. The pair can be handed back to SetEffectEmission to restore it.
void OruEffectsMgr::GetEffectEmission(const EffectInstance* effect, float values[2]) const {
    const ParticleEffectInstance* particles = FindLive<ParticleEffectInstance>(effect);
    const ParticleSystem* system = particles ? particles->GetSystem() : nullptr;
    values[0] = system ? system->mEmissionStart : 0.0f;
    values[1] = system ? system->mEmissionEnd : 0.0f;
}

void OruEffectsMgr::SetEffectEmission(EffectInstance* effect, float first, float second) {
    ParticleEffectInstance* particles = FindLive<ParticleEffectInstance>(effect);
    if (ParticleSystem* system = particles ? particles->GetSystem() : nullptr) {
        system->mEmissionStart = first;
        system->mEmissionEnd = second;
    }
}

void OruEffectsMgr::SetEffectPoint(EffectInstance* effect, const KvVector3& point) {
    if (auto* particles = FindLive<ParticleEffectInstance>(effect)) {
        particles->MoveTo(point);
    }
}

// Takes seconds and stores milliseconds, so 1.5 becomes 1500. Each type keeps its length in a
// different field, hence the chain; effects outside these four types are ignored.
void OruEffectsMgr::SetEffectDuration(EffectInstance* effect, float seconds) {
    if (auto* particles = FindLive<ParticleEffectInstance>(effect)) {
        particles->mTotalLength = seconds * 1000.0f;
    } else if (auto* light = FindLive<ProjectileLightInstance>(effect)) {
        light->mTravelPeriod = seconds * 1000.0f;
    } else if (auto* lamp = FindLive<LightInstance>(effect)) {
        lamp->mPeriod = seconds * 1000.0f;
    } else if (auto* halo = FindLive<LightHaloInstance>(effect)) {
        halo->mDuration = seconds * 1000.0f;
    }
}
