#include "tools/sample_textures/sample_textures.h"

#include <algorithm>
#include <cmath>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/images/bmp_image.h"
#include "render/images/image.h"
#include "testsupport/render/image_bytes.h"

namespace {

constexpr const char* kBillboardFrames[] = {"billboard_effect8_1.kvb", "billboard_effect8_2.kvb",
                                            "billboard_effect8_3.kvb", "billboard_effect8_4.kvb"};
constexpr const char* kSignFrames[] = {"flipbook_sign_1.kvb", "flipbook_sign_2.kvb", "flipbook_sign_3.kvb"};
constexpr const char* kSplashFrames[] = {"decal_effect9_1.kvb", "decal_effect9_2.kvb", "decal_effect9_3.kvb",
                                         "decal_effect9_4.kvb"};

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

// An A4R4G4B4 picture with each pixel's colour (alpha, blue, green, red).
template <typename Colour> std::vector<uint8_t> Picture(uint32_t width, uint32_t height, Colour colour) {
    std::vector<uint8_t> raw(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            colour(x, y, raw.data() + (y * width + x) * 4);
        }
    }
    KvImage image;
    image.SetA4R4G4B4(raw.data(), 4, width, height);
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// The 32 x 32 A4R4G4B4 bullet-hole atlas, blended as twice source times destination: white
// (drawn half grey) leaves the surface as it was, darker darkens it. Four holes, one a quarter
// (stone, wood, metal, soft ground), each a dark core in a lighter rim.
std::vector<uint8_t> BulletHoles() {
    // Core and rim colour of each quarter, red, green, blue, in reading order.
    static constexpr uint8_t kColours[4][2][3] = {{{20, 20, 20}, {150, 150, 140}},
                                                  {{40, 20, 5}, {170, 120, 70}},
                                                  {{10, 10, 15}, {235, 235, 245}},
                                                  {{25, 15, 5}, {120, 95, 70}}};
    std::vector<uint8_t> raw(32 * 32 * 4); // alpha, blue, green, red
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const uint32_t quarter = (y / 16) * 2 + x / 16;
            const int dx = static_cast<int>(x % 16) * 2 - 15;
            const int dy = static_cast<int>(y % 16) * 2 - 15;
            const int distance = dx * dx + dy * dy; // in half pixels, squared
            const bool core = distance <= 9 * 9;
            const bool rim = !core && distance <= 14 * 14;
            uint8_t* p = raw.data() + (y * 32 + x) * 4;
            p[0] = 255;
            for (int c = 0; c < 3; ++c) {
                p[3 - c] = core || rim ? kColours[quarter][core ? 0 : 1][c] : 255;
            }
        }
    }
    KvImage image;
    image.mProperties.mAlphaBlend = 1;
    // Source times destination colour, plus destination times source colour, in the renderer's
    // blend factor codes.
    image.mProperties.mSrcBlend = 6;
    image.mProperties.mDestBlend = 4;
    image.SetA4R4G4B4(raw.data(), 4, 32, 32);
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// What cracked glass shows over its pane: a pale, half-clear tint crossed by dark cracks that
// run from the centre out and round it in rings. Blended with the source alpha.
std::vector<uint8_t> CrackedGlass() {
    std::vector<uint8_t> raw(64 * 64 * 4); // alpha, blue, green, red
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            const float dx = static_cast<float>(x) - 31.5f;
            const float dy = static_cast<float>(y) - 31.5f;
            const float radius = std::sqrt(dx * dx + dy * dy);
            // Eight spokes, each a pixel or so wide, and three rings.
            const float angle = std::atan2(dy, dx) * 8.0f / 6.2831853f;
            const float spoke = std::fabs(angle - std::round(angle)) * radius * 6.2831853f / 8.0f;
            const float ring = std::fabs(std::fmod(radius, 11.0f) - 5.5f);
            const bool crack = spoke < 0.9f || ring > 4.9f;
            uint8_t* p = raw.data() + (y * 64 + x) * 4;
            p[0] = crack ? 240 : 150;
            p[1] = crack ? 70 : 235;
            p[2] = crack ? 60 : 225;
            p[3] = crack ? 50 : 200;
        }
    }
    KvImage image;
    image.mProperties.mAlphaBlend = 1;
    image.SetA4R4G4B4(raw.data(), 4, 64, 64);
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

