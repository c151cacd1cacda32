#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "platform/window/window.h"
#include "render/objects/color_mesh.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/ui/skin_draw_fixture.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/controls/image.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/sample_fonts_test.h"
#include "ui/framework/ui_file_writer.h"

// The controls as a player sees them: each screen is written as a UI file, read back through the
// factory and drawn off-screen over the sample fonts, the frame read back by pixels.

namespace {

constexpr uint32_t kBlackTexel = 0xFF000000u;
constexpr uint32_t kRedTexel = 0xFFFF0000u;
constexpr uint32_t kGreenTexel = 0xFF00FF00u;
constexpr uint32_t kBlueTexel = 0xFF0000FFu;
constexpr uint32_t kWhiteTexel = 0xFFFFFFFFu;
constexpr uint32_t kMagentaTexel = 0xFFFF00FFu;
constexpr uint32_t kYellowTexel = 0xFFFFFF00u;
constexpr uint32_t kGreyTexel = 0xFF808080u;
// Palette table 0.
constexpr uint32_t kPaletteWhite = 0;
constexpr uint32_t kPaletteGreen = 1;

// Columns of colours, each `width` texels wide, `height` high.
std::vector<uint32_t> Stripes(const std::vector<uint32_t>& colours, uint32_t width, uint32_t height) {
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t c : colours) {
            texels.insert(texels.end(), width, c);
        }
    }
    return texels;
}

class UIControlsDrawTest : public TsSkinDrawTest {
protected:
    void SetUp() override {
        TsSkinDrawTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        TsWriteSampleFonts(mFrame);
        mFrame.WriteTexture("white.kvb", 16, 16, std::vector<uint32_t>(256, kWhiteTexel));
        mFrame.WriteTexture("redblue.kvb", 16, 16, Stripes({kRedTexel, kBlueTexel}, 8, 16));
        mFrame.WriteTexture("tile.kvb", 128, 16, Stripes({kRedTexel, kBlueTexel}, 64, 16));
        // Sides of powers of two, which the texture manager keeps as they are.
        mFrame.WriteTexture("rgb.kvb", 64, 16,
                            Stripes({kRedTexel, kGreenTexel, kBlueTexel, kBlackTexel}, 16, 16));
        // Five tiles of 16: the corner (red, then magenta), the second corner, the side, the top
        // and the centre.
        mFrame.WriteTexture(
            "frame.kvb", 128, 16,
            Stripes({kRedTexel, kMagentaTexel, kGreenTexel, kGreenTexel, kBlueTexel, kBlueTexel, kYellowTexel,
                     kYellowTexel, kGreyTexel, kGreyTexel, kBlackTexel, kBlackTexel, kBlackTexel, kBlackTexel,
                     kBlackTexel, kBlackTexel},
                    8, 16));
        mFrame.ScanSources();
        ASSERT_EQ(TsLoadSampleFontsIntoProgram(), 4) << mLog.Text();
        // Font 4: the sample glyphs stepping 12 pixels between lines.
        auto tall = std::make_unique<KvGlyphSet>(*FontMgr::Instance().GetGlyphSet(0));
        tall->mName = "12";
        tall->mLinePitch = 12;
        FontMgr::Instance().AddGlyphSet(std::move(tall));
        KvFont font;
        font.SetDefaults();
        font.mName = "12";
        FontMgr::Instance().AddFont(font);
    }

