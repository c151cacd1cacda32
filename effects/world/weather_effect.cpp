/*
 * Holds what rain and snow share: following the viewer, placing particles in columns, easing the
 * drawn count, saving the counts and building the material. BeginFrame opens a frame; it scatters
 * the field the first time and after a jump, and returns the heading and distance that SpawnAhead
 * uses to refill the ring. ScatterOne and SpawnAhead only choose a column, and PlaceInColumn then
 * finds its ground and sets the height. Random choices come from the global generator, so the
 * order of calls decides where particles land.
 */
#include "effects/world/weather_effect.h"

#include <algorithm>
#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix44.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "render/camera/camera.h"
#include "render/materials/layered_material.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"

// Standing still, the heading comes from the forward's horizontal part, which must not be zero. A
// step of exactly the radius still counts as a move; only a longer one is a jump, and it reports
// no distance, since the whole field is scattered anew.
WorldEffectMotion FollowViewer(float dx, float dy, const KvVector3& forward, float radius) {
    WorldEffectMotion motion;
    float hx = 0.0f;
    float hy = 0.0f;
    if (IsNearZero(dx) && IsNearZero(dy)) {
        const float inverse = FastInvSqrt(forward.x * forward.x + forward.y * forward.y);
        hx = forward.x * inverse;
        hy = forward.y * inverse;
    } else {
        const float length = FastSqrt(dx * dx + dy * dy);
        hx = dx / length;
        hy = dy / length;
        motion.mMoved = length;
        if (length > radius) {
            motion.mMoved = 0.0f;
            motion.mJumped = true;
        }
    }
    // The angle from the world's forward axis (x), signed toward y.
    motion.mHeading = std::acos(std::clamp(hx, -1.0f, 1.0f));
    if (hy < 0.0f) {
        motion.mHeading = -motion.mHeading;
    }
    return motion;
}

// Particle vertices are in world coordinates, hence the identity transform. gKvRenderer must be
// set; a null material just leaves its layers unapplied.
void ApplyWorldEffectMaterial(KvLayeredMaterial* material) {
    KvRenderer* renderer = gKvRenderer;
    const KvMatrix44 identity;
    renderer->SetWorldTransform(&identity);
    if (material) {
        material->ApplyLayers();
    }
    const KvColor none(0.0f, 0.0f, 0.0f, 0.0f);
    renderer->PrepareDrawState(1, &none, 0, 2);
}

// Both counts start at the full number of particles, so a new effect is at full strength without
// easing up to it.
WeatherEffect::WeatherEffect(int32_t kind, int32_t particleCount, float radius, float floorOffset)
    : mCurrentCount(particleCount), mTargetCount(particleCount), mKind(kind), mParticleCount(particleCount),
      mRadius(radius), mFloorOffset(floorOffset) {}

WeatherEffect::~WeatherEffect() = default;

void WeatherEffect::Read(KvBinaryReader& in) {
    const size_t at = in.Position();
    const int32_t current = in.ReadI32();
    const int32_t target = in.ReadI32();
    // Checked after both reads and before either count is stored, so a stream that ends early
    // leaves both as they were.
    if (!in.Ok()) {
        return;
    }
    const auto clamped = [this](int32_t count) { return std::clamp(count, 0, mParticleCount); };
    if (clamped(current) != current || clamped(target) != target) {
        KvLog("WeatherEffect::Read: counts ", current, " and ", target, " in [", in.Source(), "] at offset ",
              at, " are outside the ", mParticleCount, " particles; clamped to them");
    }
    mCurrentCount = clamped(current);
    mTargetCount = clamped(target);
}

void WeatherEffect::Write(KvBinaryWriter& out) const {
    out.WriteI32(mCurrentCount);
    out.WriteI32(mTargetCount);
}

WeatherEffect::Frame WeatherEffect::BeginFrame(const KvVector3& viewPosition, const KvCamera* camera) {
    Frame frame;
    // Set before any scattering, because PlaceInColumn measures the ground of a column without a
    // floor from this height.
    mViewCentre = viewPosition;
    frame.mX = viewPosition.x;
    frame.mY = viewPosition.y;
    if (!mPlaced) {
        PlaceAll(frame.mX, frame.mY);
        mPlaced = 1;
    }
    frame.mDelta = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    if (mCurrentCount != mTargetCount) {
        // The step is cut to whole particles: 0.1 s gives 20, and 0.006 s gives 1.2, so 1. The min
        // and max below stop it at the target.
        const auto step = static_cast<int32_t>(kCountRate * frame.mDelta);
        mCurrentCount = mCurrentCount < mTargetCount ? std::min(mCurrentCount + step, mTargetCount)
                                                     : std::max(mCurrentCount - step, mTargetCount);
    }
    if (camera) {
        frame.mEye = camera->mWorldPosition;
        frame.mForward = camera->mDirection;
    } else {
        frame.mForward = KvVector3(1.0f, 0.0f, 0.0f);
    }
    // A view straight up or down has no horizontal part for FollowViewer to normalise. The
    // replacement also decides what IsBeforeCamera accepts in this frame.
    if (frame.mForward.x == 0.0f && frame.mForward.y == 0.0f) {
        frame.mForward = KvVector3(1.0f, 0.0f, 0.0f);
    }
    const WorldEffectMotion motion =
        FollowViewer(frame.mX - mPreviousX, frame.mY - mPreviousY, frame.mForward, mRadius);
    frame.mHeading = motion.mHeading;
    frame.mMoved = motion.mMoved;
    if (motion.mJumped) {
        PlaceAll(frame.mX, frame.mY);
    }
    frame.mTop = viewPosition.z + kTopAbove;
    return frame;
}

