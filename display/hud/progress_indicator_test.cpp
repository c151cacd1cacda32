/*
 * Renders the progress ring off screen with painted test art and reads pixels back to see which
 * quarters and which icon appear. The fixture provides a world with one viewed soldier, and the
 * tests change that world between frames. Its Show pairs the ring's Show with SetVisible, and
 * Frame draws once and dumps the picture. The frame is 640 x 480, so design pixels and frame
 * pixels have the same size.
 */
#include "display/hud/progress_indicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testsupport/display/hud_test_world.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// The ring's art: an empty quarter clear, a full one white, the part-filled ones grey, icon 2
// red and icon 5 blue.
std::vector<uint32_t> RingArt() {
    // The rectangles match the cells the ring samples: quarter frames 33 texels apart from y 96,
    // and the two icon cells. Frame 0 is left unpainted, and frame 2 comes out as 0x808080.
    HudTestArt art(256, 128);
    art.Fill(132, 96, 164, 128, kWhite);
    for (uint32_t frame = 1; frame < 4; ++frame) {
        art.Fill(frame * 33, 96, frame * 33 + 32, 128, 0xFF000000u | (0x404040u * frame));
    }
    return art.Fill(133, 38, 163, 56, kRed).Fill(164, 38, 194, 56, kBlue).Pixels();
}

class HudProgressIndicatorTest : public ::testing::Test {
protected:
    HudProgressIndicatorTest() {
        // The ring draws nothing unless a human is viewed; an mViewed of -1 stands for nobody.
        mWorld.mHumans[3] = &mSoldier;
        mWorld.mViewed = 3;
    }
    // The ring is constructed before this runs, which works because its mesh is not built until
    // the first Show. The texture is written before ScanSources and before that first Show.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mFrame.Open(640, 480, &error)) << "no off-screen OpenGL renderer: " << error;
        mFrame.WriteTexture("reticle_misc.kvb", 256, 128, RingArt());
        mFrame.ScanSources();
    }
    void Frame(const std::string& tag) {
        mFrame.BeginFrame();
        mRing.Draw();
        mFrame.Dump("progress_" + tag);
    }
    int32_t Show(float progress, int32_t icon) {
        const int32_t handle = mRing.Show(progress, icon);
        mRing.SetVisible(true, handle);
        return handle;
    }
    // Which quarters are full, in the order top right, bottom right, bottom left, top left.
    std::vector<bool> FullQuarters() const {
        // Each point lies inside one quarter and clear of the icon, which covers about x 304 to
        // 335 and y 230 to 250.
        const uint32_t points[4][2] = {{340, 218}, {340, 262}, {298, 262}, {298, 218}};
        std::vector<bool> full;
        for (const auto& p : points) {
            full.push_back(HudNear(mFrame.Pixel(p[0], p[1]), kWhite));
        }
        return full;
    }

    TsUIFrame mFrame;
    TsLogCapture mLog;
    HudTestHuman mSoldier;
    HudTestWorld mWorld;
    OruHudProgressIndicator mRing{mWorld};
};

