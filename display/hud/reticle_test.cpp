/*
 * Renders the reticle off screen and checks what it drew by reading pixels back. The fixture gives
 * a fake world one viewed soldier with three filled slots and writes textures of flat colours, so
 * a pixel's colour tells which art it came from. A test changes the soldier, the world or the gun
 * data, then calls Frame, which runs Update before Draw, and looks at the pixels or at the base
 * mesh's vertices. At 640 x 480 a design pixel is a screen pixel, so expected positions follow
 * from the sizes of the art. The parameterised cases at the end give the rifle unusable data and
 * expect the default cross.
 */
#include "display/hud/reticle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "testsupport/data/kit_test_fixture.h"
#include "testsupport/display/hud_test_world.h"
#include "testsupport/display/ui_frame.h"

namespace {

// The rifle's own art: an 8 x 8 red dot and a green pip of 8 x 4 pointing right.
std::vector<uint32_t> RifleArt() {
    // Base and pip have different colours, so a row can be searched for the pip without stopping
    // at the dot.
    return HudTestArt(64, 32).Fill(0, 0, 8, 8, kRed).Fill(40, 14, 48, 18, kGreen).Pixels();
}

// The misc art: the thrown item's cell blue, the range lines' texel white, the rangefinder's
// image clear but for a dot, and the default firearm cross as a yellow dot with cyan pips.
std::vector<uint32_t> MiscArt() {
    // The default cross has the same sizes as the rifle's art, an 8 x 8 dot and an 8 x 4 pip. Only
    // yellow and cyan instead of red and green tell the two apart.
    return HudTestArt(256, 128)
        .Fill(165, 96, 197, 128, kBlue)
        .Fill(195, 0, 196, 1, kWhite)
        .Fill(62, 44, 70, 52, kMagenta)
        .Fill(237, 11, 245, 19, kYellow)
        .Fill(226, 40, 234, 44, kCyan)
        .Pixels();
}

// The weapon sight: yellow while aiming, magenta once settled.
std::vector<uint32_t> SightArt() {
    // Two cells of 42 x 86 that meet at row 135, so the colour alone shows which one was picked.
    return HudTestArt(256, 256).Fill(129, 49, 171, 135, kYellow).Fill(129, 135, 171, 221, kMagenta).Pixels();
}

// A rifle in slot 0, stun grenades in slot 1 and a charge in slot 2, on a 640 x 480 frame.
class HudReticleTest : public KitTest {
protected:
    // The world holds the soldier by pointer under id 5 and views that id. Tests reach the other
    // states by changing mSlot, mViewed or the soldier's flags before the next Frame.
    HudReticleTest() {
        mSoldier.mInventory.AddFirearmById(0, Gun("ar.gun"), 3);
        mSoldier.mInventory.AddThrownItemByName(1, KvFileName("flash.prj"), 2);
        mSoldier.mInventory.AddHandHeldItemByName(2, KvFileName("charge.itm"), 1);
        mWorld.mHumans[5] = &mSoldier;
        mWorld.mViewed = 5;
    }
    void SetUp() override {
        std::string error;
        // A fatal assertion here ends SetUp, and GoogleTest then skips the test body, so no test
        // draws without a renderer.
        ASSERT_TRUE(mFrame.Open(640, 480, &error)) << "no off-screen OpenGL renderer: " << error;
        mFrame.WriteTexture("rifle_ret.kvb", 64, 32, RifleArt());
        mFrame.WriteTexture("reticle_misc.kvb", 256, 128, MiscArt());
        mFrame.WriteTexture("reticle_at4.kvb", 256, 256, SightArt());
        mFrame.ScanSources();
        // The gun data is filled in before Build at the end, so the reticle starts with the
        // rifle's art in place.
        GunFile& rifle = RifleData();
        rifle.mReticuleTextureName = KvString("rifle_ret.kvb");
        const float base[4] = {0.0f, 0.0f, 8.0f, 8.0f};
        const float pip[4] = {40.0f, 14.0f, 48.0f, 18.0f};
        for (int i = 0; i < 4; ++i) {
            rifle.mReticuleBase[i] = base[i];
            rifle.mReticulePip[i] = pip[i];
        }
        // The pip's inner edge lies 6 design pixels from the centre at zero spread and 26 at full
        // spread, since the maximum is added to the base.
        rifle.mReticulePipBaseOffset = 6.0f;
        rifle.mReticulePipMaxOffset = 20.0f;
        mReticle.Build();
    }
    // Returns the kit's own record and not a copy, so a test can alter the rifle after SetUp and
    // the next rebuild reads the change.
    GunFile& RifleData() { return *mData->GetGun(Gun("ar.gun")); }

