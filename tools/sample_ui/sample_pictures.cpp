#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/image_box.h"

// Named, so the unity build keeps these apart from the other writers' helpers.
namespace sample_pictures {
namespace {

constexpr auto kStripWidth = static_cast<int32_t>(UIImageBox::kStripWidth);
constexpr auto kStripHeight = static_cast<int32_t>(UIImageBox::kStripHeight);
constexpr auto kFrameWidth = static_cast<int32_t>(UIImageBox::kFrameWidth);
constexpr auto kFrameHeight = static_cast<int32_t>(UIImageBox::kFrameHeight);

// The frames' own colours, one each: the menus are checked against them at the frame's centre, so
// every scene keeps its broad middle (sky, sand, water, glow, rock) in exactly that colour.
constexpr uint32_t kKeyColours[UIImageBox::kFrames] = {0xFF6B8E23u, 0xFFC2B280u, 0xFF4682B4u, 0xFFB22222u,
                                                       0xFF708090u};

// A point of a skyline; the line runs straight between neighbours.
struct Point {
    int32_t x, y;
};

// The same small jitter on every machine, for tree heights and stars.
uint32_t Jitter(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    h ^= h >> 13;
    return h;
}

// From a to b by t of 256, channel by channel, in whole numbers so the bytes never vary.
uint32_t Mix(uint32_t a, uint32_t b, int32_t t) {
    t = std::clamp(t, 0, 256);
    uint32_t out = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const auto ca = static_cast<int32_t>((a >> shift) & 0xFF);
        const auto cb = static_cast<int32_t>((b >> shift) & 0xFF);
        out |= static_cast<uint32_t>(ca + (cb - ca) * t / 256) << shift;
    }
    return out;
}

// One frame of the strip, clipped to its 185 x 140.
class Canvas {
public:
    Canvas(std::vector<uint32_t>& texels, int32_t frame) : mTexels(texels), mLeft(frame * kFrameWidth) {}

    void Put(int32_t x, int32_t y, uint32_t argb) {
        if (x >= 0 && x < kFrameWidth && y >= 0 && y < kFrameHeight) {
            mTexels[static_cast<size_t>(y) * kStripWidth + static_cast<size_t>(mLeft + x)] = argb;
        }
    }
    void Rect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb) {
        for (int32_t y = top; y < bottom; ++y) {
            for (int32_t x = left; x < right; ++x) {
                Put(x, y, argb);
            }
        }
    }
    // Rows top .. bottom from one colour to the other.
    void Sky(int32_t top, int32_t bottom, uint32_t from, uint32_t to) {
        for (int32_t y = top; y < bottom; ++y) {
            Rect(0, y, kFrameWidth, y + 1, Mix(from, to, (y - top) * 256 / std::max(1, bottom - top - 1)));
        }
    }
    // Everything below the line through the points, down to `bottom`.
    void Land(std::initializer_list<Point> line, int32_t bottom, uint32_t argb) {
        const Point* points = line.begin();
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            const int32_t top = LineAt(points, line.size(), x);
            for (int32_t y = top; y < bottom; ++y) {
                Put(x, y, argb);
            }
        }
    }
    // The line's height at x; past either end of it, below the frame, so nothing is filled there.
    static int32_t LineAt(const Point* points, size_t count, int32_t x) {
        if (x < points[0].x || x > points[count - 1].x) {
            return kFrameHeight;
        }
        for (size_t i = 1; i < count; ++i) {
            if (x <= points[i].x) {
                const Point& a = points[i - 1];
                const Point& b = points[i];
                return b.x == a.x ? b.y : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
            }
        }
        return points[count - 1].y;
    }
    // A fir or a flame: a point at (x, top) widening to `halfWidth` either side at `bottom`.
    void Spike(int32_t x, int32_t top, int32_t bottom, int32_t halfWidth, uint32_t argb) {
        for (int32_t y = top; y < bottom; ++y) {
            const int32_t half = halfWidth * (y - top + 1) / std::max(1, bottom - top);
            Rect(x - half, y, x + half + 1, y + 1, argb);
        }
    }
    void Disc(int32_t cx, int32_t cy, int32_t radius, uint32_t argb) {
        for (int32_t y = cy - radius; y <= cy + radius; ++y) {
            for (int32_t x = cx - radius; x <= cx + radius; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
                    Put(x, y, argb);
                }
            }
        }
    }
    // A straight stroke `width` pixels wide.
    void Stroke(Point a, Point b, int32_t width, uint32_t argb) {
        const int32_t steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int32_t i = 0; i <= steps; ++i) {
            const int32_t x = a.x + (b.x - a.x) * i / std::max(1, steps);
            const int32_t y = a.y + (b.y - a.y) * i / std::max(1, steps);
            Rect(x, y, x + width, y + width, argb);
        }
    }

