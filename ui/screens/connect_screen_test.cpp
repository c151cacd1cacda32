/*
 * Plays short scripts of steps against a connect screen and compares the outcome with a table: the
 * messages posted, the connecting flag, the screens left open and the log. Each case builds its
 * own rig, which points the global clock and state manager at its own objects, so no time or state
 * carries over from the case before. The steps run in order, and the trace is read from the
 * recorded messages after the last one. A click on a dialog's button needs an earlier step that
 * opened that dialog.
 */
#include "ui/screens/connect_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "state/game_state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"

namespace {

enum class Step { kHostSelected, kState, kOpen, kShowAgain, kCloseAll, kRunTo, kStop, kCancel, kOk };

// The value is a state word for kState and a time in seconds for kRunTo; the other steps ignore
// it. A double holds any 32-bit word exactly, so one field serves both.
struct ConnectStep {
    Step mStep;
    double mValue = 0.0;
};

std::string ConnectNarrow(const char16_t* units) {
    return TsText(KvWString::KvWStringUnits(units).ToKvString());
}

// A root with the connect screen, its two dialogs and the menu it returns to, every message
// dispatched as the game's manager would, on the fake clock.
class ConnectRig {
public:
    // The globals are set before any component is made, so whatever reads them during creation or
    // Initialize finds the rig's objects. The whole tree is attached before the root is
    // initialized and makes its graphics.
    ConnectRig() {
        mPrevious = gKvGameStateMgr;
        gKvGameStateMgr = &mState;
        mClock.Initialize();
        gKvClock = &mClock;
        mMessages.SetPassThrough(true);
        mRoot.SetStateWord(0x93);
        mRoot.SetName(KvWString("ROOT"));
        mRoot.SetSize(640, 480);
        mRoot.AddChild(TsUIComponent(UIConnectScreen::kUIType, "CONNECTING", 0x92u));
        // The first entry spells out std::pair so that the list's element type can be deduced; the
        // second is converted to it. The button names must match those that kCancel and kOk look
        // up.
        for (const auto& [dialog, button] : {std::pair{"DIALOG_CONNECT", "CANCEL"}, {"DIALOG_INFO", "OK"}}) {
            std::unique_ptr<KvComponent> box = TsUIComponent(kUIType_DialogBox, dialog, 0x92u);
            box->AddChild(TsUIComponent(kUIType_TextBox, "TEXT1", KvComponent::kDefaultState));
            box->AddChild(TsUIComponent(kUIType_TextButton, button, KvComponent::kDefaultState));
            mRoot.AddChild(std::move(box));
        }
        mRoot.AddChild(TsUIComponent(kUIType_MultiSetup, "MULTI_SETUP", 0x92u));
        mRoot.Initialize();
        mRoot.CreateGraphics();
        // Borrowed from the root, which owns the screen. It is null if the child is not found or
        // has another type, so the test checks it before the first step.
        mScreen = dynamic_cast<UIConnectScreen*>(mRoot.FindChild(u"CONNECTING"));
    }
    // The members are destroyed after this body, so the root and its screens go away with the
    // clock pointer already null and the earlier state manager back in place.
    ~ConnectRig() {
        gKvGameStateMgr = mPrevious;
        gKvClock = nullptr;
    }
    // The globals hold the addresses of this rig's members, which a copy would not take over.
    ConnectRig(const ConnectRig&) = delete;
    ConnectRig& operator=(const ConnectRig&) = delete;
    UIDialogBox* Dialog(const char16_t* name) const {
        return dynamic_cast<UIDialogBox*>(mRoot.FindChild(name));
    }
    // Frames of 100 ms, the most the clock takes in one, until its real time reads `seconds`.
    void RunTo(double seconds) {
        // Adding a half rounds to the nearest millisecond: 319.9 seconds gives 319900 even if the
        // product comes out a fraction below it.
        const auto target = static_cast<uint32_t>(seconds * 1000.0 + 0.5);
        // The last advance is cut to what is left, so the clock stops on the target and not past
        // it. The unsigned difference cannot wrap, because the loop runs only while the target is
        // ahead; a time already reached adds no frames.
        while (mClock.GetRealMs() < target) {
            mTime.AdvanceMs(std::min<uint32_t>(100, target - mClock.GetRealMs()));
            mClock.Update();
        }
    }
    void Activate(UIDialogBox* dialog, const char16_t* button) {
        KvGameMessage* activated = KvGameMessage::Create(kMsgID_Activated);
        KvUIAddComponentParam(activated, dialog->FindChild(button));
        activated->AddBool(false);
        // As a player's click reaches it: through the dialog, which hands it to its opener.
        TsDeliver(*dialog, activated);
    }
    void Run(const ConnectStep& step) {
        switch (step.mStep) {
        case Step::kHostSelected: {
            KvGameMessage* selected = KvGameMessage::Create(kMsgID_HostSelected);
            mMessages.Post(selected, 0);
            selected->RemoveRef();
            break;
        }
        case Step::kState:
            mState.ChangeState(static_cast<uint32_t>(step.mValue));
            break;
        case Step::kOpen:
            TsPostOpenScreen("CONNECTING");
            break;
        // Calls the screen directly and not through an open message, so a second DIALOG_CONNECT in
        // the trace could come only from SetVisible itself.
        case Step::kShowAgain:
            mScreen->SetVisible(true);
            break;
        case Step::kCloseAll:
            mRoot.CloseAllScreens();
            break;
        case Step::kRunTo:
            // The clock goes all the way first and the root is updated once afterwards, so the
            // time-out is judged at the final time and not in the frames between.
            RunTo(step.mValue);
            // A frame: the root draws what is shown.
            mRoot.Update();
            break;
        case Step::kStop:
            mScreen->StopConnecting();
            break;
        case Step::kCancel:
            Activate(Dialog(u"DIALOG_CONNECT"), u"CANCEL");
            break;
        case Step::kOk:
            Activate(Dialog(u"DIALOG_INFO"), u"OK");
            break;
        }
    }
    // What the screen said, in order: state requests with their word, opens and closes by name,
    // and the ids of the rest; the 102 the test posts is left out.
    std::string Trace() const {
        // The name is parameter 1 of an open message but parameter 0 of a close message. An open
        // or close without a readable name falls through to the last branch and appears as its
        // bare id.
        std::string trace;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            const char16_t* name = nullptr;
            std::string item;
            if (m.id == kMsgID_StateChangeRequest) {
                // "37=" with eight hex digits and the terminator takes 12 of the 16 characters.
                char word[16];
                std::snprintf(word, sizeof(word), "37=%08X", m.Param(0)->GetULong());
                item = word;
            } else if (m.id == kMsgID_OpenScreen && KvUIStrParam(m.message, 1, &name)) {
                item = "open " + ConnectNarrow(name);
            } else if (m.id == kMsgID_CloseScreen && KvUIStrParam(m.message, 0, &name)) {
                item = "close " + ConnectNarrow(name);
            } else if (m.id != kMsgID_HostSelected) {
                item = std::to_string(m.id);
            }
            // An empty item is the host selection posted by the test, which must not leave a stray
            // comma.
            if (!item.empty()) {
                trace += (trace.empty() ? "" : ", ") + item;
            }
        }
        return trace;
    }