    // The screen, shown, as the only child of a root written to a file and read back.
    void Load(std::unique_ptr<KvComponent> screen) {
        TsLoadUIScreen(std::move(screen), {kWhiteTexel, kGreenTexel}, kWidth, kHeight, mRoot, mLog);
    }
    // With the queued text drawn over the screens.
    void Frame(uint32_t ms, const std::string& tag) { TsDrawUIFrame(mTime, mClock, mFrame, *mRoot, ms, tag); }
    // The pixels along a row from x0 up to x1 equal to the colour.
    int32_t CountInRow(int32_t y, int32_t x0, int32_t x1, uint32_t colour) const {
        int32_t n = 0;
        for (int32_t x = x0; x < x1; ++x) {
            n += At(x, y) == colour ? 1 : 0;
        }
        return n;
    }
    int32_t CountInColumn(int32_t x, int32_t y0, int32_t y1, uint32_t colour) const {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y) {
            n += At(x, y) == colour ? 1 : 0;
        }
        return n;
    }
    bool AnyLit(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                if (At(x, y) != kBlackTexel) {
                    return true;
                }
            }
        }
        return false;
    }

    static std::unique_ptr<KvComponent> Image(const char* name, int32_t x, int32_t y, int32_t w, int32_t h,
                                              const char* texture, float tw, float th,
                                              uint32_t tint = kPaletteWhite) {
        auto image = TsUIComponent(kUIType_Image, name, x, y, w, h);
        image->SetStateWord(0x13);
        image->SetTextureName(KvWString(texture));
        image->SetTextureSize(tw, th);
        image->SetHasMesh(true);
        image->AddColorListEntry(tint);
        return image;
    }
};

TEST_F(UIControlsDrawTest, ImagesShowTheirTextureInOrderMirroredTurnedTiledAndByStyle) {
    auto screen = Screen();
    screen->AddChild(Image("PLAIN", 16, 16, 32, 32, "redblue.kvb", 16, 16));
    auto mirrored = Image("MIRRORED", 64, 16, 32, 32, "redblue.kvb", 16, 16);
    mirrored->SetAlignment(UIImage::kMirrorX, true);
    screen->AddChild(std::move(mirrored));
    auto turned = Image("TURNED", 112, 16, 32, 32, "redblue.kvb", 16, 16);
    turned->SetAlignment(UIImage::kMirrorX | UIImage::kTurnClockwise, true);
    screen->AddChild(std::move(turned));
    auto tiled = Image("TILED", 16, 64, 256, 32, "tile.kvb", 128, 16);
    tiled->AddFrame({0.0f, 0.0f, 128.0f, 16.0f});
    static_cast<UIImage&>(*tiled).SetFlags(true, false, false);
    screen->AddChild(std::move(tiled));
    auto indexed = Image("INDEXED", 16, 112, 32, 32, "rgb.kvb", 64, 16);
    for (float left : {0.0f, 16.0f, 32.0f}) {
        indexed->AddFrame({left, 0.0f, left + 16.0f, 16.0f});
    }
    static_cast<UIImage&>(*indexed).SetFlags(false, false, true);
    screen->AddChild(std::move(indexed));
    screen->AddChild(Image("TINTED", 112, 112, 32, 32, "white.kvb", 16, 16, kPaletteGreen));
    Load(std::move(screen));
    Frame(16, "image_style0");

    EXPECT_EQ(At(16 + 8, 32), kRedTexel) << "plain: red left";
    EXPECT_EQ(At(16 + 24, 32), kBlueTexel) << "plain: blue right";
    EXPECT_EQ(At(64 + 8, 32), kBlueTexel) << "mirrored: blue left";
    EXPECT_EQ(At(64 + 24, 32), kRedTexel) << "mirrored: red right";
    EXPECT_EQ(At(112 + 16, 16 + 8), kBlueTexel) << "mirrored then turned: blue on top";
    EXPECT_EQ(At(112 + 16, 16 + 24), kRedTexel) << "mirrored then turned: red below";
    const uint32_t twice[] = {kRedTexel, kBlueTexel, kRedTexel, kBlueTexel};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(At(16 + 32 + 64 * i, 80), twice[i]) << "tiled quarter " << i;
    }
    EXPECT_EQ(At(32, 128), kRedTexel) << "style 0: the first frame";
    EXPECT_EQ(At(128, 128), kGreenTexel) << "a tint from the colour list";

    Find(u"INDEXED")->SetStyle(2);
    Frame(16, "image_style2");
    EXPECT_EQ(At(32, 128), kBlueTexel) << "style 2: the third frame";
    Find(u"INDEXED")->SetStyle(7);
    Frame(16, "image_style7");
    EXPECT_EQ(At(16 + 4, 128), kRedTexel) << "a style naming no frame: the whole texture";
    EXPECT_EQ(At(16 + 12, 128), kGreenTexel);
    EXPECT_EQ(At(16 + 20, 128), kBlueTexel);
    EXPECT_EQ(At(16 + 28, 128), kBlackTexel);
}

