/*
 * Drives the message list with a fake clock, a recording font manager and a renderer of known
 * size, then checks which lines remain and where they are drawn. The fixture puts its own clock in
 * gKvClock and restores the previous one afterwards. Play moves time and draws in the same loop,
 * because the list ages its lines inside Draw.
 */
#include "display/hud/message_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/clock.h"
#include "testsupport/display/hud_test_fixture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/render/recording_font_mgr.h"

namespace {

// Game time moves only when the test plays it, a tenth of a second a frame.
class HudMessageListTest : public ::testing::Test {
protected:
    HudMessageListTest() : mPrevious(gKvClock) {
        mClock.Initialize();
        gKvClock = &mClock;
    }
    ~HudMessageListTest() override { gKvClock = mPrevious; }

    // Frames of 100 ms; the list is drawn each frame when `drawn`.
    void Play(float seconds, bool drawn = true) {
        // Adding 0.5 rounds to the nearest frame, so a product that falls just short of a whole
        // number, such as 63.99, still gives 64 frames.
        for (int frames = static_cast<int>(seconds * 10.0f + 0.5f); frames > 0; --frames) {
            mTime.AdvanceMs(100);
            mClock.Update();
            if (drawn) {
                mList.Draw();
            }
        }
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < mList.GetLineCount(); ++i) {
            // Chars may be null, and a std::string must not be built from a null pointer. The
            // temporary string lives until the end of the full expression, long enough for
            // push_back to copy its characters.
            lines.push_back(mList.GetLine(i).ToKvString().Chars() ? mList.GetLine(i).ToKvString().Chars()
                                                                  : "");
        }
        return lines;
    }

    TsFakeTimeSource mTime;
    KvClock mClock;
    KvClock* mPrevious;
    TsRecordingFontMgr mFonts;
    HudSizedRenderer mRenderer{640, 480};
    OruHudMessageList mList;
};

TEST_F(HudMessageListTest, EightTextsKeepTheLastSixAndTheNewOldestAgesAfresh) {
    // Starts the timer at 1.0 rather than 0, so the lifetime has to be counted from the add and
    // not from the clock's zero.
    Play(1.0f);
    for (int i = 1; i <= 8; ++i) {
        mList.Add(KvWString(("line " + std::to_string(i)).c_str()), 0, KvColor::Yellow);
    }
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"line 3", "line 4", "line 5", "line 6", "line 7", "line 8"}));
    // Another channel is not heard.
    mList.Add(KvWString("elsewhere"), 1, KvColor::Yellow);
    EXPECT_EQ(mList.GetLineCount(), 6);
    // Three lines leave one per lifetime, not together.
    Play(6.0f);
    EXPECT_EQ(mList.GetLineCount(), 6);
    Play(0.4f);
    EXPECT_EQ(mList.GetLineCount(), 5);
    Play(5.6f);
    EXPECT_EQ(mList.GetLineCount(), 5);
    Play(0.8f);
    EXPECT_EQ(Lines().front(), "line 5");
}

TEST_F(HudMessageListTest, LinesAgeOnlyWhileDrawnAndTheGameRuns) {
    mList.Add(KvWString("kept"), 0, KvColor::Yellow);
    mClock.Pause();
    Play(10.0f);
    EXPECT_EQ(mList.GetLineCount(), 1) << "a paused game keeps its lines";
    mClock.Resume();
    Play(10.0f, false);
    EXPECT_EQ(mList.GetLineCount(), 1) << "lines leave only while the list is drawn";
    // The list is not empty, so this add leaves the timer at 0 and "kept" stays overdue at game
    // time 10.
    mList.Add(KvWString("next"), 0, KvColor::Yellow);
    mList.Draw();
    EXPECT_EQ(Lines(), std::vector<std::string>{"next"})
        << "the overdue line leaves at the first frame drawn";
    // Removing "kept" restarted the timer at 10, so a second draw at the same time takes nothing
    // more.
    mList.Draw();
    EXPECT_EQ(mList.GetLineCount(), 1);
    Play(6.4f);
    EXPECT_EQ(mList.GetLineCount(), 0);
    EXPECT_FALSE(mList.IsActive());
    mFonts.mNormalized.clear();
    mList.Draw();
    EXPECT_TRUE(mFonts.mNormalized.empty());
}

TEST_F(HudMessageListTest, AWideTextBreaksIntoLinesOfItsColourThatFitTheFrame) {
    // 8 pixels a glyph at 640 wide, 10 pixels in: 78 glyphs fit on a line, the 79th does not.
    const std::string wide(200, 'w');
    KvColor green(0.0f, 1.0f, 0.0f, 1.0f);
    mList.Add(KvWString(wide.c_str()), 0, green);
    ASSERT_EQ(mList.GetLineCount(), 3);
    EXPECT_EQ(Lines()[0].size(), 78u);
    EXPECT_EQ(Lines()[1].size(), 78u);
    EXPECT_EQ(Lines()[2].size(), 44u);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mList.GetLineColor(i).g, 1.0f);
        EXPECT_EQ(mList.GetLineColor(i).r, 0.0f);
    }
    // A text of seven screens keeps only its last six lines.
    mList.Reset();
    // The 546 glyphs make seven lines, and the seventh pushes out the first while the same text is
    // still being added.
    mList.Add(KvWString(std::string(78 * 7, 'x').c_str()), 0, green);
    EXPECT_EQ(mList.GetLineCount(), 6);
}

TEST_F(HudMessageListTest, AFrameOfTwiceTheDesignWidthDrawsAtScaleTwoAndLeavesTheFontAsItWas) {
    HudSizedRenderer large(1280, 1024);
    mList.Add(KvWString("first"), 0, KvColor::Yellow);
    mList.Add(KvWString("second"), 0, KvColor::Yellow);
    mFonts.mNormalized.clear();
    mList.Draw();
    ASSERT_EQ(mFonts.mNormalized.size(), 2u);
    const auto& first = mFonts.mNormalized[0];
    const auto& second = mFonts.mNormalized[1];
    EXPECT_EQ(first.mText, "first");
    EXPECT_EQ(first.mScaleX, 2.0f);
    EXPECT_EQ(first.mScaleY, 2.0f);
    EXPECT_FLOAT_EQ(first.mX * 1280.0f, 20.0f);
    // 25 * 1024 / 480 is 53.33, cut to the whole pixel 53; the next line lies 18 * 2 = 36 pixels
    // lower.
    EXPECT_FLOAT_EQ(first.mY * 1024.0f, 53.0f);
    EXPECT_FLOAT_EQ((second.mY - first.mY) * 1024.0f, 36.0f);
    EXPECT_EQ(first.mArgb, 0xFFFFFF00u);
    EXPECT_EQ(first.mFont, mFonts.GetFont(1));
    // The scale of 2 applies only while the list measures or draws; the shared font must come back
    // at 1.
    EXPECT_EQ(mFonts.GetFont(1)->mScaleX, 1.0f);
    EXPECT_EQ(mFonts.GetFont(1)->mScaleY, 1.0f);
}

} // namespace
