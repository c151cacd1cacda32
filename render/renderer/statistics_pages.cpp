/*
 * Draws a frame's counters as columns of text and reports whether some figure passed its budget.
 * KvDrawStatisticsPages reads the renderer's totals, category counters and texture memory, and
 * builds a short-lived StatsPage for the totals, for the table's categories, for texture memory
 * and for the scene. Figures go to StatsPage::Line, which picks a colour or drops the line, then
 * through Emit and Text to the caller's callback. The row position and the over flag build up
 * inside a page, so its lines must be issued in display order and IsOver read after the last of
 * them.
 */
#include "render/renderer/statistics_pages.h"

#include <cstdarg>
#include <cstdio>

#include "render/renderer/renderer.h"

// The header's extern declarations give these three external linkage; without them a const at
// namespace scope would be private to this file and the names would not link elsewhere.
const KvColor kKvStatsRed{1.0f, 0.0f, 0.0f, 1.0f};
const KvColor kKvStatsGreen{0.0f, 1.0f, 0.0f, 1.0f};
const KvColor kKvStatsYellow{1.0f, 1.0f, 0.0f, 1.0f};

namespace {

// The largest uint32_t, so no count can be greater than it.
constexpr uint32_t kStatsNoLimit = 0xFFFFFFFFu;

// One page: lines take the next row only when drawn; the header is drawn once a line is, or
// while the page's bit is set.
class StatsPage {
public:
    // The header and the first row have separate y values, as the gap between them need not equal
    // `rowStep`.
    StatsPage(const KvStatisticsText& draw, bool shown, float x, float headerY, float firstRowY,
              float rowStep, const char* header)
        : mDraw(draw), mShown(shown), mX(x), mHeaderY(headerY), mRowY(firstRowY), mRowStep(rowStep),
          mHeader(header) {}