// An image without colours leaves the vertex colours its mesh has: the quad keeps its colour from
// one draw to the next instead of being wiped to transparent black.
TEST_F(UIControlsDrawTest, AnImageWithoutColoursKeepsItsVertexColours) {
    auto screen = Screen();
    auto image = TsUIComponent(kUIType_Image, "BARE", 40, 40, 32, 32);
    image->SetStateWord(0x13);
    image->SetTextureName(KvWString("white.kvb"));
    image->SetTextureSize(16, 16);
    image->SetHasMesh(true);
    screen->AddChild(std::move(image));
    Load(std::move(screen));
    KvColorMesh* mesh = Find(u"BARE")->GetMesh();
    ASSERT_NE(mesh, nullptr);
    mesh->SetPackedColorAll(0xFF00FF00u);
    Frame(16, "image_bare");
    EXPECT_EQ(At(56, 56), kGreenTexel);
    EXPECT_EQ(mesh->mVertices[0].mPackedColor, 0xFF00FF00u);
}

// Nine lines, one word each, in a scrolling box 100 high on the font stepping 12: seven show; one
// step down puts the second line on top.
TEST_F(UIControlsDrawTest, AScrollingBoxShowsSevenLinesAndOneStepDownStartsAtTheSecond) {
    auto screen = Screen();
    // Words of 17 pixels in a box 24 wide: each takes a line of its own.
    auto box = TsUIComponent(kUIType_TextBox, "LINES", 20, 10, 24, 100);
    box->SetStateWord(0x13);
    box->SetAlignment(UITextBox::kScrolling, true);
    auto& text = static_cast<UITextBox&>(*box);
    text.SetFont(4);
    text.SetText(KvWString("222 333 444 555 666 777 888 999 000"));
    screen->AddChild(std::move(box));
    Load(std::move(screen));
    auto* lines = static_cast<UITextBox*>(Find(u"LINES"));
    ASSERT_EQ(lines->GetLineCount(), 9);
    ASSERT_EQ(lines->GetLineHeight(), 12);
    // Which rows of the box hold lit pixels, as bands of 12 from its top.
    const auto bands = [this] {
        std::vector<bool> lit;
        for (int32_t band = 0; band < 9; ++band) {
            lit.push_back(AnyLit(20, 10 + 12 * band, 44, 10 + 12 * band + 12));
        }
        return lit;
    };
    const auto bandPixels = [this](int32_t band) {
        std::vector<uint32_t> pixels;
        for (int32_t y = 10 + 12 * band; y < 22 + 12 * band; ++y) {
            for (int32_t x = 20; x < 44; ++x) {
                pixels.push_back(At(x, y));
            }
        }
        return pixels;
    };
    Frame(16, "text_box_first_line");
    const std::vector<bool> seven{true, true, true, true, true, true, true, false, false};
    EXPECT_EQ(bands(), seven);
    const std::vector<uint32_t> secondLine = bandPixels(1);
    lines->ScrollDown(nullptr, nullptr);
    Frame(16, "text_box_scrolled");
    EXPECT_EQ(bands(), seven);
    EXPECT_EQ(bandPixels(0), secondLine) << "the second line on top";
    EXPECT_NE(bandPixels(0), bandPixels(1));
}