template <typename Colour> std::vector<uint8_t> Square(uint32_t side, Colour colour) {
    return Picture(side, side, colour);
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

// A texel rectangle of the HUD's art: left, top, right, bottom (exclusive).
struct HudCell {
    uint32_t mLeft, mTop, mRight, mBottom;
    bool Holds(uint32_t x, uint32_t y) const { return x >= mLeft && x < mRight && y >= mTop && y < mBottom; }
    bool Rim(uint32_t x, uint32_t y) const {
        return x == mLeft || x + 1 == mRight || y == mTop || y + 1 == mBottom;
    }
};

// The HUD's 256 x 256 art in flat grey cells, which the panels tint with their own colour: the
// weapon panel's plate and ammunition block, its frames plain (grey rim) and selected (white
// rim), and a fire-mode label of one, three or a run of marks; the soldier panel's wider plate,
// its member frame, a soldier standing and down (the viewed one larger) and the six order icons,
// each order's "go" cell filled and its "stop" cell a hollow frame.
std::vector<uint8_t> HudArt() {
    const HudCell soldierPlate{169, 208, 208, 256};
    const HudCell memberFrame{0, 88, 25, 113};
    const HudCell figures[] = {{27, 90, 43, 111}, {45, 88, 61, 113}, {60, 136, 86, 175}, {88, 136, 114, 175}};
    const HudCell orders[] = {{0, 20, 29, 42},   {29, 20, 59, 42},   {59, 20, 89, 42},
                              {89, 20, 119, 42}, {119, 20, 149, 42}, {149, 20, 179, 42}};
    const HudCell plate{0, 208, 169, 256};
    const HudCell ammo{217, 208, 256, 256};
    const HudCell frames[] = {
        {0, 115, 51, 134}, {53, 115, 103, 134}, {105, 119, 136, 134}, {138, 119, 170, 134}};
    const HudCell labels[] = {{0, 158, 58, 167}, {0, 147, 58, 156}, {0, 136, 58, 145}};
    return Picture(256, 256, [&](uint32_t x, uint32_t y, uint8_t* p) {
        uint8_t alpha = 0;
        uint8_t grey = 255;
        if (plate.Holds(x, y)) {
            alpha = plate.Rim(x, y) ? 255 : 160;
            grey = plate.Rim(x, y) ? 255 : 96;
        } else if (ammo.Holds(x, y)) {
            alpha = 255;
            grey = ammo.Rim(x, y) ? 160 : 255;
        }
        for (size_t i = 0; i < 4; ++i) {
            if (frames[i].Holds(x, y)) {
                const bool selected = i % 2 == 1;
                alpha = frames[i].Rim(x, y) ? 255 : (selected ? 112 : 48);
                grey = frames[i].Rim(x, y) ? (selected ? 255 : 144) : 255;
            }
        }
        if (soldierPlate.Holds(x, y)) {
            const bool rim =
                y == soldierPlate.mTop || y + 1 == soldierPlate.mBottom || x + 1 == soldierPlate.mRight;
            alpha = rim ? 255 : 160;
            grey = rim ? 255 : 96;
        }
        if (memberFrame.Holds(x, y)) {
            alpha = memberFrame.Rim(x, y) ? 255 : 48;
            grey = memberFrame.Rim(x, y) ? 144 : 255;
        }
        for (size_t i = 0; i < 4; ++i) {
            // A head over a body; down, the body is half as tall.
            const HudCell& f = figures[i];
            if (f.Holds(x, y)) {
                const uint32_t w = f.mRight - f.mLeft;
                const uint32_t h = f.mBottom - f.mTop;
                const uint32_t cx = x - f.mLeft;
                const uint32_t cy = y - f.mTop;
                const bool down = i % 2 == 1;
                const bool head = cy < h / 4 && cx >= w / 3 && cx < w - w / 3;
                const bool body = cy >= (down ? h / 2 : h / 4 + 1) && cx >= w / 6 && cx < w - w / 6;
                alpha = head || body ? 255 : 0;
            }
        }
        for (size_t i = 0; i < 6; ++i) {
            if (orders[i].Holds(x, y)) {
                const bool go = i % 2 == 0;
                alpha = go || orders[i].Rim(x, y) ? 255 : 0;
            }
        }
        for (size_t i = 0; i < 3; ++i) {
            if (labels[i].Holds(x, y)) {
                const uint32_t marks = i == 0 ? 1 : i == 1 ? 3 : 8;
                const uint32_t column = (x - labels[i].mLeft) / 7;
                const bool mark = column < marks && (x - labels[i].mLeft) % 7 < 5 && y > labels[i].mTop &&
                                  y + 1 < labels[i].mBottom;
                alpha = mark ? 255 : 0;
            }
        }
        p[0] = alpha;
        p[1] = p[2] = p[3] = grey;
    });
}

// A 32 x 16 icon of an item in white on clear, tinted by the panel: a gun's barrel and stock, a
// round's disc, a hand-held item's block.
enum class IconShape { kGun, kRound, kBlock };
std::vector<uint8_t> ItemIcon(IconShape shape) {
    return Picture(32, 16, [shape](uint32_t x, uint32_t y, uint8_t* p) {
        bool on = false;
        if (shape == IconShape::kGun) {
            on = (y >= 6 && y <= 8 && x >= 2 && x <= 29) || (y >= 8 && y <= 12 && x >= 4 && x <= 9) ||
                 (y >= 9 && y <= 13 && x >= 16 && x <= 18);
        } else if (shape == IconShape::kRound) {
            const int dx = static_cast<int>(x) - 16;
            const int dy = static_cast<int>(y) - 8;
            on = dx * dx + dy * dy <= 30;
        } else {
            on = x >= 10 && x <= 21 && y >= 3 && y <= 12;
        }
        p[0] = on ? 255 : 0;
        p[1] = p[2] = p[3] = 255;
    });
}

// One frame of a flip-book: 8 x 8 of one colour.
std::vector<uint8_t> FlipBookFrame(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) {
    return Square(8, [=](uint32_t, uint32_t, uint8_t* p) {
        p[0] = alpha;
        p[1] = blue;
        p[2] = green;
        p[3] = red;
    });
}

// A flip-book texture: its own pixels stand for none of its frames, which it names.
template <size_t N>
std::vector<uint8_t> FlipBook(const char* const (&frames)[N], float frameTime, bool blended) {
    const std::vector<uint8_t> raw(8 * 8 * 4, 255);
    KvImage image;
    image.SetA4R4G4B4(raw.data(), 4, 8, 8);
    KvTextureProperties& properties = image.mProperties;
    properties.mFlipBook = 1;
    properties.mFrameTime = frameTime;
    if (blended) {
        properties.mAlphaBlend = 1;
        properties.mSrcBlend = 2;
        properties.mDestBlend = 3;
    }
    for (const char* frame : frames) {
        properties.mFrameNames.emplace_back(frame);
    }
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// The tracer's streak, 16 x 4 A4R4G4B4: white, solid at the head (u = 0), fading to the tail.
std::vector<uint8_t> TracerStreak() {
    std::vector<uint8_t> raw(16 * 4 * 4, 255); // alpha, blue, green, red
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            raw[(y * 16 + x) * 4] = static_cast<uint8_t>(255 - x * 12);
        }
    }
    KvImage image;
    image.mProperties.mAlphaBlend = 1;
    image.SetA4R4G4B4(raw.data(), 4, 16, 4);
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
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

struct Argb {
    uint8_t a, r, g, b;
};

// A credits slide: its picture, one solid colour, in the top-left 640 x 480 of a 1024 x 512 texture
// of 4-bit indices, grey round it (black texels would be the key colour).
std::vector<uint8_t> Slide(Argb colour) {
    constexpr uint32_t kWidth = 1024;
    constexpr uint32_t kHeight = 512;
    KvImage image;
    image.mPalettised = 1;
    image.mIndexBits = 4;
    image.SetPixelFormat(5, 5, 5, 1);
    image.mWidth = kWidth;
    image.mHeight = kHeight;
    image.AllocateBuffers();
    const auto entry = [&image](uint32_t index, Argb c) {
        const uint32_t word =
            0x8000u | (uint32_t{c.r} >> 3) << 10 | (uint32_t{c.g} >> 3) << 5 | (uint32_t{c.b} >> 3);
        image.mPalette[2 * index] = static_cast<uint8_t>(word);
        image.mPalette[2 * index + 1] = static_cast<uint8_t>(word >> 8);
    };
    entry(0, {255, 64, 64, 64});
    entry(1, colour);
    // Two texels a byte, both of the same index: the picture's edge falls between bytes.
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; x += 2) {
            const uint8_t index = x < 640 && y < 480 ? 1 : 0;
            image.mPixels[(size_t{y} * kWidth + x) / 2] = static_cast<uint8_t>(index << 4 | index);
        }
    }
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// A repeatable speckle in [0, 1) for each texel, so painted surfaces are not flat.
float Speckle(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65536.0f;
}

