#include "effects/world/weather_effect.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

void WeatherEffect::SetLevel(int32_t level) {
    mLevel = level;
    // Rain falls a quarter, a half or all of its drops; snow a third, a half or all of its flakes.
    const int32_t lightest = mKind == kRain ? 4 : 3;
    const int32_t divisors[3] = {lightest, 2, 1};
    if (level >= 0 && level <= 2) {
        mTargetCount = mParticleCount / divisors[level];
    }
}

void WeatherEffect::Read(KvBinaryReader& in) {
    mCurrentCount = in.ReadI32();
    mTargetCount = in.ReadI32();
}

void WeatherEffect::Write(KvBinaryWriter& out) const {
    out.WriteI32(mCurrentCount);
    out.WriteI32(mTargetCount);
}