// A field clicked and typed into shows its text and, for the first half of every second of the
// clock's real time, the caret after it.
TEST_F(UIControlsDrawTest, AnEntryFieldShowsTheTypedTextAndABlinkingCaret) {
    auto screen = Screen();
    auto field = TsUIComponent(kUIType_TextField, "NAME", 20, 150, 200, 14);
    field->SetStateWord(0x13);
    static_cast<UITextBox&>(*field).SetFont(0);
    screen->AddChild(std::move(field));
    Load(std::move(screen));
    auto* name = static_cast<UITextField*>(Find(u"NAME"));
    KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
    click->AddParam(KvUIStr::CreateWith(KvWString("MAIN")));
    click->AddBool(false);
    click->AddBool(true);
    TsDeliver(*name, click);
    for (char c : std::string("Ann")) {
        PlatEvent typed;
        typed.mKind = PlatEventKind::Char;
        typed.mCharacter = static_cast<uint32_t>(c);
        mRoot->HandleWindowMessage(typed);
    }
    ASSERT_EQ(name->GetText(), KvWString("Ann"));
    const int32_t caret = name->GetCaretX();
    ASSERT_GT(caret, 20 + 8);

    // Frames of 50 ms, as the clock holds a longer one to 100.
    const auto run = [this](int32_t frames, const char* tag) {
        for (int32_t i = 0; i < frames; ++i) {
            Frame(50, tag);
        }
    };
    run(5, "text_field_caret_on");
    EXPECT_TRUE(AnyLit(20, 150, caret - 2, 164)) << "the typed name";
    EXPECT_TRUE(AnyLit(caret, 150, caret + 10, 164)) << "the caret at 0.25 s";
    run(10, "text_field_caret_off");
    EXPECT_TRUE(AnyLit(20, 150, caret - 2, 164));
    EXPECT_FALSE(AnyLit(caret, 150, caret + 10, 164)) << "the caret's dark half second, at 0.75 s";
    run(10, "text_field_caret_on_again");
    EXPECT_TRUE(AnyLit(caret, 150, caret + 10, 164)) << "on again at 1.25 s";
}

std::unique_ptr<KvComponent> Framed(uint8_t type, const char* name, int32_t x, int32_t y, uint32_t style) {
    auto framed = TsUIComponent(type, name, x, y, 100, 60);
    framed->SetStateWord(0x13);
    framed->SetStyle(style);
    framed->SetTextureName(KvWString("frame.kvb"));
    framed->SetTextureSize(128, 16);
    framed->SetHasMesh(true);
    framed->AddColorListEntry(kPaletteWhite);
    for (float left : {0.0f, 16.0f, 32.0f, 48.0f, 64.0f}) {
        framed->AddFrame({left, 0.0f, left + 16.0f, 16.0f});
    }
    return framed;
}

// A panel of 100 x 60 on a 16 x 16 corner: corners of the corner frame (mirrored on the right
// and below), top and bottom edges of 68 pixels, sides of 28, the centre between.
TEST_F(UIControlsDrawTest, AFramedPanelKeepsItsCornersAndStretchesItsEdges) {
    auto screen = Screen();
    screen->AddChild(Framed(kUIType_FramedContainer, "PANEL", 10, 10, 0));
    screen->AddChild(Framed(kUIType_FramedContainer, "STYLED", 10, 100, 2));
    Load(std::move(screen));
    Frame(16, "framed_container");
    EXPECT_EQ(UIFramedContainer::GetCornerWidth(), 16);
    EXPECT_EQ(CountInRow(18, 10, 110, kYellowTexel), 68) << "top edge";
    EXPECT_EQ(CountInRow(62, 10, 110, kYellowTexel), 68) << "bottom edge";
    EXPECT_EQ(CountInColumn(14, 10, 70, kBlueTexel), 28) << "left side";
    EXPECT_EQ(CountInColumn(105, 10, 70, kBlueTexel), 28) << "right side";
    EXPECT_EQ(At(60, 40), kGreyTexel) << "centre";
    EXPECT_EQ(At(12, 12), kRedTexel) << "top-left: the corner as it is";
    EXPECT_EQ(At(24, 12), kMagentaTexel);
    EXPECT_EQ(At(96, 12), kMagentaTexel) << "top-right: mirrored across";
    EXPECT_EQ(At(108, 12), kRedTexel);
    EXPECT_EQ(At(12, 66), kRedTexel) << "bottom-left: mirrored down";
    EXPECT_EQ(At(108, 66), kRedTexel) << "bottom-right: mirrored both ways";
    EXPECT_EQ(At(10 + 100, 40), kBlackTexel) << "nothing past the panel";

    EXPECT_EQ(At(12, 102), kGreenTexel) << "style 2: the second corner top left";
    EXPECT_EQ(At(96, 102), kMagentaTexel) << "style 2: the first corner mirrored top right";
    EXPECT_EQ(At(108, 102), kRedTexel);
}

