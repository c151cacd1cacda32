/*
 * Checks by pixels that pressing NEXT on the last slot of a page scrolls the list by one item.
 * SetUp opens an off-screen frame and prepares the fonts and the clock; Load builds a screen,
 * turns it into UI file bytes, reads those into a second tree and fills the list as an owner
 * would. The test then draws a frame before and after the scrolling press and compares the slots'
 * rows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/controls/selector.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/root_container.h"
#include "ui/framework/sample_fonts_test.h"
#include "ui/framework/text_component.h"
#include "ui/framework/ui_file_writer.h"

// A list as the player sees it: written as a UI file, read back through the factory and drawn
// off-screen in the sample font, the frame read back by pixels.

namespace {

constexpr uint32_t kSdWidth = 320;
constexpr uint32_t kSdHeight = 240;
constexpr uint32_t kSdWhite = 0xFFFFFFFFu;
constexpr uint32_t kSdGreen = 0xFF00FF00u;
// The slots' rows: 16 apart from y 40, the texts from x 20.
constexpr int32_t kSdLeft = 20;
constexpr int32_t kSdTop = 40;
constexpr int32_t kSdRow = 16;
constexpr int32_t kSdSlots = 4;

class UISelectorDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mFrame.Open(kSdWidth, kSdHeight, &error)) << "no off-screen OpenGL renderer: " << error;
        TsWriteSampleFonts(mFrame);
        mFrame.ScanSources();
        // The fonts are written before the scan and loaded after it. A count of 0 ends the test
        // here, since without glyphs there would be no pixels to compare.
        ASSERT_GT(TsLoadSampleFontsIntoProgram(), 0) << mLog.Text();
        mClock.Initialize();
        gKvClock = &mClock;
    }
    void TearDown() override {
        // The component tree goes first, while the clock, fonts and palette it was drawn with
        // still exist.
        mRoot.reset();
        gKvClock = nullptr;
        FontMgr::Destroy();
        UIColorPalette::Destroy();
    }

    // LIST of four slots, white and green when chosen, one focus tracker between them.
    void Load() {
        std::vector<uint8_t> bytes;
        {
            // The block ends the written tree's life before the read, so only the bytes carry over
            // to the tree under test.
            KvRootContainer written;
            written.SetStateWord(0x13);
            written.SetSize(kSdWidth, kSdHeight);
            written.CreateFocusTrackers(1);
            auto screen = TsUIComponent(kUIType_Container, "MAIN", 0, 0, kSdWidth, kSdHeight);
            screen->SetStateWord(0x13);
            auto list = TsUIComponent(kUIType_Selector, "LIST", 0, 0, kSdWidth, kSdHeight);
            static_cast<UISelector&>(*list).mPageSize = kSdSlots;
            for (int32_t i = 0; i < kSdSlots; ++i) {
                auto slot = TsUIComponent(kUIType_Text, ("SLOT" + std::to_string(i)).c_str(), kSdLeft,
                                          kSdTop + kSdRow * i, 200, 14);
                slot->SetStateWord(0x13);
                auto& text = static_cast<UITextComponent&>(*slot);
                // The references are indices into the palette written below: 0 is white and 1 is
                // green.
                text.SetStateColorRef(UITextComponent::kNormal, 0);
                text.SetStateColorRef(UITextComponent::kSelected, 1);
                // One tracker for all four slots lets just one of them hold the selection, so a
                // single row is green.
                text.SetFocusTracker(written.GetFocusTracker(0));
                list->AddChild(std::move(slot));
            }
            // This list has no PREV, and SLOT0 is child 0. The button starts at y 200, below the
            // slots' rows, which end at y 104, so it adds no pixels to them.
            list->AddChild(TsUIComponent(kUIType_Text, "NEXT", 260, 200, 40, 14));
            screen->AddChild(std::move(list));
            written.AddChild(std::move(screen));
            bytes = KvUIFileBytes(written, *TsUIPalette({kSdWhite, kSdGreen}));
        }
        mRoot = std::make_unique<KvRootContainer>();
        ASSERT_TRUE(TsReadUIFile(bytes, *mRoot, UIColorPalette::Instance())) << mLog.Text();
        ASSERT_EQ(mRoot->Initialize(), 0);
        mRoot->UpdateLayout();
        mRoot->CreateGraphics();
        mList = dynamic_cast<UISelector*>(mRoot->GetChild(0)->AsContainer()->FindChild(u"LIST"));
        ASSERT_NE(mList, nullptr);
        mList->mCursor = 0;
        mList->mPageOffset = 0;
        mList->ClearItems();
        // The selector's record carries the page size but not the first slot's name, so the name
        // is set after the read; without it the page has no slots.
        mList->SetFirstSlotName(KvWString("SLOT0"));
        for (const char* item : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}) {
            mList->AddItem(KvWString(item));
        }
        mList->Refresh();
        mList->UpdateButtons();
    }
    // Sends a click to the button instead of changing the cursor, so the button's enabled state
    // and the selector's message path are part of the test.
    void PressNext() {
        KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
        click->AddParam(KvUIStr::CreateWith(KvWString("LIST")));
        click->AddBool(false);
        click->AddBool(true);
        TsDeliver(*mList->GetNextButton(), click);
    }
    void Frame(const std::string& tag) { TsDrawUIFrame(mTime, mClock, mFrame, *mRoot, 16, tag); }
    // The pixels of slot i's row, the text's colours as they are.
    std::vector<uint32_t> Row(int32_t i) const {
        // Slot 3 covers y 88 to 103. Each row gives 200 x 16 pixels in the same order, so two rows
        // compare position by position.
        std::vector<uint32_t> pixels;
        for (int32_t y = kSdTop + kSdRow * i; y < kSdTop + kSdRow * (i + 1); ++y) {
            for (int32_t x = kSdLeft; x < kSdLeft + 200; ++x) {
                pixels.push_back(mFrame.Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
            }
        }
        return pixels;
    }
    // The row with every lit pixel as white, so one text in two colours compares equal.
    std::vector<uint32_t> Shape(int32_t i) const {
        std::vector<uint32_t> shape = Row(i);
        for (uint32_t& pixel : shape) {
            pixel = pixel == kTsUIFrameBlack ? kTsUIFrameBlack : kSdWhite;
        }
        return shape;
    }
    // Counts exact matches only: a pixel blended at a glyph's edge is neither white nor green.
    int32_t Count(int32_t i, uint32_t colour) const {
        int32_t n = 0;
        for (uint32_t pixel : Row(i)) {
            n += pixel == colour ? 1 : 0;
        }
        return n;
    }

    TsLogCapture mLog;
    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    TsUIFrame mFrame;
    std::unique_ptr<KvRootContainer> mRoot;
    // Owned by the tree under mRoot, so it must not be used once the root is reset.
    UISelector* mList = nullptr;
};

// Three steps take the cursor to the last slot; the fourth scrolls: every text moves up a slot
// and the chosen slot, still the last, shows the next item in green.
TEST_F(UISelectorDrawTest, NextPastTheLastSlotMovesEveryTextUpOneSlot) {
    Load();
    for (int i = 0; i < 3; ++i) {
        PressNext();
    }
    ASSERT_EQ(mList->mCursor, 3);
    Frame("selector_last_slot");
    std::vector<std::vector<uint32_t>> before;
    for (int32_t i = 0; i < kSdSlots; ++i) {
        // Shapes, not raw rows: Delta is green in slot 3 now and white in slot 2 after the scroll,
        // and the two still have to match.
        before.push_back(Shape(i));
        EXPECT_GT(Count(i, i == 3 ? kSdGreen : kSdWhite), 20) << "slot " << i;
        EXPECT_EQ(Count(i, i == 3 ? kSdWhite : kSdGreen), 0) << "slot " << i;
    }
    PressNext();
    // The cursor steps to 4, is put back to 3, and the page offset takes the step instead.
    ASSERT_EQ(mList->mPageOffset, 1);
    Frame("selector_scrolled");
    for (int32_t i = 0; i + 1 < kSdSlots; ++i) {
        EXPECT_EQ(Shape(i), before[static_cast<size_t>(i + 1)])
            << "slot " << i << " shows what slot " << i + 1 << " showed";
        EXPECT_EQ(Count(i, kSdGreen), 0) << "slot " << i;
    }
    EXPECT_NE(Shape(3), before[3]) << "the last slot shows the fifth item";
    EXPECT_GT(Count(3, kSdGreen), 20) << "the chosen slot";
    EXPECT_EQ(Count(3, kSdWhite), 0);
}

} // namespace