TEST_F(HudProgressIndicatorTest, TheQuartersFillClockwiseFromTheTopRight) {
    struct Case {
        float mProgress;
        std::vector<bool> mFull;
    };
    // 0.96875 is 15.5 sixteenths, the smallest progress that already shows a full ring. 0.25 is
    // step 4: one whole quarter and nothing of the next.
    const Case cases[] = {
        {0.0f, {false, false, false, false}}, {0.25f, {true, false, false, false}},
        {0.5f, {true, true, false, false}},   {0.96875f, {true, true, true, true}},
        {1.0f, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        Show(c.mProgress, 0);
        Frame("fill_" + std::to_string(static_cast<int>(c.mProgress * 100.0f)));
        EXPECT_EQ(FullQuarters(), c.mFull) << "progress " << c.mProgress;
    }
    // Follows a full ring, so the quarters must also be able to empty again.
    Show(0.0f, 0);
    Frame("fill_empty");
    EXPECT_EQ(mFrame.Pixel(340, 218), kBlack) << "an empty quarter is clear";
    Show(0.1f, 0);
    Frame("fill_part");
    // (0.1 + 0.03125) * 16 is 2.1, so the first quarter shows frame 2 of 4.
    EXPECT_EQ(mRing.GetStep(), 2);
    EXPECT_PRED2(HudNear, mFrame.Pixel(340, 218), 0xFF808080u) << "the first quarter half filled";
}

TEST_F(HudProgressIndicatorTest, OnlyTheLatestActionHidesTheRing) {
    const int32_t first = Show(0.5f, 0);
    const int32_t second = Show(0.25f, 0);
    EXPECT_NE(first, second);
    // The second Show replaced the current handle, so hiding with the first has no effect.
    mRing.SetVisible(false, first);
    EXPECT_TRUE(mRing.IsVisible()) << "the older action ending";
    Frame("overlapping");
    EXPECT_EQ(FullQuarters(), (std::vector<bool>{true, false, false, false}));
    mRing.SetVisible(false, second);
    EXPECT_FALSE(mRing.IsVisible());
    Frame("hidden");
    EXPECT_EQ(FullQuarters(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(HudProgressIndicatorTest, TheChosenIconFollowsWhatTheSoldierHolds) {
    mSoldier.mMotionType5 = true;
    Show(0.5f, OruHudProgressIndicator::kChosenIcon);
    EXPECT_EQ(mRing.GetIcon(), 2);
    Frame("icon_type5");
    EXPECT_PRED2(HudNear, mFrame.Pixel(320, 240), kRed);
    // Motion type 5 is tested before the view mode, so it has to be off for icon 5 to be chosen.
    mSoldier.mMotionType5 = false;
    mWorld.mMode0 = true;
    Show(0.5f, OruHudProgressIndicator::kChosenIcon);
    EXPECT_EQ(mRing.GetIcon(), 5);
    Frame("icon_scoped");
    EXPECT_PRED2(HudNear, mFrame.Pixel(320, 240), kBlue);
    // 12 is the first number past the icon table.
    Show(0.5f, 12);
    EXPECT_EQ(mRing.GetIcon(), 5) << "an icon outside the twelve keeps the last";
    mWorld.mViewed = -1;
    Show(0.5f, OruHudProgressIndicator::kChosenIcon);
    EXPECT_EQ(mRing.GetIcon(), 1) << "nobody viewed: the icon asked for";
}

TEST_F(HudProgressIndicatorTest, TheThirdPersonViewHidesTheRingAndKeepsItsState) {
    Show(1.0f, 0);
    mWorld.mFirstPerson = false;
    // Draw skips the ring but leaves visibility and progress alone, so the later first-person
    // frame needs no new Show.
    Frame("third_person");
    EXPECT_EQ(FullQuarters(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(mRing.IsVisible());
    EXPECT_EQ(mRing.GetProgress(), 1.0f);
    mWorld.mFirstPerson = true;
    Frame("first_person");
    EXPECT_EQ(FullQuarters(), (std::vector<bool>{true, true, true, true}));
    mWorld.mViewed = -1;
    Frame("nobody");
    EXPECT_EQ(FullQuarters(), (std::vector<bool>{false, false, false, false})) << "nobody viewed";
}

TEST_F(HudProgressIndicatorTest, ProgressOutsideZeroToOneIsClampedAndOnlyAFaultIsLogged) {
    // A reload's bar runs 0.15 ahead of its motion, so values up to 1.15 come every frame.
    Show(1.15f, 0);
    EXPECT_EQ(mRing.GetProgress(), 1.0f);
    // Has to be checked before the negative value below, which logs this same text.
    EXPECT_FALSE(mLog.Contains("is outside 0 to 1")) << mLog.Text();
    Show(-0.5f, 0);
    Frame("below_zero");
    EXPECT_EQ(mRing.GetProgress(), 0.0f);
    EXPECT_EQ(FullQuarters(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(
        mLog.Contains("OruHudProgressIndicator::Show - progress -0.5 is outside 0 to 1 and is clamped"))
        << mLog.Text();
    // Guards the order of the checks in Show: a NaN that reached fmin would come out as 1, a full
    // ring.
    Show(std::nanf(""), 0);
    EXPECT_EQ(mRing.GetProgress(), 0.0f);
}

} // namespace
