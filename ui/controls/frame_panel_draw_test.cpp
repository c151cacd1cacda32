/*
 * Draws skinned controls through the real load and frame path and checks single pixels of the
 * result. Each piece of the test skin has its own colour, so a sampled pixel names the piece that
 * covers it, and samples set on either side of a boundary pin the layout to the pixel. A test
 * builds components in code, hands the screen to Load, looks the loaded ones up by name, shows
 * them, runs a frame and reads pixels with At. Besides the two frame panels it covers the chart,
 * card, state image and icon row controls that take their pictures from the same skin.
 */
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/ui/skin_draw_fixture.h"
#include "ui/controls/frame_panel.h"
#include "ui/controls/icon_rows.h"
#include "ui/controls/picture_card.h"
#include "ui/controls/state_image_text.h"
#include "ui/controls/stats_chart.h"
#include "ui/framework/text_component.h"

namespace {

// The skin "frames.kvb", 128 x 32: seventeen pieces, each of a colour of its own so that every
// piece on the screen tells which it is. Pieces 0-11 are 8 x 8 in a row; 12 and 15 are tabs
// 20 x 8, 13 and 14 tabs 8 x 20, 16 the centre. The nine-piece and eight-piece skins take the
// first pieces: corner 0, edges 1 and 2, centre 3.
constexpr uint32_t kFpColours[17] = {
    0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu,
    0xFFFF8000u, 0xFF80FF00u, 0xFF0080FFu, 0xFFFF0080u, 0xFF8000FFu, 0xFF00FF80u,
    0xFFC08040u, 0xFF40C080u, 0xFF8040C0u, 0xFFC0C040u, 0xFFFFFFFFu,
};
// Pixel rectangles in the texture, used twice: SetUp paints the cells from them and Skinned lists
// them as frames, so the two cannot drift apart. They must not overlap, and the tall tabs 13 and
// 14 reach down to 28 of the texture's 32 rows.
const KvUIRect kFpPieces[17] = {
    {0, 0, 8, 8},   {8, 0, 16, 8},   {16, 0, 24, 8},  {24, 0, 32, 8},  {32, 0, 40, 8},  {40, 0, 48, 8},
    {48, 0, 56, 8}, {56, 0, 64, 8},  {64, 0, 72, 8},  {72, 0, 80, 8},  {80, 0, 88, 8},  {88, 0, 96, 8},
    {0, 8, 20, 16}, {20, 8, 28, 28}, {28, 8, 36, 28}, {36, 8, 56, 16}, {56, 8, 64, 16},
};
// What a pixel reads where nothing was drawn. A frame's black centre over an empty screen reads
// the same, so only corners, edges or something white beneath can show that a frame is there.
constexpr uint32_t kFpNothing = kTsUIFrameBlack;
constexpr uint32_t kFpWhite = 0xFFFFFFFFu;

uint32_t FpColour(int piece) {
    return kFpColours[piece];
}

class UIFramePanelDrawTest : public TsSkinDrawTest {
protected:
    void SetUp() override {
        TsSkinDrawTest::SetUp();
        std::vector<TsSkinCell> cells;
        for (int i = 0; i < 17; ++i) {
            const KvUIRect& r = kFpPieces[i];
            cells.push_back({static_cast<uint32_t>(r.mLeft), static_cast<uint32_t>(r.mTop),
                             static_cast<uint32_t>(r.mRight), static_cast<uint32_t>(r.mBottom),
                             kFpColours[i]});
        }
        // A corner of any size up to 16, all of the corner's colour.
        cells.push_back({96, 0, 112, 16, kFpColours[0]});
        // The background 0xFF404040 is no piece's colour, so a sample that strays off its piece
        // fails its check.
        mFrame.WriteTexture("frames.kvb", 128, 32, TsSkinPicture(128, 32, 0xFF404040u, cells));
        mFrame.WriteTexture("white.kvb", 8, 8, TsSkinPicture(8, 8, kFpWhite, {}));
    }
    // A component of the type in the skin, its first `pieces` pieces (the corner `corner` wide
    // and high when given), tinted white.
    static std::unique_ptr<KvComponent> Skinned(uint8_t type, const char* name, int32_t x, int32_t y,
                                                int32_t w, int32_t h, size_t pieces, float corner = 0.0f) {
        std::unique_ptr<KvComponent> c = TsUIComponent(type, name, x, y, w, h);
        c->SetStateWord(KvComponent::kDefaultState);
        TsUIQuad(*c, "frames.kvb", 128.0f, 0xFFFFFFFFu);
        c->SetTextureSize(128.0f, 32.0f);
        // Entry 0 of the palette given to Load, which is white in the tests using this helper, so
        // the tint leaves the skin's colours as they are.
        c->AddColorListEntry(0);
        // Asking for fewer pieces than a control needs is how the short skins are made. A corner
        // of 8 is cut from the large cell as {96, 0, 104, 8}.
        for (size_t i = 0; i < pieces; ++i) {
            KvUIRect r = kFpPieces[i];
            if (i == 0 && corner > 0.0f) {
                r = {96.0f, 0.0f, 96.0f + corner, corner};
            }
            c->AddFrame(r);
        }
        return c;
    }
    // A white picture over the rectangle, to show what lies under a frame's see-through centre.
    static std::unique_ptr<KvComponent> White(const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
        std::unique_ptr<KvComponent> c = TsUIComponent(kUIType_Component, name, x, y, w, h);
        TsUIQuad(*c, "white.kvb", 8.0f, 0xFFFFFFFFu);
        c->AddFrame({0, 0, 8, 8});
        return c;
    }
    static void Show(KvComponent& c) { c.SetVisible(true); }
};

// The panel covers 10 to 210 by 20 to 120, so with a 16-pixel corner its right column starts at
// 194 and its bottom row at 104. The samples sit on those limits: (25, 50) is the last column of
// the left edge and (26, 36) the first pixel of the centre, while (193, 103) is the centre's last
// pixel and (194, 50) the first column of the right edge.
TEST_F(UIFramePanelDrawTest, ANinePiecePanelFramesItsRectangleOverItsLinesWithTheLastReadCorner) {
    auto screen = Screen();
    // Its lines listed last among its children, white under the whole panel.
    auto panel = Skinned(kUIType_FramePanel, "PANEL", 10, 20, 200, 100, 4, 16.0f);
    // Lands at 70 to 90 by 60 to 80 and must come out pure white at (75, 65), which shows that
    // ordinary children are drawn over the centre and not dimmed by it.
    panel->AddChild(White("TOP", 60, 40, 20, 20));
    panel->AddChild(White("LINES", 0, 0, 200, 100));
    screen->AddChild(std::move(panel));
    ASSERT_NO_FATAL_FAILURE(Load(std::move(screen), {kFpWhite}));
    Show(*Find(u"PANEL"));
    Frame(20, "frame_panel");
    // The centre black at 0.8 over the white lines: a fifth of white.
    const uint32_t dim = 0xFF333333u;
    // 255 * 0.2 is 51, or 0x33. The same grey also proves the drawing order: white lines drawn
    // after the frame would read full white.
    const struct {
        int32_t x, y;
        uint32_t rgb;
    } checks[] = {
        {12, 22, FpColour(0)},   {207, 22, FpColour(0)},  {12, 117, FpColour(0)}, {207, 117, FpColour(0)},
        {100, 22, FpColour(1)},  {100, 117, FpColour(1)}, {12, 70, FpColour(2)},  {207, 70, FpColour(2)},
        {26, 36, dim},           {193, 103, dim},         {25, 50, FpColour(2)},  {194, 50, FpColour(2)},
        {100, 104, FpColour(1)}, {75, 65, kFpWhite},      {5, 10, kFpNothing},
    };
    for (const auto& c : checks) {
        // The centre is a blend, so the alpha byte is masked off and the colour alone compared.
        EXPECT_EQ(At(c.x, c.y) & 0xFFFFFFu, c.rgb & 0xFFFFFFu) << c.x << "," << c.y;
    }
}

// Both panels are read before either is drawn, so the 8-pixel corner of SECOND also applies to
// FIRST. In each, x + 4 lies in the corner and x + 12 in the top edge; with FIRST's own 16-pixel
// corner, x + 12 would still be corner.
TEST_F(UIFramePanelDrawTest, TwoPanelsDrawWithTheCornerOfTheOneReadLast) {
    auto screen = Screen();
    screen->AddChild(Skinned(kUIType_FramePanel, "FIRST", 10, 20, 100, 60, 4, 16.0f));
    screen->AddChild(Skinned(kUIType_FramePanel, "SECOND", 150, 20, 100, 60, 4, 8.0f));
    ASSERT_NO_FATAL_FAILURE(Load(std::move(screen), {kFpWhite}));
    Show(*Find(u"FIRST"));
    Show(*Find(u"SECOND"));
    Frame(20, "frame_panels_two");
    EXPECT_EQ(UIFramePanel::GetCornerWidth(), 8.0f);
    for (int32_t x : {10, 150}) {
        EXPECT_EQ(At(x + 4, 24), FpColour(0)) << x;
        EXPECT_EQ(At(x + 12, 24), FpColour(1)) << x << ": an 8-pixel corner, then the edge";
    }
}

// With 8-pixel corners on a 300 x 155 panel at (10, 20), the right column starts at 302 and the
// bottom row at 167. The top tab covers 112 to 132, the bottom one 208 to 228, and the side tabs
// run from 113 to 133. Samples are paired across those limits: 111 is still edge 4, 113 is the tab
// and 133 is edge 5.
TEST_F(UIFramePanelDrawTest, ATitledPanelPutsItsTabsAtItsFractionsAndMovesItsTitleOnlyMirrored) {
    auto screen = Screen();
    auto panel = Skinned(kUIType_TitledFramePanel, "TITLED", 10, 20, 300, 155, 17);
    panel->AddChild(TsUIComponent(kUIType_Text, "TITLE_TEXT", 40, 2, 100, 14));
    panel->AddChild(TsUIComponent(kUIType_Container, "LINES", 30, 30, 100, 40));
    screen->AddChild(std::move(panel));
    auto mirrored = Skinned(kUIType_TitledFramePanel, "MIRRORED", 10, 200, 100, 30, 17);
    // Set before Load, because CreateGraphics reads the flag once to decide whether the title and
    // lines move.
    mirrored->SetAlignment(UITitledFramePanel::kMirrorX, true);
    mirrored->AddChild(TsUIComponent(kUIType_Text, "TITLE_TEXT", 40, 2, 50, 14));
    mirrored->AddChild(TsUIComponent(kUIType_Container, "LINES", 30, 10, 40, 10));
    screen->AddChild(std::move(mirrored));
    ASSERT_NO_FATAL_FAILURE(Load(std::move(screen), {kFpWhite}));
    // No Show call comes before this: Read itself makes a titled panel visible.
    EXPECT_TRUE(Find(u"TITLED")->HasState(KvComponent::kVisible)) << "a titled panel shows once read";
    Frame(20, "frame_panel_titled");
    const struct {
        int32_t x, y;
        uint32_t rgb;
    } checks[] = {
        {113, 22, FpColour(12)},  {111, 22, FpColour(4)},   {133, 22, FpColour(5)},  {209, 170, FpColour(15)},
        {207, 170, FpColour(10)}, {229, 170, FpColour(11)}, {12, 114, FpColour(13)}, {12, 112, FpColour(6)},
        {12, 134, FpColour(8)},   {304, 114, FpColour(14)}, {304, 112, FpColour(7)}, {304, 134, FpColour(9)},
        {12, 22, FpColour(0)},    {305, 22, FpColour(1)},   {12, 170, FpColour(2)},  {305, 170, FpColour(3)},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(At(c.x, c.y), c.rgb) << c.x << "," << c.y;
    }
    auto* titled = Find(u"TITLED")->AsContainer();
    EXPECT_EQ(titled->FindChildA("TITLE_TEXT")->GetRelativeX(), 40) << "unmirrored, where the file put it";
    EXPECT_EQ(titled->FindChildA("LINES")->GetRelativeX(), 30);
    auto* other = Find(u"MIRRORED")->AsContainer();
    EXPECT_EQ(other->FindChildA("TITLE_TEXT")->GetRelativeX(), 10);
    // The panel's 10 plus the new offset of 10. The absolute position follows only because
    // UpdateLayout runs after the move.
    EXPECT_EQ(other->FindChildA("TITLE_TEXT")->GetX(), 20);
    EXPECT_TRUE(other->FindChildA("TITLE_TEXT")->HasAlignment(1));
    EXPECT_EQ(other->FindChildA("LINES")->GetRelativeX(), 4);
    // Mirrored left to right, the left tab is on the right.
    EXPECT_EQ(At(106, 200 + 18 + 2), FpColour(13));
}

// NINE has three rectangles where four are needed and TITLED sixteen where seventeen are, so
// UIFrameSkin returns an empty list and nothing is written. Corner samples such as (12, 22) and
// (102, 22) are the telling ones, as a black centre would also read kFpNothing.
TEST_F(UIFramePanelDrawTest, SkinsShortOfTheirLayoutDrawNoFrame) {
    auto screen = Screen();
    screen->AddChild(Skinned(kUIType_FramePanel, "NINE", 10, 20, 60, 40, 3));
    screen->AddChild(Skinned(kUIType_TitledFramePanel, "TITLED", 100, 20, 100, 60, 16));
    screen->AddChild(Skinned(kUIType_StatsChart, "CHART", 10, 100, 60, 40, 3));
    screen->AddChild(Skinned(kUIType_PictureCard, "CARD", 100, 100, 80, 80, 3));
    auto state = Skinned(kUIType_StateImageText, "STATE", 200, 100, 40, 20, 9);
    screen->AddChild(std::move(state));
    ASSERT_NO_FATAL_FAILURE(Load(std::move(screen), {kFpWhite}));
    // TITLED is not in this list because reading it already shows it.
    for (const char16_t* name : {u"NINE", u"CHART"}) {
        Show(*Find(name));
    }
    Frame(20, "frame_panel_short");
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{12, 22},
                                                                       {40, 40},
                                                                       {102, 22},
                                                                       {150, 50},
                                                                       {12, 102},
                                                                       {12 + 20, 102 + 30},
                                                                       {178, 102},
                                                                       {220, 110}}) {
        EXPECT_EQ(At(x, y), kFpNothing) << x << "," << y;
    }
}

