/*
 * Drives a real root container over a small tree of recording probes and compares, note by note
 * and in order, what each component receives. The fixture ties root, message manager and globals
 * together; messages are posted through the manager, window events are handed straight to the
 * root, and held buttons are timed by advancing a fake time source, then the clock, then the
 * frame. The probes append to one shared list of notes, which a test empties after its preparation
 * so that the comparison sees the checked action alone. Tables whose rows share one root put back
 * what an earlier row could have left.
 */
#include "ui/framework/root_container.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "platform/window/event_pump.h"
#include "platform/window/window.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/sdl_events.h"
#include "testsupport/ui/ui_probe.h"
#include "ui/framework/color_palette.h"

namespace {

// The words differ from one another by single bits, so a test that swaps one for another changes
// one property: 0x93 and 0x92 differ in the lowest bit, 0x13 and 0x213 in 0x200, 0x13 and 0x11 in
// 0x02. A changed constant must keep these pairs otherwise equal.
constexpr uint32_t kShown = 0x93;
constexpr uint32_t kHidden = 0x92;
constexpr uint32_t kButton = 0x13;
constexpr uint32_t kRepeatButton = 0x213;
constexpr uint32_t kDisabled = 0x11;

// Where the cursor is in the tree below: over A, B, the auto-repeat button R, the disabled D,
// the screen's own background, and outside every screen.
struct Spot {
    int32_t x, y;
};
// Each button spot lies 10 units inside its 50 x 50 button: A covers 10 to 60 both ways, so
// (20,20) hits it, and R starts at x 200, so 210 does. They must follow the positions given in
// SetUp.
constexpr Spot kOverA{20, 20};
constexpr Spot kOverB{110, 20};
constexpr Spot kOverR{210, 20};
constexpr Spot kOverD{20, 110};
constexpr Spot kBackground{250, 250};
// Past MAIN's 300 x 300 but still within the root's 640 x 480. It is outside every screen only
// while MAIN is open alone, since OPTIONS and EXTRA are as large as the root.
constexpr Spot kOutside{600, 400};

// The coordinates must be longs, x before y: a press built with AddInt is among the messages the
// root is expected to ignore. The caller owns the returned reference and has to release it, which
// Post does for it.
KvGameMessage* CursorMessage(uint16_t id, Spot at) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(at.x);
    message->AddLong(at.y);
    return message;
}

// The parameters go by position: sender, target, then the flag that makes the sender the target's
// opener. The root acts only when all three are there. The caller owns the reference, and gives it
// up either through Post or to the root's queue.
KvGameMessage* OpenMessage(const char* sender, const char* target, bool remember) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_OpenScreen);
    message->AddParam(KvUIStr::CreateWith(KvWString(sender)));
    message->AddParam(KvUIStr::CreateWith(KvWString(target)));
    message->AddBool(remember);
    return message;
}

KvGameMessage* CloseMessage(const char* name) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_CloseScreen);
    message->AddParam(KvUIStr::CreateWith(KvWString(name)));
    return message;
}

