/*
 * Drifts a fixed pool of flakes down around the viewer and draws the visible ones as points,
 * through its own vertex buffer where the renderer has point sprites and through a KvPointList
 * otherwise. That choice is made once at construction, and the updating, drawing and restoring
 * follow it. Each UpdateAndDraw moves the flakes, now and then gives them new directions in a
 * gust, reuses those that land or fall behind, and packs the visible ones for Draw. Each flake
 * keeps an anchor, the place it started from, beside its drifting position.
 */
#include "effects/world/snow_effect.h"

#include <cstring>

#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "framework/objects/clock.h"
#include "render/camera/camera.h"
#include "render/materials/layered_material.h"
#include "render/objects/point_list.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/renderer.h"

namespace {

IKvDrawDevice* SnowDevice() {
    return gKvRenderer ? gKvRenderer->GetDrawDevice() : nullptr;
}

// Flakes start straight down and keep to it until a gust turns them.
const KvVector3 kSnowDown(0.0f, 0.0f, -1.0f);

} // namespace

SnowEffect::SnowEffect()
    : WeatherEffect(kSnow, kParticleCount, kRadius, kFloorOffset), mFlakes(kParticleCount) {
    CreateDeviceObjects();
}

SnowEffect::~SnowEffect() {
    ReleaseDeviceObjects();
}

void SnowEffect::CreateDeviceObjects() {
    // Without a renderer this is false as well, and the point list is used.
    mPointSprites = gKvRenderer && gKvRenderer->SupportsPointSprites();
    if (mPointSprites) {
        mVertexCapacity = kParticleCount;
        mVertices.assign(static_cast<size_t>(mVertexCapacity) * kVertexBytes, 0);
        RestoreDeviceObjects();
        mMaterial = MakeMaterial("snowflake.kvb", false);
    } else {
        mPointList = std::make_unique<KvPointList>();
        mPointList->SetPointCount(kParticleCount);
        for (KvPointRecord& record : mPointList->mPoints) {
            record.mSize = kFlakeSize;
        }
        mPointList->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        // Nothing is live until Draw sets the number of flakes for the frame.
        mPointList->SetLiveCount(0);
        // The field always surrounds the viewer: there is nothing to cull.
        mPointList->mCulling = 0;
        // If no material can be made, the list keeps the one it has.
        if (std::unique_ptr<KvLayeredMaterial> layers = MakeMaterial("snowflake.kvb", false)) {
            mPointList->GetMaterial()->Assign(*layers);
        }
        mPointList->UpdateTransform();
    }
    KvRandom& random = GetGlobalRandom();
    mDirections.resize(kDirectionCount);
    for (KvVector3& direction : mDirections) {
        // The z part is at least 0.7 downward and the sideways parts at most 0.3, so even the
        // strongest drift leans only about 31 degrees from the vertical. Scaling to unit length
        // leaves the flake's speed to mSpeed alone.
        const float z = random.RangeFloat(-0.7f, -1.0f);
        const float y = random.RangeFloat(-0.3f, 0.3f);
        const float x = random.RangeFloat(-0.3f, 0.3f);
        const float inverse = FastInvSqrt(x * x + y * y + z * z);
        direction = KvVector3(x * inverse, y * inverse, z * inverse);
    }
}

void SnowEffect::ReleaseDeviceObjects() {
    if (IKvDrawDevice* device = SnowDevice(); device && mVertexBuffer) {
        device->ReleaseBuffer(mVertexBuffer);
    }
    mVertexBuffer = 0;
}

void SnowEffect::RestoreDeviceObjects() {
    IKvDrawDevice* device = SnowDevice();
    // The point list needs no buffer of this class. An existing buffer is kept, so a repeated call
    // creates no second one.
    if (!device || !mPointSprites || mVertexCapacity <= 0 || mVertexBuffer) {
        return;
    }
    mVertexBuffer =
        device->CreateDynamicBuffer(false, nullptr, static_cast<uint32_t>(mVertexCapacity) * kVertexBytes);
}

// Level 0 aims for a third of the flakes, level 1 for half, level 2 for all. The new speeds reach
// a flake only at its next Restart, so those in the air keep their old ones. Other levels change
// only mLevel.
void SnowEffect::SetLevel(int32_t level) {
    mLevel = level;
    static constexpr float kSpeeds[3][2] = {{0.55f, 0.75f}, {0.65f, 0.85f}, {0.85f, 1.05f}};
    static constexpr int32_t kDivisors[3] = {3, 2, 1};
    if (level >= 0 && level <= 2) {
        mSpeedMin = kSpeeds[level][0];
        mSpeedMax = kSpeeds[level][1];
        mTargetCount = kParticleCount / kDivisors[level];
    }
}

// Also ends the effect of the last gust on this flake, which falls straight again.
void SnowEffect::Restart(SnowFlake& flake) {
    flake.mSpeed = GetGlobalRandom().RangeFloat(mSpeedMin, mSpeedMax);
    flake.mDirection = kSnowDown;
}