uint8_t Shade(uint8_t value, float by) {
    const float v = static_cast<float>(value) * by;
    return static_cast<uint8_t>(v > 255.0f ? 255.0f : v);
}

// A square A4R4G4B4 texture painted texel by texel, mip-mapped when it tiles over a surface.
template <typename Paint> std::vector<uint8_t> Painted(uint32_t size, bool mipMapped, Paint paint) {
    std::vector<uint8_t> raw(size * size * 4); // alpha, blue, green, red
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const Argb c = paint(x, y);
            uint8_t* p = raw.data() + (y * size + x) * 4;
            p[0] = c.a;
            p[1] = c.b;
            p[2] = c.g;
            p[3] = c.r;
        }
    }
    KvImage image;
    if (mipMapped) {
        image.mProperties.mMipMapped = 1;
        uint32_t levels = 1;
        for (uint32_t s = size; s > 1; s /= 2) {
            ++levels;
        }
        image.mProperties.mMipCount = levels;
    }
    image.SetA4R4G4B4(raw.data(), 4, size, size);
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// A surface colour with a speckle of +-`grain`.
std::vector<uint8_t> Surface(Argb base, float grain, uint32_t seed) {
    return Painted(32, true, [=](uint32_t x, uint32_t y) {
        const float by = 1.0f + grain * (2.0f * Speckle(x, y, seed) - 1.0f);
        return Argb{base.a, Shade(base.r, by), Shade(base.g, by), Shade(base.b, by)};
    });
}