// The chart draws two frames: its own at (100, 50), 40 x 20, and a panel moved from there by the
// offset, so starting at (120, 80). The panel's last pixel is (287, 191), with nothing at (288,
// 192) or (119, 79). The sample at (120, 60) is the small frame's black centre over an empty
// screen.
TEST_F(UIFramePanelDrawTest, AChartDrawsItsPanelAtItsOffsetAndReportsItselfClicked) {
    auto screen = Screen();
    screen->AddChild(Skinned(kUIType_StatsChart, "CHART", 100, 50, 40, 20, 4, 8.0f));
    auto plain = Skinned(kUIType_StatsChart, "PLAIN", 10, 10, 40, 20, 4, 8.0f);
    // Without a mesh of its own the chart makes no panel mesh either, which the check on PLAIN
    // below relies on.
    plain->SetHasMesh(false);
    screen->AddChild(std::move(plain));
    ASSERT_NO_FATAL_FAILURE(Load(std::move(screen), {kFpWhite}));
    auto* chart = dynamic_cast<UIStatsChart*>(Find(u"CHART"));
    ASSERT_NE(chart, nullptr);
    chart->SetPanelOffset(20, 30);
    Show(*chart);
    Frame(20, "stats_chart");
    const struct {
        int32_t x, y;
        uint32_t rgb;
    } checks[] = {
        {120, 80, FpColour(0)}, {287, 80, FpColour(0)},  {120, 191, FpColour(0)}, {287, 191, FpColour(0)},
        {200, 80, FpColour(1)}, {120, 130, FpColour(2)}, {288, 192, kFpNothing},  {119, 79, kFpNothing},
        {102, 52, FpColour(0)}, {120, 52, FpColour(1)},  {120, 60, kFpNothing},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(At(c.x, c.y), c.rgb) << c.x << "," << c.y;
    }
    EXPECT_EQ(chart->GetStats(), nullptr) << "a chart without STATS";
    EXPECT_EQ(chart->GetWText(), nullptr);
    EXPECT_EQ(dynamic_cast<UIStatsChart*>(Find(u"PLAIN"))->GetPanelMesh(), nullptr);

    // A click on its own area: the parent hears the chart activated.
    struct Owner : KvContainer {
        // Keeps the component carried in parameter 0, so the test can tell who was activated and
        // not merely that something was. Other messages are dropped.
        void ProcessMessage(KvGameMessage* message) override {
            if (message->GetId() == kMsgID_Activated) {
                mActivated = KvUIComponentParam(message, 0);
            }
        }
        KvComponent* mActivated = nullptr;
    } owner;
    auto loose = std::make_unique<UIStatsChart>();
    // Taken before the move: the owner holds the chart from then on, and this pointer is good for
    // as long as the owner is.
    UIStatsChart* clicked = loose.get();
    owner.AddChild(std::move(loose));
    KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
    click->AddParam(KvUIStr::CreateWith(KvWString("ROOT")));
    click->AddBool(false);
    click->AddBool(true);
    TsDeliver(*clicked, click);
    EXPECT_EQ(owner.mActivated, clicked);
}

