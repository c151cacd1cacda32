#include "display/hud/weapon_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/files/inventory.h"
#include "data/files/kit_firearm.h"
#include "display/hud/hud_primitives.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/data/kit_test_fixture.h"
#include "testsupport/display/hud_test_world.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/render/recording_font_mgr.h"

namespace {

// Night vision is on while the test says so.
class HudNightSimulation final : public OruDefaultSimulationMgr {
public:
    HudNightSimulation() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~HudNightSimulation() { gIOruSimulationMgr = mPrevious; }
    HudNightSimulation(const HudNightSimulation&) = delete;
    HudNightSimulation& operator=(const HudNightSimulation&) = delete;
    bool IsViewedNightVisionOn() const override { return mOn; }

    bool mOn = false;

private:
    IOruSimulationMgr* mPrevious;
};

// "hud.kvb" of flat cells where the panel's art lies: the plate and the ammunition block white,
// plain frames green, selected frames blue, the fire-mode labels cyan. The rifle's icon is a
// magenta square in the middle of a clear picture, and so is the charge's.
std::vector<uint32_t> HudArt() {
    std::vector<uint32_t> art(256 * 256, 0u);
    const auto fill = [&art](int left, int top, int right, int bottom, uint32_t argb) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                art[static_cast<size_t>(y * 256 + x)] = argb;
            }
        }
    };
    fill(0, 208, 256, 256, kWhite);
    fill(0, 115, 52, 134, kGreen);
    fill(53, 115, 104, 134, kBlue);
    fill(105, 119, 137, 134, kGreen);
    fill(138, 119, 171, 134, kBlue);
    fill(0, 136, 58, 167, kCyan);
    return art;
}

std::vector<uint32_t> ItemIcon() {
    std::vector<uint32_t> icon(16 * 16, 0u);
    for (int y = 4; y < 12; ++y) {
        for (int x = 4; x < 12; ++x) {
            icon[static_cast<size_t>(y * 16 + x)] = kMagenta;
        }
    }
    return icon;
}

// At 640 x 480 and at twice that: every rectangle twice its size and twice as far from the
// bottom-right corner, which the sample points follow through the snapping.
class HudWeaponPanelTest : public KitTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    // A rifle in slot 0 and a charge in slot 3; slots 1 and 2 empty.
    HudWeaponPanelTest() {
        mInventory.AddFirearmById(0, Gun("ar.gun"), 3);
        mInventory.AddHandHeldItemByName(3, KvFileName("charge.itm"), 2);
    }
    void SetUp() override {
        std::string error;
        mWidth = 640 * GetParam();
        mHeight = 480 * GetParam();
        ASSERT_TRUE(mFrame.Open(mWidth, mHeight, &error)) << "no off-screen OpenGL renderer: " << error;
        mFrame.WriteTexture("hud.kvb", 256, 256, HudArt());
        mFrame.WriteTexture("ar.kvb", 16, 16, ItemIcon());
        mFrame.WriteTexture("charge.kvb", 16, 16, ItemIcon());
        mFrame.ScanSources();
    }

    void DrawFrame(const std::string& tag) {
        mFonts.mNormalized.clear();
        mFrame.BeginFrame();
        mPanel.Draw();
        mFrame.Dump("weapon_panel_" + std::to_string(mWidth) + "_" + tag);
    }
    // A pixel `fx`, `fy` of the way across the snapped layout rectangle (design pixels).
    uint32_t At(float left, float top, float right, float bottom, float fx, float fy) const {
        HudRect out;
        HudSnapRectBottomRight(out, HudDesignRect(left, top, right, bottom));
        const float x = (out.mLeft + (out.mRight - out.mLeft) * fx) * static_cast<float>(mWidth);
        const float y = (out.mTop + (out.mBottom - out.mTop) * fy) * static_cast<float>(mHeight);
        return mFrame.Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }
    uint32_t Plate() const { return At(470.5f, 418.5f, 639.5f, 466.5f, 0.6f, 0.1f); }
    uint32_t AmmoBlock() const { return At(432.5f, 418.5f, 471.5f, 466.5f, 0.5f, 0.5f); }
    uint32_t Label() const { return At(577.5f, 434.5f, 636.5f, 444.5f, 0.5f, 0.5f); }
    // A corner of the slot's frame that its icon leaves clear.
    uint32_t Frame(int slot) const {
        static const float kFrames[4][4] = {{473.5f, 443.5f, 524.5f, 462.5f},
                                            {523.5f, 443.5f, 574.5f, 462.5f},
                                            {573.5f, 445.5f, 604.5f, 462.5f},
                                            {603.5f, 445.5f, 636.5f, 462.5f}};
        const float* r = kFrames[slot];
        return At(r[0], r[1], r[2], r[3], 0.15f, 0.2f);
    }
    uint32_t RifleIconMiddle() const { return At(473.5f, 443.5f, 524.5f, 462.5f, 0.5f, 0.5f); }
    KitFirearm& Rifle() { return *dynamic_cast<KitFirearm*>(mInventory.GetItem(0)); }

    TsUIFrame mFrame;
    TsRecordingFontMgr mFonts;
    HudNightSimulation mSimulation;
    Inventory mInventory;
    OruHudWeaponPanel mPanel{[this] { return &mInventory; }};
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
};

INSTANTIATE_TEST_SUITE_P(Scales, HudWeaponPanelTest, ::testing::Values(1u, 2u));