// Rows of bricks or boards: a mortar line every `rowHeight` texels, the joints staggered.
std::vector<uint8_t> Courses(Argb base, Argb joint, uint32_t rowHeight, uint32_t length, uint32_t seed) {
    return Painted(32, true, [=](uint32_t x, uint32_t y) {
        const uint32_t row = y / rowHeight;
        const bool line = y % rowHeight == 0 || (x + row * length / 2) % length == 0;
        const float by = 0.9f + 0.2f * Speckle(x / 2, y, seed);
        const Argb c = line ? joint : base;
        return Argb{255, Shade(c.r, by), Shade(c.g, by), Shade(c.b, by)};
    });
}

// A round spot fading out from its centre: the sky's glow, sun and flare.
std::vector<uint8_t> Spot(Argb centre, float ring) {
    return Painted(32, false, [=](uint32_t x, uint32_t y) {
        const float dx = (static_cast<float>(x) - 15.5f) / 16.0f;
        const float dy = (static_cast<float>(y) - 15.5f) / 16.0f;
        const float d = std::sqrt(dx * dx + dy * dy);
        float a = d >= 1.0f ? 0.0f : 1.0f - d;
        if (ring > 0.0f) {
            const float off = d - ring;
            a = off * off < 0.01f ? 1.0f - off * off * 100.0f : 0.25f * a;
        }
        return Argb{static_cast<uint8_t>(255.0f * a * static_cast<float>(centre.a) / 255.0f), centre.r,
                    centre.g, centre.b};
    });
}

// A soldier's foot shadow, 32 x 32 A4R4G4B4: dark along its middle, fading softly to nothing at
// its sides and at both ends, blended by its alpha. u runs along the strip, v across it.
std::vector<uint8_t> FootShadow() {
    std::vector<uint8_t> raw(32 * 32 * 4, 0); // alpha, blue, green, red
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const float across = static_cast<float>(y) / 31.0f * 2.0f - 1.0f;
            const float along =
                std::min({1.0f, static_cast<float>(x) / 8.0f, static_cast<float>(31 - x) / 8.0f});
            const float a = 160.0f * (1.0f - across * across) * (1.0f - across * across) * along;
            raw[(y * 32 + x) * 4] = static_cast<uint8_t>(a);
        }
    }
    KvImage image;
    image.mProperties.mAlphaBlend = 1;
    // Source alpha and its inverse in the renderer's blend factor codes: the ground shows through
    // as the alpha fades.
    image.mProperties.mSrcBlend = 2;
    image.mProperties.mDestBlend = 3;
    image.SetA4R4G4B4(raw.data(), 4, 32, 32);
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// A picture drawn blended with the renderer's blend factor codes `source` and `destination`.
std::vector<uint8_t> Blended(const std::vector<uint8_t>& picture, uint32_t source, uint32_t destination) {
    KvBinaryReader in(picture.data(), picture.size());
    KvImage image;
    image.Read(in);
    image.mProperties.mAlphaBlend = 1;
    image.mProperties.mSrcBlend = source;
    image.mProperties.mDestBlend = destination;
    KvBinaryWriter out;
    image.Write(out);
    return out.Take();
}

// A particle's sprite: its colour, its alpha falling smoothly to nothing well inside the
// picture's edge. The sprite's triangle reaches past the picture, where the clamped edge texels
// show: a trace of alpha there would add up, over a few dozen sprites, to the triangle itself.
std::vector<uint8_t> Sprite(Argb centre) {
    return Painted(32, false, [=](uint32_t x, uint32_t y) {
        const float dx = (static_cast<float>(x) - 15.5f) / 16.0f;
        const float dy = (static_cast<float>(y) - 15.5f) / 16.0f;
        const float fade = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 0.85f);
        return Argb{static_cast<uint8_t>(static_cast<float>(centre.a) * fade * fade), centre.r, centre.g,
                    centre.b};
    });
}

// A spot of the sky's light: it adds to the sky behind it by its alpha (source alpha, one), so
// that its clear edge and a faded flare leave the sky as it is instead of covering it in black.
std::vector<uint8_t> SkyLight(Argb centre, float ring) {
    return Blended(Spot(centre, ring), 2, 1);
}

