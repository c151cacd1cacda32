/*
 * Follows a button's highlight all the way to pixels. The set-up builds a small menu, writes it
 * out as UI file bytes and reads them into a fresh root, so the fonts, colours and fade modes
 * drawn are those that survived the file. The test then sends cursor messages to the root, steps a
 * fake clock frame by frame and samples the colours inside each item's rectangle. Clock, fonts and
 * palette are program-wide; they must be in place before the tree is read and are released after
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/root_container.h"
#include "ui/framework/sample_fonts_test.h"
#include "ui/framework/text_component.h"
#include "ui/framework/ui_file_writer.h"

// A screen of a title and two text buttons over the sample fonts, drawn off-screen while the
// cursor moves over a button and away again on a fake clock.

namespace {

// Palette table 0.
constexpr uint32_t kNormalArgb = 0xFF3366FFu;
// Entry 1, which Item assigns to the highlight state; an entry's number is its place in the list
// given to TsUIPalette.
constexpr uint32_t kLitArgb = 0xFFFFCC33u;
// Entry 2, the tint of each item's quad; over a white texture the tint itself is the colour seen.
constexpr uint32_t kPanelArgb = 0xFF202020u;

class UITextButtonDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here skips the test body, but TearDown still runs, with mRoot empty.
        ASSERT_TRUE(mFrame.Open(kTsUIFrameWidth, kTsUIFrameHeight, &error))
            << "no off-screen OpenGL renderer: " << error;
        TsWriteSampleFonts(mFrame);
        mFrame.WriteTexture("white.kvb", 16, 16, std::vector<uint32_t>(256, 0xFFFFFFFFu));
        // Comes after the fonts and the texture have been written, so that the scan can find them.
        mFrame.ScanSources();
        ASSERT_EQ(TsLoadSampleFontsIntoProgram(), 4) << mLog.Text();

        mClock.Initialize();
        gKvClock = &mClock;
        auto screen = TsUIComponent(kUIType_Container, "MENU", 0, 0, 160, 120);
        screen->SetStateWord(0x13);
        // The title is plain text, whose quad is drawn in every state; the two buttons below show
        // theirs only when selected, and have fade mode 1.
        screen->AddChild(Item(kUIType_Text, "TITLE", "TESSARYNE", 10, 8, 0));
        screen->AddChild(Item(kUIType_TextButton, "PLAY", "Play", 40, 50, 1));
        screen->AddChild(Item(kUIType_TextButton, "QUIT", "Quit", 40, 80, 1));
        std::vector<uint8_t> bytes;
        {
            // A root lets go of the program's palette as it goes, so it goes before the file is read.
            KvRootContainer written;
            written.SetStateWord(0x13);
            written.SetSize(160, 120);
            written.AddChild(std::move(screen));
            bytes = KvUIFileBytes(written, *TsUIPalette({kNormalArgb, kLitArgb, kPanelArgb}));
        }
        mRoot = std::make_unique<KvRootContainer>();
        ASSERT_TRUE(TsReadUIFile(bytes, *mRoot, UIColorPalette::Instance())) << mLog.Text();
        ASSERT_EQ(mRoot->Initialize(), 0);
        mRoot->UpdateLayout();
        mRoot->CreateGraphics();
    }
    void TearDown() override {
        // The tree goes first, while the clock, fonts and palette it uses still exist. The clock
        // pointer is cleared next because mClock ends with the fixture.
        mRoot.reset();
        gKvClock = nullptr;
        FontMgr::Destroy();
        UIColorPalette::Destroy();
    }

    static std::unique_ptr<KvComponent> Item(uint8_t type, const char* name, const char* text, int32_t x,
                                             int32_t y, uint8_t fadeMode) {
        auto component = TsUIComponent(type, name, x, y, 80, 20);
        component->SetStateWord(0x13 | KvComponent::kFocusable);
        TsUIQuad(*component, "white.kvb", 16, 2);
        auto& item = static_cast<UITextComponent&>(*component);
        item.SetText(KvWString(text));
        // States 0 and 1 alone get a colour. The others keep kUINoColor, which gives opaque white,
        // so a button wrongly selected or disabled would show a colour the test does not expect.
        item.SetStateColorRef(0, 0);
        item.SetStateColorRef(1, 1);
        item.SetFadeMode(fadeMode);
        return component;
    }
    // Goes through the root, so finding the item under the point is part of what is tested. The
    // reference from Create is given back once the message has been handled.
    void Move(int32_t x, int32_t y) {
        KvGameMessage* move = KvGameMessage::Create(kMsgID_CursorMoved);
        move->AddLong(x);
        move->AddLong(y);
        mRoot->ProcessMessage(move);
        move->RemoveRef();
    }
    void Frame(uint32_t ms, const std::string& tag) { TsDrawUIFrame(mTime, mClock, mFrame, *mRoot, ms, tag); }
    // The colours of the lit pixels of the button's rectangle, each once.
    std::vector<uint32_t> ColoursIn(int32_t x, int32_t y) const {
        // Colours are listed in the order met, row by row from the top left, and black counts as
        // background. That is why the title's list starts with the panel and then has the text.
        std::vector<uint32_t> colours;
        for (int32_t py = y; py < y + 20; ++py) {
            for (int32_t px = x; px < x + 80; ++px) {
                const uint32_t c = mFrame.Pixel(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
                if (c != kTsUIFrameBlack && std::find(colours.begin(), colours.end(), c) == colours.end()) {
                    colours.push_back(c);
                }
            }
        }
        return colours;
    }
    // Each channel within one step of the expected.
    static bool Near(uint32_t seen, uint32_t expected) {
        // Covers alpha as well as the three colours; the one-step margin allows for rounding in
        // the blend.
        for (int shift : {0, 8, 16, 24}) {
            const int a = static_cast<int>((seen >> shift) & 0xFF);
            const int b = static_cast<int>((expected >> shift) & 0xFF);
            if (std::abs(a - b) > 1) {
                return false;
            }
        }
        return true;
    }

    TsLogCapture mLog;
    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    TsUIFrame mFrame;
    std::unique_ptr<KvRootContainer> mRoot;
};

TEST_F(UITextButtonDrawTest, TheCursorLightsAButtonsTextAndLeavingFadesItBackOverFourTenthsOfASecond) {
    Frame(16, "text_button_normal");
    EXPECT_EQ(ColoursIn(40, 50), (std::vector<uint32_t>{kNormalArgb}))
        << "text only: no quad unless selected";
    EXPECT_EQ(ColoursIn(10, 8), (std::vector<uint32_t>{kPanelArgb, kNormalArgb}))
        << "the title over its quad";

    // Inside PLAY, which covers x 40 to 119 and y 50 to 69. QUIT starts at y 80, so it must keep
    // its normal colour.
    Move(50, 60);
    Frame(16, "text_button_highlighted");
    EXPECT_EQ(ColoursIn(40, 50), (std::vector<uint32_t>{kLitArgb})) << "colour 1 under the cursor";
    EXPECT_EQ(ColoursIn(40, 80), (std::vector<uint32_t>{kNormalArgb}));

    // Outside all three items, so PLAY loses the cursor and no other item gains it.
    Move(150, 110);
    // Frames of 50 ms: the clock holds a longer one to 100.
    for (int i = 0; i < 4; ++i) {
        Frame(50, "text_button_fading");
    }
    // Looked up in the root that was read back; the components built in SetUp went away with the
    // root that was written.
    auto* play = static_cast<UITextComponent*>(mRoot->GetChild(0)->AsContainer()->FindChild(u"PLAY"));
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->HasState(KvComponent::kHighlighted)) << "lit while it fades";
    // Half way: each channel half of colour 0 and half of colour 1.
    const std::vector<uint32_t> mid = ColoursIn(40, 50);
    ASSERT_EQ(mid.size(), 1u);
    // Four frames of 50 ms are 0.2 s of the 0.4 s fade, a share of one half. Red is (0x33 + 0xFF)
    // / 2 = 0x99, green (0x66 + 0xCC) / 2 and blue (0xFF + 0x33) / 2 give the same.
    EXPECT_TRUE(Near(mid[0], 0xFF999999u)) << std::hex << mid[0];

    // Another 200 ms brings the fade to its full 0.4 s, where the highlight bit must drop and the
    // text return to exactly colour 0, with no margin.
    for (int i = 0; i < 4; ++i) {
        Frame(50, "text_button_faded");
    }
    EXPECT_FALSE(play->HasState(KvComponent::kHighlighted));
    EXPECT_EQ(ColoursIn(40, 50), (std::vector<uint32_t>{kNormalArgb}));
}

} // namespace
