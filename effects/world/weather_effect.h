#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>

#include "foundation/maths/vector.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;
class KvLayeredMaterial;

// How the viewer moved since the last frame, for the fields that follow him: the heading (his
// motion, or the camera's forward when he stood still) as an angle from the world's x axis, how
// far he went, and whether he jumped past the field's radius and the field must scatter anew.
struct WorldEffectMotion {
    float mHeading = 0.0f;
    float mMoved = 0.0f;
    bool mJumped = false;
};
WorldEffectMotion FollowViewer(float dx, float dy, const KvVector3& forward, float radius);
// The world effects' draw state: identity world, the material's layers, the stages.
void ApplyWorldEffectMaterial(KvLayeredMaterial* material);

// What every raindrop and snowflake is: where it is, whether it is drawn, and the height at
// which it counts as landed.
struct WeatherParticle {
    uint8_t mActive = 0;
    KvVector3 mPosition{FLT_MAX, FLT_MAX, FLT_MAX};
    float mGround = 0.0f;
};

// Rain or snow: a fixed set of particles in a vertical cylinder around the viewer that follows
// him. Particles his motion leaves behind come back in the half ring ahead of him, landed ones
// start again in their own column, and the drawn count eases toward the level's count, so a
// change of level never pops. Simulated only while drawn, once a frame.
class WeatherEffect {
public:
    // The kinds as a save names them.
    static constexpr int32_t kRain = 0;
    static constexpr int32_t kSnow = 1;
    // The volume's top over the viewer, where a column's floor probe starts, and the ground of a
    // column without a floor, below the viewer.
    static constexpr float kTopAbove = 15.0f;
    static constexpr float kProbeHeight = 900.0f;
    static constexpr float kGroundBelow = 10.0f;
    // How fast the drawn count follows the level's, in particles a second.
    static constexpr float kCountRate = 200.0f;

    virtual ~WeatherEffect();
    WeatherEffect(const WeatherEffect&) = delete;
    WeatherEffect& operator=(const WeatherEffect&) = delete;

    // 0, 1 or 2 set the speeds and the wanted count; any other level changes nothing but itself.
    virtual void SetLevel(int32_t level) = 0;
    // One frame: follow the viewer, move, recycle, and draw what lies before the camera.
    virtual void UpdateAndDraw(const KvVector3& viewPosition, KvCamera* camera) = 0;
    // The drawn and the wanted particle counts. A count outside the particles there are (a
    // damaged save) is clamped to them, logged once.
    void Read(KvBinaryReader& in);
    void Write(KvBinaryWriter& out) const;
    virtual void ReleaseDeviceObjects() = 0;
    virtual void RestoreDeviceObjects() = 0;

    int32_t GetKind() const { return mKind; }
    int32_t GetParticleCount() const { return mParticleCount; }
    float GetRadius() const { return mRadius; }

    int32_t mLevel = 2;
    uint8_t mPlaced = 0;
    KvVector3 mViewCentre;
    float mPreviousX = 0.0f;
    float mPreviousY = 0.0f;
    int32_t mCurrentCount = 0;
    int32_t mTargetCount = 0;

protected:
    WeatherEffect(int32_t kind, int32_t particleCount, float radius, float floorOffset);

    // What a frame knows of the viewer and the camera once the field has followed him.
    struct Frame {
        float mX = 0.0f;
        float mY = 0.0f;
        KvVector3 mEye;
        KvVector3 mForward;
        float mHeading = 0.0f;
        float mMoved = 0.0f;
        float mTop = 0.0f;
        float mDelta = 0.0f;
    };
    // The view centre, the first scattering, the eased count, the camera, the viewer's motion
    // (a jump past the radius scatters anew) and the heading. Between the count and the camera
    // the kind prepares its buffer, which draws no random number.
    Frame BeginFrame(const KvVector3& viewPosition, const KvCamera* camera);
    virtual void PlaceAll(float x, float y) = 0;
    // A random column of the disc around (x, y), placed as a fresh particle.
    void ScatterOne(WeatherParticle& particle, float x, float y, float top);
    // A new column in the half ring ahead of the viewer; true when it is active.
    bool SpawnAhead(WeatherParticle& particle, const Frame& frame);
    // The particle at the top of its column's volume at a random height, or inactive at the probe
    // height when its ground is not below the top.
    bool PlaceInColumn(WeatherParticle& particle, float x, float y, float top);
    bool IsOutside(float x, float y, const Frame& frame) const {
        const float dx = x - frame.mX;
        const float dy = y - frame.mY;
        return dx * dx + dy * dy > mRadius * mRadius;
    }
    static bool IsBeforeCamera(const KvVector3& p, const Frame& frame) {
        return (p.x - frame.mEye.x) * frame.mForward.x + (p.y - frame.mEye.y) * frame.mForward.y +
                   (p.z - frame.mEye.z) * frame.mForward.z >=
               0.0f;
    }
    // The effect material of a weather texture: white, the texture, its blend or alpha test, depth
    // tested without writes, and both faces when asked. Baked; null without a renderer.
    static std::unique_ptr<KvLayeredMaterial> MakeMaterial(const char* texture, bool bothFaces);

private:
    int32_t mKind;
    int32_t mParticleCount;
    float mRadius;
    float mFloorOffset;
};