// Smooth value noise in [0, 1): `cells` lattice cells across the picture of `size` texels.
float CloudNoise(uint32_t x, uint32_t y, uint32_t size, uint32_t cells, uint32_t seed) {
    const float u = (static_cast<float>(x) + 0.5f) * static_cast<float>(cells) / static_cast<float>(size);
    const float v = (static_cast<float>(y) + 0.5f) * static_cast<float>(cells) / static_cast<float>(size);
    const auto i = static_cast<uint32_t>(u);
    const auto j = static_cast<uint32_t>(v);
    auto ease = [](float t) { return t * t * (3.0f - 2.0f * t); };
    const float fu = ease(u - static_cast<float>(i));
    const float fv = ease(v - static_cast<float>(j));
    const float top = Speckle(i, j, seed) + fu * (Speckle(i + 1, j, seed) - Speckle(i, j, seed));
    const float bottom =
        Speckle(i, j + 1, seed) + fu * (Speckle(i + 1, j + 1, seed) - Speckle(i, j + 1, seed));
    return top + fv * (bottom - top);
}

// The sky's cloud layer: soft white puffs with clear sky between them, over the whole layer but
// thinning to nothing well before its rim, so the square it lies on never shows an edge. Blended
// with the source alpha over the sky behind.
std::vector<uint8_t> Clouds() {
    constexpr uint32_t kSize = 128;
    return Blended(Painted(kSize, false,
                           [](uint32_t x, uint32_t y) {
                               const float n = 0.6f * CloudNoise(x, y, kSize, 9, 21) +
                                               0.4f * CloudNoise(x, y, kSize, 23, 22);
                               const float puff = std::clamp((n - 0.42f) / 0.25f, 0.0f, 1.0f);
                               const float dx = (static_cast<float>(x) + 0.5f) / (0.5f * kSize) - 1.0f;
                               const float dy = (static_cast<float>(y) + 0.5f) / (0.5f * kSize) - 1.0f;
                               const float rim = std::sqrt(dx * dx + dy * dy);
                               const float fade = std::clamp((0.9f - rim) / 0.45f, 0.0f, 1.0f);
                               const float a = 200.0f * puff * puff * (3.0f - 2.0f * puff) * fade * fade;
                               return Argb{static_cast<uint8_t>(a), 255, 255, 255};
                           }),
                   2, 3);
}

// A face: skin with two eyes, shut for the blink.
std::vector<uint8_t> Face(Argb skin, bool blink) {
    return Painted(16, false, [=](uint32_t x, uint32_t y) {
        const bool eye = (y == 6 || (!blink && y == 7)) && (x == 4 || x == 5 || x == 10 || x == 11);
        const bool mouth = y == 11 && x >= 6 && x <= 9;
        if (eye) {
            return blink ? Argb{255, Shade(skin.r, 0.7f), Shade(skin.g, 0.7f), Shade(skin.b, 0.7f)}
                         : Argb{255, 30, 30, 40};
        }
        return mouth ? Argb{255, 120, 60, 50} : skin;
    });
}

// A gun's reticle, 64 x 32 in white on clear for the player's reticle colour to tint: the
// sight's mark in the 32 x 32 cell on the left (a dot, with a ring for a scope or a launcher),
// and in texels 40 to 48 by 14 to 18 the pip, a bar that the HUD turns for each side.
std::vector<uint8_t> Reticule(bool ring, uint32_t dot) {
    return Picture(64, 32, [=](uint32_t x, uint32_t y, uint8_t* p) {
        const uint32_t dx = x < 16 ? 16 - x : x - 16;
        const uint32_t dy = y < 16 ? 16 - y : y - 16;
        const uint32_t r2 = dx * dx + dy * dy;
        const bool mark = x < 32 && (r2 <= dot * dot || (ring && r2 >= 13 * 13 && r2 <= 14 * 14));
        const bool pip = x >= 40 && x < 48 && y >= 14 && y < 18;
        p[0] = mark || pip ? 255 : 0;
        p[1] = p[2] = p[3] = 255;
    });
}

