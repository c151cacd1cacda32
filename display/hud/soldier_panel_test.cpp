/*
 * Checks the soldier panel by drawing it into an off-screen frame and reading pixels back. Atlas
 * cells have flat colours, so a sampled pixel tells both which cell a quad uses and how it is
 * tinted. The panel fixture holds a fake world whose soldiers the tests alter between frames; a
 * change shows only after the next DrawFrame, and At reads the frame last drawn. Orders and key
 * presses go straight to the panel's handlers. The name cases at the end open no frame and check
 * the text alone.
 */
#include "display/hud/soldier_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/hud/hud_primitives.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/display/hud_test_world.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/render/recording_font_mgr.h"

namespace {

// "hud.kvb" in flat cells: the plate and the standing icons white, the icons of a soldier down
// cyan, the frames green; each order's "go" cell cyan and its "stop" cell magenta.
std::vector<uint32_t> PanelArt() {
    // The soldier cells are as large as the quads they fill: the viewed soldier's spans 60 to 86
    // by 136 to 175, or 26 by 39, like his design rectangle. The middle of a quad thus lands well
    // inside one colour.
    HudTestArt art(256, 256);
    art.Fill(0, 208, 208, 256, kWhite)
        .Fill(0, 88, 25, 113, kGreen)
        .Fill(27, 90, 43, 111, kWhite)
        .Fill(45, 88, 61, 113, kCyan)
        .Fill(60, 136, 86, 175, kWhite)
        .Fill(88, 136, 114, 175, kCyan);
    for (uint32_t left : {0u, 59u, 119u}) {
        art.Fill(left, 20, left + 29, 42, kCyan);
    }
    for (uint32_t left : {29u, 89u, 149u}) {
        art.Fill(left, 20, left + 30, 42, kMagenta);
    }
    return art.Pixels();
}

// The design rectangles of the panel's quads: plate, two frames, member slots 2 and 1, the
// viewed soldier, the formation, movement and combat orders.
const float kQuadRects[9][4] = {
    {-0.5f, 418.5f, 206.5f, 466.5f},  {106.5f, 438.5f, 130.5f, 461.5f}, {136.5f, 438.5f, 160.5f, 461.5f},
    {110.5f, 439.5f, 126.5f, 460.5f}, {140.5f, 439.5f, 156.5f, 460.5f}, {172.5f, 422.5f, 198.5f, 461.5f},
    {2.5f, 438.5f, 32.5f, 460.5f},    {36.5f, 438.5f, 66.5f, 460.5f},   {69.5f, 438.5f, 99.5f, 460.5f},
};
// Indexes into kQuadRects. The second member precedes the first because the list holds slot 2
// ahead of slot 1; kFrame is the right-hand frame, the one behind the first member's icon.
constexpr int kPlate = 0;
constexpr int kFrame = 2;
constexpr int kSecondMember = 3;
constexpr int kFirstMember = 4;
constexpr int kViewed = 5;
constexpr int kFormation = 6;
constexpr int kMovement = 7;
constexpr int kCombat = 8;

// Puts the fire team third and the order's value fourth, after two zero fields. The caller holds
// the returned reference and must drop it with RemoveRef once the handler has run.
KvGameMessage* Order(uint16_t id, uint32_t fireTeam, int32_t value) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddULong(0);
    message->AddULong(0);
    message->AddULong(fireTeam);
    message->AddInt(value);
    return message;
}

// At 640 x 480 and at twice that, where every rectangle is twice as big and as far from the
// bottom-left corner.
class HudSoldierPanelTest : public ::testing::TestWithParam<uint32_t> {
protected:
    // Soldiers 10 to 13 all exist in the world, yet the team lists only the first three; 13 waits
    // for the step that makes it four. With 10 viewed, slots 1 and 2 show 11 and 12.
    HudSoldierPanelTest() {
        for (int32_t i = 0; i < 4; ++i) {
            mMembers[i].mMember = i;
            mWorld.mHumans[10 + i] = &mMembers[i];
        }
        mMembers[0].mName = KvWString("Sgt Baker");
        mWorld.mTeam = {10, 11, 12};
        mWorld.mViewed = 10;
    }
    void SetUp() override {
        std::string error;
        mWidth = 640 * GetParam();
        mHeight = 480 * GetParam();
        ASSERT_TRUE(mFrame.Open(mWidth, mHeight, &error)) << "no off-screen OpenGL renderer: " << error;
        mFrame.WriteTexture("hud.kvb", 256, 256, PanelArt());
        mFrame.ScanSources();
    }
    void DrawFrame(const std::string& tag) {
        // Recorded text is dropped first, so a later Find or empty check speaks of this frame
        // alone.
        mFonts.mNormalized.clear();
        mFrame.BeginFrame();
        mPanel.Draw();
        mFrame.Dump("soldier_panel_" + std::to_string(mWidth) + "_" + tag);
    }
    // The middle of a quad's snapped rectangle.
    uint32_t At(int quad) const {
        HudRect out;
        const float* r = kQuadRects[quad];
        HudSnapRectBottomLeft(out, HudDesignRect(r[0], r[1], r[2], r[3]));
        // The plate and the frames are sampled where no icon lies on them.
        const float fx = quad == kFrame ? 0.08f : 0.5f;
        // In design units the plate is read near column 103, row 423, above the order icons that
        // begin at row 438.5. The frame is read near column 138.4, left of its icon, which begins
        // at 140.5.
        const float fy = quad == kPlate ? 0.1f : 0.5f;
        const float x = (out.mLeft + (out.mRight - out.mLeft) * fx) * static_cast<float>(mWidth);
        const float y = (out.mTop + (out.mBottom - out.mTop) * fy) * static_cast<float>(mHeight);
        return mFrame.Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }

