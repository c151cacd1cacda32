// The weather of a saved game as the effects manager reads it: the kind (0 rain, 1 snow, -1 none),
// then the weather's own counts, followed by frames of rain or snow around a viewer. The counts
// that read always lie within the weather's particles, whatever the save said, and easing keeps
// them there; what reads writes back to bytes that read to the same weather.
#include <memory>

#include "effects/world/rain_effect.h"
#include "effects/world/snow_effect.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"

namespace {

std::unique_ptr<WeatherEffect> MakeWeather(int32_t kind) {
    if (kind == WeatherEffect::kRain) {
        return std::make_unique<RainEffect>();
    }
    if (kind == WeatherEffect::kSnow) {
        return std::make_unique<SnowEffect>();
    }
    return nullptr;
}

void CheckCounts(const WeatherEffect& weather) {
    FzCheck(weather.mCurrentCount >= 0 && weather.mCurrentCount <= weather.GetParticleCount(),
            "the drawn count stays within the particles");
    FzCheck(weather.mTargetCount >= 0 && weather.mTargetCount <= weather.GetParticleCount(),
            "the wanted count stays within the particles");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    InitFastSqrtTables();
    KvBinaryReader in(data, size, "fuzz.weather");
    std::unique_ptr<WeatherEffect> weather = MakeWeather(in.ReadI32());
    if (!weather) {
        return 0;
    }
    weather->Read(in);
    CheckCounts(*weather);
    if (in.Ok()) {
        KvBinaryWriter out;
        weather->Write(out);
        std::unique_ptr<WeatherEffect> again = MakeWeather(weather->GetKind());
        KvBinaryReader back(out.Data(), out.Size(), "written.weather");
        again->Read(back);
        FzCheck(back.Ok() && back.AtEnd(), "written weather reads back whole");
        FzCheck(again->mCurrentCount == weather->mCurrentCount &&
                    again->mTargetCount == weather->mTargetCount,
                "written weather reads back the same counts");
    }
    // The rest of the input chooses levels and where the viewer stands, frame by frame.
    for (int frame = 0; frame < 4 && in.Remaining() >= 13; ++frame) {
        weather->SetLevel(static_cast<int32_t>(in.ReadU8()) - 1);
        const float x = in.ReadF32();
        const float y = in.ReadF32();
        const float z = in.ReadF32();
        if (!(x == x && y == y && z == z)) {
            continue;
        }
        weather->UpdateAndDraw(KvVector3(x, y, z), nullptr);
        CheckCounts(*weather);
    }
    return 0;
}