// The reticle's own art, 256 x 128 in white on clear: the progress ring's quarter in five
// frames from empty to full along the bottom, the action icons, the thrown item's circle, the
// rangefinder's frame and its line texel, the devices' marks, and the cross and pip a firearm
// falls back to.
std::vector<uint8_t> ReticleMiscArt() {
    const HudCell icons[] = {{133, 0, 163, 18},  {133, 19, 163, 37}, {133, 38, 163, 56}, {133, 57, 163, 75},
                             {164, 19, 194, 37}, {164, 38, 194, 56}, {164, 57, 194, 75}, {164, 76, 194, 94},
                             {164, 0, 194, 18},  {195, 19, 225, 37}, {195, 57, 225, 75}, {195, 38, 225, 56},
                             {132, 75, 164, 95}};
    const HudCell range{0, 0, 132, 96};
    const HudCell thrown{165, 96, 197, 128};
    const HudCell cross{226, 0, 256, 30};
    const HudCell pip{226, 40, 234, 44};
    return Picture(256, 128, [&](uint32_t x, uint32_t y, uint8_t* p) {
        bool on = false;
        if (y >= 96 && x < 165) {
            // A quarter of the ring round the cell's bottom-right corner, filled from nine
            // o'clock up by a quarter of its arc per frame.
            const uint32_t frame = x / 33;
            const float dx = 32.0f - static_cast<float>(x % 33) - 0.5f;
            const float dy = 32.0f - static_cast<float>(y - 96) - 0.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float turned = std::atan2(dy, dx) / 1.5707964f;
            on = x % 33 < 32 && r >= 22.0f && r <= 31.0f && turned <= static_cast<float>(frame) / 4.0f &&
                 frame > 0;
        }
        for (const HudCell& icon : icons) {
            on = on || (icon.Holds(x, y) && !icon.Rim(x, y) && (x + y) % 4 != 0);
        }
        if (range.Holds(x, y)) {
            on = range.Rim(x, y) || (x == 66 && y > 40 && y < 56) || (y == 48 && x > 58 && x < 74);
        }
        if (thrown.Holds(x, y)) {
            const float dx = static_cast<float>(x) - 180.5f;
            const float dy = static_cast<float>(y) - 111.5f;
            const float r2 = dx * dx + dy * dy;
            on = r2 >= 100.0f && r2 <= 144.0f;
        }
        on = on || (x == 195 && y == 0) || pip.Holds(x, y);
        if (cross.Holds(x, y)) {
            on = (x == 240 || x == 241 || y == 14 || y == 15) && !(x > 236 && x < 245 && y > 10 && y < 19);
        }
        p[0] = on ? 255 : 0;
        p[1] = p[2] = p[3] = 255;
    });
}

// A launcher's sight, 256 x 256: the aiming and the settled picture one above the other in
// texels 129 to 171, a ring with its post, the settled one with range bars.
std::vector<uint8_t> WeaponSightArt() {
    return Picture(256, 256, [](uint32_t x, uint32_t y, uint8_t* p) {
        bool on = false;
        if (x >= 129 && x < 171 && y >= 49 && y < 221) {
            const uint32_t top = y < 135 ? 49 : 135;
            const float dx = static_cast<float>(x) - 150.0f;
            const float dy = static_cast<float>(y - top) - 43.0f;
            const float r2 = dx * dx + dy * dy;
            on = (r2 >= 324.0f && r2 <= 400.0f) || (x == 150 && dy > 0.0f && dy < 30.0f) ||
                 (top == 135 && dy > 0.0f && static_cast<int>(dy) % 8 == 0 && dx > -8.0f && dx < 8.0f);
        }
        p[0] = on ? 255 : 0;
        p[1] = p[2] = p[3] = 255;
    });
}

// An eyepiece's overlay: black all round, clear through one round glass or a binocular's two.
std::vector<uint8_t> Mask(bool binocular) {
    return Painted(64, false, [=](uint32_t x, uint32_t y) {
        const float py = (static_cast<float>(y) - 31.5f) / 32.0f;
        const float px = (static_cast<float>(x) - 31.5f) / 32.0f;
        const float offset = binocular ? 0.45f : 0.0f;
        const float radius = binocular ? 0.5f : 0.95f;
        const float left = (px + offset) * (px + offset) + py * py;
        const float right = (px - offset) * (px - offset) + py * py;
        const bool clear = std::min(left, right) < radius * radius;
        return clear ? Argb{0, 0, 0, 0} : Argb{255, 0, 0, 0};
    });
}

// Night vision's grain: grey speckle the overlay shifts every frame.
std::vector<uint8_t> Noise() {
    return Painted(64, false, [](uint32_t x, uint32_t y) {
        const uint8_t v = static_cast<uint8_t>(255.0f * Speckle(x, y, 13));
        return Argb{static_cast<uint8_t>(v / 2), v, v, v};
    });
}