TEST_F(UIFramePanelDrawTest, ACardsPictureIsMadeOnceAndGoesWhenAMissionLoads) {
    TsRecordingMessageMgr messages;
    // With pass-through on, the state change posted further down reaches the card and is not
    // merely recorded.
    messages.SetPassThrough(true);
    auto screen = Screen();
    screen->AddChild(Skinned(kUIType_PictureCard, "CARD", 40, 100, 120, 90, 4, 8.0f));
    ASSERT_NO_FATAL_FAILURE(Load(std::move(screen), {kFpWhite}));
    // Looked up by name after loading, since the screen was moved into Load.
    auto* card = dynamic_cast<UIPictureCard*>(Find(u"CARD"));
    ASSERT_NE(card, nullptr);
    card->SetVisible(true);
    KvColorMesh* picture = card->GetPictureMesh();
    ASSERT_NE(picture, nullptr);
    // Showing a card that is already visible must neither make a second picture nor replace the
    // first, hence the comparison of pointers.
    card->SetVisible(true);
    EXPECT_EQ(card->GetPictureMesh(), picture) << "shown twice, one picture";
    Frame(20, "picture_card");
    // The picture from (42, 102), its top and left under the frame's 8-pixel pieces.
    EXPECT_EQ(At(48, 108), kFpWhite) << "the untextured picture";
    // The picture is 64 pixels each way: from (42, 102) its last pixel is (105, 165), and column
    // 106 and row 166 are already empty.
    EXPECT_EQ(At(105, 165), kFpWhite);
    EXPECT_EQ(At(106, 165), kFpNothing);
    EXPECT_EQ(At(105, 166), kFpNothing);
    EXPECT_EQ(At(41, 101), FpColour(0)) << "the frame's corner round it";
    EXPECT_EQ(At(100, 101), FpColour(1));

    KvGameMessage* loading = KvGameMessage::Create(kMsgID_GameStateChanged);
    loading->AddULong(0x05020000u);
    loading->AddULong(0x03020000u);
    loading->SetRecipient(0);
    messages.Post(loading, 0);
    // Gives up the test's own reference once the message has been posted.
    loading->RemoveRef();
    EXPECT_EQ(card->GetPictureMesh(), nullptr) << "the loading phase takes it while the card shows";
    EXPECT_TRUE(card->HasState(KvComponent::kVisible));
    Frame(20, "picture_card_loading");
    // This point was inside the white picture; now only the frame's black centre covers it, while
    // the corner checked next is still drawn.
    EXPECT_EQ(At(60, 120), kFpNothing) << "frame and text only";
    EXPECT_EQ(At(41, 101), FpColour(0));
    // The card has to be hidden first: the picture comes back on a new showing, not while the card
    // simply stays visible.
    card->SetVisible(false);
    card->SetVisible(true);
    EXPECT_NE(card->GetPictureMesh(), nullptr) << "back at the next showing";
}