// A root of 640 x 480 as the game has it, initialised (so registered with the message manager,
// which passes what is posted on to it) and the one root of the program. Its screens are MAIN
// (300 x 300 at the origin, holding A, B, the auto-repeat R and the disabled D, each 50 x 50),
// OPTIONS and EXTRA, all hidden until a test opens them; every one of them notes what reaches it.
class KvRootContainerTest : public ::testing::Test {
protected:
    // Builds the whole tree first, then lays it out once, so that the buttons' relative positions
    // and sizes are in place before any cursor message. Pass-through is switched on before a test
    // can post, or the manager would keep the messages from the root. The global root comes last,
    // once Initialize has succeeded; the screens need it to queue their own changes.
    void SetUp() override {
        mRoot.SetStateWord(kShown);
        mRoot.SetName(KvWString("ROOT"));
        mRoot.SetSize(640, 480);
        auto main = std::make_unique<TsUIProbeScreen>(&mNotes, "MAIN", kHidden);
        main->SetSize(300, 300);
        const struct {
            const char* name;
            Spot at;
            uint32_t state;
        } buttons[] = {{"A", {10, 10}, kButton},
                       {"B", {100, 10}, kButton},
                       {"R", {200, 10}, kRepeatButton},
                       {"D", {10, 100}, kDisabled}};
        for (const auto& b : buttons) {
            auto button = std::make_unique<TsUIProbe>(&mNotes, b.name, b.state);
            button->SetRelativePosition(b.at.x, b.at.y);
            button->SetSize(50, 50);
            main->AddChild(std::move(button));
        }
        // The plain pointer is taken before the move, which empties `main`. The root owns the
        // screen from then on, so mMain is good for as long as mRoot is.
        mMain = main.get();
        mRoot.AddChild(std::move(main));
        for (const char* name : {"OPTIONS", "EXTRA"}) {
            auto screen = std::make_unique<TsUIProbeScreen>(&mNotes, name, kHidden);
            screen->SetSize(640, 480);
            mRoot.AddChild(std::move(screen));
        }
        mRoot.UpdateLayout();
        mMessages.SetPassThrough(true);
        ASSERT_EQ(mRoot.Initialize(), 0);
        gKvRootContainer = &mRoot;
    }
    // Runs while the fixture's members still exist, so the global root is cleared before mRoot is
    // destroyed. The clock pointer is cleared here because a test may leave it on a clock local to
    // its body, which is gone by now.
    void TearDown() override {
        gKvRootContainer = nullptr;
        gKvClock = nullptr;
        UIColorPalette::Destroy();
    }
    // Posted to the local player as the input manager posts, then released.
    void Post(KvGameMessage* message) {
        // The message reaches the root before Post returns, so the notes can be read on the next
        // line. RemoveRef then gives up the reference that came with Create; a message must not be
        // used after it has been passed here.
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    // Sends an empty sender with the remember flag off, so opening a screen this way leaves its
    // opener as it was.
    void Open(const char* name) { Post(OpenMessage("", name, false)); }
    KvComponent* Screen(const char* name) const { return mRoot.FindChildA(name); }
    std::vector<std::string> OpenNames() const {
        std::vector<std::string> names;
        for (const KvComponent* screen : mRoot.GetOpenScreens()) {
            names.push_back(screen->GetName().ToKvString().Chars());
        }
        return names;
    }
    // Swapping empties the shared list, so each call returns just what arrived since the last one.
    // Calls that ignore the result are there to throw away the notes of the preparation.
    std::vector<std::string> TakeNotes() {
        std::vector<std::string> notes;
        notes.swap(mNotes);
        return notes;
    }

    // The order of the members matters: they are destroyed from the last to the first, so mRoot
    // goes before mNotes, to which its probes hold a pointer, and before mMessages, with which it
    // is registered.
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    std::vector<std::string> mNotes;
    KvRootContainer mRoot;
    TsUIProbeScreen* mMain = nullptr;
};

// The ids are compared as a vector, so their order counts as well as their number; a change in the
// order of registration fails here too.
TEST_F(KvRootContainerTest, TheRootHearsItsTwentyMessagesAtPriorityZeroAndNotTheWindowsOwn) {
    EXPECT_EQ(mMessages.RegisteredIds(&mRoot),
              (std::vector<uint16_t>{162, 164, 166, 163, 165, 167, 168, 193, 194, 186,
                                     177, 178, 179, 180, 181, 182, 183, 184, 188, 189}));
    for (const TsRecordingMessageMgr::Registration& r : mMessages.Registrations()) {
        // Only the root's own entries are checked, found by the address they were registered with;
        // another object's registrations would have their own priorities.
        if (r.object == static_cast<const void*>(&mRoot)) {
            EXPECT_EQ(r.priority, 0) << r.id;
            EXPECT_EQ(r.owned, 1) << r.id;
        }
    }
    // 185 and 187 come straight from the window, never through the manager.
    Open("MAIN");
    TakeNotes();
    // MAIN is open and visible, so a key that the root did pass on would leave a note. An empty
    // list therefore shows that nothing was forwarded, not that nobody was there to receive it.
    for (uint16_t id : {kMsgID_KeyDown, kMsgID_Char}) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(65);
        key->AddBool(true);
        Post(key);
    }
    EXPECT_TRUE(TakeNotes().empty());
}