    TsUIFrame mFrame;
    TsRecordingMessageMgr mMessages;
    TsRecordingFontMgr mFonts;
    HudTestHuman mMembers[4];
    HudTestWorld mWorld;
    OruHudSoldierPanel mPanel{mWorld};
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
};

INSTANTIATE_TEST_SUITE_P(Scales, HudSoldierPanelTest, ::testing::Values(1u, 2u));

// Each expectation names the cell first and the tint second: orange for a fit soldier, yellow for
// a wounded one, red for a dead one. Posture picks the cell and condition the tint, independently,
// so a dead soldier with posture 0 keeps the standing icon.
TEST_P(HudSoldierPanelTest, TheFireTeamShowsByPostureAndConditionAndOnlyTheLocalTeamsOrdersChangeIcons) {
    mMembers[1].mPosture = 1;
    mMembers[1].mWounded = true;
    mMembers[2].mDead = true;
    DrawFrame("team");
    EXPECT_PRED2(HudNear, At(kPlate), HudTinted(kWhite, 242, 174, 93));
    EXPECT_PRED2(HudNear, At(kFrame), HudTinted(kGreen, 242, 174, 93));
    EXPECT_PRED2(HudNear, At(kViewed), HudTinted(kWhite, 242, 174, 93)) << "the viewed soldier stands";
    EXPECT_PRED2(HudNear, At(kFirstMember), HudTinted(kCyan, 255, 255, 0)) << "crouched and wounded";
    EXPECT_PRED2(HudNear, At(kSecondMember), HudTinted(kWhite, 255, 0, 0)) << "standing and dead";
    // Before any order the formation icon shows its stop cell and the other two their go cells.
    // The accepted orders below flip all three, which makes each change visible.
    EXPECT_PRED2(HudNear, At(kFormation), HudTinted(kMagenta, 242, 174, 93));
    EXPECT_PRED2(HudNear, At(kMovement), HudTinted(kCyan, 242, 174, 93));
    EXPECT_PRED2(HudNear, At(kCombat), HudTinted(kCyan, 242, 174, 93));
    EXPECT_EQ(mMessages.RegisteredIds(&mPanel), (std::vector<uint16_t>{411, 24, 474, 418, 417, 464}))
        << "the first frame registers the panel";

    // Another fire team's orders, and any before the local team is known, change nothing.
    const auto order = [this](uint16_t id, uint32_t team, int32_t value) {
        KvGameMessage* message = Order(id, team, value);
        if (id == kMsgID_OrderCombatROE) {
            mPanel.HandleCombatROE(message);
        } else if (id == kMsgID_OrderMovementROE) {
            mPanel.HandleMovementROE(message);
        } else {
            mPanel.HandleFormation(message);
        }
        message->RemoveRef();
    };
    // Both refused orders carry 0, the value that turns these icons magenta further down, so one
    // let through would be seen. The movement order names team 0, the local team, and is refused
    // only because that team is unknown at the time.
    order(kMsgID_OrderCombatROE, 1, 0);
    mWorld.mLocalTeamKnown = false;
    order(kMsgID_OrderMovementROE, 0, 0);
    mWorld.mLocalTeamKnown = true;
    DrawFrame("other_team");
    EXPECT_PRED2(HudNear, At(kCombat), HudTinted(kCyan, 242, 174, 93));
    EXPECT_PRED2(HudNear, At(kMovement), HudTinted(kCyan, 242, 174, 93));
    order(kMsgID_OrderCombatROE, 0, 0);
    order(kMsgID_OrderMovementROE, 0, 0);
    order(kMsgID_OrderFormationROE, 0, 2);
    DrawFrame("orders");
    EXPECT_PRED2(HudNear, At(kCombat), HudTinted(kMagenta, 242, 174, 93)) << "recon";
    EXPECT_PRED2(HudNear, At(kMovement), HudTinted(kMagenta, 242, 174, 93)) << "hold";
    EXPECT_PRED2(HudNear, At(kFormation), HudTinted(kCyan, 242, 174, 93));

    // Night vision: all nine quads green at once, the members by their condition still.
    mWorld.mNight = true;
    DrawFrame("night");
    const KvColorMesh& mesh = mPanel.GetMesh();
    // Quads 3 and 4 are left out because their tint follows the members' condition. A quad has
    // four vertices, so quad 5 is read at vertex 20; 0xFF50CC50 is opaque 80, 204, 80.
    for (uint32_t quad : {0u, 1u, 2u, 5u, 6u, 7u, 8u}) {
        EXPECT_EQ(mesh.GetPackedColor(4 * quad), 0xFF50CC50u) << "quad " << quad;
    }
    EXPECT_PRED2(HudNear, At(kPlate), HudTinted(kWhite, 80, 204, 80));
    EXPECT_PRED2(HudNear, At(kCombat), HudTinted(kMagenta, 80, 204, 80));
    EXPECT_PRED2(HudNear, At(kFirstMember), HudTinted(kCyan, 255, 255, 0));
    mMembers[1].mWounded = false;
    DrawFrame("night_healed");
    EXPECT_PRED2(HudNear, At(kFirstMember), HudTinted(kCyan, 80, 204, 80));

    // A team of four: the fourth's posture is kept, shown nowhere.
    mWorld.mTeam.push_back(13);
    mMembers[3].mPosture = 2;
    DrawFrame("four");
    EXPECT_TRUE(mPanel.IsMemberDown(3));
    EXPECT_PRED2(HudNear, At(kViewed), HudTinted(kWhite, 80, 204, 80)) << "still his own icon";
}