// Each case loads a fresh control and samples its middle. In the first case the colour list is all
// palette entry 0, white, so the picture's own colour comes through; only picture 9 is not white,
// so no other choice of picture could pass. In the other cases the picture is white and the list
// colour shows. A list of two covers the normal and highlighted looks, and a look beyond it draws
// nothing.
TEST_F(UIFramePanelDrawTest, AStateImageTextTakesThePictureAndColourOfItsState) {
    // Pictures 0-8 white, picture 9 piece 9's colour; palette white, red, green.
    constexpr uint32_t red = 0xFFFF0000u;
    constexpr uint32_t green = 0xFF00FF00u;
    const struct {
        const char* what;
        std::vector<uint32_t> colours; // palette entries of the list
        uint32_t variant;
        uint32_t index;
        bool fade;
        uint32_t rgb;
    } cases[] = {
        {"pressed, index 1: picture 9",
         {0, 0, 0, 0, 0},
         UITextComponent::kPressedLook,
         1,
         false,
         FpColour(9)},
        {"two colours, normal: red", {1, 2}, UITextComponent::kNormal, 0, false, red},
        {"two colours, highlighted: green", {1, 2}, UITextComponent::kHighlight, 0, false, green},
        {"two colours, selected: transparent", {1, 2}, UITextComponent::kSelected, 0, false, kFpNothing},
        {"two colours, pressed: transparent", {1, 2}, UITextComponent::kPressedLook, 0, false, kFpNothing},
        {"half way through the fade: the means of red and green",
         {1, 2},
         UITextComponent::kNormal,
         0,
         true,
         0xFF808000u},
    };
    for (const auto& c : cases) {
        auto screen = Screen();
        // Built by hand and not with Skinned, because it needs ten frames in an order of its own:
        // nine times the white piece 16, then piece 9.
        std::unique_ptr<KvComponent> text = TsUIComponent(kUIType_StateImageText, "STATE", 40, 40, 40, 20);
        text->SetStateWord(KvComponent::kDefaultState);
        TsUIQuad(*text, "frames.kvb", 128.0f, 0xFFFFFFFFu);
        text->SetTextureSize(128.0f, 32.0f);
        for (uint32_t colour : c.colours) {
            text->AddColorListEntry(colour);
        }
        for (int i = 0; i < 9; ++i) {
            text->AddFrame(kFpPieces[16]);
        }
        text->AddFrame(kFpPieces[9]);
        static_cast<UITextComponent&>(*text).SetFadeMode(1);
        screen->AddChild(std::move(text));
        ASSERT_NO_FATAL_FAILURE(Load(std::move(screen), {kFpWhite, red, green}));
        auto* state = dynamic_cast<UIStateImageText*>(Find(u"STATE"));
        ASSERT_NE(state, nullptr);
        // The index is set after loading, and the variant further down, just before the frame that
        // is sampled.
        state->SetStyle(c.index);
        if (c.fade) {
            // Highlight on and then off leaves the control fading between its two colours. Half
            // way the mean is the same in either direction: red FF0000 and green 00FF00 give
            // 808000.
            for (bool on : {true, false}) {
                KvGameMessage* message = KvGameMessage::Create(kMsgID_Highlight);
                message->AddBool(on);
                TsDeliver(*state, message);
            }
            // Half the fade, in frames of a tenth of a second (the clock takes no longer frame).
            for (int f = 0; f < 2; ++f) {
                // Frame takes milliseconds, so two frames of 250 per second of fade add up to half
                // of it. A kFadeSeconds of 0.4, for instance, gives two frames of 100.
                Frame(static_cast<uint32_t>(UITextComponent::kFadeSeconds * 250.0f));
            }
        }
        state->SetVariant(c.variant);
        // A frame of zero length draws the new variant without moving the fade on from its
        // half-way point.
        Frame(0, c.fade ? "state_image_text_fade" : "");
        const uint32_t got = At(60, 50);
        if (c.fade) {
            // Red, green and blue are compared one by one, each allowed to be 4 off, as the fade
            // stops only near its middle.
            for (int shift : {16, 8, 0}) {
                const int want = static_cast<int>((c.rgb >> shift) & 0xFF);
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), want, 4) << c.what;
            }
        } else {
            EXPECT_EQ(got, c.rgb) << c.what;
        }
    }
}