    // `greenAllowed` false for lines never drawn green.
    void Line(bool red, bool yellow, bool greenAllowed, const char* format, ...)
        __attribute__((format(printf, 5, 6))) {
        // Still null after the choice means the line is not drawn. Red is tested before yellow, so
        // a caller may pass both as true, as a figure over its red limit is normally over its
        // yellow one too. The over flag is set whether or not the page is shown, while green
        // leaves it alone.
        const KvColor* color = nullptr;
        if (red) {
            color = &kKvStatsRed;
            mOver = true;
        } else if (yellow) {
            color = &kKvStatsYellow;
            mOver = true;
        } else if (mShown && greenAllowed) {
            color = &kKvStatsGreen;
        }
        if (!color) {
            return;
        }
        // Longer text is cut to 127 characters and stays terminated, as vsnprintf counts the null
        // within the size it is given.
        char text[128];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        Emit(*color, text);
    }
    bool IsOver() const { return mOver; }

private:
    // The header waits for the first line that has a colour, so a hidden page within its budget
    // draws nothing at all. It is green even when that line is red.
    void Emit(const KvColor& color, const char* text) {
        if (!mHeaderDrawn) {
            mHeaderDrawn = true;
            Text(mHeaderY, kKvStatsGreen, mHeader);
        }
        Text(mRowY, color, text);
        mRowY += mRowStep;
    }
    void Text(float y, const KvColor& color, const char* text) {
        // This buffer lives only until the callback returns, so a receiver that keeps the text
        // must copy it.
        char16_t wide[128];
        size_t i = 0;
        for (; text[i] && i < 127; ++i) {
            // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended
            // into a 0xFFxx code unit.
            wide[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
        }
        wide[i] = 0;
        mDraw(mX, y, color, wide);
    }

    // Held by reference: the callable must outlive the page.
    const KvStatisticsText& mDraw;
    bool mShown;
    float mX;
    float mHeaderY;
    // Where the next drawn line goes; a dropped line leaves it alone, so no gaps appear.
    float mRowY;
    float mRowStep;
    const char* mHeader;
    bool mHeaderDrawn = false;
    bool mOver = false;
};

// Strictly over; kStatsNoLimit means the line has no such limit.
bool OverLimit(uint32_t value, uint32_t limit) {
    return limit != kStatsNoLimit && value > limit;
}

// A zero divisor gives 0.0 rather than an infinity or NaN, as when a frame draws points but no
// triangles.
double StatsRatio(uint32_t a, uint32_t b) {
    return b == 0 ? 0.0 : static_cast<double>(a) / static_cast<double>(b);
}

// Primitives have two limits, the yellow one below the red; passing either of the other two is red
// at once.
struct StatsBudget {
    uint32_t mPrimitivesRed;
    uint32_t mPrimitivesYellow;
    uint32_t mVertices;
    uint32_t mTriangles;
};

// `mCategory` indexes the renderer's category counters and `mBit` is tested against the page mask.
// `mSelectorOn` applies while mAltStatsLayout is set, `mSelectorOff` otherwise.
struct StatsCategoryPage {
    int32_t mCategory;
    uint32_t mBit;
    float mX;
    const char* mHeader;
    StatsBudget mSelectorOn;
    StatsBudget mSelectorOff;
};

// Rows follow the columns from left to right, not the category numbers: category 3 comes before 2.
// The selector does not move all budgets one way: turning it on lowers the level's red primitive
// limit from 110 to 50 but raises the interface's from 20 to 130.
constexpr StatsCategoryPage kStatsCategoryPages[] = {
    {0, 0x02, 4.0f, "Level Geometry:", {50, 40, 9000, 3600}, {110, 55, 20000, 8000}},
    {1, 0x04, 164.0f, "Actor/Character Geometry:", {50, 25, 14000, 8000}, {128, 64, 28000, 16000}},
    {3, 0x08, 324.0f, "Interface Geometry:", {130, 50, 27000, 13400}, {20, 10, 4000, 2000}},
    {2, 0x10, 484.0f, "Effects Geometry:", {20, 10, 10000, 5000}, {40, 20, 10000, 5000}},
};

} // namespace

bool KvDrawStatisticsPages(const KvRenderer& r, uint32_t height, uint32_t textureMemoryInUse,
                           const KvStatisticsText& draw) {
    // Positions are taken up from the frame's height: at 480 the upper pages have their headers at
    // y 48 and the category pages at 240. A frame lower than 432 puts the upper headers at a
    // negative y.
    const float h = static_cast<float>(height);
    const uint32_t mask = r.mStatsPageMask;
    bool over = false;
    const auto total = [&r](KvRenderer::Counter counter) { return r.mFrameTotals[counter]; };

    {
        StatsPage page(draw, (mask & 0x01) != 0, 4.0f, h - 432.0f, h - 416.0f, 16.0f, "Total:");
        const uint32_t prims = total(KvRenderer::kPrimitivesDrawn);
        const uint32_t verts = total(KvRenderer::kVerticesDrawn);
        const uint32_t tris = total(KvRenderer::kTrianglesDrawn);
        page.Line(OverLimit(prims, 250), OverLimit(prims, 134), true, "Primitves Drawn: %d",
                  static_cast<int>(prims));
        page.Line(OverLimit(verts, 60000), false, true, "Verts Drawn: %d", static_cast<int>(verts));
        page.Line(false, false, true, "Verts per Prim: %2.2f", StatsRatio(verts, prims));
        page.Line(false, false, true, "Faces per Prim: %2.2f", StatsRatio(tris, prims));
        page.Line(false, false, true, "Verts per Tri: %2.2f", StatsRatio(verts, tris));
        // Screen triangles count towards this budget, though the two triangle ratios above leave
        // them out.
        const uint32_t allTris = tris + total(KvRenderer::kScreenTrianglesDrawn);
        page.Line(OverLimit(allTris, 30000), false, true, "Triangles: %d", static_cast<int>(allTris));
        const uint32_t lines = total(KvRenderer::kLinesDrawn);
        page.Line(OverLimit(lines, 1000), false, true, "Lines: %d", static_cast<int>(lines));
        const uint32_t points = total(KvRenderer::kPointsDrawn);
        page.Line(OverLimit(points, 4000), false, true, "Points: %d", static_cast<int>(points));
        over = over || page.IsOver();
    }

    for (const StatsCategoryPage& def : kStatsCategoryPages) {
        const bool shown = (mask & def.mBit) != 0;
        const StatsBudget& budget = r.mAltStatsLayout ? def.mSelectorOn : def.mSelectorOff;
        const auto count = [&r, &def](KvRenderer::Counter counter) {
            return r.mFrameCategoryCounters[counter][def.mCategory];
        };
        // A page has at most twelve rows here, so with a step of 15 the last one starts at h - 60.
        StatsPage page(draw, shown, def.mX, h - 240.0f, h - 225.0f, 15.0f, def.mHeader);
        // These four lines have no limit, so on a hidden page Line would drop them anyway; the
        // check just spares the reads.
        if (shown) {
            page.Line(false, false, true, "Models Drawn: %d",
                      static_cast<int>(count(KvRenderer::kModelsDrawn)));
            page.Line(false, false, true, "Meshes Drawn: %d",
                      static_cast<int>(count(KvRenderer::kMeshesDrawn)));
            page.Line(false, false, true, "Models Culled: %d",
                      static_cast<int>(count(KvRenderer::kModelsCulled)));
            page.Line(false, false, true, "Meshes Culled: %d",
                      static_cast<int>(count(KvRenderer::kMeshesCulled)));
        }
        const uint32_t prims = count(KvRenderer::kPrimitivesDrawn);
        const uint32_t verts = count(KvRenderer::kVerticesDrawn);
        const uint32_t tris = count(KvRenderer::kTrianglesDrawn);
        const uint32_t screenTris = count(KvRenderer::kScreenTrianglesDrawn);
        const uint32_t lines = count(KvRenderer::kLinesDrawn);
        const uint32_t screenLines = count(KvRenderer::kScreenLinesDrawn);
        const uint32_t points = count(KvRenderer::kPointsDrawn);
        page.Line(OverLimit(prims, budget.mPrimitivesRed), OverLimit(prims, budget.mPrimitivesYellow), true,
                  "Primitives Drawn: %d", static_cast<int>(prims));
        page.Line(OverLimit(verts, budget.mVertices), false, true, "Vertices Drawn: %d",
                  static_cast<int>(verts));
        const double perTri = StatsRatio(verts, tris + screenTris);
        // Held against the vertex budget, which no ratio reaches: it shows only if one did.
        page.Line(perTri > static_cast<double>(budget.mVertices), false, false, "Verts per Tri: %2.2f",
                  perTri);
        // The sum is judged but only its own part is printed, here and in the screen triangles
        // line, so the two turn red together. With a limit of 5000, 5001 triangles and no screen
        // triangles give a red 5001 and a red 0. The two kinds of lines share their limit of 1000
        // in the same way.
        page.Line(OverLimit(tris + screenTris, budget.mTriangles), false, true, "Triangles Drawn: %d",
                  static_cast<int>(tris));
        page.Line(OverLimit(lines + screenLines, 1000), false, false, "Lines Drawn: %d",
                  static_cast<int>(lines));
        page.Line(OverLimit(points, 4000), false, false, "Points Drawn: %d", static_cast<int>(points));
        page.Line(OverLimit(tris + screenTris, budget.mTriangles), false, false, "Screen Triangles Drawn: %d",
                  static_cast<int>(screenTris));
        page.Line(OverLimit(lines + screenLines, 1000), false, false, "Screen Lines Drawn: %d",
                  static_cast<int>(screenLines));
        over = over || page.IsOver();
    }

    {
        StatsPage page(draw, (mask & 0x20) != 0, 164.0f, h - 432.0f, h - 416.0f, 16.0f, "Texture Memory:");
        // The indices are the category numbers of the table above: 2 is effects and 3 interface.
        const uint32_t level = r.GetTextureMemory(0);
        const uint32_t character = r.GetTextureMemory(1);
        const uint32_t effects = r.GetTextureMemory(2);
        const uint32_t interface = r.GetTextureMemory(3);
        // The total is the caller's figure, not the sum of the four categories, so it can go over
        // while they all stay within. Their limits add up to the same 32000000.
        page.Line(OverLimit(textureMemoryInUse, 32000000), false, true, "Total Memory: %d",
                  static_cast<int>(textureMemoryInUse));
        page.Line(OverLimit(level, 14000000), false, true, "Level Memory: %d", static_cast<int>(level));
        page.Line(OverLimit(character, 10000000), false, true, "Character Memory: %d",
                  static_cast<int>(character));
        page.Line(OverLimit(interface, 3000000), false, true, "Intercace Memory: %d",
                  static_cast<int>(interface));
        page.Line(OverLimit(effects, 5000000), false, true, "Effects Memory: %d", static_cast<int>(effects));
        over = over || page.IsOver();
    }

    {
        StatsPage page(draw, (mask & 0x80) != 0, 484.0f, h - 432.0f, h - 416.0f, 16.0f, "Scene:");
        struct SceneLine {
            KvRenderer::Counter mCounter;
            uint32_t mRed;
            uint32_t mYellow;
            // Must hold exactly one %d, as the call below passes one int and the compiler's check
            // of the format is switched off there.
            const char* mFormat;
        };
        static constexpr SceneLine kLines[] = {
            {KvRenderer::kRooms, 20, 10, "Rooms: %d"},
            {KvRenderer::kPortals, 12, 6, "Portals: %d"},
            {KvRenderer::kLights, 4, kStatsNoLimit, "Lights: %d"},
            {KvRenderer::kProjectedLights, 2, 1, "Projected Lights: %d"},
            {KvRenderer::kCharacters, 16, kStatsNoLimit, "Characters: %d"},
            {KvRenderer::kActors, 100, 50, "Actors: %d"},
            {KvRenderer::kAnimations, 20, 10, "Animations: %d"},
        };
        for (const SceneLine& line : kLines) {
            const uint32_t value = total(line.mCounter);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            page.Line(OverLimit(value, line.mRed), OverLimit(value, line.mYellow), true, line.mFormat,
                      static_cast<int>(value));
#pragma GCC diagnostic pop
        }
        over = over || page.IsOver();
    }
    return over;
}
