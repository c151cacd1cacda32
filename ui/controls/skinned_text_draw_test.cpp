/*
 * Checks, pixel by pixel, what the skinned text types 13 to 19 draw from one small painted
 * texture. The fixture writes that texture, and a single test walks a table of cases, each giving
 * a type, size, frames, colours, alignment and a state change. For each case a component is built,
 * loaded in a screen, put in its state and run for two frames. The pixels shown are then compared
 * with the piece's own colour multiplied by the expected tint. The state change must follow the
 * load and come before the frames, since a fade is measured half way through.
 */
#include <functional>
#include <string>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/ui/skin_draw_fixture.h"
#include "ui/controls/skinned_text.h"

namespace {

// The skin's pieces in texels. Corner 8 x 8 whose last row is darker (the strip a side stretches),
// an edge, a tab 12 x 6, a second edge, a second corner 10 x 10 with its own darker last row, a
// white centre; and a bar's caps, 6 x 8, each in two halves to show which way it faces.
constexpr uint32_t kCorner = 0xFFFF8040u;
// Red is 0xC0 here against 0xFF in the corner, so even under the half grey tint the two stay 32
// steps apart, far beyond the tolerance of 3.
constexpr uint32_t kCornerStrip = 0xFFC06020u;
constexpr uint32_t kEdge = 0xFF40FF80u;
constexpr uint32_t kTab = 0xFF4080FFu;
constexpr uint32_t kEdge2 = 0xFFFFFF40u;
constexpr uint32_t kOther = 0xFFFF40FFu;
constexpr uint32_t kOtherStrip = 0xFFC020C0u;
// White, so the pixel shown is the tint itself: a centre tinted c3 must read 0x00FFFF.
constexpr uint32_t kCentre = 0xFFFFFFFFu;
// Outer is the half at the bar's end and inner the half towards its middle. The left cap runs
// outer then inner, the right cap inner then outer, so a mirrored or exchanged cap shows in the
// order of its colours.
constexpr uint32_t kCapOuter = 0xFFFF0000u;
constexpr uint32_t kCapInner = 0xFF800000u;
constexpr uint32_t kRightInner = 0xFF0000FFu;
constexpr uint32_t kRightOuter = 0xFF000080u;
// What is left where no quad is drawn. The checks pair it with c0, which is white and so leaves
// the expected colour unchanged.
constexpr uint32_t kNothing = kTsUIFrameBlack;

const KvUIRect e0{0, 0, 8, 8};
const KvUIRect e1{8, 0, 16, 6};
const KvUIRect e2{16, 0, 28, 6};
const KvUIRect e3{28, 0, 36, 6};
const KvUIRect e4{36, 0, 46, 10};
const KvUIRect e5{48, 0, 56, 8};
const KvUIRect kLeftCap{0, 12, 6, 20};
const KvUIRect kRightCap{8, 12, 14, 20};

// Palette table 0: c0 .. c3.
constexpr uint32_t c0 = 0xFFFFFFFFu;
// Halves each channel: 0x80 / 255 is about 0.502, so a corner's red 255 becomes 128.
constexpr uint32_t c1 = 0xFF808080u;
// Takes out blue alone: a corner of (255, 128, 64) must show as (255, 128, 0).
constexpr uint32_t c2 = 0xFFFFFF00u;
constexpr uint32_t c3 = 0xFF00FFFFu;
// A tint that is c0 x t + the row's fade colour x (1 - t) while the highlight fades.
constexpr uint32_t kFaded = 0x00000001u;

// Away from the screen's origin, so a piece placed without the component's position misses its
// checks.
constexpr int32_t kX = 40;
constexpr int32_t kY = 40;

// One channel of an ARGB colour as 0 to 1; shift 16 is red, 8 green and 0 blue. For example 0x80
// gives about 0.502.
float SkinChannel(uint32_t argb, int shift) {
    return static_cast<float>((argb >> shift) & 0xFF) / 255.0f;
}

// Puts the painted skin in place before the test, so that each case can name it as its texture.
class UISkinnedTextDrawTest : public TsSkinDrawTest {
protected:
    void SetUp() override {
        TsSkinDrawTest::SetUp();
        // Each strip is listed after its corner because it covers the corner's last row, row 7 of
        // 8 or row 9 of 10. The grey ground is no piece's colour, so a piece cut from the wrong
        // place fails its checks.
        mFrame.WriteTexture("skin.kvb", 64, 32,
                            TsSkinPicture(64, 32, 0xFF404040u,
                                          {{0, 0, 8, 8, kCorner},
                                           {0, 7, 8, 8, kCornerStrip},
                                           {8, 0, 16, 6, kEdge},
                                           {16, 0, 28, 6, kTab},
                                           {28, 0, 36, 6, kEdge2},
                                           {36, 0, 46, 10, kOther},
                                           {36, 9, 46, 10, kOtherStrip},
                                           {48, 0, 56, 8, kCentre},
                                           {0, 12, 3, 20, kCapOuter},
                                           {3, 12, 6, 20, kCapInner},
                                           {8, 12, 11, 20, kRightInner},
                                           {11, 12, 14, 20, kRightOuter}}));
    }
};

TEST_F(UISkinnedTextDrawTest, EachTypeDrawsItsPiecesInTheTintOfItsState) {
    using Setup = std::function<void(UITextComponent&)>;
    const Setup none = [](UITextComponent&) {};
    // Sets the state bit without the message that the fading setup sends, so no fade is expected:
    // the tint is at once c2 for types 13, 16 and 18, and c1 with the second picture for type 14.
    const Setup highlighted = [](UITextComponent& t) { t.SetState(KvComponent::kHighlighted, true); };
    const Setup disabled = [](UITextComponent& t) { t.SetState(KvComponent::kEnabled, false); };
    // Highlights and then takes the highlight away, which leaves the component fading back to its
    // first colour. Types 16 and 18 fade from c2, types 14, 15 and 19 from c1. The case of type 15
    // also expects the second picture still, so the variant keeps naming the highlight during the
    // fade.
    const Setup fading = [](UITextComponent& t) {
        for (bool on : {true, false}) {
            KvGameMessage* message = KvGameMessage::Create(kMsgID_Highlight);
            message->AddBool(on);
            TsDeliver(t, message);
        }
    };
    // Type 13 must move by the offset: its corner, checked at 3, is looked for at 3 + 20 = 23, and
    // the place it left must be empty. Type 16 must stay where it was.
    const Setup slid = [](UITextComponent& t) { t.SetChildOffset(20, 0); };
    // The order is the meaning: the types pick their pieces by index, with the corner by the tab
    // at 0, the tab at 2, the other corner at 4 and the centre last.
    const std::vector<KvUIRect> tabFrames = {e0, e1, e2, e3, e4, e5};
    // Both ends of this frame use the same corner, so e4 is left out and the centre becomes frame
    // 4.
    const std::vector<KvUIRect> twoTabFrames = {e0, e1, e2, e3, e5};
    // Five left caps and then five right caps, one of each per variant. Cut to six frames, variant
    // 1 needs right cap 1 + 5 = 6, past the last index 5, and the bar must draw nothing.
    std::vector<KvUIRect> barFrames(5, kLeftCap);
    barFrames.insert(barFrames.end(), 5, kRightCap);
    // One pixel to look at, as an offset from the component's top left corner, with the untinted
    // colour of the piece expected there and the tint that multiplies it.
    struct Check {
        int32_t dx, dy;
        uint32_t texel, tint;
    };
    const struct {
        const char* what;
        uint8_t type;
        // A height of 14 is less than two corners, 8 + 8 = 16 or 10 + 10 = 20, so no rows remain
        // for the sides and the centre. Row 7, half way down, must then still show an edge or a
        // corner.
        int32_t w, h;
        // In texels. One frame fewer than the type needs must leave the background undrawn.
        std::vector<KvUIRect> frames;
        // How many palette entries the colour list gets. Types 13, 16 and 17 need four, so with
        // two, type 16 must draw nothing although its frames are complete.
        uint32_t colours;
        // A picture 6 texels wide over 60 pixels gives each texel 10 pixels, so mirrored, the
        // inner half covers pixels 0 to 29 and the outer half 30 to 59.
        uint32_t alignment;
        Setup setup;
        // The colour the fade starts from, or 0 when the case must not be fading at all.
        uint32_t fadeFrom;
        // Positions follow from the sizes. The corner is 8 high, so in a height of 60 the lower
        // one starts at 52, and being upside down it shows its dark strip there and its plain
        // colour at 58. For type 18 the 8 rows stretch to 7.5 pixels each, so the dark row fills
        // only the end, from 52.5 to 60.
        std::vector<Check> checks;
    } cases[] = {
        {"16: corners, edges over the tab, strips down the sides, centre in c3",
         kUIType_TabFrameText,
         100,
         60,
         tabFrames,
         4,
         0,
         none,
         0,
         {{3, 3, kCorner, c0},
          {95, 3, kOther, c0},
          {30, 3, kEdge, c0},
          {72, 3, kEdge2, c0},
          {3, 52, kCornerStrip, c0},
          {3, 58, kCorner, c0},
          {3, 30, kCornerStrip, c0},
          {95, 30, kOtherStrip, c0},
          {50, 30, kCentre, c3}}},
        {"16 highlighted: c2",
         kUIType_TabFrameText,
         100,
         60,
         tabFrames,
         4,
         0,
         highlighted,
         0,
         {{3, 3, kCorner, c2}, {50, 30, kCentre, c3}}},
        {"16 disabled: c1",
         kUIType_TabFrameText,
         100,
         60,
         tabFrames,
         4,
         0,
         disabled,
         0,
         {{3, 3, kCorner, c1}}},
        {"16 fading: c2 into c0",
         kUIType_TabFrameText,
         100,
         60,
         tabFrames,
         4,
         0,
         fading,
         c2,
         {{3, 3, kCorner, kFaded}, {50, 30, kCentre, c3}}},
        {"16 lower than two corners: no sides and no centre",
         kUIType_TabFrameText,
         100,
         14,
         tabFrames,
         4,
         0,
         none,
         0,
         {{30, 7, kEdge, c0}, {3, 3, kCorner, c0}}},
        {"16 short of its frames: nothing",
         kUIType_TabFrameText,
         100,
         60,
         std::vector<KvUIRect>(tabFrames.begin(), tabFrames.end() - 1),
         4,
         0,
         none,
         0,
         {{3, 3, kNothing, c0}, {50, 30, kNothing, c0}}},
        {"16 short of its colours: nothing",
         kUIType_TabFrameText,
         100,
         60,
         tabFrames,
         2,
         0,
         none,
         0,
         {{3, 3, kNothing, c0}}},
        {"17: the second corner on the left, the tab's edges at 0.34",
         kUIType_TabFrameTextMirrored,
         100,
         60,
         tabFrames,
         4,
         0,
         none,
         0,
         {{3, 3, kOther, c0},
          {95, 3, kCorner, c0},
          {20, 3, kEdge2, c0},
          {60, 3, kEdge, c0},
          {3, 30, kOtherStrip, c0},
          {95, 30, kCornerStrip, c0},
          {50, 30, kCentre, c3}}},
        {"13: two tabs, the first shows",
         kUIType_TwoTabFrameText,
         100,
         60,
         twoTabFrames,
         4,
         0,
         none,
         0,
         {{3, 3, kCorner, c0},
          {95, 3, kCorner, c0},
          {20, 3, kEdge, c0},
          {40, 3, kTab, c0},
          {55, 3, kEdge2, c0},
          {80, 3, kEdge, c0},
          {3, 30, kCornerStrip, c0},
          {95, 30, kCornerStrip, c0},
          {50, 30, kCentre, c3}}},
        {"13 lower than two corners: no sides and no centre",
         kUIType_TwoTabFrameText,
         100,
         14,
         twoTabFrames,
         4,
         0,
         none,
         0,
         {{50, 7, kEdge2, c0}, {3, 3, kCorner, c0}}},
        {"17 lower than two corners: no sides and no centre",
         kUIType_TabFrameTextMirrored,
         100,
         14,
         tabFrames,
         4,
         0,
         none,
         0,
         {{60, 7, kEdge, c0}, {3, 7, kOther, c0}}},
        {"13 highlighted: c2",
         kUIType_TwoTabFrameText,
         100,
         60,
         twoTabFrames,
         4,
         0,
         highlighted,
         0,
         {{3, 3, kCorner, c2}}},
        {"13 disabled: c1",
         kUIType_TwoTabFrameText,
         100,
         60,
         twoTabFrames,
         4,
         0,
         disabled,
         0,
         {{3, 3, kCorner, c1}}},
        {"13 follows its slide-in offset",
         kUIType_TwoTabFrameText,
         100,
         60,
         twoTabFrames,
         4,
         0,
         slid,
         0,
         {{3, 3, kNothing, c0}, {23, 3, kCorner, c0}, {40 + 20, 3, kTab, c0}}},
        {"16 keeps to its place whatever the offset",
         kUIType_TabFrameText,
         100,
         60,
         tabFrames,
         4,
         0,
         slid,
         0,
         {{3, 3, kCorner, c0}}},
        {"18: one picture over the component, c0",
         kUIType_StatePanelText,
         100,
         60,
         {e0},
         3,
         0,
         none,
         0,
         {{50, 10, kCorner, c0}, {50, 59, kCornerStrip, c0}}},
        {"18 turned upside down by its alignment",
         kUIType_StatePanelText,
         100,
         60,
         {e0},
         3,
         UISkinnedText::kFlip,
         none,
         0,
         {{50, 0, kCornerStrip, c0}, {50, 50, kCorner, c0}}},
        {"18 highlighted: c2",
         kUIType_StatePanelText,
         100,
         60,
         {e0},
         3,
         0,
         highlighted,
         0,
         {{50, 10, kCorner, c2}}},
        {"18 fading: c2 into c0",
         kUIType_StatePanelText,
         100,
         60,
         {e0},
         3,
         0,
         fading,
         c2,
         {{50, 10, kCorner, kFaded}}},
        {"14: the variant's picture",
         kUIType_LookImageText,
         100,
         60,
         {e0, e4},
         2,
         0,
         none,
         0,
         {{50, 10, kCorner, c0}}},
        {"14 highlighted: the second picture in c1",
         kUIType_LookImageText,
         100,
         60,
         {e0, e4},
         2,
         0,
         highlighted,
         0,
         {{50, 10, kOther, c1}}},
        {"15 fading: c1 into c0",
         kUIType_LookImageText2,
         100,
         60,
         {e0, e4},
         2,
         0,
         fading,
         c1,
         {{50, 10, kOther, kFaded}}},
        {"14 with a variant naming no picture: nothing",
         kUIType_LookImageText,
         100,
         60,
         {e0},
         2,
         0,
         highlighted,
         0,
         {{50, 10, kNothing, c0}}},
        {"14 mirrored by its alignment",
         kUIType_LookImageText,
         60,
         8,
         {kLeftCap},
         1,
         UISkinnedText::kMirror,
         none,
         0,
         {{5, 4, kCapInner, c0}, {55, 4, kCapOuter, c0}}},
        {"19: caps and the middle of the right cap's first columns",
         kUIType_SlicedBarText,
         100,
         30,
         barFrames,
         1,
         0,
         none,
         0,
         {{1, 4, kCapOuter, c0},
          {4, 4, kCapInner, c0},
          {50, 4, kRightInner, c0},
          {95, 4, kRightInner, c0},
          {98, 4, kRightOuter, c0},
          {50, 12, kNothing, c0}}},
        {"19 mirrored: the caps exchanged and mirrored, the middle as it was",
         kUIType_SlicedBarText,
         100,
         30,
         barFrames,
         1,
         UISkinnedText::kMirror,
         none,
         0,
         {{1, 4, kRightOuter, c0},
          {4, 4, kRightInner, c0},
          {50, 4, kRightInner, c0},
          {95, 4, kCapInner, c0},
          {98, 4, kCapOuter, c0}}},
        {"19 fading: c1 into c0",
         kUIType_SlicedBarText,
         100,
         30,
         barFrames,
         2,
         0,
         fading,
         c1,
         {{1, 4, kCapOuter, kFaded}}},
        {"19 with a variant naming no right cap: nothing",
         kUIType_SlicedBarText,
         100,
         30,
         std::vector<KvUIRect>(barFrames.begin(), barFrames.begin() + 6),
         2,
         0,
         highlighted,
         0,
         {{1, 4, kNothing, c0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto screen = Screen();
        auto component = TsUIComponent(c.type, "SKIN", kX, kY, c.w, c.h);
        auto& text = static_cast<UITextComponent&>(*component);
        // A known starting state, from which the setups change one thing each.
        text.SetStateWord(KvComponent::kDefaultState);
        text.SetTextureName(KvWString("skin.kvb"));
        // The frames are given in texels and become fractions of the texture when read, so e0 ends
        // up 8 / 64 = 0.125 wide and 8 / 32 = 0.25 high.
        text.SetTextureSize(64, 32);
        text.SetHasMesh(true);
        text.SetFadeMode(1);
        text.SetAlignment(c.alignment, true);
        for (const KvUIRect& frame : c.frames) {
            text.AddFrame(frame);
        }
        // Entry i names palette colour i, so list position and palette position agree and the
        // expectations can speak of c0 to c3 directly.
        for (uint32_t i = 0; i < c.colours; ++i) {
            text.AddColorListEntry(i);
        }
        screen->AddChild(std::move(component));
        Load(std::move(screen), {c0, c1, c2, c3});
        // Looked up by name after the load, because the component and its screen have been moved
        // away by then.
        auto* skin = static_cast<UITextComponent*>(Find(u"SKIN"));
        c.setup(*skin);
        // Half the highlight's fade of 0.4 s.
        Frame(100);
        // The second step of 100 makes 200 ms in all. The distance of c from the start of the
        // table is the case's index, which gives each frame its own name; this works only while c
        // is a reference into the table.
        Frame(100, std::string("skin_") + std::to_string(&c - cases));
        // The fade's real progress is read back rather than taken as 0.5, so the expected colour
        // does not hang on exact frame timing.
        float t = 0.0f;
        const bool fadingNow = skin->HighlightFade(&t);
        // Guards both ways: a fading case must still be fading, and the others, including those
        // highlighted by their state alone, must not be.
        EXPECT_EQ(fadingNow, c.fadeFrom != 0);
        for (const Check& check : c.checks) {
            const uint32_t shown = At(kX + check.dx, kY + check.dy);
            // Red, green and blue only; alpha is not compared.
            for (int shift : {16, 8, 0}) {
                float tint = SkinChannel(check.tint, shift);
                if (check.tint == kFaded) {
                    // From c2 to c0 only blue changes, as 0 x (1 - t) + 1 x t. At t = 0.5 a
                    // corner's blue of 64 is expected as 32.
                    tint = SkinChannel(c0, shift) * t + SkinChannel(c.fadeFrom, shift) * (1.0f - t);
                }
                const float expected = SkinChannel(check.texel, shift) * tint * 255.0f;
                // A tolerance of 3 steps out of 255 takes up rounding in the blend and still tells
                // the pieces apart.
                EXPECT_NEAR(static_cast<float>((shown >> shift) & 0xFF), expected, 3.0f)
                    << "at (" << check.dx << ", " << check.dy << ") channel " << shift << std::hex
                    << ": shown " << shown;
            }
        }
    }
}

} // namespace