    TsRecordingMessageMgr mMessages;
    TsFakeTimeSource mTime{7000000000ull};
    KvClock mClock;
    KvGameStateMgr mState;
    KvGameStateMgr* mPrevious = nullptr;
    // Declared after the messages, clock and state manager, so it is destroyed before them and its
    // components never outlive what they use.
    KvRootContainer mRoot;
    UIConnectScreen* mScreen = nullptr;
};

TEST(ConnectScreen, JoiningWaitsGivesUpAndLeadsBackToTheMultiplayerMenu) {
    TsLogCapture log;
    using S = Step;
    const char* const kTimedOut =
        "UIConnectScreen: the server gave no answer in 300 seconds; joining stopped\n";
    // The words show which bits each request keeps. Joining from 0601ABCD asks for 030310CD: the
    // fixed joining bits with the low byte CD. The rig does not apply a request by itself, so
    // stopping right after joining from 01010F07 still works from that word and asks for 01010F07.
    // The case that sets 030310CD first gets 03010FCD, which keeps the top byte 03. For the wait,
    // opening at 20.0 and running to 319.9 makes 299.9 seconds, and running to 320.0 makes exactly
    // 300.
    const struct {
        const char* mText;
        // Whether the client mode flag is set before the first step; without it a selected host
        // must post nothing.
        bool mClient;
        std::vector<ConnectStep> mSteps;
        const char* mTrace;
        bool mConnecting;
        // The screens the root has open at the end, bottom first.
        const char* mOpen;
        const char* mLog;
    } cases[] = {
        {"a host picked without -client joins through the menus",
         false,
         {{S::kHostSelected}},
         "",
         false,
         "",
         ""},
        {"after -client: phase 3, client mode, the lobby's bits, the low byte kept",
         true,
         {{S::kState, 0x0601ABCD}, {S::kHostSelected}},
         "37=030310CD",
         true,
         "",
         ""},
        {"stopping while idle posts nothing", true, {{S::kStop}}, "", false, "", ""},
        {"stopping from the requested word: single play, a reset, a new host search",
         true,
         {{S::kState, 0x0601ABCD}, {S::kHostSelected}, {S::kState, 0x030310CD}, {S::kStop}},
         "37=030310CD, 37=03010FCD, 125, 88",
         false,
         "",
         ""},
        {"shown while connecting the wait starts; 299.9 s later it still waits",
         true,
         {{S::kState, 0x01010F07}, {S::kHostSelected}, {S::kRunTo, 20.0}, {S::kOpen}, {S::kRunTo, 319.9}},
         "37=03031007, open CONNECTING, open DIALOG_CONNECT",
         true,
         "CONNECTING DIALOG_CONNECT",
         ""},
        {"300.0 s gives up: the stop request comes before the notice, and the screen stays",
         true,
         {{S::kState, 0x01010F07}, {S::kHostSelected}, {S::kRunTo, 20.0}, {S::kOpen}, {S::kRunTo, 320.0}},
         "37=03031007, open CONNECTING, open DIALOG_CONNECT, close DIALOG_CONNECT, 37=01010F07, 125, 88, "
         "open DIALOG_INFO",
         false,
         "CONNECTING DIALOG_INFO",
         kTimedOut},
        {"OK on the notice leaves for the multiplayer menu",
         true,
         {{S::kState, 0x01010F07}, {S::kHostSelected}, {S::kOpen}, {S::kRunTo, 300.0}, {S::kOk}},
         "37=03031007, open CONNECTING, open DIALOG_CONNECT, close DIALOG_CONNECT, 37=01010F07, 125, 88, "
         "open DIALOG_INFO, close CONNECTING, open MULTI_SETUP, 171, close DIALOG_INFO",
         false,
         "MULTI_SETUP",
         kTimedOut},
        {"CANCEL: the dialog, the stop, the screen, then the menu",
         true,
         {{S::kState, 0x01010F07}, {S::kHostSelected}, {S::kOpen}, {S::kCancel}},
         // The dialog's own close after it handed the click on finds it closed already.
         "37=03031007, open CONNECTING, open DIALOG_CONNECT, close DIALOG_CONNECT, 37=01010F07, 125, 88, "
         "close CONNECTING, open MULTI_SETUP, 171, close DIALOG_CONNECT",
         false,
         "MULTI_SETUP",
         ""},
        {"closed by the join's outcome, the next showing opens the dialog again, once",
         true,
         {{S::kState, 0x01010F07},
          {S::kHostSelected},
          {S::kOpen},
          {S::kCloseAll},
          {S::kOpen},
          {S::kShowAgain}},
         "37=03031007, open CONNECTING, open DIALOG_CONNECT, open CONNECTING, open DIALOG_CONNECT",
         true,
         "CONNECTING DIALOG_CONNECT",
         ""},
        {"a hidden screen never times out",
         true,
         {{S::kState, 0x01010F07}, {S::kHostSelected}, {S::kRunTo, 1000.0}},
         "37=03031007",
         true,
         "",
         ""},
    };
    for (const auto& c : cases) {
        ConnectRig rig;
        ASSERT_NE(rig.mScreen, nullptr);
        rig.mState.SetModeFlag(kStateFlag_Client, c.mClient);
        // Read before any step, for comparison after the idle stop.
        const float startedAt = rig.mScreen->GetConnectStartTime();
        for (const ConnectStep& step : c.mSteps) {
            rig.Run(step);
        }
        EXPECT_EQ(rig.Trace(), c.mTrace) << c.mText;
        EXPECT_EQ(rig.mScreen->IsConnecting(), c.mConnecting) << c.mText;
        std::string open;
        for (const KvComponent* screen : rig.mRoot.GetOpenScreens()) {
            open += (open.empty() ? "" : " ") + ConnectNarrow(screen->GetName().Units());
        }
        EXPECT_EQ(open, c.mOpen) << c.mText;
        EXPECT_EQ(log.Text(), c.mLog) << c.mText;
        // Picks out the case that consists of a lone stop. A stop while connecting does move the
        // start time, so the check would not hold for the others.
        if (c.mSteps.size() == 1 && c.mSteps[0].mStep == S::kStop) {
            EXPECT_EQ(rig.mScreen->GetConnectStartTime(), startedAt) << "an idle stop keeps the start time";
        }
        // One capture serves all cases, so its text is emptied here or a time-out message would
        // count against the next case.
        log.Clear();
    }
}

} // namespace