TEST_P(HudSoldierPanelTest, ThePanelFollowsTheViewedSoldierFromAnyPlaceInHisTeam) {
    // The third of the team is viewed: his own icon, then the first and second after him.
    mWorld.mViewed = 12;
    // The slots wrap round the team list 10, 11, 12: with 12 viewed, slot 1 is soldier 10, wounded
    // but standing, and slot 2 is soldier 11, whose posture 2 uses the same cell as posture 1.
    mMembers[2].mPosture = 1;
    mMembers[1].mPosture = 2;
    mMembers[0].mWounded = true;
    DrawFrame("third");
    EXPECT_PRED2(HudNear, At(kViewed), HudTinted(kCyan, 242, 174, 93));
    EXPECT_PRED2(HudNear, At(kFirstMember), HudTinted(kWhite, 255, 255, 0));
    EXPECT_PRED2(HudNear, At(kSecondMember), HudTinted(kCyan, 242, 174, 93));

    // A listed member whose soldier is gone leaves his slot empty: its frame shows through.
    mWorld.mHumans.erase(11);
    DrawFrame("gone");
    EXPECT_PRED2(HudNear, At(kSecondMember), HudTinted(kGreen, 242, 174, 93));

    // Nobody viewed: nothing drawn, no text.
    mWorld.mViewed = -1;
    OruHudSoldierPanel empty(mWorld);
    mFonts.mNormalized.clear();
    mFrame.BeginFrame();
    empty.Draw();
    EXPECT_EQ(At(kPlate), kBlack);
    EXPECT_TRUE(mFonts.mNormalized.empty());
}