    void Frame(float spread, bool settled, const std::string& tag) {
        // Update must come before Draw, because it takes in the changed soldier and moves the pips
        // that Draw then shows.
        mReticle.Update(spread, settled);
        mFrame.BeginFrame();
        mReticle.Draw();
        mFrame.Dump("reticle_" + tag);
    }
    // The first corner of a quad of the base image, in pixels across or down.
    float Corner(uint32_t quad, bool across) const {
        // Each quad owns four vertices in a row, and quad 0 is the centre image, so quad 1 (the
        // left pip) starts at vertex 4 and quad 2 (the top pip) at vertex 8. Positions are
        // fractions of the screen, hence the scaling.
        const KvVector3& p = mReticle.GetBaseMesh().mVertices[4 * quad].mPosition;
        return across ? p.x * 640.0f : p.y * 480.0f;
    }
    // Lit in the colour's channels only, however much of the pixel an edge covers.
    static bool Lit(uint32_t pixel, uint32_t argb) {
        if ((pixel & 0xFFFFFFu) == 0) {
            return false;
        }
        // Only channels that are zero in the wanted colour are tested, and they may reach 24. A
        // dim green edge pixel still counts as green, while a white or yellow one does not. Black
        // was turned away above, as it would pass for every colour.
        for (int shift = 0; shift < 24; shift += 8) {
            if (((argb >> shift) & 0xFF) == 0 && ((pixel >> shift) & 0xFF) > 24) {
                return false;
            }
        }
        return true;
    }
    // The first pixel of the colour along a row from the left, or along a column from the top;
    // -1 when there is none.
    int FirstInRow(uint32_t y, uint32_t argb) const {
        // The scan starts at the screen's left edge, so for a pip colour it meets the outer edge
        // of the left pip first.
        for (uint32_t x = 0; x < 640; ++x) {
            if (Lit(mFrame.Pixel(x, y), argb)) {
                return static_cast<int>(x);
            }
        }
        return -1;
    }
    int FirstInColumn(uint32_t x, uint32_t argb) const {
        for (uint32_t y = 0; y < 480; ++y) {
            if (Lit(mFrame.Pixel(x, y), argb)) {
                return static_cast<int>(y);
            }
        }
        return -1;
    }
    std::vector<int> LitRows(uint32_t x, uint32_t from, uint32_t to) const {
        std::vector<int> rows;
        for (uint32_t y = from; y < to; ++y) {
            // Compares with exact black, so a row counts however faintly it is lit and whatever
            // its colour.
            if (mFrame.Pixel(x, y) != kBlack) {
                rows.push_back(static_cast<int>(y));
            }
        }
        return rows;
    }