void SnowEffect::PlaceAllFlakes(float x, float y) {
    mPreviousX = x;
    mPreviousY = y;
    const float top = mViewCentre.z + kTopAbove;
    for (SnowFlake& flake : mFlakes) {
        ScatterOne(flake, x, y, top);
        // The anchor is taken after the scattering, since it must hold the flake's new place.
        flake.mAnchorX = flake.mPosition.x;
        flake.mAnchorY = flake.mPosition.y;
        Restart(flake);
    }
}

void SnowEffect::UpdateAndDraw(const KvVector3& viewPosition, KvCamera* camera) {
    const Frame frame = BeginFrame(viewPosition, camera);
    mVertexCount = 0;
    KvRandom& random = GetGlobalRandom();
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    // The waiting time is drawn anew each frame, so gusts come at irregular intervals.
    const float threshold = random.RangeFloat(kGustSoonest, kGustLatest);
    const bool gust = threshold < now - mLastGust;
    if (gust) {
        mLastGust = now;
    }
    // Ties this frame's flake choices to the game time: a time of 2.5 seeds with 2500, and the
    // same time gives the same seed. The gust threshold was drawn before this.
    random.Seed(static_cast<uint32_t>(RoundFloatToInt(now * 1000.0f)));
    uint8_t* out = mVertices.data();
    KvPointRecord* records = mPointList ? mPointList->mPoints.data() : nullptr;
    const int32_t count = static_cast<int32_t>(mFlakes.size());
    for (int32_t i = 0; i < count; ++i) {
        SnowFlake& flake = mFlakes[static_cast<size_t>(i)];
        if (gust) {
            // Each flake picks its own direction, so a gust scatters them instead of shifting the
            // whole field one way.
            flake.mDirection = mDirections[static_cast<size_t>(random.RangeInt(0, kDirectionCount - 1))];
        }
        const float step = flake.mSpeed * frame.mDelta;
        flake.mPosition.x += step * flake.mDirection.x;
        flake.mPosition.y += step * flake.mDirection.y;
        flake.mPosition.z += step * flake.mDirection.z;
        // The anchor is tested, not the position, so drifting alone never carries a flake out of
        // the disc. Once the flake is moved ahead the anchor must follow, or it would count as
        // outside again next frame.
        if (IsOutside(flake.mAnchorX, flake.mAnchorY, frame)) {
            const bool active = SpawnAhead(flake, frame);
            flake.mAnchorX = flake.mPosition.x;
            flake.mAnchorY = flake.mPosition.y;
            if (active) {
                Restart(flake);
            }
        } else if (flake.mPosition.z <= flake.mGround) {
            if (frame.mTop > flake.mGround) {
                // A landed flake returns to the top above the spot it drifted to and keeps its old
                // anchor.
                flake.mPosition.z = frame.mTop;
                Restart(flake);
                flake.mActive = 1;
            } else {
                flake.mActive = 0;
            }
        }
        // Hidden flakes have already been moved above; they are only left out of the vertices.
        if (!flake.mActive || i >= mCurrentCount || !IsBeforeCamera(flake.mPosition, frame)) {
            continue;
        }
        if (mPointSprites) {
            std::memcpy(out, &flake.mPosition.x, 4);
            std::memcpy(out + 4, &flake.mPosition.y, 4);
            std::memcpy(out + 8, &flake.mPosition.z, 4);
            std::memcpy(out + 12, &kFlakeColor, 4);
            // The output advances only for flakes that are drawn, so the data stays packed and
            // mVertexCount matches it on both paths.
            out += kVertexBytes;
        } else if (records) {
            records[mVertexCount].mVertex.mPosition = flake.mPosition;
        }
        ++mVertexCount;
    }
    Draw(camera);
    mPreviousX = frame.mX;
    mPreviousY = frame.mY;
}

void SnowEffect::Draw(KvCamera* camera) {
    if (mVertexCount == 0) {
        return;
    }
    if (!mPointSprites) {
        if (mPointList) {
            // Records past the live count still hold older positions and must not be drawn. The
            // positions were written straight into the records, so the list has to be marked as
            // changed.
            mPointList->SetLiveCount(static_cast<uint32_t>(mVertexCount));
            mPointList->mGeometryDirty = 1;
            mPointList->Draw(camera, 2);
        }
        return;
    }
    IKvDrawDevice* device = SnowDevice();
    if (!device || !mVertexBuffer) {
        return;
    }
    const auto points = static_cast<uint32_t>(mVertexCount);
    device->UpdateBuffer(mVertexBuffer, 0, mVertices.data(), points * kVertexBytes);
    device->BindVertices(kKvPointVertexKind, mVertexBuffer);
    ApplyWorldEffectMaterial(mMaterial.get());
    device->SetPointSprites(kFlakeSize);
    device->Draw(KvPrimitiveType::PointList, 0, points);
    // The size goes back to zero after the draw, so the sprite setting doesn't carry over to later
    // point drawing.
    device->SetPointSprites(0.0f);
    gKvRenderer->Count(KvRenderer::kPointsDrawn, 2, points);
    gKvRenderer->Count(KvRenderer::kVerticesDrawn, 2, points);
    gKvRenderer->Count(KvRenderer::kPrimitivesDrawn, 2, 1);
}
