#pragma once

#include <cstdint>

class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;
struct KvVector3;

// Rain or snow: a field of particles around the viewer. Until the particles fall it keeps its
// level and how many of them are drawn.
class WeatherEffect {
public:
    // The kinds as a save names them.
    static constexpr int32_t kRain = 0;
    static constexpr int32_t kSnow = 1;

    virtual ~WeatherEffect() = default;

    // 0, 1 or 2; any other level changes nothing but the level.
    void SetLevel(int32_t level);
    virtual void UpdateAndDraw(const KvVector3& viewPosition, KvCamera* camera) {
        (void)viewPosition, (void)camera;
    }
    // The drawn and the wanted particle counts.
    void Read(KvBinaryReader& in);
    void Write(KvBinaryWriter& out) const;
    virtual void ReleaseDeviceObjects() {}
    virtual void RestoreDeviceObjects() {}

    int32_t GetKind() const { return mKind; }

    int32_t mLevel = 2;
    uint8_t mPlaced = 0;
    int32_t mCurrentCount = 0;
    int32_t mTargetCount = 0;

protected:
    WeatherEffect(int32_t kind, int32_t particleCount)
        : mCurrentCount(particleCount), mTargetCount(particleCount), mKind(kind),
          mParticleCount(particleCount) {}

private:
    int32_t mKind;
    int32_t mParticleCount;
};

class RainEffect : public WeatherEffect {
public:
    static constexpr int32_t kParticleCount = 4000;
    RainEffect() : WeatherEffect(kRain, kParticleCount) {}
};

class SnowEffect : public WeatherEffect {
public:
    static constexpr int32_t kParticleCount = 2500;
    SnowEffect() : WeatherEffect(kSnow, kParticleCount) {}
};