private:
    std::vector<uint32_t>& mTexels;
    int32_t mLeft;
};

// A wooded ridge at dawn: the ridge's olive face fills the middle under a row of firs.
void PaintRidgeAtDawn(Canvas& c) {
    const uint32_t key = kKeyColours[0];
    c.Sky(0, 60, 0xFF46506Eu, 0xFFD89A6Au);
    c.Disc(146, 44, 11, 0xFFE6C88Cu);
    c.Land({{0, 46}, {30, 38}, {62, 43}, {96, 34}, {132, 41}, {160, 36}, {185, 44}}, 60, 0xFF6E7484u);
    const Point ridge[] = {{0, 60}, {24, 50}, {50, 44}, {82, 40}, {112, 42}, {142, 48}, {185, 56}};
    c.Land({ridge[0], ridge[1], ridge[2], ridge[3], ridge[4], ridge[5], ridge[6]}, kFrameHeight, key);
    for (int32_t x = 3; x < kFrameWidth; x += 6) {
        const int32_t ground = Canvas::LineAt(ridge, 7, x) + 3;
        const auto height = static_cast<int32_t>(7 + Jitter(0, static_cast<uint32_t>(x)) % 7);
        c.Spike(x, ground - height, ground, 3, 0xFF2E4420u);
    }
    c.Land({{0, 112}, {40, 104}, {92, 110}, {140, 100}, {185, 108}}, kFrameHeight, 0xFF4C6620u);
    for (const Point tree :
         {Point{10, 58}, Point{26, 70}, Point{40, 84}, Point{152, 76}, Point{168, 62}, Point{180, 80}}) {
        c.Rect(tree.x - 1, 118, tree.x + 2, 130, 0xFF3A2E22u);
        c.Spike(tree.x, tree.y, 122, 9, 0xFF24381Cu);
    }
}

// A desert outpost: walls and a watch tower on the left, a palm on the right, sand between.
void PaintDesertOutpost(Canvas& c) {
    const uint32_t key = kKeyColours[1];
    const uint32_t brick = 0xFF9A7E58u;
    const uint32_t shade = 0xFF7C6446u;
    c.Sky(0, 44, 0xFF7696B4u, 0xFFD6CCB2u);
    c.Land({{110, 44}, {118, 30}, {150, 28}, {156, 36}, {168, 36}, {174, 44}}, 44, 0xFFA8907Au);
    c.Land({{0, 44}, {185, 44}}, kFrameHeight, key);
    c.Land({{0, 108}, {50, 100}, {120, 112}, {185, 98}}, kFrameHeight, 0xFFAE9C6Cu);
    c.Land({{0, 126}, {70, 120}, {140, 130}, {185, 122}}, kFrameHeight, 0xFF9C8A5Eu);
    // The outpost: a wall, its shadow on the sand, a gate, a tower and its flag.
    c.Rect(10, 32, 58, 50, brick);
    for (int32_t x = 10; x < 58; x += 6) {
        c.Rect(x, 28, x + 3, 32, brick);
    }
    c.Rect(10, 50, 58, 54, 0xFFA89668u);
    c.Rect(32, 40, 40, 50, 0xFF564430u);
    c.Rect(14, 14, 26, 50, shade);
    c.Rect(12, 12, 28, 16, brick);
    c.Rect(17, 20, 21, 24, 0xFF564430u);
    c.Rect(19, 2, 20, 12, 0xFF5A5040u);
    c.Rect(20, 2, 28, 7, 0xFF5C6C40u);
    // Tracks from the gate.
    c.Stroke({34, 54}, {14, 139}, 1, 0xFFA08A5Eu);
    c.Stroke({40, 54}, {22, 139}, 1, 0xFFA08A5Eu);
    // A palm.
    c.Stroke({158, 88}, {154, 40}, 2, 0xFF5E5034u);
    for (const Point leaf :
         {Point{136, 46}, Point{140, 34}, Point{156, 30}, Point{170, 36}, Point{176, 48}}) {
        c.Stroke({155, 40}, leaf, 2, 0xFF4E6430u);
    }
    c.Rect(146, 88, 168, 91, 0xFFA89668u);
}

