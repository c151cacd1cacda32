#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/world/weather_effect.h"

class KvGeometryObject;

// The plain 24-byte vertex the streaks are drawn with.
struct RainVertex {
    float mX = 0.0f;
    float mY = 0.0f;
    float mZ = 0.0f;
    uint32_t mColor = 0;
    float mU = 0.0f;
    float mV = 0.0f;
};
static_assert(sizeof(RainVertex) == 24, "the device reads 24 bytes a vertex");

// Rain: drops falling straight down, each a thin streak turned toward the camera, and a ring of
// splash models that grow where drops land before the camera.
class RainEffect : public WeatherEffect {
public:
    static constexpr int32_t kParticleCount = 4000;
    static constexpr float kRadius = 14.0f;
    static constexpr float kFloorOffset = 0.02f;
    // Of the landings, every this many may show a splash.
    static constexpr int32_t kSplashInterval = 400;
    static constexpr int32_t kSplashCount = 10;
    static constexpr float kSplashStartScale = 0.1f;
    static constexpr float kSplashGrowth = 16.0f;
    static constexpr float kSplashEndScale = 4.0f;
    // Position, colour, u, v: the plain 24-byte vertex.
    static constexpr uint32_t kVertexBytes = 24;
    static constexpr uint32_t kDropColor = 0xFF808080u;
    static constexpr float kHalfWidth = 0.025f;
    static constexpr float kTipHeight = 0.75f;
    // Half the streak's height and a little more: a sphere about its middle holds it.
    static constexpr float kStreakRadius = 0.38f;

    RainEffect();
    ~RainEffect() override;

    void SetLevel(int32_t level) override;
    void UpdateAndDraw(const KvVector3& viewPosition, KvCamera* camera) override;
    void ReleaseDeviceObjects() override;
    void RestoreDeviceObjects() override;
    void PlaceAllDrops(float x, float y);
    // The next splash of the ring shows at the point, growing from its start.
    void AddSplash(const KvVector3& position);

    const std::vector<WeatherParticle>& GetDrops() const { return mDrops; }
    std::vector<WeatherParticle>& GetDrops() { return mDrops; }
    const std::vector<KvGeometryObject*>& GetSplashes() const { return mSplashes; }
    // The vertices of the latest frame, as the buffer got them.
    const std::vector<RainVertex>& GetVertices() const { return mVertices; }
    int32_t GetVertexCount() const { return mVertexCount; }
    uint32_t GetVertexBuffer() const { return mVertexBuffer; }

    float mSpeed = 30.0f;
    int32_t mLandings = 0;
    int32_t mNextSplash = 0;

private:
    void PlaceAll(float x, float y) override { PlaceAllDrops(x, y); }
    void CreateDeviceObjects();
    void DrawSplashes(KvCamera* camera, float dt);

    std::vector<WeatherParticle> mDrops;
    std::vector<KvGeometryObject*> mSplashes;
    std::unique_ptr<KvLayeredMaterial> mMaterial;
    int32_t mVertexCapacity = 0;
    int32_t mVertexCount = 0;
    uint32_t mVertexBuffer = 0;
    std::vector<RainVertex> mVertices;
    // The indices of this frame's drawn drops, with room for one more written and not kept.
    std::vector<int32_t> mDrawn;
};