// A dialog over a screen's text: the text queued before the dialog is drawn first, so the dialog
// covers it, and the dialog's own text shows on it. Set to close after 3 s, it is drawn until
// then and goes, undrawn, the first frame after, through a close of its own name.
TEST_F(UIControlsDrawTest, ADialogCoversEarlierTextAndClosesItselfUndrawnAfterItsTime) {
    TsRecordingMessageMgr messages;
    auto screen = Screen();
    auto under = TsUIComponent(kUIType_TextBox, "UNDER", 150, 40, 100, 20);
    under->SetStateWord(0x13);
    static_cast<UITextBox&>(*under).SetText(KvWString("HIDDEN TEXT"));
    screen->AddChild(std::move(under));
    auto dialog = Framed(kUIType_DialogBox, "ASK", 140, 20, 0);
    dialog->SetSize(140, 80);
    auto line = TsUIComponent(kUIType_TextBox, "TEXT1", 20, 40, 100, 14);
    line->SetStateWord(0x13);
    dialog->AddChild(std::move(line));
    screen->AddChild(std::move(dialog));
    Load(std::move(screen));
    auto* ask = dynamic_cast<UIDialogBox*>(Find(u"ASK"));
    ASSERT_NE(ask, nullptr);
    EXPECT_FALSE(ask->HasState(KvComponent::kVisible)) << "read hidden";

    Frame(16, "dialog_closed");
    EXPECT_NE(At(152, 45), kGreyTexel);
    EXPECT_TRUE(AnyLit(150, 40, 250, 52)) << "the screen's text with no dialog over it";
    ask->SetTexts(KvWString("Sure?"), KvWString("ignored"), KvWString("ignored"));
    ask->SetVisible(true);
    ask->SetAutoClose(3000);
    Frame(16, "dialog_open");
    EXPECT_EQ(CountInRow(45, 156, 264, kGreyTexel) + CountInRow(45, 156, 264, kWhiteTexel) +
                  CountInRow(45, 156, 264, kBlackTexel),
              264 - 156)
        << "the centre over the earlier text: no glyph of it shows";
    EXPECT_EQ(At(200, 48), kGreyTexel);
    EXPECT_TRUE(AnyLit(160, 60, 260, 74)) << "TEXT1";
    EXPECT_GT(CountInRow(66, 160, 260, kWhiteTexel), 0) << "TEXT1 in white on the grey";

    for (int i = 0; i < 29; ++i) {
        Frame(100, "dialog_waiting");
    }
    EXPECT_EQ(At(200, 48), kGreyTexel) << "at 3000 ms it still shows";
    EXPECT_EQ(messages.Count(kMsgID_CloseScreen), 0u);
    Frame(100, "dialog_auto_closed");
    EXPECT_NE(At(200, 48), kGreyTexel) << "past its time it is not drawn";
    ASSERT_EQ(messages.Count(kMsgID_CloseScreen), 1u);
    const KvGameMessage* close = messages.Find(kMsgID_CloseScreen)->message;
    const char16_t* closed = nullptr;
    ASSERT_TRUE(KvUIStrParam(close, 0, &closed));
    EXPECT_EQ(KvWString::KvWStringUnits(closed), KvWString("ASK"));
    Frame(100, "dialog_gone");
    EXPECT_EQ(messages.Count(kMsgID_CloseScreen), 1u) << "one close";
}

} // namespace