// A harbour under a steel sky: a crane on the quay, a freighter moored, the water between.
void PaintHarbour(Canvas& c) {
    const uint32_t key = kKeyColours[2];
    const uint32_t iron = 0xFF3E464Eu;
    c.Sky(0, 40, 0xFF7E8A96u, 0xFFB0B8C0u);
    c.Rect(0, 12, 185, 14, 0xFF8A949Eu);
    c.Rect(30, 22, 150, 23, 0xFF98A2ACu);
    c.Land({{0, 40}, {185, 40}}, kFrameHeight, key);
    // The far shore: hills and sheds.
    c.Land({{0, 36}, {40, 33}, {90, 36}, {140, 32}, {185, 35}}, 40, 0xFF5C6670u);
    for (const int32_t x : {52, 70, 96, 104}) {
        c.Rect(x, 31, x + 10, 40, 0xFF4E5862u);
    }
    // Swell and the deep water in front.
    for (int32_t y = 46; y < 120; y += 7) {
        for (int32_t x = static_cast<int32_t>(Jitter(2, static_cast<uint32_t>(y)) % 6); x < kFrameWidth;
             x += 14) {
            if (x < 48 || x > 136 || y > 96) {
                c.Rect(x, y, x + 6, y + 1, 0xFF5A94C0u);
            }
        }
    }
    c.Land({{0, 122}, {185, 118}}, kFrameHeight, 0xFF38668Eu);
    // The quay, its bollards and the crane.
    c.Land({{0, 70}, {44, 70}, {44, 140}}, kFrameHeight, 0xFF5A5E62u);
    c.Rect(0, 70, 44, 73, 0xFF767A7Eu);
    for (const int32_t x : {8, 30}) {
        c.Rect(x, 66, x + 3, 70, iron);
    }
    c.Stroke({10, 70}, {16, 24}, 2, iron);
    c.Stroke({24, 70}, {18, 24}, 2, iron);
    c.Rect(12, 18, 24, 26, iron);
    c.Stroke({12, 20}, {56, 6}, 2, iron);
    c.Stroke({18, 18}, {2, 14}, 2, iron);
    c.Rect(50, 8, 51, 30, 0xFF2E343Au);
    // The freighter: hull, bridge, funnel, its shadow on the water.
    c.Land({{128, 52}, {136, 52}, {185, 52}}, 70, 0xFF38404Au);
    c.Land({{128, 70}, {185, 70}}, 76, 0xFF305A7Eu);
    c.Rect(128, 60, 185, 62, 0xFF6E3A30u);
    c.Rect(150, 38, 176, 52, 0xFF6A727Cu);
    for (int32_t x = 153; x < 174; x += 5) {
        c.Rect(x, 42, x + 3, 45, 0xFF9CA4ACu);
    }
    c.Rect(160, 26, 167, 38, 0xFF7A4A3Au);
    c.Stroke({140, 52}, {140, 30}, 1, iron);
    // Gulls.
    for (const Point gull : {Point{70, 10}, Point{84, 16}, Point{110, 8}}) {
        c.Stroke({gull.x - 3, gull.y - 2}, gull, 1, 0xFF5A646Eu);
        c.Stroke(gull, {gull.x + 3, gull.y - 2}, 1, 0xFF5A646Eu);
    }
}

// A town burning at night: the fires' glow fills the sky over the roofs, smoke drifting over it.
void PaintBurningTown(Canvas& c) {
    const uint32_t key = kKeyColours[3];
    const uint32_t roof = 0xFF2C1C22u;
    c.Sky(0, 46, 0xFF1C1A2Cu, key);
    c.Rect(0, 46, 185, 100, key);
    for (uint32_t i = 0; i < 14; ++i) {
        const auto x = static_cast<int32_t>(Jitter(3, i) % 185);
        const auto y = static_cast<int32_t>(Jitter(4, i) % 22);
        c.Put(x, y, 0xFFB0A8C0u);
    }
    // Smoke billowing up from the two biggest fires, blown east and west, darker as it cools.
    for (int32_t i = 8; i >= 0; --i) {
        const uint32_t smoke = Mix(0xFF4A3A3Au, 0xFF262030u, i * 28);
        c.Disc(28 + i * 4, 72 - i * 9, 4 + i, smoke);
        c.Disc(150 - i * 4, 70 - i * 9, 4 + i, smoke);
    }
    // The roofs: houses, a church and its steeple, lit windows.
    c.Land({{0, 104},  {14, 104}, {14, 96},   {30, 96},   {30, 108},  {52, 108},  {52, 94},
            {60, 94},  {60, 104}, {84, 104},  {84, 100},  {106, 100}, {106, 110}, {124, 110},
            {124, 96}, {142, 96}, {142, 104}, {164, 104}, {164, 98},  {185, 98}},
           kFrameHeight, roof);
    c.Rect(36, 78, 46, 100, roof);
    c.Spike(41, 56, 78, 5, roof);
    for (const Point window : {Point{18, 110}, Point{24, 118}, Point{64, 112}, Point{90, 108},
                               Point{112, 118}, Point{130, 104}, Point{150, 112}, Point{172, 106}}) {
        c.Rect(window.x, window.y, window.x + 3, window.y + 4, 0xFFD88A3Au);
    }
    // The fires on the roofs.
    for (const Point fire : {Point{26, 72}, Point{20, 82}, Point{152, 70}, Point{160, 80}, Point{96, 94}}) {
        const int32_t base = fire.y + 26;
        c.Spike(fire.x, fire.y, base, 8, 0xFFD8642Au);
        c.Spike(fire.x, fire.y + 8, base, 5, 0xFFE6A040u);
        c.Spike(fire.x, fire.y + 16, base, 2, 0xFFE8D070u);
    }
    c.Rect(0, 132, 185, 140, 0xFF3A2226u);
}

