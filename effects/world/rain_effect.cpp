/*
 * Keeps a fixed pool of drops falling around the viewer and draws the visible ones as a single
 * batch of triangles, with a small ring of splash models for some of the landings. The constructor
 * sets up the arrays, buffer, material and ring, and SetLevel picks the fall speed and the number
 * of drops aimed for. Each UpdateAndDraw moves the whole pool, lists the visible drops by index,
 * builds three vertices for each, uploads and draws them, and then grows the splashes. Drops are
 * reused, never added or removed. Releasing and restoring device objects touches only the vertex
 * buffer.
 */
#include "effects/world/rain_effect.h"

#include <algorithm>
#include <cmath>

#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/strings/string.h"
#include "render/camera/camera.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/renderer.h"

namespace {

// Null without a renderer; callers test for that before they use the device.
IKvDrawDevice* RainDevice() {
    return gKvRenderer ? gKvRenderer->GetDrawDevice() : nullptr;
}

} // namespace

RainEffect::RainEffect()
    : WeatherEffect(kRain, kParticleCount, kRadius, kFloorOffset), mDrops(kParticleCount) {
    CreateDeviceObjects();
}

// The splashes were acquired from the model cache, so they go back to it instead of being deleted.
RainEffect::~RainEffect() {
    ReleaseDeviceObjects();
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    for (KvGeometryObject* splash : mSplashes) {
        if (cache) {
            cache->ReleaseModel(splash);
        }
    }
}

void RainEffect::CreateDeviceObjects() {
    // Sized for the full pool at three vertices a drop, 12000 in all, so a change of level needs
    // no new buffer.
    mVertexCapacity = kParticleCount * 3;
    mVertices.assign(static_cast<size_t>(mVertexCapacity), RainVertex());
    mDrawn.assign(static_cast<size_t>(kParticleCount) + 1, 0);
    // Must follow the capacity above: with a capacity of zero, no buffer would be made.
    RestoreDeviceObjects();
    mMaterial = MakeMaterial("raindrop.kvb", true);
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    const KvString splashFile("rainsplash.qob");
    // If the model can't be had, the ring stays empty and AddSplash does nothing; the streaks
    // still fall.
    KvGeometryObject* model = cache ? cache->AcquireModel(splashFile, 2) : nullptr;
    if (!model) {
        return;
    }
    for (int32_t i = 0; i < kSplashCount; ++i) {
        // An instance that fails is left out, so the ring can be shorter than kSplashCount.
        // AddSplash therefore wraps on the ring's real size.
        if (KvGeometryObject* splash = cache->AcquireModelInstance(splashFile, 2)) {
            splash->mHidden = 1;
            mSplashes.push_back(splash);
        }
    }
    // The ring holds references of its own.
    cache->ReleaseModel(model);
}

void RainEffect::ReleaseDeviceObjects() {
    if (IKvDrawDevice* device = RainDevice(); device && mVertexBuffer) {
        device->ReleaseBuffer(mVertexBuffer);
    }
    // The zero handle makes a second release harmless and lets RestoreDeviceObjects create a new
    // buffer.
    mVertexBuffer = 0;
}

void RainEffect::RestoreDeviceObjects() {
    IKvDrawDevice* device = RainDevice();
    // A buffer that already exists is kept, so repeated calls don't leak one.
    if (!device || mVertexCapacity <= 0 || mVertexBuffer) {
        return;
    }
    mVertexBuffer =
        device->CreateDynamicBuffer(false, nullptr, static_cast<uint32_t>(mVertexCapacity) * kVertexBytes);
}

// Level 0 falls at 20 with 1000 drops, level 1 at 25 with 2000, level 2 at 30 with all 4000.
// Another level is stored but leaves speed and target as they were.
void RainEffect::SetLevel(int32_t level) {
    mLevel = level;
    static constexpr float kSpeeds[3] = {20.0f, 25.0f, 30.0f};
    static constexpr int32_t kDivisors[3] = {4, 2, 1};
    if (level >= 0 && level <= 2) {
        mSpeed = kSpeeds[level];
        mTargetCount = kParticleCount / kDivisors[level];
    }
}