// Pips stand 7 pixels apart: three from x = 40 start at 40, 47 and 54, so 62 is empty and 46 falls
// in a gap. Icons stand 14 apart in rows 32 apart, so row 2 is sampled at 101 + 64 = 165.
TEST_F(UIFramePanelDrawTest, IconRowsDrawTheirCountsAndNoneForNothingOrOffTheScreen) {
    auto screen = Screen();
    // Two pieces, because row 0 draws piece 0 and row 1 draws piece 1.
    auto pips = Skinned(kUIType_PipRows, "PIPS", 40, 100, 10, 10, 2);
    screen->AddChild(std::move(pips));
    screen->AddChild(Skinned(kUIType_IconRows, "ICONS", 140, 100, 10, 10, 1));
    screen->AddChild(Skinned(kUIType_IconRows, "NONE", 200, 20, 10, 10, 1));
    ASSERT_NO_FATAL_FAILURE(Load(std::move(screen), {kFpWhite}));
    auto* pipRows = dynamic_cast<UIPipRows*>(Find(u"PIPS"));
    auto* iconRows = dynamic_cast<UIIconRows*>(Find(u"ICONS"));
    ASSERT_NE(pipRows, nullptr);
    ASSERT_NE(iconRows, nullptr);
    pipRows->SetRowCount(0, 3);
    for (int32_t r = 0; r < 4; ++r) {
        // Gives 2, 0, 1, 0: the empty row 1 must still keep its space, which the sample at (141,
        // 133) checks while row 2 is found at 165.
        iconRows->SetRowCount(r, r == 0 ? 2 : r == 2 ? 1 : 0);
    }
    Frame(20, "icon_rows");
    const struct {
        int32_t x, y;
        uint32_t rgb;
    } checks[] = {
        {41, 107, FpColour(0)}, {48, 107, FpColour(0)},  {55, 107, FpColour(0)},  {62, 107, kFpNothing},
        {46, 107, kFpNothing},  {41, 101, kFpNothing},   {141, 101, FpColour(0)}, {155, 101, FpColour(0)},
        {169, 101, kFpNothing}, {141, 165, FpColour(0)}, {155, 165, kFpNothing},  {141, 133, kFpNothing},
        {205, 25, kFpNothing},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(At(c.x, c.y), c.rgb) << c.x << "," << c.y;
    }
    // A count from the screen is cut where the row leaves the display.
    pipRows->SetRowCount(1, 2000000000);
    // A negative count is stored as 0, so row 0 also disappears from the next frame.
    pipRows->SetRowCount(0, -5);
    EXPECT_EQ(pipRows->GetRowCount(0), 0);
    // Adding 6 before dividing by 7 rounds up, so a pip that only partly fits is counted. A
    // display 640 wide leaves 600 pixels, and (600 + 6) / 7 gives 86, where 85 would fit whole.
    EXPECT_EQ(pipRows->GetDrawnCount(1), (static_cast<int32_t>(kWidth) - 40 + 6) / 7);
    Frame(20);
    EXPECT_EQ(At(41, 102), FpColour(1)) << "row 1, six pixels above row 0, in its own picture";
    EXPECT_EQ(At(41, 107), kFpNothing);
}

} // namespace