bool WeatherEffect::PlaceInColumn(WeatherParticle& particle, float x, float y, float top) {
    particle.mPosition = KvVector3(x, y, kProbeHeight);
    float floor = 0.0f;
    // The probe needs the position at kProbeHeight, so the real height is set only afterwards.
    particle.mGround = gIOruSimulationMgr->FindFloorHeight(particle.mPosition, floor)
                           ? floor + mFloorOffset
                           : mViewCentre.z - kGroundBelow;
    if (top > particle.mGround) {
        particle.mActive = 1;
        // Zero gives the top and one the ground: with a top of 15, a ground of -10 and a draw of
        // 0.4 the particle starts at 5.
        particle.mPosition.z = top + GetGlobalRandom().NextUnit() * (particle.mGround - top);
        return true;
    }
    particle.mActive = 0;
    return false;
}

void WeatherEffect::ScatterOne(WeatherParticle& particle, float x, float y, float top) {
    KvRandom& random = GetGlobalRandom();
    const float r = mRadius;
    float dx = 0.0f;
    float dy = 0.0f;
    // Points in the square are drawn again until one falls in the disc, which spreads them evenly;
    // a random angle and radius would crowd the centre.
    do {
        dx = random.RangeFloat(0.0f, 2.0f * r) - r;
        dy = random.RangeFloat(0.0f, 2.0f * r) - r;
    } while (dx * dx + dy * dy > r * r);
    PlaceInColumn(particle, x + dx, y + dy, top);
}

bool WeatherEffect::SpawnAhead(WeatherParticle& particle, const Frame& frame) {
    KvRandom& random = GetGlobalRandom();
    // A quarter turn to either side of the heading, at a distance within the strip the last move
    // uncovered. With radius 14 and a move of 2, that is 12 to 14.
    const float angle = frame.mHeading + random.RangeFloat(-kHalfPi, kHalfPi);
    const float r = random.RangeFloat(mRadius - frame.mMoved, mRadius);
    return PlaceInColumn(particle, frame.mX + r * std::cos(angle), frame.mY + r * std::sin(angle),
                         frame.mTop);
}

std::unique_ptr<KvLayeredMaterial> WeatherEffect::MakeMaterial(const char* texture, bool bothFaces) {
    KvRenderer* renderer = gKvRenderer;
    if (!renderer) {
        return nullptr;
    }
    auto material = std::make_unique<KvLayeredMaterial>();
    material->AddLayer(renderer->GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
    KvTextureMgr* textures = renderer->GetTextureMgr();
    KvSurface* surface = textures ? textures->AcquireSurface(KvFileName(texture), 2, 1) : nullptr;
    material->AddLayer(renderer->GetTextureCLayer(surface, 4, 3, 1));
    if (surface && !surface->mImages.empty()) {
        const KvTextureProperties& properties = surface->mImages.front().mProperties;
        // Blending wins when a texture asks for both; without a surface neither layer is added.
        if (properties.mAlphaBlend) {
            material->AddLayer(renderer->GetBlendLayer(0, properties.mSrcBlend, properties.mDestBlend));
        } else if (properties.mAlphaTest) {
            material->AddLayer(renderer->GetAlphaTestLayer(0, properties.mAlphaFunc, properties.mAlphaRef));
        }
    }
    // Depth tested but never written: the particles must not hide one another.
    material->AddLayer(renderer->GetDepthLayer(1, 3, 0, 0));
    if (bothFaces) {
        material->AddLayer(renderer->GetCullModeLayer(0));
    }
    // The layers are in force only while the snapshot is taken, and the pop takes them off again.
    material->PushLayers();
    material->Snapshot();
    material->PopLayers();
    if (textures && surface) {
        // Balances AcquireSurface, after the last use of the surface's image properties.
        textures->ReleaseSurface(surface);
    }
    return material;
}
