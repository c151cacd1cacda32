#include "tools/sample_textures/sample_weather.h"

#include <cmath>

#include "foundation/streams/binary_writer.h"
#include "render/images/image.h"
#include "scene/files/qob_writer.h"
#include "scene/objects/geometry_object.h"
#include "tools/sample_textures/sample_models.h"

namespace {

// A white A4R4G4B4 picture blended by its alpha, which `alpha` gives for each texel.
template <typename Alpha> std::vector<uint8_t> BlendedWhite(uint32_t width, uint32_t height, Alpha alpha) {
    std::vector<uint8_t> raw(size_t{width} * height * 4, 255); // alpha, blue, green, red
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            raw[(size_t{y} * width + x) * 4] = alpha(x, y);
        }
    }
    KvImage image;
    image.mProperties.mAlphaBlend = 1;
    image.mProperties.mSrcBlend = 2;
    image.mProperties.mDestBlend = 3;
    image.SetA4R4G4B4(raw.data(), 4, width, height);
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// A streak solid down its middle and clear at its sides, fading toward its tip (v = 0).
std::vector<uint8_t> Raindrop() {
    return BlendedWhite(8, 32, [](uint32_t x, uint32_t y) {
        const float across = 1.0f - std::fabs(static_cast<float>(x) - 3.5f) / 4.0f;
        const float along = 0.3f + 0.7f * static_cast<float>(y) / 31.0f;
        return static_cast<uint8_t>(255.0f * across * along);
    });
}

// A round flake, solid in the middle and soft at its rim.
std::vector<uint8_t> Snowflake() {
    return BlendedWhite(16, 16, [](uint32_t x, uint32_t y) {
        const float dx = static_cast<float>(x) - 7.5f;
        const float dy = static_cast<float>(y) - 7.5f;
        const float r = std::sqrt(dx * dx + dy * dy) / 8.0f;
        return static_cast<uint8_t>(r >= 1.0f ? 0.0f : 255.0f * (1.0f - r * r));
    });
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleWeatherTextureFiles() {
    return {{"raindrop.kvb", Raindrop()}, {"snowflake.kvb", Snowflake()}};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleWeatherModelFiles() {
    // A flat puck of water, 0.1 across at its start scale, spread white where a drop lands.
    KvGeometryObject splash;
    splash.BuildBox(0.05f, 0.05f, 0.005f);
    splash.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    KvBinaryWriter out;
    KvQOBWriter::Write(out, SampleTexturedParts("snowflake.kvb"), splash);
    return {{"rainsplash.qob", out.Take()}};
}
