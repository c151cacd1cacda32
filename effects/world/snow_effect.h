#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/world/weather_effect.h"

class KvPointList;

// A snowflake also remembers the column it was spawned in, which keeps it in the field however
// far it drifts, and its own speed and direction.
struct SnowFlake : WeatherParticle {
    float mAnchorX = 0.0f;
    float mAnchorY = 0.0f;
    float mSpeed = 0.0f;
    KvVector3 mDirection{0.0f, 0.0f, -1.0f};
};

// Snow: flakes that sink slowly and change their drift in irregular gusts, drawn as point
// sprites where the device has them and as a point list otherwise. While it snows the global
// random numbers follow the game time, so a paused game draws the same flakes every frame.
class SnowEffect : public WeatherEffect {
public:
    static constexpr int32_t kParticleCount = 2500;
    static constexpr float kRadius = 12.0f;
    static constexpr float kFloorOffset = 0.06f;
    static constexpr float kFlakeSize = 0.06f;
    static constexpr int32_t kDirectionCount = 100;
    // Position and colour: 16 bytes.
    static constexpr uint32_t kVertexBytes = 16;
    static constexpr uint32_t kFlakeColor = 0xFFFFFFFFu;
    // A gust comes between these many seconds after the last one.
    static constexpr float kGustSoonest = 0.1f;
    static constexpr float kGustLatest = 0.4f;

    SnowEffect();
    ~SnowEffect() override;

    void SetLevel(int32_t level) override;
    void UpdateAndDraw(const KvVector3& viewPosition, KvCamera* camera) override;
    void ReleaseDeviceObjects() override;
    void RestoreDeviceObjects() override;
    void PlaceAllFlakes(float x, float y);

    const std::vector<SnowFlake>& GetFlakes() const { return mFlakes; }
    std::vector<SnowFlake>& GetFlakes() { return mFlakes; }
    const std::vector<KvVector3>& GetDirections() const { return mDirections; }
    bool UsesPointSprites() const { return mPointSprites; }
    KvPointList* GetPointList() const { return mPointList.get(); }
    int32_t GetVertexCount() const { return mVertexCount; }
    uint32_t GetVertexBuffer() const { return mVertexBuffer; }
    const std::vector<uint8_t>& GetVertices() const { return mVertices; }

    float mSpeedMin = 0.85f;
    float mSpeedMax = 1.05f;
    float mLastGust = 0.0f;

private:
    void PlaceAll(float x, float y) override { PlaceAllFlakes(x, y); }
    void CreateDeviceObjects();
    void Restart(SnowFlake& flake);
    void Draw(KvCamera* camera);

    std::vector<SnowFlake> mFlakes;
    std::vector<KvVector3> mDirections;
    bool mPointSprites = false;
    std::unique_ptr<KvPointList> mPointList;
    std::unique_ptr<KvLayeredMaterial> mMaterial;
    int32_t mVertexCapacity = 0;
    int32_t mVertexCount = 0;
    uint32_t mVertexBuffer = 0;
    std::vector<uint8_t> mVertices;
};
