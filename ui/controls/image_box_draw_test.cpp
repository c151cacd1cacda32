/*
 * Checks the image box by drawing it on a simulated screen and reading pixels back. The fixture
 * writes a strip whose frames have distinct colours, so one pixel in the middle tells which frame
 * is showing or how two are mixed. LoadBox must run before the other helpers that depend on a box,
 * and RunFor then moves the clock in small steps. The tests cover the cycle's timing, the pause,
 * changes of picture, and the frame edges at the frame's own width and at another.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "testsupport/ui/skin_draw_fixture.h"
#include "ui/controls/image_box.h"

namespace {

// The strip's five frames; frame 0 has a white rim 2 pixels wide.
constexpr uint32_t kFrameColours[UIImageBox::kFrames] = {0xFFC80000u, 0xFF00C800u, 0xFF0000C8u, 0xFFC8C800u,
                                                         0xFF00C8C8u};
constexpr uint32_t kRim = 0xFFFFFFFFu;
constexpr int32_t kBoxX = 20;
constexpr int32_t kBoxY = 30;

int32_t PictureChannel(uint32_t argb, int shift) {
    return static_cast<int32_t>((argb >> shift) & 0xFF);
}

class UIImageBoxDrawTest : public TsSkinDrawTest {
protected:
    void SetUp() override {
        TsSkinDrawTest::SetUp();
        std::vector<TsSkinCell> cells;
        // Frame 0 is filled with white first and then covered by its colour from 2 to 183 and 2 to
        // 138, which leaves the rim.
        cells.push_back({0, 0, 185, 140, kRim});
        cells.push_back({2, 2, 183, 138, kFrameColours[0]});
        for (uint32_t f = 1; f < UIImageBox::kFrames; ++f) {
            // Frame f spans 185 f to 185 f + 185, so frame 4 ends at 925 and the rest of the strip
            // stays grey.
            cells.push_back({185 * f, 0, 185 * f + 185, 140, kFrameColours[f]});
        }
        mFrame.WriteTexture("strip.kvb", 1024, 256, TsSkinPicture(1024, 256, 0xFF808080u, cells));
        mFrame.WriteTexture("other.kvb", 1024, 256, TsSkinPicture(1024, 256, 0xFF808080u, {}));
    }
    // A box of the width, its record naming the strip as its picture.
    void LoadBox(int32_t width, int32_t height, const char* picture = "strip.kvb") {
        auto screen = Screen();
        auto box = TsUIComponent(kUIType_ImageBox, "PICTURE", kBoxX, kBoxY, width, height);
        box->SetStateWord(0x13);
        box->SetTextureName(KvWString(picture));
        screen->AddChild(std::move(box));
        Load(std::move(screen), {0xFFFFFFFFu});
        mBox = static_cast<UIImageBox*>(Find(u"PICTURE"));
        ASSERT_NE(mBox, nullptr);
    }
    // Frames of 100 ms (the most the clock moves in one) until `seconds` have passed.
    void RunFor(float seconds) {
        // Rounds to whole frames: 3.8 s gives 38, and 0.85 s, being 8.5, rounds up to 9.
        for (int32_t i = 0; i < static_cast<int32_t>(std::lround(seconds * 10.0f)); ++i) {
            Frame(100);
        }
    }
    // Close to the centre of a 185 x 140 box, well away from the rim.
    uint32_t Middle() const { return At(kBoxX + 90, kBoxY + 70); }

    UIImageBox* mBox = nullptr;
};

TEST_F(UIImageBoxDrawTest, HoldsEachFrameFourSecondsAndCrossFadesOverOneAndAHalf) {
    LoadBox(185, 140);
    Frame(100, "picture_frame0");
    EXPECT_EQ(Middle(), kFrameColours[0]);
    RunFor(3.8f);
    EXPECT_EQ(Middle(), kFrameColours[0]) << "frame 0 alone for 4 s";
    EXPECT_EQ(mBox->GetPhase(), UIImageBox::kHolding);

    // 4.75 s: three quarters of a second into the fade, which is half run.
    RunFor(0.85f);
    // A frame of 0 ms draws again without moving the cycle on.
    Frame(0, "picture_fade");
    ASSERT_EQ(mBox->GetPhase(), UIImageBox::kFading);
    const float f = mBox->GetFade();
    // One 100 ms frame moves the fade by 0.1 / 1.5, about 0.067, so the tolerance allows for one
    // frame either way.
    EXPECT_NEAR(f, 0.5f, 0.07f);
    // Frame 0 at 1 - f over black, then frame 1 at f over that.
    const uint32_t shown = Middle();
    for (int shift : {16, 8, 0}) {
        const float expected =
            f * static_cast<float>(PictureChannel(kFrameColours[1], shift)) +
            (1.0f - f) * (1.0f - f) * static_cast<float>(PictureChannel(kFrameColours[0], shift));
        EXPECT_NEAR(PictureChannel(shown, shift), expected, 2.5f) << "channel " << shift;
    }
    // The wide tolerance follows from the one on the fade: at f = 0.43 frame 0 gives 0.57 x 0.57 x
    // 200, about 65, which is 15 away from 50.
    EXPECT_NEAR(PictureChannel(shown, 16), 0.25 * 200, 16) << "a quarter of frame 0";
    EXPECT_NEAR(PictureChannel(shown, 8), 0.5 * 200, 16) << "half of frame 1";

    RunFor(0.9f);
    Frame(0, "picture_frame1");
    EXPECT_EQ(mBox->GetCurrentFrame(), 1);
    EXPECT_EQ(Middle(), kFrameColours[1]) << "frame 1 alone after 5.5 s";

    // Round the other frames: 2, 3, 4 and frame 0 again.
    for (int32_t frame : {2, 3, 4, 0}) {
        // A hold and a fade together last 5.5 s, so each pass ends early in the hold of the
        // following frame.
        RunFor(5.5f);
        Frame(0);
        EXPECT_EQ(mBox->GetCurrentFrame(), frame);
        EXPECT_EQ(Middle(), kFrameColours[frame]) << "frame " << frame;
    }
}

TEST_F(UIImageBoxDrawTest, StandsStillWhileTheGameIsPaused) {
    LoadBox(185, 140);
    // The pause has to fall inside a fade, because during a hold the picture would look still even
    // with the clock running.
    RunFor(4.5f);
    ASSERT_EQ(mBox->GetPhase(), UIImageBox::kFading);
    const float fade = mBox->GetFade();
    const uint32_t shown = Middle();
    mClock.Pause();
    // Ten seconds would finish the fade and more if the cycle still advanced.
    RunFor(10.0f);
    EXPECT_EQ(mBox->GetPhase(), UIImageBox::kFading);
    EXPECT_EQ(mBox->GetFade(), fade);
    EXPECT_EQ(Middle(), shown);
    mClock.Resume();
    // Long enough to finish the fade, about a second, but too short to reach the next one.
    RunFor(2.0f);
    EXPECT_EQ(mBox->GetCurrentFrame(), 1);
}

TEST_F(UIImageBoxDrawTest, TheSamePictureDoesNotRestartAnEmptyNameClearsAMissingOneLogsOnce) {
    LoadBox(185, 140);
    RunFor(3.0f);
    mBox->SetImageFile(KvWString("strip.kvb"));
    // 3 s and 1.5 s add up to more than the 4 s hold; had the second call restarted it, the box
    // would still be holding.
    RunFor(1.5f);
    EXPECT_EQ(mBox->GetPhase(), UIImageBox::kFading) << "the hold went on from 3 s";

    mBox->SetImageFile(KvWString(""));
    Frame(100, "picture_cleared");
    EXPECT_TRUE(mBox->IsEmpty());
    EXPECT_EQ(Middle(), kTsUIFrameBlack);

    mBox->SetImageFile(KvWString("nowhere.kvb"));
    // The failed load has emptied the box's picture name, so this call is not stopped as a repeat
    // of the same name. It tries to load again, and only the remembered failed name keeps the log
    // to one line.
    mBox->SetImageFile(KvWString("nowhere.kvb"));
    Frame(100);
    EXPECT_TRUE(mBox->IsEmpty());
    EXPECT_EQ(mBox->GetImageFile().Length(), 0);
    EXPECT_EQ(Middle(), kTsUIFrameBlack);
    const std::string line =
        "UIImageBox::SetImageFile: [PICTURE] cannot load the picture [nowhere.kvb]; the box stays empty";
    EXPECT_EQ(std::count_if(mLog.Messages().begin(), mLog.Messages().end(),
                            [&](const std::string& m) { return m.find(line) != std::string::npos; }),
              1)
        << mLog.Text();

    // A new picture starts on the frames the box last used.
    mBox->SetImageFile(KvWString("other.kvb"));
    Frame(100);
    EXPECT_FALSE(mBox->IsEmpty());
    // This picture is one grey all over, so the check shows that it is drawn but not which frame
    // is used.
    EXPECT_EQ(Middle(), 0xFF808080u);
}

TEST_F(UIImageBoxDrawTest, AFrameWideBoxShowsTheWholeFrameRimAndAll) {
    LoadBox(185, 140);
    Frame(100, "picture_whole");
    EXPECT_EQ(At(kBoxX, kBoxY + 70), kRim) << "the rim's outer column";
    EXPECT_EQ(At(kBoxX + 1, kBoxY + 70), kRim);
    EXPECT_EQ(At(kBoxX + 2, kBoxY + 70), kFrameColours[0]);
    EXPECT_EQ(At(kBoxX + 90, kBoxY), kRim) << "the rim's top row";
    EXPECT_EQ(At(kBoxX + 184, kBoxY + 70), kRim);
    // The first column past the box is still background, so the quad is no wider than 185 pixels.
    EXPECT_EQ(At(kBoxX + 185, kBoxY + 70), kTsUIFrameBlack);
}

TEST_F(UIImageBoxDrawTest, AnyOtherWidthShowsTheFrameInsetByTwoPixels) {
    // 181 x 136 shows the inset part texel for pixel.
    LoadBox(181, 136);
    Frame(100, "picture_inset");
    // Corners, edge middles and centre all show the frame's colour, so no white from the rim gets
    // in.
    for (int32_t y : {0, 68, 135}) {
        for (int32_t x : {0, 90, 180}) {
            EXPECT_EQ(At(kBoxX + x, kBoxY + y), kFrameColours[0]) << x << ", " << y;
        }
    }
}

} // namespace
