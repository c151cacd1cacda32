/*
 * Checks which notices go out when a tracker changes hands, and how many trackers a UI file can
 * give its root. The first test drives bare trackers with two probes that write what they receive
 * into one shared list, so the order across components can be compared. The second builds a real
 * file in memory, overwrites its tracker count and reads it back into a fresh root and palette.
 */
#include "ui/framework/focus_tracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/ui/ui_builder.h"
#include "testsupport/ui/ui_probe.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/root_container.h"
#include "ui/framework/ui_file_writer.h"

namespace {

// Handing a tracker on: the notices (184, code 3) its holders receive, in order.
TEST(UIFocusTrackerTest, HandingTheTrackerOnTellsTheOldHolderFirstThenTheNewOne) {
    // Both probes append to this one list, and the case lambdas capture the probes by reference,
    // so list and probes are declared first and outlive the table.
    std::vector<std::string> notes;
    TsUIProbe a(&notes, "A", 0x13);
    TsUIProbe b(&notes, "B", 0x13);
    struct Case {
        const char* what;
        KvComponent* holder;
        std::function<void(UIFocusTracker&)> act;
        std::vector<std::string> notes;
        KvComponent* holderAfter;
    };
    const Case cases[] = {
        {"to a component from nobody",
         nullptr,
         [&](UIFocusTracker& t) { t.SetFocus(&a); },
         {"A 184(3,1)"},
         &a},
        {"to another component",
         &a,
         [&](UIFocusTracker& t) { t.SetFocus(&b); },
         {"A 184(3,0)", "B 184(3,1)"},
         &b},
        {"to its holder again: lost, then gained",
         &a,
         [&](UIFocusTracker& t) { t.SetFocus(&a); },
         {"A 184(3,0)", "A 184(3,1)"},
         &a},
        {"to nobody, like a clear",
         &a,
         [&](UIFocusTracker& t) { t.SetFocus(nullptr); },
         {"A 184(3,0)"},
         nullptr},
        {"cleared", &b, [&](UIFocusTracker& t) { t.ClearFocus(); }, {"B 184(3,0)"}, nullptr},
        {"cleared without a holder", nullptr, [&](UIFocusTracker& t) { t.ClearFocus(); }, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIFocusTracker tracker(0);
        if (c.holder) {
            tracker.SetFocus(c.holder);
        }
        // The SetFocus above sends a notice of its own, such as "A 184(3,1)"; it is dropped here
        // so that the list holds just what the action caused.
        notes.clear();
        c.act(tracker);
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(tracker.GetHolder(), c.holderAfter);
    }
}

// The trackers a file asks for are the root's, each knowing its place; an index past them (or
// below 0) is no tracker; a count past the bound refuses the file before anything is kept.
TEST(UIFocusTrackerTest, AFileGivesTheRootItsTrackersAndACountPastTheBoundRefusesIt) {
    // The bound is 1024: that count is taken and 1025 is refused. 0xFFFFFFFF would be -1 as a
    // signed number, which must not slip under the bound.
    const struct {
        uint32_t count;
        bool whole;
        uint32_t trackers;
    } cases[] = {{0, true, 0},
                 {3, true, 3},
                 {kUIMaxFocusTrackers, true, kUIMaxFocusTrackers},
                 {kUIMaxFocusTrackers + 1, false, 0},
                 {0xFFFFFFFFu, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        TsLogCapture log;
        // A table of one colour, the count, root byte 0, and a root with one screen.
        KvRootContainer source;
        source.SetName(KvWString("ROOT"));
        source.AddChild(TsUIComponent(1, "MAIN"));
        std::unique_ptr<UIColorPalette> colours = TsUIPalette({0xFF102030u});
        std::vector<uint8_t> bytes = KvUIFileBytes(source, *colours);
        // U32 gives the count the file's own four-byte form, which then replaces bytes 24 to 27: 4
        // + 4 + 16 is the offset 24 that the refusal message names.
        const TsBytes count = TsBytes().U32(c.count);
        // The count follows the palette block: its u32, the table's count and its four channels.
        std::copy(count.Bytes().begin(), count.Bytes().end(), bytes.begin() + 4 + 4 + 16);

        UIColorPalette palette;
        KvRootContainer root;
        EXPECT_EQ(TsReadUIFile(bytes, root, palette), c.whole) << log.Text();
        EXPECT_EQ(root.GetFocusTrackerCount(), c.trackers);
        for (uint32_t i = 0; i < c.trackers; ++i) {
            ASSERT_NE(root.GetFocusTracker(i), nullptr);
            EXPECT_EQ(root.GetFocusTracker(i)->GetIndex(), i);
        }
        // Indices run from 0, so the count itself is the first one past the end.
        EXPECT_EQ(root.GetFocusTracker(c.trackers), nullptr);
        EXPECT_EQ(root.GetFocusTracker(-1), nullptr);
        // Cut to 32 bits this index would be 0 and find the first tracker, so it shows that the
        // range is checked at full width.
        EXPECT_EQ(root.GetFocusTracker(int64_t{1} << 32), nullptr);
        if (c.whole) {
            EXPECT_EQ(palette.GetTableCount(), 1u);
            EXPECT_EQ(root.GetChildCount(), 1);
            EXPECT_TRUE(log.Messages().empty()) << log.Text();
        } else {
            // The palette lies before the count in the file, so a refusal comes after its bytes
            // and must still leave the caller's palette untouched.
            EXPECT_EQ(palette.GetTableCount(), 0u) << "nothing of a refused file is kept";
            EXPECT_EQ(root.GetChildCount(), 0);
            EXPECT_EQ(log.Messages(),
                      std::vector<std::string>{"KvRootContainer::LoadFromFile: [test.res] asks for " +
                                               std::to_string(c.count) +
                                               " focus trackers at offset 24, more than 1024; the file is "
                                               "refused\n"});
        }
    }
    UIColorPalette::Destroy();
}

} // namespace
