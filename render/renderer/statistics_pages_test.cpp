/*
 * Runs the statistics pages on a headless renderer and checks the lines they send out. The first
 * test feeds a table of counters, masks and selector values through KvDrawStatisticsPages and
 * compares text, position, colour and order of what its callback records; the second does the same
 * for the texture memory figures, by text alone. Both also check the returned flag. Labels are
 * compared letter by letter, so a change of wording in the pages must be repeated here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/device/headless_renderer.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/statistics_pages.h"

namespace {

// Makes the expected positions whole numbers: a header 432 up from the bottom is at y 48.
constexpr uint32_t kPageHeight = 480;
// Packed as KvPackColor returns them, with alpha in the top byte, then red, green and blue.
constexpr uint32_t kStatsTestRed = 0xFFFF0000u;
constexpr uint32_t kStatsTestYellow = 0xFFFFFF00u;
constexpr uint32_t kStatsTestGreen = 0xFF00FF00u;

struct StatsPageText {
    std::string mText;
    float mX;
    float mY;
    uint32_t mArgb;
    // Exact float comparison is sound here, as the coordinates are small whole numbers that a
    // float holds without rounding.
    bool operator==(const StatsPageText& o) const {
        return mText == o.mText && mX == o.mX && mY == o.mY && mArgb == o.mArgb;
    }
};

// GoogleTest prints a mismatch through this operator; without it the report would show the raw
// bytes of the struct. std::hex stays in force on a stream, hence the std::dec at the end.
std::ostream& operator<<(std::ostream& out, const StatsPageText& t) {
    return out << "\"" << t.mText << "\" " << t.mX << ", " << t.mY << " " << std::hex << t.mArgb << std::dec;
}

// One frame's figures: a counter of a category, or a frame total alone.
struct StatsFigure {
    KvRenderer::Counter mCounter;
    int32_t mCategory; // -1: the total only
    uint32_t mValue;
};

// `mBudgetSelector` goes into mAltStatsLayout, where any value but 0 picks the selector-on
// budgets. `mDanger` is the expected return value, which is true for a yellow line as well as a
// red one.
struct StatsCase {
    const char* mName;
    uint32_t mMask;
    uint8_t mBudgetSelector;
    std::vector<StatsFigure> mFigures;
    std::vector<StatsPageText> mExpected;
    bool mDanger;
};

// Mirrors the h - offset sums of the pages, so an expected row can be written with the same
// offset: StatsRowY(416) is 64.
float StatsRowY(float below) {
    return static_cast<float>(kPageHeight) - below;
}

// The whole list is compared, so a missing, extra or reordered line fails a case as surely as a
// wrong colour.
TEST(KvStatisticsPagesTest, EachFrameDrawsTheLinesOverBudgetAndTheShownPages) {
    // Limits are probed on both sides: a total of 250 primitives is yellow, as red needs 251, and
    // 134 draws nothing. In the level page case 1001 screen lines turn both line rows red, though
    // one prints 0, and the vertex ratio takes no row, so triangles follow vertices directly at
    // 135. The 21 effects primitives are red against 20 with the selector on, but yellow against
    // 40 and 20 with it off.
    const StatsCase cases[] = {
        {"all within budget, no page shown",
         0,
         0,
         {{KvRenderer::kPrimitivesDrawn, 0, 40},
          {KvRenderer::kVerticesDrawn, 0, 900},
          {KvRenderer::kRooms, -1, 5}},
         {},
         false},
        {"251 level primitives, selector off",
         0,
         0,
         {{KvRenderer::kPrimitivesDrawn, 0, 251}},
         {{"Total:", 4, StatsRowY(432), kStatsTestGreen},
          {"Primitves Drawn: 251", 4, StatsRowY(416), kStatsTestRed},
          {"Level Geometry:", 4, StatsRowY(240), kStatsTestGreen},
          {"Primitives Drawn: 251", 4, StatsRowY(225), kStatsTestRed}},
         true},
        {"exactly 250 total primitives",
         0,
         1,
         {{KvRenderer::kPrimitivesDrawn, -1, 250}},
         {{"Total:", 4, StatsRowY(432), kStatsTestGreen},
          {"Primitves Drawn: 250", 4, StatsRowY(416), kStatsTestYellow}},
         true},
        {"exactly 134 total primitives", 0, 1, {{KvRenderer::kPrimitivesDrawn, -1, 134}}, {}, false},
        {"points only: 0.00 vertices per triangle",
         0x01,
         1,
         {{KvRenderer::kVerticesDrawn, 0, 12},
          {KvRenderer::kPointsDrawn, 0, 12},
          {KvRenderer::kPrimitivesDrawn, 0, 3}},
         {{"Total:", 4, StatsRowY(432), kStatsTestGreen},
          {"Primitves Drawn: 3", 4, StatsRowY(416), kStatsTestGreen},
          {"Verts Drawn: 12", 4, StatsRowY(400), kStatsTestGreen},
          {"Verts per Prim: 4.00", 4, StatsRowY(384), kStatsTestGreen},
          {"Faces per Prim: 0.00", 4, StatsRowY(368), kStatsTestGreen},
          {"Verts per Tri: 0.00", 4, StatsRowY(352), kStatsTestGreen},
          {"Triangles: 0", 4, StatsRowY(336), kStatsTestGreen},
          {"Lines: 0", 4, StatsRowY(320), kStatsTestGreen},
          {"Points: 12", 4, StatsRowY(304), kStatsTestGreen}},
         false},
        {"the level page shown: its green lines, never-green ones left out",
         0x02,
         1,
         {{KvRenderer::kModelsDrawn, 0, 2},
          {KvRenderer::kVerticesDrawn, 0, 30},
          {KvRenderer::kTrianglesDrawn, 0, 10},
          {KvRenderer::kScreenLinesDrawn, 0, 1001}},
         {{"Level Geometry:", 4, StatsRowY(240), kStatsTestGreen},
          {"Models Drawn: 2", 4, StatsRowY(225), kStatsTestGreen},
          {"Meshes Drawn: 0", 4, StatsRowY(210), kStatsTestGreen},
          {"Models Culled: 0", 4, StatsRowY(195), kStatsTestGreen},
          {"Meshes Culled: 0", 4, StatsRowY(180), kStatsTestGreen},
          {"Primitives Drawn: 0", 4, StatsRowY(165), kStatsTestGreen},
          {"Vertices Drawn: 30", 4, StatsRowY(150), kStatsTestGreen},
          {"Triangles Drawn: 10", 4, StatsRowY(135), kStatsTestGreen},
          {"Lines Drawn: 0", 4, StatsRowY(120), kStatsTestRed},
          {"Screen Lines Drawn: 1001", 4, StatsRowY(105), kStatsTestRed}},
         true},
        {"mask bit 0x40 has no page", 0x40, 1, {{KvRenderer::kPrimitivesDrawn, 2, 3}}, {}, false},
        {"effects, selector on: 21 primitives red",
         0,
         1,
         {{KvRenderer::kPrimitivesDrawn, 2, 21},
          {KvRenderer::kVerticesDrawn, 2, 10001},
          {KvRenderer::kTrianglesDrawn, 2, 5001}},
         {{"Effects Geometry:", 484, StatsRowY(240), kStatsTestGreen},
          {"Primitives Drawn: 21", 484, StatsRowY(225), kStatsTestRed},
          {"Vertices Drawn: 10001", 484, StatsRowY(210), kStatsTestRed},
          {"Triangles Drawn: 5001", 484, StatsRowY(195), kStatsTestRed},
          {"Screen Triangles Drawn: 0", 484, StatsRowY(180), kStatsTestRed}},
         true},
        {"effects, selector off: the same budgets but 40 / 20 primitives",
         0,
         0,
         {{KvRenderer::kPrimitivesDrawn, 2, 21},
          {KvRenderer::kVerticesDrawn, 2, 10001},
          {KvRenderer::kTrianglesDrawn, 2, 5001}},
         {{"Effects Geometry:", 484, StatsRowY(240), kStatsTestGreen},
          {"Primitives Drawn: 21", 484, StatsRowY(225), kStatsTestYellow},
          {"Vertices Drawn: 10001", 484, StatsRowY(210), kStatsTestRed},
          {"Triangles Drawn: 5001", 484, StatsRowY(195), kStatsTestRed},
          {"Screen Triangles Drawn: 0", 484, StatsRowY(180), kStatsTestRed}},
         true},
        {"interface budgets swap with the selector",
         0,
         0,
         {{KvRenderer::kPrimitivesDrawn, 3, 21}},
         {{"Interface Geometry:", 324, StatsRowY(240), kStatsTestGreen},
          {"Primitives Drawn: 21", 324, StatsRowY(225), kStatsTestRed}},
         true},
        {"scene page: yellow and red limits",
         0,
         1,
         {{KvRenderer::kRooms, -1, 11}, {KvRenderer::kProjectedLights, -1, 3}, {KvRenderer::kActors, -1, 50}},
         {{"Scene:", 484, StatsRowY(432), kStatsTestGreen},
          {"Rooms: 11", 484, StatsRowY(416), kStatsTestYellow},
          {"Projected Lights: 3", 484, StatsRowY(400), kStatsTestRed}},
         true},
    };
    for (const StatsCase& c : cases) {
        // A new renderer for each case, as the figures are added to its counters and would
        // otherwise carry over.
        KvHeadlessRenderer renderer;
        renderer.mStatsPageMask = c.mMask;
        renderer.mAltStatsLayout = c.mBudgetSelector;
        for (const StatsFigure& figure : c.mFigures) {
            // A figure given to Count is expected in the frame total too: 251 level primitives
            // must turn the total page red as well as the level page. Writing to mFrameTotals
            // directly tests a total with no category page joining in.
            if (figure.mCategory < 0) {
                renderer.mFrameTotals[figure.mCounter] += figure.mValue;
            } else {
                renderer.Count(figure.mCounter, figure.mCategory, figure.mValue);
            }
        }
        std::vector<StatsPageText> drawn;
        // Texture memory in use is passed as 0 and no case sets bit 0x20, so that page stays out
        // of these lists.
        const bool danger = KvDrawStatisticsPages(
            renderer, kPageHeight, 0, [&drawn](float x, float y, const KvColor& color, const char16_t* text) {
                // The characters are copied out because the pointer is good only during the call.
                // Narrowing loses nothing, as the labels and digits are plain ASCII.
                std::string narrow;
                for (; *text; ++text) {
                    narrow.push_back(static_cast<char>(*text));
                }
                drawn.push_back({narrow, x, y, KvPackColor(color)});
            });
        // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name
        // tells which one failed.
        EXPECT_EQ(drawn, c.mExpected) << c.mName;
        EXPECT_EQ(danger, c.mDanger) << c.mName;
    }
}

// The interface is one byte over its 3000000 and must be drawn; the level stands exactly at
// 14000000 and must not be. No mask is set, so the test also relies on a new renderer showing no
// pages.
TEST(KvStatisticsPagesTest, TheTextureMemoryPageHoldsEachCategoryToItsLimit) {
    KvHeadlessRenderer renderer;
    renderer.AddTextureMemory(3, 3000001);
    renderer.AddTextureMemory(0, 14000000);
    std::vector<std::string> drawn;
    // The total is handed in separately and is one over its limit, though the two categories added
    // above come to just 17000001.
    const bool danger = KvDrawStatisticsPages(renderer, kPageHeight, 32000001,
                                              [&drawn](float, float, const KvColor&, const char16_t* text) {
                                                  std::string narrow;
                                                  for (; *text; ++text) {
                                                      narrow.push_back(static_cast<char>(*text));
                                                  }
                                                  drawn.push_back(narrow);
                                              });
    EXPECT_TRUE(danger);
    // The header comes first, sent by the first line that is drawn, and the level line between the
    // two others leaves no trace.
    EXPECT_EQ(drawn, (std::vector<std::string>{"Texture Memory:", "Total Memory: 32000001",
                                               "Intercace Memory: 3000001"}));
}

} // namespace