TEST_P(HudSoldierPanelTest, TheToggleKeyAndTheCommandScreenHideThePanelWhileItsIconsKeepUp) {
    const auto press = [this](bool down) {
        KvGameMessage* toggle = KvGameMessage::Create(kMsgID_ToggleSoldierPanel);
        toggle->AddBool(down);
        mPanel.ProcessMessage(toggle);
        toggle->RemoveRef();
    };
    DrawFrame("shown");
    ASSERT_PRED2(HudNear, At(kPlate), HudTinted(kWhite, 242, 174, 93));
    press(false);
    DrawFrame("released");
    EXPECT_PRED2(HudNear, At(kPlate), HudTinted(kWhite, 242, 174, 93)) << "a release changes nothing";
    press(true);
    DrawFrame("hidden");
    EXPECT_EQ(At(kPlate), kBlack);
    press(true);
    DrawFrame("again");
    EXPECT_PRED2(HudNear, At(kPlate), HudTinted(kWhite, 242, 174, 93));

    mWorld.mCommandMode = true;
    // Taken before the posture changes under the command screen. The count has to grow, since a
    // covered panel leaves no pixels that could prove the update.
    const uint32_t updates = mPanel.GetIconUpdateCount();
    mMembers[1].mPosture = 1;
    DrawFrame("command_mode");
    EXPECT_EQ(At(kPlate), kBlack);
    EXPECT_TRUE(mFonts.mNormalized.empty());
    EXPECT_GT(mPanel.GetIconUpdateCount(), updates) << "the icons follow the team under the screen";
    EXPECT_TRUE(mPanel.IsMemberDown(1));
    mWorld.mCommandMode = false;
    DrawFrame("after_command_mode");
    EXPECT_PRED2(HudNear, At(kFirstMember), HudTinted(kCyan, 242, 174, 93));
}

TEST_P(HudSoldierPanelTest, TheNameAndThePlaceAreDrawnInThePanelColourAtTheWholeScale) {
    mWorld.mPlace = KvWString("Yard");
    DrawFrame("texts");
    const auto name = mFonts.Find(" BAKER");
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0].mFont, mFonts.GetFont(1));
    EXPECT_EQ(name[0].mScaleX, static_cast<float>(GetParam()));
    EXPECT_EQ(name[0].mArgb, 0xFFF2AE5Du);
    // Right-aligned on design column 166 of the whole scale, measured at that scale.
    const float scale = static_cast<float>(GetParam());
    float measured = 0.0f;
    {
        const HudFontScale scaled(mFonts.GetFont(1), scale, scale);
        measured = mFonts.GetFont(1)->GetTextWidth(u" BAKER");
    }
    EXPECT_GT(measured, 0.0f);
    // The recorded position is a fraction of the width, so it is turned back into pixels: at 1280
    // the left edge plus the measured width must come to 332.
    EXPECT_FLOAT_EQ(name[0].mX * static_cast<float>(mWidth) + measured, scale * 166.0f);
    const auto place = mFonts.Find("Yard");
    ASSERT_EQ(place.size(), 1u);
    EXPECT_FLOAT_EQ(place[0].mX, 10.0f * scale / static_cast<float>(mWidth));
    EXPECT_EQ(mFonts.GetFont(1)->mScaleX, 1.0f) << "the font's own scale comes back";
}

// One full name, the state it is seen under and the text expected. In these cases mActivation
// matters only in multiplayer, where 0 gives the whole name, still in upper case.
struct HudNameCase {
    const char* mName;
    bool mMultiplayer;
    int32_t mActivation;
    const char* mShown;
};

class HudSoldierNameTest : public ::testing::TestWithParam<HudNameCase> {};

TEST_P(HudSoldierNameTest, TheShownNameFollowsTheGameAndTheSoldiersControl) {
    const HudNameCase& c = GetParam();
    TsRecordingMessageMgr messages;
    HudTestHuman soldier;
    soldier.mName = KvWString(c.mName);
    HudTestWorld world;
    world.mHumans[7] = &soldier;
    world.mMultiplayer = c.mMultiplayer;
    world.mActivation = c.mActivation;
    OruHudSoldierPanel panel(world);
    // This message alone must fetch the name: no frame is drawn before the text is checked.
    KvGameMessage* viewed = KvGameMessage::Create(kMsgID_ObservedObject);
    viewed->AddLong(7);
    panel.ProcessMessage(viewed);
    viewed->RemoveRef();
    EXPECT_EQ(panel.GetViewedId(), 7);
    EXPECT_EQ(panel.GetNameText(), KvWString(c.mShown));
}

// Only the first blank counts, so everything after Cpl survives, and the blank itself is kept. A
// name without a blank is shown whole, and an empty one stays empty.
INSTANTIATE_TEST_SUITE_P(Names, HudSoldierNameTest,
                         ::testing::Values(HudNameCase{"Sgt Baker", false, 1, " BAKER"},
                                           HudNameCase{"Sgt Baker", false, 0, " BAKER"},
                                           HudNameCase{"Sgt Baker", true, 1, " BAKER"},
                                           HudNameCase{"Sgt Baker", true, 0, "SGT BAKER"},
                                           HudNameCase{"Cpl de la Cruz", false, 1, " DE LA CRUZ"},
                                           HudNameCase{"Baker", false, 1, "BAKER"},
                                           HudNameCase{"", false, 1, ""}));

} // namespace
