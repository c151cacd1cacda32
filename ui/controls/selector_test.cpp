/*
 * Drives a selector through clicks, item changes and a record round trip, and checks its cursor,
 * page offset, buttons, slots and log lines. Make builds a probe screen around a selector with as
 * many slots as asked, fills it and clears the notes; Press delivers a click to a named child;
 * Slots turns the page into one string for comparison. What the selector passes up to its parent
 * is read from the probe screen's notes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/ui/ui_builder.h"
#include "testsupport/ui/ui_probe.h"
#include "ui/controls/selector.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/text_component.h"

namespace {

std::string SlNarrow(const KvWString& text) {
    // The narrow copy must live until the returned string is built from its characters. A null
    // pointer becomes an empty text, since std::string may not be built from one.
    const KvString narrow = text.ToKvString();
    return narrow.Chars() ? narrow.Chars() : "";
}

int SlCount(const TsLogCapture& log, const std::string& fragment) {
    int n = 0;
    for (const std::string& message : log.Messages()) {
        n += message.find(fragment) != std::string::npos ? 1 : 0;
    }
    return n;
}

// A screen holding a selector "LIST" of `slots` item slots SLOT0.. between its buttons, the
// list filled by the owner's protocol.
class UISelectorTest : public ::testing::Test {
protected:
    // Replaces the screen of an earlier call and with it the selector returned then, so a test
    // must finish with one before it makes the next.
    UISelector& Make(int32_t items, int32_t pageSize, int32_t slots) {
        mScreen = std::make_unique<TsUIProbeScreen>(&mNotes, "MAIN", 0x13);
        auto list = TsUIComponent(kUIType_Selector, "LIST", 0, 0, 200, 200);
        list->SetStateWord(0x13);
        list->AddChild(TsUIComponent(kUIType_TextButton, "PREV", 0x13u));
        for (int32_t i = 0; i < slots; ++i) {
            list->AddChild(TsUIComponent(kUIType_Text, ("SLOT" + std::to_string(i)).c_str(), 0x13u));
        }
        list->AddChild(TsUIComponent(kUIType_TextButton, "NEXT", 0x13u));
        // Taken before the move: the screen takes over the same object, so the pointer stays good.
        auto* selector = static_cast<UISelector*>(list.get());
        mScreen->AddChild(std::move(list));
        selector->mPageSize = pageSize;
        // Has to come after the children are added, as it looks up PREV and NEXT among them.
        selector->CreateGraphics();
        selector->mCursor = 0;
        selector->mPageOffset = 0;
        selector->ClearItems();
        selector->SetFirstSlotName(KvWString("SLOT0"));
        for (int32_t i = 0; i < items; ++i) {
            selector->AddItem(KvWString(("item" + std::to_string(i)).c_str()));
        }
        selector->Refresh();
        selector->UpdateButtons();
        // The first refresh has already clicked slot 0 and the screen has noted it; clearing
        // leaves just what the presses cause.
        mNotes.clear();
        return *selector;
    }
    // A press as the player makes it: a click on the control, which an enabled one turns into
    // its activation of the selector.
    static void Press(UISelector& selector, const std::string& name) {
        KvComponent* control = selector.FindChildA(name.c_str());
        ASSERT_NE(control, nullptr) << name;
        KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
        click->AddParam(KvUIStr::CreateWith(KvWString("LIST")));
        click->AddBool(false);
        click->AddBool(true);
        TsDeliver(*control, click);
    }
    static std::string Slots(const UISelector& selector) {
        std::string shown;
        for (int32_t i = 0; i < selector.GetShownSlots(); ++i) {
            const auto* slot = static_cast<const UITextComponent*>(selector.GetSlot(i));
            shown += (i ? "|" : "") + SlNarrow(slot->GetText());
            // The minus sign marks a slot that is not enabled, so an emptied slot reads as "-"
            // alone.
            shown += slot->HasState(KvComponent::kEnabled) ? "" : "-";
        }
        return shown;
    }

    TsLogCapture mLog;
    std::vector<std::string> mNotes;
    // Holds a pointer to the notes; declared after them, it is destroyed before them.
    std::unique_ptr<TsUIProbeScreen> mScreen;
};

TEST_F(UISelectorTest, PressesMoveTheCursorScrollThePageAndGreyTheEnds) {
    // Each row gives the state after all its presses. With nine NEXT, four take the cursor from 0
    // to 4 and five take the offset from 0 to 5, where 5 + 5 meets the 10 items and NEXT goes off.
    // With six NEXT and five PREV, the first six reach cursor 4 and offset 2, four PREV bring the
    // cursor to 0 and the last lowers the offset to 1.
    const struct {
        const char* what;
        int32_t items;
        std::vector<std::string> presses;
        int32_t cursor;
        int32_t offset;
        bool prev;
        bool next;
        std::string slots;
        // What the screen heard: the chosen slot's activation after each refresh, or a slot's own.
        std::string lastNote;
    } cases[] = {
        {"3 in 5: empty slots greyed, NEXT off on the third",
         3,
         {"NEXT", "NEXT"},
         2,
         0,
         true,
         false,
         "item0|item1|item2|-|-",
         "MAIN 180([SLOT2],0)"},
        {"a greyed NEXT does nothing",
         3,
         {"NEXT", "NEXT", "NEXT"},
         2,
         0,
         true,
         false,
         "item0|item1|item2|-|-",
         "MAIN 180([SLOT2],0)"},
        {"10 in 5: the fifth NEXT scrolls once",
         10,
         {"NEXT", "NEXT", "NEXT", "NEXT", "NEXT"},
         4,
         1,
         true,
         true,
         "item1|item2|item3|item4|item5",
         "MAIN 180([SLOT4],0)"},
        {"10 in 5: NEXT off at item 9", 10, std::vector<std::string>(9, "NEXT"), 4, 5, true, false,
         "item5|item6|item7|item8|item9", "MAIN 180([SLOT4],0)"},
        {"PREV on the first slot of a scrolled page scrolls back",
         10,
         {"NEXT", "NEXT", "NEXT", "NEXT", "NEXT", "NEXT", "PREV", "PREV", "PREV", "PREV", "PREV"},
         0,
         1,
         true,
         true,
         "item1|item2|item3|item4|item5",
         "MAIN 180([SLOT0],0)"},
        {"back at the top PREV is off",
         10,
         {"NEXT", "PREV"},
         0,
         0,
         false,
         true,
         "item0|item1|item2|item3|item4",
         "MAIN 180([SLOT0],0)"},
        {"a slot's activation goes to the screen, nothing moves",
         10,
         {"SLOT3"},
         0,
         0,
         false,
         true,
         "item0|item1|item2|item3|item4",
         "MAIN 180([SLOT3],0)"},
        {"empty: every slot greyed, PREV off, NEXT on", 0, {}, 0, 0, false, true, "-|-|-|-|-", ""},
        {"empty: NEXT moves the cursor, then the page, showing nothing", 0,
         std::vector<std::string>(6, "NEXT"), 4, 2, true, true, "-|-|-|-|-", ""},
    };
    for (const auto& c : cases) {
        UISelector& selector = Make(c.items, 5, 5);
        for (const std::string& press : c.presses) {
            Press(selector, press);
        }
        EXPECT_EQ(selector.mCursor, c.cursor) << c.what;
        EXPECT_EQ(selector.mPageOffset, c.offset) << c.what;
        EXPECT_EQ(selector.GetPreviousButton()->HasState(KvComponent::kEnabled), c.prev) << c.what;
        EXPECT_EQ(selector.GetNextButton()->HasState(KvComponent::kEnabled), c.next) << c.what;
        EXPECT_EQ(Slots(selector), c.slots) << c.what;
        // Refresh clicks the chosen slot and a slot's own press goes straight up, so the last note
        // names the slot concerned. An empty list enables no slot, so nothing is noted.
        EXPECT_EQ(mNotes.empty() ? "" : mNotes.back(), c.lastNote) << c.what;
        for (int32_t i = 0; i < 5; ++i) {
            // The style is the slot's place on the page, not the item's index: after a scroll slot
            // 0 still has style 0.
            const uint32_t style = selector.GetSlot(i)->GetStyle();
            const bool filled = selector.GetSlot(i)->HasState(KvComponent::kEnabled);
            EXPECT_EQ(style, filled ? static_cast<uint32_t>(i) : 0xFFFFFFFFu) << c.what << ", slot " << i;
        }
    }
}

// A file that lists fewer slots than its page: the page is as long as the slots there are, the
// cursor stays on them, and it is said once.
TEST_F(UISelectorTest, MissingSlotsShortenThePageWithOneLine) {
    UISelector& selector = Make(10, 5, 3);
    EXPECT_EQ(selector.GetShownSlots(), 3);
    // Two presses reach the third slot and the other two scroll, which leaves items 2 to 4 on the
    // page.
    for (int i = 0; i < 4; ++i) {
        Press(selector, "NEXT");
    }
    EXPECT_EQ(selector.mCursor, 2);
    EXPECT_EQ(selector.mPageOffset, 2);
    EXPECT_EQ(Slots(selector), "item2|item3|item4");
    EXPECT_EQ(SlNarrow(static_cast<UITextComponent*>(selector.GetNextButton())->GetText()), "")
        << "the button after the slots is never written as one";
    EXPECT_EQ(SlCount(mLog, "UISelector: LIST has 3 of its 5 item slots from \"SLOT0\"; the page shows 3"), 1)
        << mLog.Text();

    // A new selector has its own flag, so it may log again. Its five slots exist, but without the
    // named first one none is found, and Refresh and UpdateButtons have to cope with a page of 0.
    UISelector& unnamed = Make(4, 5, 5);
    unnamed.SetFirstSlotName(KvWString("MISSING"));
    unnamed.Refresh();
    unnamed.UpdateButtons();
    EXPECT_EQ(unnamed.GetShownSlots(), 0);
    EXPECT_TRUE(mLog.Contains("UISelector: LIST has 0 of its 5 item slots from \"MISSING\"")) << mLog.Text();
}

TEST_F(UISelectorTest, SetItemReplacesOnlyAnItemThatExists) {
    UISelector& selector = Make(3, 5, 5);
    // Index 3 is one past the end and -1 is before the start; both are refused and neither grows
    // the list. Refresh is needed because SetItem changes the stored text and leaves the slots
    // alone.
    selector.SetItem(1, KvWString("changed"));
    selector.SetItem(3, KvWString("past"));
    selector.SetItem(-1, KvWString("before"));
    selector.Refresh();
    EXPECT_EQ(Slots(selector), "item0|changed|item2|-|-");
    EXPECT_EQ(selector.GetItemCount(), 3);
    EXPECT_TRUE(mLog.Contains("UISelector::SetItem: LIST has no item 3 of 3")) << mLog.Text();
}

// The record is the container's with the page size after it; a page size below 0 is damage.
TEST_F(UISelectorTest, TheRecordEndsWithThePageSize) {
    for (const int32_t pageSize : {5, -3}) {
        auto written = TsUIComponent(kUIType_Selector, "LIST", 0x13u);
        written->AddChild(TsUIComponent(kUIType_Text, "SLOT0", 0x13u));
        static_cast<UISelector&>(*written).mPageSize = pageSize;
        KvBinaryWriter out;
        written->WriteRecord(out);
        KvBinaryWriter container;
        // The qualified call goes past the selector's override and writes the container's part
        // alone, which tells where the page size begins.
        static_cast<KvContainer&>(*written).KvContainer::WriteRecord(container);
        ASSERT_EQ(out.Size(), container.Size() + 4);
        const uint8_t* tail = out.Data() + container.Size();
        // The bytes are put together lowest first: -3 is FD FF FF FF.
        EXPECT_EQ(tail[0] | tail[1] << 8 | tail[2] << 16 | tail[3] << 24, pageSize);

        auto read = UIComponentFactory(kUIType_Selector);
        KvBinaryReader in(out.Data(), out.Size(), "list.res");
        read->Read(in);
        EXPECT_FALSE(in.Failed());
        auto& list = static_cast<UISelector&>(*read);
        EXPECT_EQ(list.mPageSize, pageSize) << "kept, so the file writes back the same";
        list.SetFirstSlotName(KvWString("SLOT0"));
        // The record has one child, so a page of 5 is cut to 1. With a page of -3, the count of 0
        // is already past the page size and the walk does not start.
        EXPECT_EQ(list.GetShownSlots(), pageSize < 0 ? 0 : 1);
        list.AddItem(KvWString("one"));
        list.Refresh();
        // CreateGraphics was not called on this selector, so both button pointers are null and
        // UpdateButtons has to pass over them.
        list.UpdateButtons();
        EXPECT_EQ(static_cast<KvContainer&>(*read).GetChildCount(), 1);
        EXPECT_TRUE(read->HasState(KvComponent::kVisible));
    }
    EXPECT_TRUE(mLog.Contains("UISelector::Read: LIST has a page of -3 slots; it shows none")) << mLog.Text();
}

} // namespace
