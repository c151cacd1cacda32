/*
 * Checks the base component's state bits, alignment, hit testing, message handling and palette
 * colours, mostly through tables of inputs and expected results. Messages are built by a small
 * helper and handed to a component with TsDeliver. For navigation, a container that records what
 * it receives stands in as the parent, so the test sees the request itself and not its effect on
 * focus. The colour test works on the shared palette instance and destroys it before and after
 * use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"

namespace {

// A container that keeps the requests its children send it, as (code, neighbour, asking child,
// direction).
class RequestLog : public KvContainer {
public:
    // Does not call KvContainer::ProcessMessage, so a recorded request moves no focus and one
    // table row cannot influence the next.
    void ProcessMessage(KvGameMessage* message) override {
        std::vector<int32_t> values;
        for (int32_t i = 0; i < message->GetParamCount(); ++i) {
            // The class id is checked before GetInt is called. A parameter of another type becomes
            // -99, which keeps its position in the list and makes the comparison with the expected
            // integers fail visibly.
            values.push_back(message->GetParam(i)->GetTypedClassId() == kClassId_KvInt
                                 ? message->GetParam(i)->GetInt()
                                 : -99);
        }
        mRequests.push_back(values);
    }
    std::vector<std::vector<int32_t>> mRequests;
};

// Adds the integers in list order, so the first becomes parameter 0, which the receivers here read
// as the request code.
KvGameMessage* Message(uint16_t id, std::initializer_list<int32_t> ints) {
    KvGameMessage* message = KvGameMessage::Create(id);
    for (int32_t value : ints) {
        message->AddInt(value);
    }
    return message;
}

// Bit 0x2 is enabled and bit 0x4 highlighted. Clearing mask 0x2 from 0x07 gives 0x01, because the
// highlight goes too; clearing mask 0x3 gives 0x04, because the special case wants the mask to
// equal the enabled bit, not merely contain it.
TEST(KvComponentTest, SetStateClearsTheHighlightOnlyWithExactlyTheEnabledBit) {
    const struct {
        uint32_t before, mask;
        bool on;
        uint32_t after;
    } cases[] = {
        {0x07, 0x2, false, 0x01}, // disabling takes the highlight with it
        {0x07, 0x6, false, 0x01}, // both at once, no extra step
        {0x07, 0x3, false, 0x04}, // a wider mask leaves the highlight
        {0x01, 0x2, true, 0x03},  // enabling does not highlight
        {0x0F, 0x4, false, 0x0B}, {0x13, 0x100, true, 0x113},
    };
    for (const auto& c : cases) {
        KvComponent component;
        // Loads the starting word directly, so the outcome depends on the one SetState call that
        // follows.
        component.SetStateWord(c.before);
        component.SetState(c.mask, c.on);
        EXPECT_EQ(component.GetState(), c.after) << std::hex << c.before << " " << c.mask << " " << c.on;
    }
}

// Bits 0x3 and 0xC are two separate two-bit fields compared by value: a field holding 12 does not
// have 4, although bit 4 is set in it. Other bits need the full mask, so 0x100 alone does not
// satisfy 0x300.
TEST(KvComponentTest, AlignmentComparesTheTextFieldsAsValuesAndOtherBitsAsMasks) {
    const struct {
        uint32_t alignment, value;
        bool has;
    } cases[] = {
        {0x3, 3, true},       {0x1, 3, false},       {0x2, 3, false},       {0x3, 1, false},
        {0x1 | 0xC, 1, true}, {0xC, 4, false},       {0xC, 12, true},       {0x8 | 0x3, 8, true},
        {0x300, 0x300, true}, {0x100, 0x300, false}, {0x200, 0x300, false}, {0x8000 | 0x1, 0x8000, true},
        {0, 0x1000, false},
    };
    for (const auto& c : cases) {
        KvComponent component;
        component.SetAlignment(c.alignment, true);
        EXPECT_EQ(component.HasAlignment(c.value), c.has) << std::hex << c.alignment << " " << c.value;
    }
    // Setting a text field replaces it; clearing takes only the value's bits.
    KvComponent component;
    // The word starts as 0x800F. Setting 2 replaces the low field and gives 0x800E; setting 4
    // replaces the next field and gives 0x8006. Plain OR-ing would have left 0x800F.
    component.SetAlignment(0x8000 | 3 | 12, true);
    component.SetAlignment(2, true);
    component.SetAlignment(4, true);
    EXPECT_EQ(component.GetAlignment(), 0x8000u | 2 | 4);
    component.SetAlignment(0x8000, false);
    EXPECT_EQ(component.GetAlignment(), 2u | 4);
}

// The rectangle starts at 10,20 and is 30 by 40, so its last points are x 39 and y 59; 40 and 60
// already lie outside. State 0x12 misses because the visible bit 0x1 is absent.
TEST(KvComponentTest, AVisibleComponentHitsInsideItsRectangleOnly) {
    KvComponent component;
    component.SetRelativePosition(10, 20);
    component.SetSize(30, 40);
    component.UpdateLayout();
    const struct {
        uint32_t state;
        int32_t x, y;
        bool hit;
    } cases[] = {
        {0x13, 10, 20, true}, {0x13, 39, 59, true},  {0x13, 40, 30, false}, {0x13, 20, 60, false},
        {0x13, 9, 30, false}, {0x12, 20, 30, false}, {0x01, 20, 30, true}, // disabled still hits
    };
    for (const auto& c : cases) {
        component.SetStateWord(c.state);
        EXPECT_EQ(component.HitTest(c.x, c.y) == &component, c.hit) << c.state << " " << c.x << "," << c.y;
    }
}

TEST(KvComponentTest, HighlightMessagesSetTheBitOnlyWithABoolParameter) {
    KvComponent component;
    KvGameMessage* on = KvGameMessage::Create(kMsgID_Highlight);
    on->AddBool(true);
    TsDeliver(component, on);
    EXPECT_TRUE(component.HasState(KvComponent::kHighlighted));
    // Sent while the bit is on: an integer 0 read as false would clear it, and the expectation
    // below would fail.
    TsDeliver(component, Message(kMsgID_Highlight, {0}));
    TsDeliver(component, KvGameMessage::Create(kMsgID_Highlight));
    EXPECT_TRUE(component.HasState(KvComponent::kHighlighted)) << "no bool, no change";
    KvGameMessage* off = KvGameMessage::Create(kMsgID_Highlight);
    off->AddBool(false);
    TsDeliver(component, off);
    EXPECT_FALSE(component.HasState(KvComponent::kHighlighted));
}

// A navigate request (184, code 1) asks the parent to move on from this child: the neighbour's
// index in that direction (-1 for none), this child's index found by its name, the direction.
TEST(KvComponentTest, ANavigateRequestAsksTheParentWithTheNeighbourAndTheAskersIndex) {
    RequestLog parent;
    parent.AddChild(TsUIComponent(kUIType_Component, "A"));
    parent.AddChild(TsUIComponent(kUIType_Component, "B"));
    parent.AddChild(TsUIComponent(kUIType_Component, "B"));
    // AddChild has made the log the parent of these children, which is how their requests reach
    // it.
    KvComponent& first = *parent.GetChild(0);
    KvComponent& twin = *parent.GetChild(2);
    // Direction 1 of child 0 leads to index 2, hence the expected record 0, 2, 0, 1: code,
    // neighbour, asker, direction.
    first.SetNeighbour(1, 2);
    const struct {
        KvComponent* asker;
        std::initializer_list<int32_t> message;
        std::vector<std::vector<int32_t>> sent;
    } cases[] = {
        {&first, {1, 1}, {{0, 2, 0, 1}}},
        {&first, {1, 0}, {{0, -1, 0, 0}}}, // byte 255 is no neighbour
        {&first, {1, 9}, {{0, -1, 0, 9}}}, // nor is a direction past 3
        {&twin, {1, 3}, {{0, -1, 1, 3}}},  // found by name: the first of the two
        {&first, {1}, {}},                 // no direction, no request
        {&first, {2, 1}, {}},
    };
    for (const auto& c : cases) {
        // The log outlives each row, so it is emptied first; otherwise a row expecting no request
        // would see the previous one.
        parent.mRequests.clear();
        TsDeliver(*c.asker, Message(kMsgID_ComponentState, c.message));
        EXPECT_EQ(parent.mRequests, c.sent);
    }
}

// A reference holds the table index from bit 20 up and the entry index in its low 16 bits. 1u <<
// 20 | 1 means table 1, entry 1: 0x80FF0000, with alpha 0x80 (128) in the top byte and then full
// red.
TEST(KvComponentTest, AColourComesFromThePaletteAndNoneOrAMissingEntryIsTransparentBlack) {
    UIColorPalette::Destroy();
    auto table = std::make_unique<UIColorTable>();
    table->AddColor(0xFF00FF00u);
    table->AddColor(0x80FF0000u);
    // Tables are numbered in the order they are added, so the empty one is table 0 and the filled
    // one table 1.
    UIColorPalette::Instance().AddTable(std::make_unique<UIColorTable>());
    UIColorPalette::Instance().AddTable(std::move(table));
    const struct {
        uint32_t reference;
        KvColor color;
    } cases[] = {
        {kUINoColor, {}},
        {1u << 20 | 1, {1.0f, 0.0f, 0.0f, 128 * 0.003921569f}},
        {1u << 20 | 0xF0000 | 1, {1.0f, 0.0f, 0.0f, 128 * 0.003921569f}}, // bits 16-19 are not used
        {1u << 20 | 0, {0.0f, 1.0f, 0.0f, 1.0f}},
        {1u << 20 | 2, {}}, // no such entry
        {0u << 20 | 0, {}}, // an empty table
        {9u << 20 | 0, {}}, // no such table
        {0xFFEu << 20 | 5, {}},
    };
    for (const auto& c : cases) {
        KvComponent component;
        component.SetColorRef(c.reference);
        const KvColor color = component.GetColor();
        EXPECT_EQ(color.r, c.color.r) << std::hex << c.reference;
        EXPECT_EQ(color.g, c.color.g) << std::hex << c.reference;
        EXPECT_EQ(color.b, c.color.b) << std::hex << c.reference;
        EXPECT_EQ(color.a, c.color.a) << std::hex << c.reference;
    }
    UIColorPalette::Destroy();
}

} // namespace