TEST_P(HudWeaponPanelTest, TheSelectionDrawsFramesIconsAndLevelsInThePanelColours) {
    DrawFrame("unselected");
    EXPECT_EQ(Plate(), 0xFF000000u) << "nothing before the first selection";
    EXPECT_TRUE(mFonts.mNormalized.empty());

    mPanel.SetSelection(0, 0);
    DrawFrame("rifle");
    EXPECT_PRED2(HudNear, Plate(), HudTinted(kWhite, 242, 174, 93));
    EXPECT_PRED2(HudNear, AmmoBlock(), HudTinted(kWhite, 242, 174, 93)) << "a full magazine";
    EXPECT_PRED2(HudNear, Frame(0), HudTinted(kBlue, 242, 174, 93)) << "the selected large frame";
    EXPECT_PRED2(HudNear, Frame(1), HudTinted(kGreen, 242, 174, 93));
    EXPECT_PRED2(HudNear, Frame(2), HudTinted(kGreen, 242, 174, 93));
    EXPECT_PRED2(HudNear, Frame(3), HudTinted(kGreen, 242, 174, 93));
    EXPECT_PRED2(HudNear, RifleIconMiddle(), HudTinted(kMagenta, 242, 174, 93)) << "the rifle's icon";
    EXPECT_PRED2(HudNear, Label(), HudTinted(kCyan, 242, 174, 93));
    // The rounds with font 3 and the magazines with font 1, both at the whole scale.
    const auto rounds = mFonts.Find("30");
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(rounds[0].mFont, mFonts.GetFont(3));
    EXPECT_EQ(rounds[0].mScaleX, static_cast<float>(GetParam()));
    ASSERT_EQ(mFonts.Find("3").size(), 1u);
    EXPECT_EQ(mFonts.Find("3")[0].mArgb, 0xFFF2AE5Du) << "the magazines in the panel colour";
    EXPECT_EQ(mFonts.GetFont(3)->mScaleX, 1.0f) << "the font's own scale comes back";

    // The charge selected, no firearm: the small frame lights and the label goes.
    mPanel.SetSelection(3, -1);
    DrawFrame("charge");
    EXPECT_PRED2(HudNear, Frame(3), HudTinted(kBlue, 242, 174, 93)) << "the selected small frame";
    EXPECT_PRED2(HudNear, Frame(0), HudTinted(kGreen, 242, 174, 93));
    EXPECT_EQ(Label(), Plate()) << "no label without a firearm";
    EXPECT_EQ(mPanel.GetFireMode(), 2);

    // An empty rifle under night vision: everything green but the red block.
    for (int round = 0; round < 30; ++round) {
        Rifle().UseRound();
    }
    mPanel.SetSelection(0, 1);
    mSimulation.mOn = true;
    DrawFrame("night");
    EXPECT_PRED2(HudNear, Plate(), HudTinted(kWhite, 80, 204, 80));
    EXPECT_PRED2(HudNear, Frame(0), HudTinted(kBlue, 80, 204, 80));
    EXPECT_PRED2(HudNear, RifleIconMiddle(), HudTinted(kMagenta, 80, 204, 80));
    EXPECT_PRED2(HudNear, Label(), HudTinted(kCyan, 80, 204, 80));
    EXPECT_PRED2(HudNear, AmmoBlock(), kRed) << "an empty rifle";
}

TEST_P(HudWeaponPanelTest, TheToggleKeyHidesAndShowsAndAnUnchangedSelectionRebuildsNothing) {
    mPanel.SetSelection(0, 0);
    const uint32_t loads = mPanel.GetIconLoadCount();
    mPanel.SetSelection(0, 0);
    EXPECT_EQ(mPanel.GetIconLoadCount(), loads) << "the same selection twice";
    Rifle().UseRound();
    mPanel.SetSelection(0, 0);
    EXPECT_EQ(mPanel.GetIconLoadCount(), loads + 1) << "a round fired";

    const auto press = [this](bool down) {
        KvGameMessage* toggle = KvGameMessage::Create(kMsgID_ToggleWeaponPanel);
        toggle->AddBool(down);
        mPanel.HandleMessage(toggle);
        toggle->RemoveRef();
    };
    press(true);
    DrawFrame("hidden");
    EXPECT_EQ(Plate(), 0xFF000000u);
    press(false);
    EXPECT_FALSE(mPanel.IsVisible()) << "a release changes nothing";
    press(true);
    DrawFrame("shown");
    EXPECT_PRED2(HudNear, Plate(), HudTinted(kWhite, 242, 174, 93));

    // A slot, a fire mode and an inventory outside their tables draw plain frames and no label.
    mPanel.SetSelection(7, 9);
    DrawFrame("outside");
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_PRED2(HudNear, Frame(slot), HudTinted(kGreen, 242, 174, 93)) << "slot " << slot;
    }
    EXPECT_EQ(mPanel.GetFireMode(), 9);
}

TEST_P(HudWeaponPanelTest, WithoutAViewedSoldierThePanelDrawsNothing) {
    OruHudWeaponPanel panel([] { return static_cast<Inventory*>(nullptr); });
    panel.SetSelection(0, 0);
    mFrame.BeginFrame();
    panel.Draw();
    EXPECT_EQ(Plate(), 0xFF000000u);
    EXPECT_TRUE(mFonts.mNormalized.empty());
}

} // namespace