// Scatters the whole pool anew round the point and records that point as the previous position, so
// both agree when the next frame begins.
void RainEffect::PlaceAllDrops(float x, float y) {
    mPreviousX = x;
    mPreviousY = y;
    const float top = mViewCentre.z + kTopAbove;
    for (WeatherParticle& drop : mDrops) {
        ScatterOne(drop, x, y, top);
    }
}

void RainEffect::AddSplash(const KvVector3& position) {
    if (mSplashes.empty()) {
        return;
    }
    KvGeometryObject* splash = mSplashes[static_cast<size_t>(mNextSplash)];
    splash->mLocalPosition = position;
    splash->mLocalScale = kSplashStartScale;
    // DrawSplashes grows a splash from its world scale, so the start scale must reach it here.
    // Otherwise a reused splash would carry on from its last size.
    splash->UpdateWorld();
    splash->mHidden = 0;
    // The ring is used in turn: with ten splashes, the one after index 9 is index 0, even if that
    // one is still growing.
    mNextSplash = (mNextSplash + 1) % static_cast<int32_t>(mSplashes.size());
}

void RainEffect::UpdateAndDraw(const KvVector3& viewPosition, KvCamera* camera) {
    const Frame frame = BeginFrame(viewPosition, camera);
    mVertexCount = 0;
    const float fall = -mSpeed * frame.mDelta;
    // Drops from this index on still fall and get reused; they only aren't drawn and start no
    // splash.
    const int32_t current = mCurrentCount;
    int32_t drawnCount = 0;
    // The six planes of the view volume: a streak wholly outside one of them sets no pixel, and
    // leaving it out spares the device its vertices and set-up (most of the rain lies to the
    // sides of the view).
    KvPlane view[6];
    // With no camera or fewer than six planes, each drop passes the view test.
    const bool culls = camera && camera->mPlaneCount >= 6;
    for (int32_t k = 0; culls && k < 6; ++k) {
        view[k] = camera->mPlanes[k];
    }
    const auto inView = [&](const KvVector3& p) {
        if (!culls) {
            return true;
        }
        // The sphere sits at half the streak's height. From there a foot corner is about 0.376
        // away (0.375 down, 0.025 aside), just inside the radius of 0.38.
        const KvVector3 centre(p.x, p.y, p.z + 0.5f * kTipHeight);
        bool inside = true;
        for (const KvPlane& plane : view) {
            inside &= plane.a * centre.x + plane.b * centre.y + plane.c * centre.z + plane.d > -kStreakRadius;
        }
        return inside;
    };
    const int32_t count = static_cast<int32_t>(mDrops.size());
    for (int32_t i = 0; i < count; ++i) {
        WeatherParticle& drop = mDrops[static_cast<size_t>(i)];
        // The disc tests where the drop was before this frame's fall.
        const float x = drop.mPosition.x;
        const float y = drop.mPosition.y;
        drop.mPosition.z += fall;
        // Leaving the disc comes before landing, so a drop that does both is moved ahead and not
        // counted as a landing.
        if (IsOutside(x, y, frame)) {
            SpawnAhead(drop, frame);
        } else if (drop.mPosition.z <= drop.mGround) {
            if (frame.mTop > drop.mGround) {
                // The drop restarts at a random height between top and ground: with top 20, ground
                // 0 and a random 0.25 it starts at 15. Starting all at the top would send drops
                // that landed together down again as a sheet.
                drop.mPosition.z = frame.mTop + GetGlobalRandom().NextUnit() * (drop.mGround - frame.mTop);
                drop.mActive = 1;
                ++mLandings;
                if (i < current && mLandings >= kSplashInterval) {
                    if (IsBeforeCamera(drop.mPosition, frame)) {
                        AddSplash(KvVector3(drop.mPosition.x, drop.mPosition.y, drop.mGround));
                    }
                    // The count starts over even when the landing was behind the camera and showed
                    // no splash.
                    mLandings = 0;
                }
            } else {
                // The drop stays below its ground, so this test runs again next frame and revives
                // it once the top is higher than the ground.
                drop.mActive = 0;
            }
        }
        // The drawn drops are listed without a branch: half of them lie behind the camera, and
        // a branch on that would guess wrong half the time.
        mDrawn[static_cast<size_t>(drawnCount)] = i;
        const bool seen = inView(drop.mPosition);
        // The single & evaluates every term without branching. If the drop isn't drawn, the count
        // stays and the next drop overwrites its index.
        const bool drawn = (drop.mActive != 0) & (i < current) & IsBeforeCamera(drop.mPosition, frame) & seen;
        drawnCount += drawn ? 1 : 0;
    }
    RainVertex* out = mVertices.data();
    float farthest = 0.0f;
    for (int32_t k = 0; k < drawnCount; ++k, out += 3) {
        const KvVector3& p = mDrops[static_cast<size_t>(mDrawn[static_cast<size_t>(k)])].mPosition;
        const float rx = p.x - frame.mEye.x;
        const float ry = p.y - frame.mEye.y;
        const float rz = p.z - frame.mEye.z;
        farthest = std::max(farthest, rx * rx + ry * ry + rz * rz);
        // This is the unit vector across the line of sight, level with the ground. A drop at (0,
        // 5) from the eye gives (1, 0), so the streak shows its full width. Straight above or
        // below the eye there is no such direction, and the default avoids a division by zero.
        float sx = 1.0f;
        float sy = 0.0f;
        if (rx != 0.0f || ry != 0.0f) {
            const float inverse = FastInvSqrt(rx * rx + ry * ry);
            sx = ry * inverse;
            sy = -rx * inverse;
        }
        out[0] = {p.x - kHalfWidth * sx, p.y - kHalfWidth * sy, p.z, kDropColor, 0.0f, 0.95f};
        out[1] = {p.x + kHalfWidth * sx, p.y + kHalfWidth * sy, p.z, kDropColor, 1.0f, 0.95f};
        out[2] = {p.x, p.y, p.z + kTipHeight, kDropColor, 0.5f, 0.0f};
    }
    mVertexCount = drawnCount * 3;
    IKvDrawDevice* device = RainDevice();
    if (device && mVertexBuffer && mVertexCount > 0) {
        const auto bytes = static_cast<uint32_t>(mVertexCount) * kVertexBytes;
        device->UpdateBuffer(mVertexBuffer, 0, mVertices.data(), bytes);
        device->BindVertices(0, mVertexBuffer);
        ApplyWorldEffectMaterial(mMaterial.get());
        // A streak reaches no farther from its foot than its tip.
        const KvFogSparedWithin fog(gKvRenderer, std::sqrt(farthest) + kTipHeight);
        const auto triangles = static_cast<uint32_t>(mVertexCount / 3);
        device->Draw(KvPrimitiveType::TriangleList, 0, triangles);
        gKvRenderer->Count(KvRenderer::kTrianglesDrawn, 2, triangles);
        gKvRenderer->Count(KvRenderer::kVerticesDrawn, 2, static_cast<uint32_t>(mVertexCount));
        gKvRenderer->Count(KvRenderer::kPrimitivesDrawn, 2, 1);
    }
    // Stands outside the check above, so splashes go on growing when no streak is drawn.
    DrawSplashes(camera, frame.mDelta);
    mPreviousX = frame.mX;
    mPreviousY = frame.mY;
}

void RainEffect::DrawSplashes(KvCamera* camera, float dt) {
    for (KvGeometryObject* splash : mSplashes) {
        if (splash->mHidden) {
            continue;
        }
        // From 0.1 at 16 per unit of dt, a splash passes 4 after about 0.24 and is hidden. It
        // stays in the ring for AddSplash to use again.
        const float scale = splash->mWorldScale + kSplashGrowth * dt;
        if (scale >= kSplashEndScale) {
            splash->mHidden = 1;
            continue;
        }
        splash->mLocalScale = scale;
        splash->UpdateWorld();
        splash->Draw(camera, 2);
    }
}
