#include "tools/sample_textures/sample_world_effects.h"

#include <cmath>
#include <memory>

#include "foundation/streams/binary_writer.h"
#include "render/images/image.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/files/qob_writer.h"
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

// Blades of grass, solid at their feet (v = 1) and thinning to their tips.
std::vector<uint8_t> GrassTuft() {
    std::vector<uint8_t> raw(16 * 16 * 4);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            uint8_t* p = raw.data() + (y * 16 + x) * 4; // alpha, blue, green, red
            // A blade every four texels leaning to one side, wider toward its foot.
            const uint32_t lean = (15 - y) / 5;
            const bool blade = (x + lean) % 4 < 1 + y / 6;
            p[0] = blade ? 255 : 0;
            p[1] = 40;
            p[2] = static_cast<uint8_t>(120 + 6 * y);
            p[3] = 60;
        }
    }
    KvImage image;
    image.mProperties.mAlphaBlend = 1;
    image.mProperties.mSrcBlend = 2;
    image.mProperties.mDestBlend = 3;
    image.SetA4R4G4B4(raw.data(), 4, 16, 16);
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// An upright quad of grass 0.4 wide and 0.3 tall standing on its foot: four corners, as many as
// the foliage gives each piece room for.
std::vector<uint8_t> GrassTuftModel() {
    KvGeometryObject tuft;
    tuft.mPositions = {{0.0f, -0.2f, 0.0f}, {0.0f, 0.2f, 0.0f}, {0.0f, -0.2f, 0.3f}, {0.0f, 0.2f, 0.3f}};
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    mesh->SetCornerCount(4);
    const float uv[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    for (uint32_t k = 0; k < 4; ++k) {
        mesh->SetVertexIndex(k, k);
        mesh->SetTexCoord(k, uv[k][0], uv[k][1], 0);
    }
    mesh->AddTriangle(0, 1, 2);
    mesh->AddTriangle(1, 3, 2);
    mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    tuft.mSubMeshes.push_back(std::move(mesh));
    tuft.PointCorners(*tuft.mSubMeshes[0]);
    KvSubMesh::RecomputeTrianglePlanes(*tuft.mSubMeshes[0]);
    KvBinaryWriter out;
    KvQOBWriter::Write(out, SampleTexturedParts("grass_tuft.kvb"), tuft);
    return out.Take();
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleWorldEffectTextureFiles() {
    return {{"raindrop.kvb", Raindrop()}, {"snowflake.kvb", Snowflake()}, {"grass_tuft.kvb", GrassTuft()}};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleWorldEffectModelFiles() {
    // A flat puck of water, 0.1 across at its start scale, spread white where a drop lands.
    KvGeometryObject splash;
    splash.BuildBox(0.05f, 0.05f, 0.005f);
    splash.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    KvBinaryWriter out;
    KvQOBWriter::Write(out, SampleTexturedParts("snowflake.kvb"), splash);
    return {{"rainsplash.qob", out.Take()}, {"grass_tuft.qob", GrassTuftModel()}};
}