// Presses, moves and releases of the mouse against what each component receives, on MAIN open
// alone; each row starts with nothing pressed.
TEST_F(KvRootContainerTest, MouseMessagesBecomePressedLooksFocusAndClicksOnTheComponentUnderTheCursor) {
    using Notes = std::vector<std::string>;
    // The posts are functions rather than messages because Post releases what it is given: each
    // message is made at the moment it is sent. A null `pressedAfter` means that no component is
    // left pressed.
    struct Case {
        const char* what;
        std::vector<std::function<KvGameMessage*()>> posts;
        Notes notes;
        const char* pressedAfter;
    };
    // Both helpers capture by value, since the functions they return run long after the helper's
    // own parameters are gone.
    const auto at = [](uint16_t id, Spot spot) { return [id, spot] { return CursorMessage(id, spot); }; };
    const auto bare = [](uint16_t id) { return [id] { return KvGameMessage::Create(id); }; };
    // A note of a message is the receiver, the id and its parameters. In "A 179(MAIN,0,1)" these
    // are the sender, the double-click flag and whether the player did it. Traced for the release
    // away from A: the press gives "A +pressed"; the move to B gives "B focus", then "A -pressed";
    // the release at B clicks B, and nothing stays pressed. The order within one step counts: when
    // B takes over a lost press, its look goes on before A's goes off.
    const Case cases[] = {
        {"press and release on A: the look goes on and off, then one click from MAIN by the player",
         {at(162, kOverA), at(163, kOverA)},
         {"A +pressed", "A -pressed", "A 179(MAIN,0,1)"},
         nullptr},
        {"a release after a double click clicks with the double-click flag",
         {at(162, kOverA), at(193, kOverA)},
         {"A +pressed", "A -pressed", "A 179(MAIN,1,1)"},
         nullptr},
        {"a press on the screen's own background presses nothing; its release goes to the screen",
         {at(162, kBackground), at(163, kBackground)},
         {"MAIN 163(250,250)"},
         nullptr},
        {"a disabled component is not hit: the screen has the release",
         {at(162, kOverD), at(163, kOverD)},
         {"MAIN 163(20,110)"},
         nullptr},
        {"moving away takes the look off A, which stays pressed; coming back puts it on again",
         {at(162, kOverA), at(168, kBackground), at(168, kOverA)},
         {"A +pressed", "A -pressed", "A focus", "A +pressed"},
         "A"},
        {"a release away from A clicks what is under the cursor, not A",
         {at(162, kOverA), at(168, kOverB), at(163, kOverB)},
         {"A +pressed", "B focus", "A -pressed", "B 179(MAIN,0,1)"},
         nullptr},
        {"a second press on A, its release lost to another window, keeps A looking pressed",
         {at(162, kOverA), at(162, kOverA)},
         {"A +pressed"},
         "A"},
        {"a press on B after a lost release on A hands the pressed look to B",
         {at(162, kOverA), at(162, kOverB)},
         {"A +pressed", "B +pressed", "A -pressed"},
         "B"},
        {"outside every screen a move changes no look and the release goes to the screen",
         {at(162, kOverA), at(168, kOutside), at(163, kOutside)},
         {"A +pressed", "A -pressed", "MAIN 163(600,400)"},
         nullptr},
        {"the focus follows the cursor, and the activation key clicks it by the player",
         {at(168, kOverB), bare(188), at(168, kBackground), bare(188)},
         {"B focus", "B 179(MAIN,0,1)", "B blur"},
         nullptr},
        {"cancel, a captured key and the navigation keys go to the screen, a key let go on to its "
         "focused child",
         {at(168, kOverB), bare(189), bare(194),
          [] {
              // This release of a key comes through the manager and carries false, while one built
              // from a window event carries true. It leaves two notes, since MAIN receives it
              // first and then passes it on to B, which has the focus.
              KvGameMessage* key = KvGameMessage::Create(kMsgID_KeyUp);
              key->AddLong(38);
              key->AddBool(false);
              return key;
          }},
         {"B focus", "MAIN 189()", "MAIN 194()", "MAIN 186(38,0)", "B 186(38,0)"},
         nullptr},
        {"the other buttons, highlights, clicks and activations mean nothing to the root",
         {at(164, kOverA), at(165, kOverA), at(166, kOverA), at(167, kOverA), bare(177), bare(178), bare(179),
          bare(180)},
         {},
         nullptr},
        {"cursor messages with their parameters missing or of another kind are ignored",
         {[] {
              // Two values of the right number but the wrong kind: ints where the root reads
              // longs. The next function has the right kind but only x, and the bare messages
              // after it have no parameters at all.
              KvGameMessage* press = KvGameMessage::Create(kMsgID_ButtonDown);
              press->AddInt(20);
              press->AddInt(20);
              return press;
          },
          [] {
              KvGameMessage* release = KvGameMessage::Create(kMsgID_ButtonUp);
              release->AddLong(20);
              return release;
          },
          bare(168), bare(162), bare(193)},
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closing and reopening MAIN gives each row a freshly opened screen; the notes this makes
        // are dropped before the row's own posts.
        Post(CloseMessage("MAIN"));
        Open("MAIN");
        TakeNotes();
        for (const auto& post : c.posts) {
            Post(post());
        }
        EXPECT_EQ(TakeNotes(), c.notes);
        const KvComponent* pressed = mRoot.GetPressedComponent();
        EXPECT_EQ(pressed ? pressed->GetName().ToKvString().Chars() : std::string(),
                  c.pressedAfter ? c.pressedAfter : "");
        // Rows may end with a component still pressed, and this release lets go of it so that the
        // next row starts with none. Its notes are discarded by the next row's first TakeNotes.
        Post(CursorMessage(kMsgID_ButtonUp, kOutside));
    }
}

// No screen is opened, so all three keep the hidden state from SetUp. The button under the cursor
// has the same state as in the other tests; it is its hidden screen that keeps it from being hit.
TEST_F(KvRootContainerTest, WithNoVisibleScreenMouseAndKeysAreDropped) {
    const struct {
        const char* what;
        std::function<void()> send;
    } cases[] = {
        {"a press and release",
         [&] {
             Post(CursorMessage(kMsgID_ButtonDown, kOverA));
             Post(CursorMessage(kMsgID_ButtonUp, kOverA));
         }},
        {"a move", [&] { Post(CursorMessage(kMsgID_CursorMoved, kOverA)); }},
        {"accept, back, a navigation key",
         [&] {
             Post(KvGameMessage::Create(kMsgID_Accept));
             Post(KvGameMessage::Create(kMsgID_Back));
             KvGameMessage* key = KvGameMessage::Create(kMsgID_KeyUp);
             key->AddLong(38);
             key->AddBool(false);
             Post(key);
         }},
        {"keys and characters from the window",
         [&] {
             for (PlatEventKind kind : {PlatEventKind::KeyDown, PlatEventKind::KeyUp, PlatEventKind::Char}) {
                 // Key and character are both filled in, so one event serves all three kinds. The
                 // root answers 1 even though no screen could take it.
                 PlatEvent event;
                 event.mKind = kind;
                 event.mKey = 65;
                 event.mCharacter = 'a';
                 EXPECT_EQ(mRoot.HandleWindowMessage(event), 1);
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.send();
        EXPECT_TRUE(TakeNotes().empty());
        EXPECT_EQ(mRoot.GetPressedComponent(), nullptr);
    }
}

// Opening, closing and closing all by message, against the open list, what shows, what is on top
// and the openers; each row starts with every screen closed and without openers.
TEST_F(KvRootContainerTest, ScreensOpenAndCloseByNameAndTheOpenListFollows) {
    using Names = std::vector<std::string>;
    // A null `top` stands for no visible screen and a null `log` for no log line, while an empty
    // `openerOfOptions` stands for no opener. The opener is looked at for OPTIONS alone.
    struct Case {
        const char* what;
        std::function<void()> send;
        Names open;
        const char* top;
        const char* openerOfOptions;
        const char* log;
        int32_t queuedAfter;
    };
    const Case cases[] = {
        {"181 shows the screen on top and lists it", [&] { Open("MAIN"); }, {"MAIN"}, "MAIN", "", nullptr, 0},
        {"with the remember flag the target's opener is the sender",
         [&] {
             Open("MAIN");
             Post(OpenMessage("MAIN", "OPTIONS", true));
         },
         {"MAIN", "OPTIONS"},
         "OPTIONS",
         "MAIN",
         nullptr,
         0},
        {"without it the opener stays as it was",
         [&] {
             // The opener is set beforehand to a screen other than the sender, so that leaving it
             // alone and replacing it give different results.
             Screen("OPTIONS")->SetOpener(Screen("EXTRA"));
             Post(OpenMessage("MAIN", "OPTIONS", false));
         },
         {"OPTIONS"},
         "OPTIONS",
         "EXTRA",
         nullptr,
         0},
        {"a sender the root does not hold counts as the root",
         [&] { Post(OpenMessage("NOBODY", "OPTIONS", true)); },
         {"OPTIONS"},
         "OPTIONS",
         "ROOT",
         nullptr,
         0},
        {"an open screen opened again changes nothing: no reorder, no new opener",
         [&] {
             Open("MAIN");
             Open("OPTIONS");
             Post(OpenMessage("EXTRA", "MAIN", true));
         },
         {"MAIN", "OPTIONS"},
         "OPTIONS",
         "",
         nullptr,
         0},
        {"an unknown name is logged, opens nothing and still runs the queue",
         [&] {
             // Queued, not posted: the root takes over the reference and releases it after running
             // the message, so there is no RemoveRef here. That EXTRA ends up open proves that the
             // queue ran although the posted request failed.
             mRoot.QueueMessage(OpenMessage("", "EXTRA", false));
             Post(OpenMessage("", "NOWHERE", false));
         },
         {"EXTRA"},
         "EXTRA",
         "",
         "KvRootContainer() kMsgID_OpenScreen: cannot find KvComponent [NOWHERE]\n",
         0},
        {"an open request without its three parameters opens nothing and still runs the queue",
         [&] {
             mRoot.QueueMessage(OpenMessage("", "EXTRA", false));
             KvGameMessage* bare = KvGameMessage::Create(kMsgID_OpenScreen);
             bare->AddParam(KvUIStr::CreateWith(KvWString("")));
             bare->AddParam(KvUIStr::CreateWith(KvWString("MAIN")));
             Post(bare);
         },
         {"EXTRA"},
         "EXTRA",
         "",
         nullptr,
         0},
        {"182 hides the screen and takes it off the list",
         [&] {
             Open("MAIN");
             Open("OPTIONS");
             Post(CloseMessage("MAIN"));
         },
         {"OPTIONS"},
         "OPTIONS",
         "",
         nullptr,
         0},
        {"182 of a screen not open still hides it",
         [&] {
             Open("MAIN");
             // Shows the screen behind the root's back, so it is visible but not in the open list.
             // The close must still hide it and must leave MAIN's entry alone.
             Screen("EXTRA")->SetVisible(true);
             Post(CloseMessage("EXTRA"));
         },
         {"MAIN"},
         "MAIN",
         "",
         nullptr,
         0},
        {"183 hides every open screen and runs no queue",
         [&] {
             Open("MAIN");
             Open("OPTIONS");
             mRoot.QueueMessage(OpenMessage("", "EXTRA", false));
             Post(KvGameMessage::Create(kMsgID_CloseAllScreens));
         },
         {},
         nullptr,
         "",
         nullptr,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes twice on purpose: draining the queue runs its messages, and one of them may open
        // a screen again. Openers are cleared by hand, and the log last, because a drained message
        // could have written to it.
        mRoot.CloseAllScreens();
        while (mRoot.GetQueuedCount() > 0) {
            mRoot.RunNextQueued();
        }
        mRoot.CloseAllScreens();
        for (const char* name : {"MAIN", "OPTIONS", "EXTRA"}) {
            Screen(name)->SetOpener(nullptr);
        }
        mLog.Clear();
        c.send();
        EXPECT_EQ(OpenNames(), c.open);
        for (const char* name : {"MAIN", "OPTIONS", "EXTRA"}) {
            // Three views of the same fact must agree for each screen: the list of open names, the
            // visible state and IsScreenOpen. The search compares text, as the list holds strings.
            const bool open = std::find(c.open.begin(), c.open.end(), name) != c.open.end();
            EXPECT_EQ(Screen(name)->HasState(KvComponent::kVisible), open) << name;
            EXPECT_EQ(mRoot.IsScreenOpen(KvWString(name).Units()), open) << name;
        }
        const KvComponent* top = mRoot.TopVisibleChild();
        EXPECT_EQ(top ? top->GetName().ToKvString().Chars() : std::string(), c.top ? c.top : "");
        const KvComponent* opener = Screen("OPTIONS")->GetOpener();
        EXPECT_EQ(opener ? opener->GetName().ToKvString().Chars() : std::string(), c.openerOfOptions);
        EXPECT_EQ(mLog.Messages(), c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{});
        EXPECT_EQ(mRoot.GetQueuedCount(), c.queuedAfter);
    }
}

// A screen queues its own closing and the opening of the next; one run of the queue takes the
// whole chain to its end, through the requests between the screen changes.
TEST_F(KvRootContainerTest, AQueuedChainOfScreenChangesRunsToItsEndFromOneRun) {
    Open("MAIN");
    mMain->QueueCloseSelf(7);
    mMain->QueueOpenScreen(u"OPTIONS", 8, true);
    // Two calls leave four messages, because requests to go on with the queue stand between the
    // screen changes. Without them a single run would stop after its first message.
    EXPECT_EQ(mRoot.GetQueuedCount(), 4);
    TakeNotes();
    mMain->RunQueuedMessages();
    EXPECT_EQ(mRoot.GetQueuedCount(), 0);
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"OPTIONS"}));
    EXPECT_FALSE(mMain->HasState(KvComponent::kVisible));
    // MAIN is remembered as the opener even though the same chain has hidden it.
    EXPECT_EQ(Screen("OPTIONS")->GetOpener(), mMain);
    // A screen given the request runs the root's queue just the same.
    mRoot.QueueMessage(OpenMessage("", "EXTRA", false));
    // The request is handed directly to the screen, not posted, so the test itself releases it.
    // kContinueQueue as the first int is what asks for the root's queue to run.
    KvGameMessage* request = KvGameMessage::Create(kMsgID_ComponentState);
    request->AddInt(KvContainer::kContinueQueue);
    request->AddInt(0);
    mMain->ProcessMessage(request);
    request->RemoveRef();
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"OPTIONS", "EXTRA"}));
}