    // Members are built in this order and destroyed in reverse. The reticle takes a reference to
    // the world and the world points to the soldier, so each must be declared after what it refers
    // to.
    TsUIFrame mFrame;
    HudTestHuman mSoldier;
    HudTestWorld mWorld;
    OruHudReticle mReticle{mWorld};
};

TEST_F(HudReticleTest, ThePipsTravelWithTheSpreadAndLessUnderAWiderView) {
    Frame(0.0f, false, "rifle_settled");
    EXPECT_EQ(mReticle.GetMode(), OruHudReticle::kModeFirearm);
    EXPECT_PRED2(HudNear, mFrame.Pixel(320, 240), kRed) << "the rifle's own dot";
    // The pips' outer edges 6 + 8 design pixels from the centre.
    const int left = FirstInRow(240, kGreen);
    const int top = FirstInColumn(320, kGreen);
    EXPECT_NEAR(left, 306, 1) << "the left pip at the base offset";
    EXPECT_NEAR(top, 226, 1) << "the top pip at the base offset";

    // The mesh corners at zero spread serve as the reference, as they show the travel without the
    // rounding to whole pixels.
    const float leftEdge = Corner(1, true);
    const float topEdge = Corner(2, false);

    // Spread 0.5 of a pip travel of 20 at the default view: 10 design pixels out. An edge that
    // lands on a pixel centre may light the pixel on either side.
    Frame(0.5f, false, "rifle_spread");
    EXPECT_NEAR(Corner(1, true), leftEdge - 10.0f, 1e-3f);
    EXPECT_NEAR(Corner(2, false), topEdge - 10.0f, 1e-3f);
    EXPECT_NEAR(FirstInRow(240, kGreen), left - 10, 1);
    EXPECT_NEAR(FirstInColumn(320, kGreen), top - 10, 1);
    // Doubles the default view angle, so the same spread of 0.5 gives 10 / 2 = 5 design pixels of
    // travel.
    mWorld.mFov = 2.0f * kHalfPi;
    Frame(0.5f, false, "rifle_spread_wide_view");
    EXPECT_NEAR(Corner(1, true), leftEdge - 5.0f, 1e-3f) << "twice the view, half the travel";
    EXPECT_NEAR(Corner(2, false), topEdge - 5.0f, 1e-3f);
    EXPECT_NEAR(FirstInRow(240, kGreen), left - 5, 1);
    EXPECT_NEAR(FirstInColumn(320, kGreen), top - 5, 1);
}

TEST_F(HudReticleTest, AThrownItemShowsItsCellWithoutPipsAndTheRifleComesBackWithItsArt) {
    Frame(0.0f, false, "rifle");
    const int pip = FirstInRow(240, kGreen);
    mSoldier.mSlot = 1;
    Frame(0.3f, false, "thrown");
    EXPECT_EQ(mReticle.GetMode(), OruHudReticle::kModeThrown);
    EXPECT_EQ(FirstInRow(240, kGreen), -1) << "no pips";
    // The 32-pixel cell is centred on column 320 and so covers 304 to 335. That is why 335 is
    // still blue below and 337 is black.
    EXPECT_EQ(FirstInRow(240, kBlue), 304) << "the 32 x 32 cell round the centre";
    EXPECT_PRED2(HudNear, mFrame.Pixel(335, 255), kBlue);
    EXPECT_EQ(mFrame.Pixel(337, 240), kBlack);
    mSoldier.mSlot = 0;
    Frame(0.0f, false, "rifle_again");
    EXPECT_PRED2(HudNear, mFrame.Pixel(320, 240), kRed);
    EXPECT_EQ(FirstInRow(240, kGreen), pip);
}

TEST_F(HudReticleTest, TheRangefinderDrawsItsLinesAndNeverFollowsTheAimPoint) {
    // The projected aim point is given in fractions of the screen: 0.75 x 640 = 480 across and
    // 0.25 x 480 = 120 down.
    mWorld.mAimValid = true;
    mWorld.mProjected[0] = 0.75f;
    mWorld.mProjected[1] = 0.25f;
    Frame(0.0f, false, "rifle_aim_point");
    EXPECT_PRED2(HudNear, mFrame.Pixel(480, 120), kRed) << "a rifle's reticle follows the aim point";

    HandHeldItemFile* item = mData->GetHandHeldItem(mSoldier.mInventory.GetItemId(2));
    ASSERT_NE(item, nullptr);
    // Type 0 makes the item in slot 2 a rangefinder. The aim point stays valid, so the black pixel
    // at 480, 120 shows that this mode ignores it.
    item->mType = 0;
    mSoldier.mSlot = 2;
    Frame(0.0f, false, "rangefinder");
    EXPECT_EQ(mReticle.GetMode(), OruHudReticle::kModeRangefinder);
    EXPECT_EQ(mFrame.Pixel(480, 120), kBlack);
    // One line at design lines 225.5 and 252.5 from each edge, stopping short of the centre; a
    // two-pixel cross through the whole screen.
    EXPECT_EQ(LitRows(100, 200, 280), (std::vector<int>{226, 239, 240, 253}));
    EXPECT_EQ(LitRows(600, 200, 280), (std::vector<int>{226, 239, 240, 253}));
    // The searched rows end at 229, short of the cross at 239 and 240, so only the short line at
    // row 226 could be found here.
    EXPECT_EQ(LitRows(300, 200, 230), std::vector<int>{}) << "the short lines stop at column 260.5";
    EXPECT_NE(mFrame.Pixel(319, 20), kBlack);
    EXPECT_NE(mFrame.Pixel(320, 460), kBlack);
    EXPECT_EQ(mFrame.Pixel(318, 20), kBlack);
    EXPECT_EQ(mFrame.Pixel(321, 20), kBlack);
}

TEST_F(HudReticleTest, AWeaponOfMotionType5SwapsItsSightAsTheAimSettles) {
    Frame(0.0f, false, "rifle");
    const int pip = FirstInRow(240, kGreen);
    const float edge = Corner(1, true);
    mSoldier.mMotionType5 = true;
    Frame(0.0f, false, "sight_aiming");
    // Row 205 lies above the rifle's dot (rows 236 to 243) and above the top pip even at half
    // spread (216 to 223), so the sight alone can colour this pixel.
    EXPECT_PRED2(HudNear, mFrame.Pixel(320, 205), kYellow);
    Frame(0.0f, true, "sight_settled");
    EXPECT_PRED2(HudNear, mFrame.Pixel(320, 205), kMagenta);
    Frame(0.5f, false, "sight_aiming_again");
    EXPECT_PRED2(HudNear, mFrame.Pixel(320, 205), kYellow);
    EXPECT_FLOAT_EQ(Corner(1, true), edge - 10.0f) << "whole design pixels of travel";
    EXPECT_NEAR(FirstInRow(240, kGreen), pip - 10, 1);
}

TEST_F(HudReticleTest, AFriendUnderTheReticleTakesTheFriendColourEvenUnderNightVision) {
    mWorld.mReticleColor.SetFromBytes(255, 214, 17, 255);
    // Build is called again because SetUp had already built the reticle before this colour was
    // set.
    mReticle.Build();
    Frame(0.0f, false, "colour");
    // Column 310 lies inside the left pip, which covers 306 to 313 at zero spread.
    EXPECT_PRED2(HudNear, mFrame.Pixel(310, 240), HudTinted(kGreen, 255, 214, 17));
    mWorld.mNight = true;
    Frame(0.0f, false, "night");
    EXPECT_PRED2(HudNear, mFrame.Pixel(310, 240), kGreen);
    // Night vision stays on here, so the friend colour has to win over the plain green just seen.
    mWorld.mFriend = true;
    Frame(0.0f, false, "friend_at_night");
    EXPECT_PRED2(HudNear, mFrame.Pixel(310, 240), HudTinted(kGreen, 160, 200, 255));
    mWorld.mFriend = false;
    mWorld.mNight = false;
    Frame(0.0f, false, "colour_again");
    EXPECT_PRED2(HudNear, mFrame.Pixel(310, 240), HudTinted(kGreen, 255, 214, 17));
}

TEST_F(HudReticleTest, WithoutAViewedSoldierOrWhileCarriedTheReticleDrawsNothing) {
    mWorld.mViewed = -1;
    Frame(0.5f, false, "nobody");
    EXPECT_EQ(mReticle.GetMode(), OruHudReticle::kModeNone);
    EXPECT_FALSE(mReticle.IsEnabled());
    EXPECT_EQ(FirstInRow(240, kGreen), -1);
    EXPECT_EQ(mFrame.Pixel(320, 240), kBlack);
    mWorld.mViewed = 5;
    mSoldier.mAttached = true;
    Frame(0.5f, false, "attached");
    EXPECT_EQ(mFrame.Pixel(320, 240), kBlack);
    mSoldier.mAttached = false;
    // With the rifle still in slot 0, the device in use must take precedence over the firearm.
    mSoldier.mDeviceInSlot1 = true;
    Frame(0.5f, false, "device");
    EXPECT_EQ(mReticle.GetMode(), OruHudReticle::kModeDeviceInUse);
}

// One way to make the rifle's reticle unusable. The three values replace the right edge of the
// base cell, the pip's greatest offset and the texture name, and mWhat names the test and its
// dump.
struct HudBadReticleCase {
    const char* mWhat;
    float mBaseRight;
    float mPipMaxOffset;
    const char* mTexture;
};

class HudBadReticleTest : public HudReticleTest, public ::testing::WithParamInterface<HudBadReticleCase> {};

TEST_P(HudBadReticleTest, AGunsUnusableReticleIsLoggedAndTheDefaultCrossIsDrawn) {
    const HudBadReticleCase& c = GetParam();
    RifleData().mReticuleBase[2] = c.mBaseRight;
    RifleData().mReticulePipMaxOffset = c.mPipMaxOffset;
    RifleData().mReticuleTextureName = KvString(c.mTexture);
    // Clearing the log first makes sure that the message comes from the rebuild in the next Frame
    // and not from SetUp.
    mLog.Clear();
    Frame(0.5f, false, std::string("default_") + c.mWhat);
    EXPECT_TRUE(mLog.Contains("OruHudReticle::Rebuild - the reticle of ")) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("ar.gun")) << mLog.Text();
    EXPECT_PRED2(HudNear, mFrame.Pixel(320, 240), kYellow) << "the default cross";
    // At half spread the left pip's outer edge is at 320 - 6 - 0.5 x 20 - 8 = 296.
    EXPECT_NEAR(FirstInRow(240, kCyan), 296, 1) << "its pips 6 out, with 20 of travel at full spread";
}

// The rifle's texture is 64 wide, so a right edge of 80 leaves it, and a right edge of 0 equals
// the left one and leaves no width. Each row spoils a single value and keeps the others usable.
INSTANTIATE_TEST_SUITE_P(Keys, HudBadReticleTest,
                         ::testing::Values(HudBadReticleCase{"outside", 80.0f, 20.0f, "rifle_ret.kvb"},
                                           HudBadReticleCase{"empty", 0.0f, 20.0f, "rifle_ret.kvb"},
                                           HudBadReticleCase{"nan", 8.0f, std::nanf(""), "rifle_ret.kvb"},
                                           HudBadReticleCase{"no_texture", 8.0f, 20.0f, ""}),
                         [](const auto& test) { return std::string(test.param.mWhat); });

} // namespace