// A mountain pass at dusk: a slate peak fills the middle, a road climbing between dark slopes.
void PaintMountainPass(Canvas& c) {
    const uint32_t key = kKeyColours[4];
    c.Sky(0, 70, 0xFF3A3A5Cu, 0xFFC48868u);
    c.Land({{0, 56}, {22, 44}, {44, 52}, {150, 50}, {166, 40}, {185, 52}}, 96, 0xFF86788Cu);
    const Point peak[] = {{0, 100}, {30, 70}, {60, 34}, {92, 14}, {120, 36}, {150, 58}, {185, 84}};
    c.Land({peak[0], peak[1], peak[2], peak[3], peak[4], peak[5], peak[6]}, kFrameHeight, key);
    // Snow on the peak, its lower edge ragged; the far side in shadow.
    for (int32_t x = 50; x < 132; ++x) {
        const int32_t top = Canvas::LineAt(peak, 7, x);
        const auto snow = static_cast<int32_t>(32 + Jitter(5, static_cast<uint32_t>(x / 3)) % 6);
        c.Rect(x, top, x + 1, std::min(snow, 40), 0xFFD6DAE0u);
    }
    for (int32_t x = 132; x < kFrameWidth; ++x) {
        c.Rect(x, Canvas::LineAt(peak, 7, x), x + 1, kFrameHeight, 0xFF5E6A7Au);
    }
    // The slopes either side of the pass and the road up it.
    c.Land({{0, 78}, {30, 92}, {56, 140}}, kFrameHeight, 0xFF484E58u);
    c.Land({{130, 140}, {160, 96}, {185, 82}}, kFrameHeight, 0xFF484E58u);
    c.Land({{0, 106}, {40, 114}, {74, 140}}, kFrameHeight, 0xFF3C424Au);
    c.Land({{114, 140}, {150, 110}, {185, 102}}, kFrameHeight, 0xFF3C424Au);
    for (int32_t y = 100; y < kFrameHeight; ++y) {
        const int32_t half = 2 + (y - 100) / 3;
        const int32_t centre = 92 + (y < 120 ? (y - 100) / 2 : 10 - (y - 120) / 2);
        c.Rect(centre - half, y, centre + half, y + 1, 0xFF8A8070u);
    }
    c.Rect(92, 108, 100, 112, 0xFF3E4032u);
    c.Rect(96, 116, 105, 121, 0xFF3E4032u);
    for (const Point fir :
         {Point{8, 84}, Point{18, 96}, Point{32, 104}, Point{150, 100}, Point{166, 88}, Point{178, 96}}) {
        c.Spike(fir.x, fir.y, fir.y + 22, 6, 0xFF2C3834u);
    }
}

} // namespace
} // namespace sample_pictures

uint32_t SamplePictureKeyColour(uint32_t frame) {
    return sample_pictures::kKeyColours[frame % UIImageBox::kFrames];
}

std::vector<uint32_t> SamplePictureStripTexels() {
    using namespace sample_pictures;
    // Grey, not black, round the frames: black texels are the texture's key colour.
    std::vector<uint32_t> texels(static_cast<size_t>(kStripWidth) * kStripHeight, 0xFF404040u);
    void (*const painters[UIImageBox::kFrames])(Canvas&) = {
        PaintRidgeAtDawn, PaintDesertOutpost, PaintHarbour, PaintBurningTown, PaintMountainPass};
    for (int32_t frame = 0; frame < static_cast<int32_t>(UIImageBox::kFrames); ++frame) {
        Canvas canvas(texels, frame);
        painters[frame](canvas);
    }
    return texels;
}