// Window keys and characters reach the topmost visible screen straight, with their code and true;
// other window events are nothing to the root.
TEST_F(KvRootContainerTest, WindowKeysAndCharactersGoStraightToTheTopScreen) {
    Open("MAIN");
    Open("OPTIONS");
    TakeNotes();
    // Only the field that belongs to the event's kind is reported: 0xE9 arrives as 233 in a 187. A
    // null note means that nothing may arrive, which holds for a key down with code 0 as well as
    // for the events that are no keys. MAIN is open below OPTIONS and must stay silent throughout.
    const struct {
        PlatEventKind kind;
        uint32_t key;
        uint32_t character;
        const char* note;
    } cases[] = {
        {PlatEventKind::KeyDown, 13, 0, "OPTIONS 185(13,1)"},
        {PlatEventKind::KeyUp, 27, 0, "OPTIONS 186(27,1)"},
        {PlatEventKind::Char, 0, 8, "OPTIONS 187(8,1)"},
        {PlatEventKind::Char, 0, 0xE9, "OPTIONS 187(233,1)"},
        {PlatEventKind::KeyDown, 0, 0, nullptr},
        {PlatEventKind::FocusLost, 0, 0, nullptr},
        {PlatEventKind::Resized, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        PlatEvent event;
        event.mKind = c.kind;
        event.mKey = c.key;
        event.mCharacter = c.character;
        EXPECT_EQ(mRoot.HandleWindowMessage(event), 1);
        EXPECT_EQ(TakeNotes(), c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{})
            << static_cast<int>(c.kind);
    }
}

// What the player types, as SDL sends it, through the game's event pump to the topmost screen:
// keys down as 185 and up as 186 with the game's key code, text as 187 a unit at a time, each
// with true; Backspace, Tab and Enter type their control characters too; a key without a code
// gives nothing.
TEST_F(KvRootContainerTest, SdlKeysAndTextReachTheTopScreenAs185186And187) {
    std::string error;
    ASSERT_TRUE(PlatStartEventPump(&error)) << error;
    // Events that starting the pump may have brought in are collected and thrown away, so the
    // first row reads only what it pushes.
    PlatPumpEvents();
    PlatClearEvents();
    Open("MAIN");
    Open("OPTIONS");
    TakeNotes();
    using Notes = std::vector<std::string>;
    // The letter's key code is 65 while its text is 97, since key and text are separate events.
    // Backspace, Enter and Tab push no text, yet a 187 is expected right after their 185. In the
    // text row the first two bytes are U+00E9, or 233. The other four are U+1F600, which splits
    // into the pair 0xD83D and 0xDE00, or 55357 and 56832.
    const struct {
        const char* what;
        std::function<void()> push;
        Notes notes;
    } cases[] = {
        {"a letter",
         [] {
             TsPushSdlKeyOfLayout(SDL_SCANCODE_A, SDLK_a, true);
             TsPushSdlText("a");
             TsPushSdlKeyOfLayout(SDL_SCANCODE_A, SDLK_a, false);
         },
         {"OPTIONS 185(65,1)", "OPTIONS 187(97,1)", "OPTIONS 186(65,1)"}},
        {"Backspace types 8",
         [] {
             TsPushSdlKeyOfLayout(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false);
         },
         {"OPTIONS 185(8,1)", "OPTIONS 187(8,1)", "OPTIONS 186(8,1)"}},
        {"Enter and Tab type 13 and 9",
         [] {
             TsPushSdlKeyOfLayout(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_TAB, SDLK_TAB, true);
         },
         {"OPTIONS 185(13,1)", "OPTIONS 187(13,1)", "OPTIONS 185(9,1)", "OPTIONS 187(9,1)"}},
        {"Escape and the arrows only go down and up",
         [] {
             TsPushSdlKeyOfLayout(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_UP, SDLK_UP, false);
         },
         {"OPTIONS 185(27,1)", "OPTIONS 186(38,1)"}},
        {"text beyond 8 bits, one unit each, a pair past 0xFFFF",
         [] { TsPushSdlText("\xC3\xA9\xF0\x9F\x98\x80"); },
         {"OPTIONS 187(233,1)", "OPTIONS 187(55357,1)", "OPTIONS 187(56832,1)"}},
        {"a key the game has no code for",
         [] {
             TsPushSdlKeyOfLayout(SDL_SCANCODE_MUTE, SDLK_MUTE, true);
             TsPushSdlKeyOfLayout(SDL_SCANCODE_MUTE, SDLK_MUTE, false);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.push();
        PlatEvent event;
        // One push can yield several events, so the pump is read until it is empty before the
        // notes are compared; what stayed behind would turn up in the next row.
        while (PlatPollEvent(&event)) {
            mRoot.HandleWindowMessage(event);
        }
        EXPECT_EQ(TakeNotes(), c.notes);
    }
    PlatStopEventPump();
    PlatClearEvents();
}

// A held auto-repeat button is clicked again 0.3 s after the press (the 0.25 s delay, then one
// interval), then every 0.05 s, by the clock's real time, and once more when let go over it.
TEST_F(KvRootContainerTest, AHeldAutoRepeatButtonRepeatsItsClickOnTheRealClock) {
    // Long and short frames must give the same click times. Counted from the press, the delay ends
    // at 250 ms and the first interval at 300, then a click follows every 50 up to 500: five in
    // all. At 10 ms a frame that is 25 frames of delay and 5 for each interval.
    for (uint32_t frameMs : {50u, 10u}) {
        SCOPED_TRACE(frameMs);
        TsFakeTimeSource time(5000000000ull);
        KvClock clock;
        clock.Initialize();
        gKvClock = &clock;
        Post(CloseMessage("MAIN"));
        Open("MAIN");
        Post(CursorMessage(kMsgID_ButtonDown, kOverR));
        TakeNotes();
        std::vector<uint32_t> clickTimes;
        for (uint32_t t = frameMs; t <= 500; t += frameMs) {
            // Time moves first, then the clock measures it, then the frame spends it; in another
            // order the clicks would fall in the wrong frame.
            time.AdvanceMs(frameMs);
            clock.Update();
            mRoot.UpdateFrame();
            for (const std::string& note : TakeNotes()) {
                EXPECT_EQ(note, "R 179(MAIN,0,0)") << "a repeat is no click of the player's";
                clickTimes.push_back(t);
            }
        }
        EXPECT_EQ(clickTimes, (std::vector<uint32_t>{300, 350, 400, 450, 500}));
        Post(CursorMessage(kMsgID_ButtonUp, kOverR));
        EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"R -pressed", "R 179(MAIN,0,1)"}));
        // Even with 10 ms frames this covers 100 ms, two full intervals, so a repeat that had not
        // stopped would show.
        for (int i = 0; i < 10; ++i) {
            time.AdvanceMs(frameMs);
            clock.Update();
            mRoot.UpdateFrame();
        }
        EXPECT_TRUE(TakeNotes().empty()) << "let go, it repeats no more";
        // The clock belongs to this pass of the loop and is about to be destroyed, so the global
        // must let go of it first.
        gKvClock = nullptr;
    }
    // A plain button does not repeat.
    TsFakeTimeSource time(9000000000ull);
    KvClock clock;
    clock.Initialize();
    gKvClock = &clock;
    Post(CursorMessage(kMsgID_ButtonDown, kOverA));
    TakeNotes();
    // A full second of holding, well past the 300 ms at which an auto-repeat button would have
    // clicked.
    for (int i = 0; i < 20; ++i) {
        time.AdvanceMs(50);
        clock.Update();
        mRoot.UpdateFrame();
    }
    EXPECT_TRUE(TakeNotes().empty());
}