// The campaign's picture of the training yard: grass, the yard's square and the route.
std::vector<uint8_t> YardPicture() {
    std::vector<uint8_t> back(32 * 24 * 4); // blue, green, red, unused
    for (uint32_t y = 0; y < 24; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            uint8_t* p = back.data() + (y * 32 + x) * 4;
            const bool yard = x >= 16 && x < 28 && y >= 4 && y < 16;
            const bool route = x == y + 2;
            p[0] = route ? 40 : (yard ? 90 : 40);
            p[1] = route ? 60 : (yard ? 110 : 120);
            p[2] = route ? 200 : (yard ? 120 : 50);
        }
    }
    KvBmpImage bmp;
    bmp.FromX8R8G8B8(back.data(), 32, 24, 32 * 4);
    KvBinaryWriter out;
    bmp.Write(out);
    return out.Take();
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleTextureFiles() {
    const std::vector<uint8_t> panel = Panel();
    const std::vector<uint8_t> yard = YardPicture();
    const std::vector<uint8_t> sky = Sky();
    return {{"crate.kvb", Crate()},
            {"flag.tga", Flag()},
            {"panel.bmp", panel},
            {"panel.kvb", CopyOf(panel)},
            {"sky.bmp", sky},
            {"sky.kvb", CopyOf(sky)},
            {"danger_sign01.kvb", DangerSign()},
            {"white.kvb", White()},
            // The particles' sprites, soft spots of their own colour: a textured sprite shows the
            // texture's colour and alpha alone. Smoke, dust and breath cover what is behind them
            // by their alpha, flames and sparks add their light to it.
            {"particle_flame.kvb", Blended(Sprite({255, 255, 150, 40}), 2, 1)},
            {"particle_spark.kvb", Blended(Sprite({255, 255, 190, 80}), 2, 1)},
            {"particle_smoke.kvb", Blended(Sprite({170, 125, 125, 125}), 2, 3)},
            {"particle_dust.kvb", Blended(Sprite({170, 150, 115, 75}), 2, 3)},
            {"particle_breath.kvb", Blended(Sprite({90, 230, 230, 240}), 2, 3)},
            // The sky's sun, its glow and flare, and the lightning's flash.
            {"sun.kvb", SkyLight({255, 255, 255, 255}, 0.0f)}, // white: the sky gives it its colour
            {"glow.kvb", SkyLight({160, 255, 240, 200}, 0.0f)},
            {"lensflare.kvb", SkyLight({200, 255, 230, 180}, 0.6f)},
            {"lightning_flash.kvb", SkyLight({255, 230, 235, 255}, 0.0f)},
            {"clouds.kvb", Clouds()},
            // The soldiers' faces, their kits' markings and the sights of their weapons.
            {"face_rifleman.kvb", Face({255, 200, 150, 120}, false)},
            {"face_rifleman_blink.kvb", Face({255, 200, 150, 120}, true)},
            {"face_marksman.kvb", Face({255, 150, 105, 80}, false)},
            {"face_marksman_blink.kvb", Face({255, 150, 105, 80}, true)},
            {"kit_rifleman.kvb", Surface({255, 80, 95, 50}, 0.3f, 11)},
            {"kit_marksman.kvb", Surface({255, 95, 85, 60}, 0.3f, 12)},
            {"reticule_rifle.kvb", Reticule(false, 1)},
            {"reticule_scope.kvb", Reticule(true, 0)},
            {"reticule_launcher.kvb", Reticule(true, 1)},
            {"reticule_at4.kvb", Reticule(true, 2)},
            {"reticle_misc.kvb", ReticleMiscArt()},
            {"reticle_at4.kvb", WeaponSightArt()},
            {"training_yard_map.bmp", yard},
            {"training_yard_map.kvb", CopyOf(yard)},
            // The briefing's pictures: the yard's own, and the one an objective without a picture shows.
            {"training_yard_briefing.kvb", Surface({255, 120, 110, 70}, 0.2f, 21)},
            {"no_briefing.kvb", Surface({255, 60, 62, 66}, 0.1f, 22)},
            // The sample map's surfaces: ground, walls, floors, roof, glass, trees.
            {"grass.kvb", Surface({255, 70, 120, 45}, 0.35f, 1)},
            {"earth.kvb", Surface({255, 120, 95, 65}, 0.3f, 2)},
            {"road.kvb", Surface({255, 105, 100, 95}, 0.2f, 3)},
            {"bricks.kvb", Courses({255, 160, 80, 60}, {255, 190, 185, 175}, 4, 8, 4)},
            {"floorboards.kvb", Courses({255, 140, 100, 60}, {255, 80, 55, 35}, 8, 32, 5)},
            {"plaster.kvb", Surface({255, 215, 205, 185}, 0.1f, 6)},
            {"roof.kvb", Courses({255, 150, 55, 40}, {255, 90, 35, 25}, 4, 4, 7)},
            {"glass.kvb", Surface({110, 150, 190, 210}, 0.05f, 8)},
            {"bark.kvb", Courses({255, 90, 65, 40}, {255, 60, 45, 30}, 32, 4, 9)},
            {"leaves.kvb", Surface({255, 45, 95, 35}, 0.5f, 10)},
            // Standing water, blended over the ground under it.
            {"water.kvb", Blended(Surface({150, 55, 80, 95}, 0.1f, 13), 5, 6)},
            // The effects' sprites: smoke, flame and dust billboards, scorch and hole decals,
            // tracers and their light, lamp halos, the spotlight's pool and a vehicle's shadow.
            {"billboard_effect2.kvb", Spot({180, 150, 150, 150}, 0.0f)},
            {"billboard_effect3.kvb", Spot({220, 255, 170, 60}, 0.0f)},
            {"tsrn_under.kvb", Spot({150, 120, 110, 95}, 0.0f)},
            {"billboard_effect7.kvb", Spot({200, 90, 90, 90}, 0.0f)},
            {"billboard_effect10.kvb", Spot({160, 200, 190, 170}, 0.0f)},
            {"decal_effect3.kvb", Spot({255, 30, 25, 20}, 0.0f)},
            {"decal_effect7.kvb", Spot({230, 50, 45, 40}, 0.4f)},
            // A foot's splash on water: a pale ring spreading over 400 ms, blended by its alpha.
            {"decal_effect9.kvb", FlipBook(kSplashFrames, 0.4f, true)},
            {kSplashFrames[0], Spot({255, 235, 245, 255}, 0.2f)},
            {kSplashFrames[1], Spot({230, 235, 245, 255}, 0.4f)},
            {kSplashFrames[2], Spot({200, 235, 245, 255}, 0.6f)},
            {kSplashFrames[3], Spot({160, 235, 245, 255}, 0.8f)},
            {"decal_effect10.kvb", Spot({200, 20, 20, 20}, 0.0f)},
            {"projectile_light_effect1.kvb", Spot({200, 255, 210, 120}, 0.0f)},
            {"projectile_light_effect2.kvb", Spot({200, 255, 120, 60}, 0.0f)},
            {"projectilelighteffect5.kvb", Spot({200, 120, 200, 255}, 0.0f)},
            {"vehicleshadow.kvb", Spot({180, 0, 0, 0}, 0.0f)},
            {"simpleshadow_01.kvb", FootShadow()},
            {"spotlight.kvb", Spot({255, 255, 250, 235}, 0.0f)},
            {"lighthalo_effect1.kvb", Spot({220, 255, 235, 190}, 0.0f)},
            {"lighthalo_effect2.kvb", Spot({220, 255, 200, 140}, 0.7f)},
            // The night-vision and binocular overlays.
            {"mask_nv.kvb", Mask(false)},
            {"mask_binoc.kvb", Mask(true)},
            {"nvnoise.kvb", Noise()},
            {"eviltwin.kvb", EvilTwin()},
            {"bulletholes.kvb", BulletHoles()},
            {"cracked_glass.kvb", CrackedGlass()},
            {"hud.kvb", HudArt()},
            // One icon per sample item, named after its record.
            {"rifle_ar7.kvb", ItemIcon(IconShape::kGun)},
            {"marksman_dm2.kvb", ItemIcon(IconShape::kGun)},
            {"launcher_gl1.kvb", ItemIcon(IconShape::kGun)},
            {"launcher_at4.kvb", ItemIcon(IconShape::kGun)},
            {"grenade_he40.kvb", ItemIcon(IconShape::kRound)},
            {"bullet_556.kvb", ItemIcon(IconShape::kRound)},
            {"rocket_at4.kvb", ItemIcon(IconShape::kRound)},
            {"charge_breach.kvb", ItemIcon(IconShape::kBlock)},
            {"mine_directional.kvb", ItemIcon(IconShape::kBlock)},
            // The billboard flip-book of class 7: four frames over 400 ms, blended by their alpha.
            {"billboard_effect8.kvb", FlipBook(kBillboardFrames, 0.4f, true)},
            {"projectile_effect1.kvb", TracerStreak()},
            {kBillboardFrames[0], FlipBookFrame(204, 255, 0, 0)},
            {kBillboardFrames[1], FlipBookFrame(204, 0, 255, 0)},
            {kBillboardFrames[2], FlipBookFrame(204, 0, 0, 255)},
            {kBillboardFrames[3], FlipBookFrame(204, 255, 255, 0)},
            // The sign: red, green and blue in turn, solid, a whole cycle in 1.5 s.
            {"flipbook_sign.kvb", FlipBook(kSignFrames, 1.5f, false)},
            {kSignFrames[0], FlipBookFrame(255, 255, 0, 0)},
            {kSignFrames[1], FlipBookFrame(255, 0, 255, 0)},
            {kSignFrames[2], FlipBookFrame(255, 0, 0, 255)},
            // The credits' slides: slate blue, moss green and brick red.
            {"credits_slide1.kvb", Slide({255, 48, 72, 120})},
            {"credits_slide2.kvb", Slide({255, 56, 104, 64})},
            {"credits_slide3.kvb", Slide({255, 128, 56, 48})}};
}
