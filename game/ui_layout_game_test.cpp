#include <cstdint>
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/ui_screen.h"

namespace {

// The real game drawing off-screen on a copy of the sample data: the UI manager fills its root
// from the sample "oru.res" when it starts, and every frame draws the screens that are open.
class UILayoutGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
    }
    // The screens named opened, as the menus open them, and a frame drawn.
    void StartAndDrawAFrame(std::initializer_list<const char*> screens) {
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruGameMgr->Start();
        for (const char* name : screens) {
            KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
            open->AddParam(KvUIStr::CreateWith(KvWString("")));
            open->AddParam(KvUIStr::CreateWith(KvWString(name)));
            open->AddBool(false);
            KvPostToLocalPlayer(open);
        }
        gOruGameMgr->Update();
        TsDumpFrame(*mRenderer, screens.size() > 0 ? "ui_layout" : "ui_layout_closed", true);
    }
    uint32_t Shown(uint32_t x, uint32_t y) const { return mRenderer->ReadPresentedPixel(x, y) & 0xFFFFFFu; }

    KvGLRenderer* mRenderer = nullptr;
};

// Each channel of the panel's grey times the tint's, as the device multiplies them, within one
// step of rounding.
void ExpectTinted(uint32_t shown, uint32_t grey, uint32_t tint, const char* what) {
    for (int shift : {16, 8, 0}) {
        const uint32_t expected = (grey * ((tint >> shift) & 0xFFu) + 127) / 255;
        const uint32_t got = (shown >> shift) & 0xFFu;
        EXPECT_LE(got > expected ? got - expected : expected - got, 1u)
            << what << ": channel " << shift << " is " << got << ", not " << expected;
    }
}

TEST_F(UILayoutGameTest, TheSampleScreensAreInTheTreeAsTheToolWroteThem) {
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    ASSERT_NE(gOruUIMgr, nullptr);
    EXPECT_FALSE(mLog.Contains("could not load")) << mLog.Text();
    KvRootContainer* root = gOruUIMgr->GetRootContainer();
    ASSERT_NE(root, nullptr);
    const struct {
        const char* name;
        uint8_t type;
        int32_t x, y;
    } screens[] = {{"MAIN", 44, 40, 60},
                   {"GALLERY", 1, 220, 60},
                   {"OPTIONS", 38, 0, 0},
                   {"TRAINING", 46, 40, 60},
                   {"SINGLE_SETUP", 49, 40, 60},
                   {"NEW_CAMPAIGN", 50, 40, 60},
                   {"CAMPAIGN_MISSION", 51, 40, 60}};
    // The menu and the gallery of controls, the intro and multiplayer screens with the server
    // settings, the sample dialog, the notices, the joining screens with their two dialogs, the
    // quick mission, the saved games and their question, the briefing, the loading screen, the
    // debriefing with its quit choices, the options with their chat and key dialogs, the four
    // campaign and training screens with their question, the escape menus with their questions,
    // the multiplayer statistics with the name dialog and the notice (the server settings' as
    // well), the server settings' load dialog, the replay list with the replay's name question,
    // and the console, the chat bar and the credits.
    ASSERT_EQ(root->GetChildCount(), 47);
    EXPECT_EQ(root->FindChildA("DIALOG")->GetUIType(), 26);
    EXPECT_EQ(root->FindChildA("ACTION_INFO")->GetUIType(), 26);
    EXPECT_EQ(root->FindChildA("DIALOG_EDIT")->GetUIType(), 26);
    EXPECT_NE(dynamic_cast<UIScreen*>(root->FindChildA("MAIN")), nullptr);
    EXPECT_NE(dynamic_cast<UIScreen*>(root->FindChildA("OPTIONS")), nullptr);
    for (const auto& k : screens) {
        KvContainer* screen = root->FindChildA(k.name) ? root->FindChildA(k.name)->AsContainer() : nullptr;
        ASSERT_NE(screen, nullptr) << k.name;
        EXPECT_EQ(screen->GetUIType(), k.type) << k.name;
        EXPECT_EQ(screen->GetX(), k.x) << k.name;
        EXPECT_EQ(screen->GetY(), k.y) << k.name;
        ASSERT_NE(screen->GetMesh(), nullptr) << k.name << " has its quad";
        KvComponent* title = screen->FindChildA("TITLE");
        ASSERT_NE(title, nullptr) << k.name;
        EXPECT_EQ(title->GetX(), k.x + 20) << k.name << " lays its title out inside it";
        EXPECT_EQ(title->GetY(), k.y + 20) << k.name;
    }
}

// The panel texture is rings of grey, 238 at its outer ring, which its 16-bit palette keeps in
// five bits a channel (232); each screen tints it with its own colour, and the title bar shows
// the panel's top rows untinted.
TEST_F(UILayoutGameTest, AFrameShowsBothScreensTintedAndTheirTitlesOverThem) {
    ASSERT_NO_FATAL_FAILURE(StartAndDrawAFrame({"MAIN", "GALLERY"}));
    constexpr uint32_t kOuterRing = 232;
    const uint32_t background = Shown(320, 10);
    const struct {
        const char* what;
        uint32_t x, y;
        uint32_t grey, tint;
    } cases[] = {
        // The outer ring, at the left edge half way down each screen.
        {"MAIN's left edge", 45, 240, kOuterRing, 0x4080FF},
        {"GALLERY's left edge, over MAIN", 225, 240, kOuterRing, 0xFFBF40},
        // The title's frame is the panel's top four rows: its top row is the outer ring.
        {"MAIN's title, top row", 170, 82, kOuterRing, 0xFFFFFF},
        {"GALLERY's title, top row", 350, 82, kOuterRing, 0xFFFFFF},
    };
    for (const auto& k : cases) {
        const uint32_t shown = Shown(k.x, k.y);
        EXPECT_NE(shown, background) << k.what;
        ExpectTinted(shown, k.grey, k.tint, k.what);
    }
    // Outside the screens the frame shows what it did without them.
    EXPECT_EQ(Shown(20, 240), background);
    EXPECT_EQ(Shown(540, 240), background) << "right of GALLERY";
    EXPECT_EQ(Shown(620, 470), background);
}

// No menu screen shows before one is opened: a mission's world is not covered by menus nobody
// opened.
TEST_F(UILayoutGameTest, BeforeAnyScreenIsOpenedTheFrameShowsNoneOfThem) {
    ASSERT_NO_FATAL_FAILURE(StartAndDrawAFrame({}));
    EXPECT_TRUE(gOruUIMgr->GetRootContainer()->GetOpenScreens().empty());
    const uint32_t background = Shown(320, 10);
    for (const auto& [x, y] :
         {std::pair<uint32_t, uint32_t>{45, 240}, {170, 82}, {260, 240}, {350, 82}, {470, 400}}) {
        EXPECT_EQ(Shown(x, y), background) << x << ", " << y;
    }
}

} // namespace