// Before Initialize nothing is updated or drawn, so no repeat runs either; disabled likewise.
TEST(KvRootContainerLife, BeforeInitializeAndWhileDisabledUpdateFrameDoesNothing) {
    std::vector<std::string> notes;
    TsFakeTimeSource time(1000000000ull);
    KvClock clock;
    clock.Initialize();
    gKvClock = &clock;
    // The press is noted in all three rows, because it goes directly to ProcessMessage, which
    // needs neither Initialize nor the enabled state. In the last row 20 frames of 20 ms make 400
    // ms. The delay ends on the 13th frame, at 260, and the 10 ms beyond it are not credited to
    // the first interval, so two clicks fit. With them credited, clicks would fall at 300, 360 and
    // 400.
    const struct {
        const char* what;
        bool initialize;
        bool enabled;
        int32_t draws;
        std::vector<std::string> notes;
    } cases[] = {
        {"before Initialize", false, true, 0, {"R +pressed"}},
        {"disabled", true, false, 0, {"R +pressed"}},
        {"initialised and enabled: a frame each, and the repeats",
         true,
         true,
         20,
         {"R +pressed", "R 179(MAIN,0,0)", "R 179(MAIN,0,0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KvRootContainer root;
        root.SetStateWord(kShown);
        auto screen = std::make_unique<TsUIProbeScreen>(&notes, "MAIN", kShown);
        screen->SetSize(100, 100);
        // Kept to read the draw count after the screen has moved into the root, which owns it
        // until the end of this pass.
        const TsUIProbeScreen* drawn = screen.get();
        auto button = std::make_unique<TsUIProbe>(&notes, "R", kRepeatButton);
        button->SetSize(50, 50);
        screen->AddChild(std::move(button));
        root.AddChild(std::move(screen));
        root.UpdateLayout();
        if (c.initialize) {
            root.Initialize();
        }
        root.SetEnabled(c.enabled);
        // The button has no position of its own and so lies at the screen's origin, where (10,10)
        // falls inside its 50 x 50.
        KvGameMessage* press = CursorMessage(kMsgID_ButtonDown, {10, 10});
        root.ProcessMessage(press);
        press->RemoveRef();
        for (int i = 0; i < 20; ++i) {
            time.AdvanceMs(20);
            clock.Update();
            root.UpdateFrame();
        }
        EXPECT_EQ(drawn->GetDrawCount(), c.draws);
        EXPECT_EQ(notes, c.notes);
        notes.clear();
    }
    // There is no fixture to tidy up here, so the test resets the globals itself; the clock is a
    // local that ends with the test.
    gKvClock = nullptr;
    UIColorPalette::Destroy();
}

} // namespace
