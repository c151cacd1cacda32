/*
 * Takes one font manager through font lookup, the scaling of positions, the output switch and the
 * emptying of the queue. The steps share that manager, so each queue size checked depends on the
 * calls before it.
 */
#include <gtest/gtest.h>

#include "render/device/headless_renderer.h"
#include "ui/fonts/font_mgr.h"

namespace {

TEST(FontMgrTest, TextIsQueuedAtFractionsOfTheFrameAndFontsGetTheGlyphsOfTheirName) {
    FontMgr fonts;
    const int glyphs = 7;
    fonts.AddLoadedFont("default", &glyphs);
    KvFont known;
    known.mName = "default";
    KvFont unknown;
    unknown.mName = "missing";
    fonts.RegisterFont(&known);
    fonts.RegisterFont(&unknown);
    EXPECT_EQ(known.mGlyphs, &glyphs);
    EXPECT_EQ(unknown.mGlyphs, nullptr);

    // A renderer of 640 x 480 turns pixels into fractions; without one they stay as given.
    struct SizedRenderer : KvHeadlessRenderer {
        uint32_t GetWidth() const override { return 640; }
        uint32_t GetHeight() const override { return 480; }
    } renderer;
    // The sized renderer is a local, so the global gets its old value back before the checks,
    // where a failed ASSERT would leave the test early.
    KvRenderer* previous = gKvRenderer;
    gKvRenderer = &renderer;
    // 320 / 640 = 0.5 and 120 / 480 = 0.25.
    fonts.DrawText(u"12 fps", 320.0f, 120.0f, 0xFFFF0000u, &known, 0, 0, 0);
    gKvRenderer = previous;
    // ASSERT and not EXPECT, as the lines below index entry 0.
    ASSERT_EQ(fonts.GetQueue().size(), 1u);
    EXPECT_EQ(fonts.GetQueue()[0].mText, u"12 fps");
    EXPECT_FLOAT_EQ(fonts.GetQueue()[0].mX, 0.5f);
    EXPECT_FLOAT_EQ(fonts.GetQueue()[0].mY, 0.25f);
    EXPECT_EQ(fonts.GetQueue()[0].mFont, &known);

    fonts.SetTextOutput(false);
    fonts.DrawText(u"off", 0.0f, 0.0f, 0, &known, 0, 0, 0);
    EXPECT_EQ(fonts.GetQueue().size(), 1u) << "nothing while text output is off";
    fonts.BeginFrame();
    EXPECT_TRUE(fonts.GetQueue().empty());
}

} // namespace
