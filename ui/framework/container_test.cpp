/*
 * Drives a real container through its public calls and checks what its children hear, which child
 * ends up focused or hit, and which messages and log lines come out. Children that matter are
 * probes writing into a shared list of notes, so one comparison covers who was told, of what and
 * in which order. Tables of cases carry most tests: some build a new panel for each row, while
 * others keep one panel whose state runs on from row to row, so their rows can't be reordered
 * freely. Requests are built as messages and delivered straight to the container, and posted ones
 * are read back from a recording manager.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"

namespace {

// The three bits a child needs together to take the focus. Tests drop one of them to make a child
// that is passed over.
constexpr uint32_t kCandidate = KvComponent::kFocusable | KvComponent::kVisible | KvComponent::kEnabled;

// A component that notes what reaches it: focus changes, editing changes and message ids.
class Probe : public KvComponent {
public:
    // The list is borrowed, not owned, so it has to outlive the probe. The default state makes a
    // probe able to take the focus unless a test says otherwise.
    explicit Probe(std::vector<std::string>* notes, const char* name, uint32_t state = kCandidate)
        : mNotes(notes) {
        SetName(KvWString(name));
        SetStateWord(state);
    }
    // Focus and editing changes end here in a note and don't reach the base class, unlike
    // messages, which are noted and then handed on.
    void OnFocus(bool gained) override { Note(gained ? " focus" : " blur"); }
    void SetEditing(bool on) override { Note(on ? " edit" : " stop"); }
    // The note comes first, so it stands before anything the base handling sets off. Handing the
    // message on matters: in the navigation test a focused probe must still answer with its own
    // neighbour.
    void ProcessMessage(KvGameMessage* message) override {
        Note(" " + std::to_string(message->GetId()));
        KvComponent::ProcessMessage(message);
    }

private:
    // The name is read when the note is made, so a probe renamed later writes its new name.
    void Note(const std::string& what) { mNotes->push_back(TsText(GetName().ToKvString()) + what); }
    std::vector<std::string>* mNotes;
};

// The values are added in the order given, the request's code first. All of them go in as ints, so
// a test that needs another type has to build its message by hand.
KvGameMessage* Request(std::initializer_list<int32_t> ints) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_ComponentState);
    for (int32_t value : ints) {
        message->AddInt(value);
    }
    return message;
}

// Gives -1 when nothing has the focus, and also when the focused component is not a direct child.
int32_t FocusedIndex(const KvContainer& container) {
    for (int32_t i = 0; i < container.GetChildCount(); ++i) {
        if (container.GetChild(i) == container.GetFocus()) {
            return i;
        }
    }
    return -1;
}

// A visible container at (0, 0) of 100 x 100 with the children given, each a Probe.
struct Panel {
    explicit Panel(const std::vector<uint32_t>& states) {
        container.SetStateWord(0x93);
        container.SetSize(100, 100);
        for (size_t i = 0; i < states.size(); ++i) {
            // Names run by index: child 0 is A, child 1 is B, child 2 is C. Expected notes rely on
            // this.
            const std::string name(1, static_cast<char>('A' + i));
            container.AddChild(std::make_unique<Probe>(&notes, name.c_str(), states[i]));
        }
    }
    KvComponent& Child(int32_t i) { return *container.GetChild(i); }

    // Declared before the container so that it is destroyed after it: the probes the container
    // owns keep a pointer to this list.
    std::vector<std::string> notes;
    KvContainer container;
};

TEST(KvContainerTest, HitTestingAsksTheEnabledChildrenTopDownThenTheOwnRectangle) {
    Panel panel({0x13, 0x13, 0x11});
    // The children span x 10 to 60, 20 to 70 and 30 to 80, all from y 10 to 60. So x 35 lies in
    // all three, while x 75 lies only in the topmost, whose state 0x11 lacks the enabled bit of
    // 0x13.
    for (int32_t i = 0; i < 3; ++i) {
        panel.Child(i).SetRelativePosition(10 + 10 * i, 10);
        panel.Child(i).SetSize(50, 50);
    }
    panel.container.UpdateLayout();
    KvContainer& c = panel.container;
    // The rows build on each other, since what one changes is not undone. After child 0 is raised
    // the order is 1, 2, 0 from the bottom; hiding child 0 then leaves the disabled child 2 on
    // top, so the hit falls through to child 1.
    const struct {
        const char* what;
        std::function<void()> before;
        int32_t x, y;
        KvComponent* hit;
    } cases[] = {
        {"the top of two overlapping children", [] {}, 35, 20, &panel.Child(1)},
        {"a disabled child is passed over even on top", [] {}, 75, 20, &c},
        {"where no child lies the container answers", [] {}, 5, 90, &c},
        {"outside everything nothing answers", [] {}, 150, 20, nullptr},
        {"brought to the front, the lower child answers", [&] { c.BringToFront(&panel.Child(0)); }, 35, 20,
         &panel.Child(0)},
        {"a hidden child is not hit; the one below it is", [&] { panel.Child(0).SetVisible(false); }, 35, 20,
         &panel.Child(1)},
        {"a hidden container answers nothing, even over a visible child", [&] { c.SetVisible(false); }, 35,
         20, nullptr},
    };
    for (const auto& k : cases) {
        k.before();
        EXPECT_EQ(c.HitTest(k.x, k.y), k.hit) << k.what;
    }
}

TEST(KvContainerTest, FocusGoesOnlyToAnotherEnabledComponentAndTheOldOneHearsItGo) {
    Panel panel({kCandidate, kCandidate, KvComponent::kVisible | KvComponent::kFocusable});
    KvContainer& c = panel.container;
    // Each row starts from the focus the row before left. The notes are compared in order, so a
    // move from A to B must tell A before it tells B.
    const struct {
        KvComponent* target;
        int32_t focused;
        std::vector<std::string> notes;
    } cases[] = {
        {&panel.Child(0), 0, {"A focus"}},
        {&panel.Child(0), 0, {}}, // already focused: nothing
        {&panel.Child(1), 1, {"A blur", "B focus"}},
        {&panel.Child(2), -1, {"B blur"}}, // disabled: the focus clears after the old one hears
        {&panel.Child(0), 0, {"A focus"}},
        {&c, -1, {"A blur"}}, // the container itself clears it
        {nullptr, -1, {}},
    };
    for (const auto& k : cases) {
        // Cleared for each row, so an empty expected list proves that the call told nobody.
        panel.notes.clear();
        c.SetFocus(k.target);
        EXPECT_EQ(FocusedIndex(c), k.focused);
        EXPECT_EQ(panel.notes, k.notes);
    }
}

TEST(KvContainerTest, FocusCandidatesAreFoundForwardsAndBackwardsWrappingOnlyWithTheWrapBit) {
    // Candidates at 1 and 3 of five children.
    const uint32_t no = KvComponent::kVisible | KvComponent::kEnabled;
    // A search starts beside the given index, not on it: from 3 with wrapping, the next one runs
    // past 4 and 0 to 1. From -1 the next search starts at child 0, while the previous one has
    // nothing below it and gives -1 unless it may wrap.
    const struct {
        bool wraps;
        int32_t from;
        int32_t next, previous;
    } cases[] = {
        {true, -1, 1, 3},  {true, 1, 3, 3},    {true, 3, 1, 1},   {true, 0, 1, 3},
        {true, 5, 1, 3},   {false, -1, 1, -1}, {false, 3, -1, 1}, {false, 1, 3, -1},
        {false, 4, -1, 3}, {true, -7, 1, 3}, // far outside: the first and, walking down from nowhere, the
                                             // last
    };
    for (const auto& k : cases) {
        Panel panel({no, kCandidate, no, kCandidate, no});
        panel.container.SetState(KvComponent::kWraps, k.wraps);
        EXPECT_EQ(panel.container.FirstFocusableIndex(), 1);
        EXPECT_EQ(panel.container.NextFocusableIndex(k.from), k.next) << k.wraps << " " << k.from;
        EXPECT_EQ(panel.container.PreviousFocusableIndex(k.from), k.previous) << k.wraps << " " << k.from;
    }
}

// Navigation requests (184, code 0: neighbour, asking child, direction) over five children of
// which 0, 2 and 4 take the focus; 1 and 3 point on to their neighbours.
TEST(KvContainerTest, NavigationWalksTheNeighboursToACandidateAndGivesUpOnAnEndlessWalk) {
    const uint32_t no = KvComponent::kVisible | KvComponent::kEnabled;
    // A request reads code, neighbour, asking child, direction. For {0, 1, 0, 1}, child 1 can't
    // take the focus, so the walk follows its direction 3 neighbour to child 2. For {0, 1, 4, 2},
    // child 1 leads to 9, which is off the children, and the focus lands on the last candidate, 4,
    // rather than on 2, the one before the asking child.
    const struct {
        const char* what;
        std::initializer_list<int32_t> request;
        int32_t before, after;
    } cases[] = {
        {"no neighbour going back (0) leaves the focus", {0, -1, 2, 0}, 2, 2},
        {"no neighbour going on (1) leaves the focus", {0, -1, 2, 1}, 2, 2},
        {"no neighbour in direction 2: the previous candidate", {0, -1, 2, 2}, 2, 0},
        {"no neighbour in direction 3: the next candidate", {0, -1, 2, 3}, 2, 4},
        {"a candidate neighbour takes the focus", {0, 4, 0, 1}, 0, 4},
        {"a neighbour that takes none passes on along direction 3", {0, 1, 0, 1}, 0, 2},
        {"and along direction 2 when going back", {0, 3, 4, 0}, 4, 2},
        {"a walk off the end wraps to the last candidate going back", {0, 1, 4, 2}, 4, 4},
        {"a neighbour byte beyond the children means none", {0, 9, 2, 3}, 2, 4},
        {"a walk in a circle of non-candidates focuses nothing new", {0, 3, 0, 3}, 0, 0},
        {"a direction past 3 is no request", {0, 4, 0, 7}, 0, 0},
        {"missing parameters are no request", {0, 4}, 0, 0},
        {"navigate (code 1) without a focus takes the first candidate", {1, 3}, -1, 0},
        {"navigate with a focus asks the focused child, whose neighbour answers", {1, 1}, 0, 4},
    };
    for (const auto& k : cases) {
        Panel panel({kCandidate, no, kCandidate, no, kCandidate});
        panel.Child(0).SetNeighbour(1, 4);
        panel.Child(1).SetNeighbour(3, 2);
        panel.Child(1).SetNeighbour(2, 9); // off the children: none
        panel.Child(3).SetNeighbour(2, 2);
        // The row is recognised by the word "circle" in its description, so rewording that text
        // would silently drop this wiring. With it, direction 3 leads from 3 to 1 and back to 3
        // without meeting a candidate, and the walk has to stop by itself.
        if (std::string(k.what).find("circle") != std::string::npos) {
            panel.Child(3).SetNeighbour(3, 1);
            panel.Child(1).SetNeighbour(3, 3);
        }
        panel.container.SetFocus(k.before < 0 ? nullptr : &panel.Child(k.before));
        TsDeliver(panel.container, Request(k.request));
        EXPECT_EQ(FocusedIndex(panel.container), k.after) << k.what;
    }
    // A request whose values are not ints is none either.
    Panel panel({kCandidate, no, kCandidate});
    // With an int in second place this would be {0, 2, 0, 1} and would focus child 2, a candidate.
    // The long alone makes it no request, so the focus stays empty.
    KvGameMessage* longs = KvGameMessage::Create(kMsgID_ComponentState);
    longs->AddInt(0);
    longs->AddLong(2);
    longs->AddInt(0);
    longs->AddInt(1);
    TsDeliver(panel.container, longs);
    EXPECT_EQ(panel.container.GetFocus(), nullptr);
}

TEST(KvContainerTest, HideClearsTheLooksOfDirectChildrenOnlyAndLetsGoOfFocusTextInputAndMeshes) {
    Panel panel({kCandidate | KvComponent::kPressed | KvComponent::kHighlighted, kCandidate});
    KvContainer& c = panel.container;
    auto inner = std::make_unique<KvContainer>();
    inner->SetName(KvWString("INNER"));
    inner->SetStateWord(KvComponent::kVisible | KvComponent::kPressed | KvComponent::kHighlighted);
    auto grandchild = std::make_unique<Probe>(&panel.notes, "G", kCandidate | KvComponent::kPressed);
    // Plain pointers are taken before ownership moves into the containers; they stay valid because
    // the objects themselves don't move.
    KvComponent* g = grandchild.get();
    inner->AddChild(std::move(grandchild));
    KvComponent* innerPtr = inner.get();
    c.AddChild(std::move(inner));
    c.SetFocus(&panel.Child(0));
    c.SetTextInputTarget(&panel.Child(1));
    c.SetHasMesh(true);
    c.CreateGraphics();
    ASSERT_NE(c.GetMesh(), nullptr);
    // Drops the notes that setting the focus and the text-input target have just made, leaving
    // what Hide causes.
    panel.notes.clear();

    c.Hide();
    EXPECT_FALSE(c.HasState(KvComponent::kVisible));
    // Comparing the whole state word shows that just the two looks go: the child stays visible,
    // enabled and focusable although its container is hidden.
    EXPECT_EQ(panel.Child(0).GetState(), kCandidate);
    EXPECT_EQ(innerPtr->GetState(), KvComponent::kVisible);
    EXPECT_EQ(g->GetState(), kCandidate | KvComponent::kPressed) << "a grandchild keeps its look";
    EXPECT_EQ(c.GetFocus(), nullptr);
    EXPECT_EQ(c.GetTextInputTarget(), nullptr);
    EXPECT_EQ(c.GetMesh(), nullptr);
    // The list is compared whole, so it also pins that A, which had the focus, gets no blur note
    // when Hide drops it.
    EXPECT_EQ(panel.notes, (std::vector<std::string>{"B stop"})) << "the old target stops editing";
    c.Show();
    EXPECT_TRUE(c.HasState(KvComponent::kVisible));
    EXPECT_NE(c.GetMesh(), nullptr) << "showing builds the meshes again";
}

TEST(KvContainerTest, BringToFrontPutsTheChildOnTopOfTheOthersInIndexOrder) {
    Panel panel({kCandidate, kCandidate, kCandidate, kCandidate});
    KvContainer& c = panel.container;
    // Orders list child indices from bottom to top. Raising 2 after 1 gives 0, 1, 3, 2 and not 0,
    // 3, 1, 2, because each call starts again from index order. The last row passes the null that
    // GetChild(-1) returns.
    const struct {
        int32_t child;
        std::vector<uint8_t> order;
    } cases[] = {
        {1, {0, 2, 3, 1}},
        {2, {0, 1, 3, 2}}, // the earlier move is forgotten
        {3, {0, 1, 2, 3}},
        {-1, {0, 1, 2, 3}}, // no such child: index order
    };
    EXPECT_EQ(c.GetZOrder(), (std::vector<uint8_t>{0, 1, 2, 3}));
    for (const auto& k : cases) {
        c.BringToFront(c.GetChild(k.child));
        EXPECT_EQ(c.GetZOrder(), k.order) << k.child;
    }
    EXPECT_EQ(c.TopVisibleChild(), c.GetChild(3));
    c.GetChild(3)->SetVisible(false);
    EXPECT_EQ(c.TopVisibleChild(), c.GetChild(2));
}

// A container at x 100 sliding in: half way through (one second of two) a child entering from
// the right is half of 640 - 100 out, one entering from the left half its width and the x out;
// when the time is up every offset is back to 0.
TEST(KvContainerTest, TheSlideInMovesChildrenByTheirSlideBitsAndEndsAtRest) {
    KvContainer c;
    c.SetRelativePosition(100, 0);
    c.SetTransition(0, KvContainer::kSlideIn);
    // An entering child's x offset is replaced, not added to: the first row gives (640 - 100) / 2
    // = 270, not 273, and the second -(200 + 100) / 2 = -150. Alignments 0x300 and 0x400 put y at
    // 0 and leave x at 3; the last two rows keep both offsets until the slide ends.
    const struct {
        uint32_t alignment;
        int32_t width;
        int32_t halfX, halfY;
    } cases[] = {
        {0x200, 50, 270, 7}, {0x100, 200, -150, 7}, {0x300, 10, 3, 0},
        {0x400, 10, 3, 0},   {0x500, 10, 3, 7},     {0x0, 10, 3, 7},
    };
    for (const auto& k : cases) {
        auto child = std::make_unique<KvComponent>();
        child->SetAlignment(k.alignment, true);
        child->SetSize(k.width, 10);
        child->SetChildOffset(3, 7);
        c.AddChild(std::move(child));
    }
    c.UpdateLayout();
    c.Show();
    EXPECT_TRUE(c.IsTransitionRunning());
    c.StepTransition(1.0f);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const KvComponent& child = *c.GetChild(static_cast<int32_t>(i));
        EXPECT_EQ(child.GetChildOffsetX(), cases[i].halfX) << std::hex << cases[i].alignment;
        EXPECT_EQ(child.GetChildOffsetY(), cases[i].halfY) << std::hex << cases[i].alignment;
    }
    // Two steps of 1.0 add up to exactly 2.0 in floating point, so this tests the boundary itself:
    // the slide ends once the time is past its length, not when it reaches it.
    c.StepTransition(1.0f);
    EXPECT_TRUE(c.IsTransitionRunning()) << "at exactly the end it still runs";
    c.StepTransition(0.01f);
    EXPECT_FALSE(c.IsTransitionRunning());
    for (int32_t i = 0; i < c.GetChildCount(); ++i) {
        EXPECT_EQ(c.GetChild(i)->GetChildOffsetX(), 0);
        EXPECT_EQ(c.GetChild(i)->GetChildOffsetY(), 0);
    }
    // Hiding stops a slide; without mode 4 showing starts none.
    c.Show();
    c.Hide();
    EXPECT_FALSE(c.IsTransitionRunning());
    c.SetTransition(0, 3);
    c.Show();
    EXPECT_FALSE(c.IsTransitionRunning());
}

TEST(KvContainerTest, ChildrenAreFoundByExactNameAndAMissingClickIsLogged) {
    TsLogCapture log;
    Panel panel({kCandidate, kCandidate, kCandidate});
    KvContainer& c = panel.container;
    // Gives children 0 and 2 the same name, so the lookups below have to choose between them.
    c.GetChild(2)->SetName(KvWString("A"));
    auto inner = std::make_unique<KvContainer>();
    inner->SetName(KvWString("BOX"));
    inner->AddChild(std::make_unique<Probe>(&panel.notes, "OK"));
    c.AddChild(std::move(inner));

    EXPECT_EQ(c.FindChild(u"A"), c.GetChild(0)) << "the lower index of two";
    EXPECT_EQ(c.IndexOfChild(u"A"), 0);
    EXPECT_EQ(c.FindChild(u"a"), nullptr) << "case counts";
    EXPECT_EQ(c.IndexOfChild(u"NONE"), -1);
    EXPECT_EQ(c.FindChildA("BOX"), c.GetChild(3));
    EXPECT_NE(c.FindChildPath(u"BOX", u"OK"), nullptr);
    EXPECT_EQ(c.FindChildPath(u"A", u"OK"), nullptr) << "the first is no container";
    EXPECT_EQ(c.FindChild(u"OK"), nullptr) << "grandchildren are not searched";
    EXPECT_EQ(c.GetChild(4), nullptr);

    c.ClickComponent(u"B");
    EXPECT_EQ(panel.notes, (std::vector<std::string>{"B 179"}));
    c.ClickComponent(u"MISSING");
    c.ClickComponentAt(7);
    // The whole log is compared, so the failed lookups above must have logged nothing. A missing
    // name and an index out of range produce the same line, with the name or the number in
    // brackets.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"KvContainer::ClickComponent() failed on [MISSING]\n",
                                                        "KvContainer::ClickComponent() failed on [7]\n"}));
}

// A container that forwards passes activations (and requests 4 and 5 to a parent) on, drops the
// other requests and handles the rest itself.
TEST(KvContainerTest, ForwardingSendsActivationsToTheOpenerOrTheParent) {
    std::vector<std::string> notes;
    // With both flags set the opener gets the activation and the parent hears nothing. A click is
    // not forwarded and goes to the focused child, while an activation that nobody forwards
    // doesn't reach that child.
    const struct {
        bool toParent, toOpener;
        uint16_t id;
        std::initializer_list<int32_t> ints;
        std::vector<std::string> heard;
    } cases[] = {
        {false, true, kMsgID_Activated, {}, {"OPENER 180"}},
        {true, true, kMsgID_Activated, {}, {"OPENER 180"}},
        {true, false, kMsgID_Activated, {}, {"PARENT 180"}},
        {true, false, kMsgID_ComponentState, {4}, {"PARENT 184"}},
        {true, false, kMsgID_ComponentState, {5}, {"PARENT 184"}},
        {true, false, kMsgID_ComponentState, {1}, {}}, // dropped: the focused child hears nothing
        {false, false, kMsgID_ComponentState, {1}, {"FOCUS 184"}},
        {false, true, kMsgID_Click, {}, {"FOCUS 179"}},
        {false, false, kMsgID_Activated, {}, {}},
    };
    // The parent's part is played by a container that records what reaches it.
    struct Heard : KvContainer {
        std::vector<std::string>* mNotes = nullptr;
        void ProcessMessage(KvGameMessage* message) override {
            mNotes->push_back("PARENT " + std::to_string(message->GetId()));
        }
    };
    for (const auto& k : cases) {
        Probe opener(&notes, "OPENER");
        Heard parent;
        parent.mNotes = &notes;
        KvContainer forwarding;
        forwarding.AddChild(std::make_unique<Probe>(&notes, "FOCUS"));
        forwarding.SetFocus(forwarding.GetChild(0));
        forwarding.SetForwarding(k.toParent, k.toOpener);
        forwarding.SetOpener(&opener);
        forwarding.SetParent(&parent);
        // Giving the child the focus has already written a note, which must not count as something
        // heard.
        notes.clear();
        KvGameMessage* message = KvGameMessage::Create(k.id);
        for (int32_t v : k.ints) {
            message->AddInt(v);
        }
        TsDeliver(forwarding, message);
        // The parent was set by hand rather than through AddChild, so the link is also taken back
        // by hand before the objects go out of scope.
        forwarding.SetParent(nullptr);
        EXPECT_EQ(notes, k.heard) << k.id << " " << k.toParent << k.toOpener;
    }
}

TEST(KvContainerTest, ScreensAreOpenedAndClosedByMessagesToTheLocalPlayer) {
    // Has to exist before the screen posts anything, as the messages are read back from it in the
    // order of the three calls.
    TsRecordingMessageMgr messages;
    KvContainer screen;
    screen.SetName(KvWString("MAIN"));
    screen.OpenScreenA("OPTIONS", true);
    screen.CloseSelf();
    screen.PostCloseAllScreens();
    // Stops the test here on a wrong count, since the lines below index the list directly.
    ASSERT_EQ(messages.Messages().size(), 3u);
    const TsRecordedMessage& open = messages.Messages()[0];
    EXPECT_EQ(open.id, kMsgID_OpenScreen);
    ASSERT_EQ(open.ParamCount(), 3);
    EXPECT_EQ(std::u16string(open.Param(0)->GetUIStr()), u"MAIN");
    EXPECT_EQ(std::u16string(open.Param(1)->GetUIStr()), u"OPTIONS");
    EXPECT_EQ(open.ParamClassId(2), kClassId_KvBool);
    EXPECT_TRUE(open.Param(2)->GetBool());
    const TsRecordedMessage& close = messages.Messages()[1];
    EXPECT_EQ(close.id, kMsgID_CloseScreen);
    ASSERT_EQ(close.ParamCount(), 1);
    EXPECT_EQ(std::u16string(close.Param(0)->GetUIStr()), u"MAIN");
    EXPECT_EQ(messages.Messages()[2].id, kMsgID_CloseAllScreens);
    EXPECT_EQ(messages.Messages()[2].ParamCount(), 0);
    for (const TsRecordedMessage& m : messages.Messages()) {
        EXPECT_EQ(m.operation, "Post");
        // Recipients are a bit mask with one bit per player slot: slot 0 gives 1, slot 3 gives 8.
        // The 1 is 64 bits wide so that the shift also holds for slots an int could not reach.
        EXPECT_EQ(m.recipients, uint64_t{1} << KvLocalPlayerSlot());
    }
}

// The drawing order stores each child's index in a byte, so 255 is the last index it can hold and
// 256 children the most. One more would wrap round to 0 and name the first child.
TEST(KvContainerTest, AContainerHoldsAtMostTheChildrenABytesIndexCanName) {
    TsLogCapture log;
    KvContainer c;
    c.SetName(KvWString("FULL"));
    for (uint32_t i = 0; i < kUIMaxChildren; ++i) {
        ASSERT_TRUE(c.AddChild(std::make_unique<KvComponent>()));
    }
    auto extra = std::make_unique<KvComponent>();
    extra->SetName(KvWString("EXTRA"));
    // The child is moved in even when it is refused, so it is gone after this call and must not be
    // used again. Its name is set beforehand because the log line quotes it.
    EXPECT_FALSE(c.AddChild(std::move(extra)));
    EXPECT_EQ(c.GetChildCount(), 256);
    EXPECT_EQ(c.GetZOrder().back(), 255);
    EXPECT_TRUE(log.Contains("KvContainer::AddChild: [FULL] holds 256 children already; [EXTRA] is dropped"));
}

} // namespace
