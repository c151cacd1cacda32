#include "tools/sample_textures/sample_textures.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/images/bmp_image.h"
#include "render/images/image.h"
#include "testsupport/render/image_bytes.h"

namespace {

// A mip-mapped 32 x 32 A4R4G4B4 crate side: a frame with diagonal planks.
std::vector<uint8_t> Crate() {
    std::vector<uint8_t> raw(32 * 32 * 4); // alpha, blue, green, red
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const bool frame = x < 3 || y < 3 || x > 28 || y > 28 || (x + 32 - y) % 16 < 3;
            uint8_t* p = raw.data() + (y * 32 + x) * 4;
            p[0] = 255;
            p[1] = frame ? 40 : 60;
            p[2] = frame ? 70 : 110;
            p[3] = frame ? 110 : 160;
        }
    }
    KvImage image;
    image.mProperties.mMipMapped = 1;
    image.mProperties.mMipCount = 5;
    image.SetA4R4G4B4(raw.data(), 4, 32, 32);
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// A 32 x 16 run-length flag: three bands and a half-transparent hoist.
std::vector<uint8_t> Flag() {
    std::vector<uint8_t> pixels(32 * 16 * 4); // blue, green, red, alpha
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            uint8_t* p = pixels.data() + (y * 32 + x) * 4;
            const uint32_t band = y * 3 / 16;
            p[0] = band == 0 ? 200 : 20;
            p[1] = band == 1 ? 200 : 20;
            p[2] = band == 2 ? 200 : 20;
            p[3] = x < 4 ? 128 : 255;
        }
    }
    return TsTgaFile(32, 16, pixels, true, true).Bytes();
}

// A 16 x 16 8-bit panel of 16 greys in rings.
std::vector<uint8_t> Panel() {
    std::vector<uint8_t> palette;
    for (uint32_t i = 0; i < 16; ++i) {
        const auto grey = static_cast<uint8_t>(i * 17);
        palette.insert(palette.end(), {grey, grey, grey, 0});
    }
    std::vector<uint8_t> indices(16 * 16);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const uint32_t dx = x < 8 ? 7 - x : x - 8;
            const uint32_t dy = y < 8 ? 7 - y : y - 8;
            indices[y * 16 + x] = static_cast<uint8_t>((dx > dy ? dx : dy) * 2);
        }
    }
    return TsBmp8File(16, 16, palette, indices).Bytes();
}

// A 16 x 8 24-bit sky gradient, made the way screenshots are.
std::vector<uint8_t> Sky() {
    std::vector<uint8_t> back(16 * 8 * 4); // blue, green, red, unused
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            uint8_t* p = back.data() + (y * 16 + x) * 4;
            p[0] = 255;
            p[1] = static_cast<uint8_t>(120 + y * 15);
            p[2] = static_cast<uint8_t>(60 + y * 20 + x);
        }
    }
    KvBmpImage bmp;
    bmp.FromX8R8G8B8(back.data(), 16, 8, 16 * 4);
    KvBinaryWriter out;
    bmp.Write(out);
    return out.Take();
}

// The renderer's 16 x 16 A4R4G4B4 danger sign: a red-rimmed yellow triangle with a mark, clear
// around it.
std::vector<uint8_t> DangerSign() {
    std::vector<uint8_t> raw(16 * 16 * 4); // alpha, blue, green, red
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const uint32_t dx = x < 8 ? 7 - x : x - 8;
            const bool inside = 2 * dx <= y;
            const bool rim = inside && (2 * dx + 2 > y || y == 15);
            const bool mark = (dx == 0 && y >= 5 && y <= 10) || (dx == 0 && y == 13);
            uint8_t* p = raw.data() + (y * 16 + x) * 4;
            p[0] = inside ? 255 : 0;
            p[1] = 0;
            p[2] = inside && !rim && !mark ? 220 : 0;
            p[3] = inside && !mark ? 255 : 0;
        }
    }
    KvImage image;
    image.SetA4R4G4B4(raw.data(), 4, 16, 16);
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// An opaque A4R4G4B4 picture of `side` x `side` with each pixel's colour (alpha, blue, green, red).
template <typename Colour> std::vector<uint8_t> Square(uint32_t side, Colour colour) {
    std::vector<uint8_t> raw(size_t{side} * side * 4);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            colour(x, y, raw.data() + (y * side + x) * 4);
        }
    }
    KvImage image;
    image.SetA4R4G4B4(raw.data(), 4, side, side);
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// What a material without a texture draws with, and what stands in for a texture file that
// cannot be loaded: 8 x 8 of white.
std::vector<uint8_t> White() {
    return Square(8, [](uint32_t, uint32_t, uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 255; });
}

// What the item models wear once the player types "eviltwin": 16 x 16 of magenta and black
// checks, which no real texture looks like.
std::vector<uint8_t> EvilTwin() {
    return Square(16, [](uint32_t x, uint32_t y, uint8_t* p) {
        const bool magenta = ((x / 4) + (y / 4)) % 2 == 0;
        p[0] = 255;
        p[1] = magenta ? 255 : 0;
        p[2] = 0;
        p[3] = magenta ? 255 : 0;
    });
}

// The KVB copy the game makes of a BMP picture. A source that lacks a ".bmp" name asks the
// sources below it for the ".kvb" name, so pictures under "\data" ship with their copies.
std::vector<uint8_t> CopyOf(const std::vector<uint8_t>& bmpBytes) {
    KvBmpImage bmp;
    KvBinaryReader in(bmpBytes.data(), bmpBytes.size());
    KvImage image;
    if (bmp.Read(in) == KvBmpImage::kBmpOk) {
        image.FromBmp(bmp, 0);
    }
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleTextureFiles() {
    const std::vector<uint8_t> panel = Panel();
    const std::vector<uint8_t> sky = Sky();
    return {{"crate.kvb", Crate()},
            {"flag.tga", Flag()},
            {"panel.bmp", panel},
            {"panel.kvb", CopyOf(panel)},
            {"sky.bmp", sky},
            {"sky.kvb", CopyOf(sky)},
            {"danger_sign01.kvb", DangerSign()},
            {"white.kvb", White()},
            {"eviltwin.kvb", EvilTwin()}};
}
