/*
 * Runs the server settings screen inside a complete sample interface, so a test can act as the
 * player or as the server and read back what the screen shows and posts. SetUp points the
 * program's global managers at the fixture's own members, loads the texts before the shell and
 * finds the screen; TearDown takes the globals back. Input enters at four depths: through the
 * root, as a message to the screen, as a click through a control's parent, or directly into a
 * message handler. Results are read from the controls or from the recorded messages.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/lobby_state.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "testsupport/ui/sample_shell.h"
#include "testsupport/ui/ui_builder.h"
#include "testsupport/ui/ui_probe.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/mp_server_setup.h"

// The state manager as the settings screen reads it: the command line's flags, the state before
// the current one, the game mode and the game record.
class SsState final : public TsLobbyStateMgr {
public:
    // One shared bit is enough: with mFlags 0x5, asking for 0x6 gives true and for 0x2 false.
    // Asking for 0 gives false whatever the flags are.
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }
    uint32_t GetPreviousState() const override { return mPrevious; }
    bool IsGameMode1() const override { return mGameMode1; }
    bool IsGameMode2() const override { return mGameMode2; }
    KvDirectories* GetDirectories() const override { return mDirectories; }

    uint32_t mFlags = 0;
    uint32_t mPrevious = 0x03031000u;
    bool mGameMode1 = false;
    bool mGameMode2 = true;
    KvDirectories* mDirectories = nullptr;
};

// The sample interface's "MULTI_SERVER_SETUP" under a root with the sample's texts, on a machine in
// slot `kLocal` of a game whose server is slot 0, with the missions, game types and kit
// restrictions of the data double; every message is recorded and passed on.
class ServerSetupTest : public ::testing::Test {
public:
    static constexpr int8_t kLocal = 1;
    static constexpr int8_t kServer = 0;

    void SetUp() override {
        // The globals set from here on point at members of this fixture, so TearDown has to reset
        // them before the members are destroyed. It also runs after a failed assertion in SetUp,
        // and therefore never relies on mScreen.
        gKvRootContainer = &mRoot;
        mMessages.SetPassThrough(true);
        mClock.Initialize();
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mLobby;
        gKvClock = &mClock;
        // One rules object stands behind three globals, so a change a test makes to mRules shows
        // through all of them.
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        gOruRulesMgr = &mRules;
        mRules.SetLocalPlayer(kLocal);
        mRules.SetGroupOwner(kServer, 1);
        ASSERT_TRUE(TsLoadSampleStrings(mDir));
        ASSERT_TRUE(TsReadSampleShell(mRoot)) << mLog.Text();
        mRoot.UpdateLayout();
        ASSERT_EQ(mRoot.Initialize(), 0);
        mRoot.CreateGraphics();
        // The cast gives null both for a missing child and for one of another class; the assertion
        // below stops the test in either case.
        mScreen = dynamic_cast<MPPCServerSetup*>(mRoot.FindChild(u"MULTI_SERVER_SETUP"));
        ASSERT_NE(mScreen, nullptr) << "the sample's settings screen";
        Info().mGameName = "Valley";
        // Clearing comes last so that messages recorded during loading and layout do not turn up
        // in Posted.
        mMessages.Clear();
    }
    void TearDown() override {
        // Screens are closed first, while the clock, rules and state manager they may read are
        // still in place.
        mRoot.CloseAllScreens();
        gOruRulesMgr = nullptr;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvClock = nullptr;
        // This global gets its earlier value back, while the others are simply set to null.
        gIOruStateMgr = mPreviousState;
        DestroyStrMgr();
        UIColorPalette::Destroy();
        gKvRootContainer = nullptr;
    }
    OruGameInfo& Info() { return *mLobby.mInfo; }
    // Opened as the root opens it; showing it again after a hide starts it afresh.
    void Show() {
        // The visible bit is cleared directly, not through SetVisible(false), so the next call
        // finds the screen hidden even if it was already showing.
        mScreen->SetState(KvComponent::kVisible, false);
        mScreen->SetVisible(true);
    }
    // The parameters have the order TsPostOpenScreen uses, but the message goes straight to the
    // root instead of being posted. TsDeliver releases it, so it must not be used afterwards.
    void OpenByRoot() {
        KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
        open->AddParam(KvUIStr::CreateWith(KvWString("")));
        open->AddParam(KvUIStr::CreateWith(KvWString("MULTI_SERVER_SETUP")));
        open->AddBool(false);
        TsDeliver(mRoot, open);
    }
    // Gives null when INFOBOX or the view is missing or is not a container. In passes such a null
    // on, so a wrong name ends as a failed assertion in Activate or Click rather than a crash
    // here.
    KvContainer* View(const char16_t* name) const {
        KvComponent* info = mScreen->FindChild(u"INFOBOX");
        KvComponent* view = info && info->AsContainer() ? info->AsContainer()->FindChild(name) : nullptr;
        return view ? view->AsContainer() : nullptr;
    }
    KvContainer* Gameplay() const { return View(u"GAMEPLAY_VIEW"); }
    KvContainer* Summary() const { return View(u"SUMMARY_VIEW"); }
    KvContainer* Server() const { return View(u"SERVER_VIEW"); }
    KvContainer* Map() const { return View(u"MAP_VIEW"); }
    static KvComponent* In(KvContainer* view, const char16_t* name) {
        return view ? view->FindChild(name) : nullptr;
    }
    static std::string Text(const KvComponent* control) {
        return TsText(UIScreen::GetControlText(control).ToKvString());
    }
    // The entry of table 38 a text shows; 0 for none.
    static uint32_t EntryOf(const KvComponent* control) {
        // Starting from kNoStringId makes a null control, or one of neither text class, come out
        // as 0.
        uint32_t id = UITextBox::kNoStringId;
        if (const auto* box = dynamic_cast<const UITextBox*>(control)) {
            id = box->GetTextId();
        } else if (const auto* label = dynamic_cast<const UITextComponent*>(control)) {
            id = label->GetTextId();
        }
        // The low 20 bits hold the entry and the bits above them the table: 0x02600005 is table
        // 38, entry 5, and gives 5. The table itself is not checked.
        return id == UITextBox::kNoStringId ? 0u : (id & 0xFFFFFu);
    }
    // Tells the screen that the control was activated without touching the control, so a toggle
    // keeps its state. Use Click where the control's own change matters.
    void Activate(KvComponent* control) {
        ASSERT_NE(control, nullptr);
        KvGameMessage* activated = KvGameMessage::Create(kMsgID_Activated);
        KvUIAddComponentParam(activated, control);
        activated->AddBool(false);
        TsDeliver(*mScreen, activated);
    }
    // A click as the player makes it: the control toggles itself, then tells its box.
    void Click(KvComponent* control) {
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->GetParent(), nullptr);
        control->GetParent()->ClickChild(control);
    }
    // The control is looked up again for each click, so one that the screen replaces in between is
    // still found. A count of zero or less does nothing.
    void Press(KvContainer* view, const char16_t* name, int32_t times = 1) {
        for (int32_t i = 0; i < times; ++i) {
            Click(In(view, name));
        }
    }
    // The messages posted, as "id(params)": bools t/f, floats fN, unsigned uN, texts quoted.
    std::string Posted(bool withScreens = false) const {
        std::string posted;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            // The range includes both ends; these ids are left out by default so that expected
            // strings hold only the other traffic.
            if (!withScreens && m.id >= kMsgID_Activated && m.id <= kMsgID_Back) {
                continue;
            }
            posted += (posted.empty() ? "" : " ") + MessageText(m);
        }
        return posted;
    }
    // A message without parameters is its bare id, such as "12", with no brackets; TsUIMessageText
    // would write "12()".
    static std::string MessageText(const TsRecordedMessage& m) {
        std::string text = std::to_string(m.id);
        if (m.ParamCount() == 0) {
            return text;
        }
        text += "(";
        for (int32_t i = 0; i < m.ParamCount(); ++i) {
            const KvObject* p = m.Param(i);
            text += i ? "," : "";
            switch (p->GetTypedClassId()) {
            case kClassId_KvBool:
                text += p->GetBool() ? "t" : "f";
                break;
            case kClassId_KvInt:
                text += std::to_string(p->GetInt());
                break;
            case kClassId_KvChar:
                // The number is written, not the character: to_string widens the value to an
                // integer, so slot 1 reads "1".
                text += std::to_string(p->GetChar());
                break;
            case kClassId_KvUShort:
                text += "u" + std::to_string(p->GetUShort());
                break;
            case kClassId_KvUInt:
                text += "u" + std::to_string(p->GetUInt());
                break;
            case kClassId_KvULong:
                text += "u" + std::to_string(p->GetULong());
                break;
            case kClassId_KvFloat:
                // The cast cuts towards zero: 2.75 reads "f2" and -0.5 reads "f0", so fractions
                // cannot be told apart in an expected string.
                text += "f" + std::to_string(static_cast<int>(p->GetFloat()));
                break;
            case kClassId_KvStr:
                // A null string reads the same as an empty one.
                text += "'" + std::string(p->GetStr() ? p->GetStr() : "") + "'";
                break;
            case kClassId_KvUIStr:
                text += TsText(KvWString::KvWStringUnits(p->GetUIStr()).ToKvString());
                break;
            default:
                // A class without a case shows its id, so an unexpected parameter stands out in
                // the failed comparison.
                text += "class" + std::to_string(p->GetClassId());
            }
        }
        return text + ")";
    }
    // A message of the server (or of `sender`) as it arrives.
    void Arrive(KvGameMessage* message, int8_t sender = kServer) {
        // The sender has to be set before delivery, because the handler runs and the message is
        // released inside the next call.
        message->SetSender(sender);
        TsDeliverTo(message);
    }
    // The handler the screen registered for the id runs, as the message manager would run it.
    void TsDeliverTo(KvGameMessage* message) {
        // Calls the handler directly, so an arriving message is not itself recorded in mMessages;
        // only what the screen posts in reply can be.
        switch (message->GetId()) {
        case kMsgID_ServerAccessAssigned:
            mScreen->HandleTakeServerAccess(message);
            break;
        case kMsgID_KickPlayer:
            mScreen->HandleKickPlayer(message);
            break;
        case kMsgID_SettingsCommitted:
            mScreen->HandleSettingsCommitted(message);
            break;
        // Every id not named above goes to the notice handler, so a new message with its own
        // handler needs a case here.
        default:
            mScreen->HandleSettingsNotice(message);
            break;
        }
        // Drops the reference the caller got from Create; the caller must not touch the message
        // again.
        message->RemoveRef();
    }
    // The reason is added only when hasReason is set, so the parameter count varies: Access(1,
    // false, 4) carries 1 and false, while Access(1, true, 4) carries 1, true and 4.
    static KvGameMessage* Access(int8_t slot, bool hasReason, int32_t reason = 0) {
        KvGameMessage* m = KvGameMessage::Create(kMsgID_ServerAccessAssigned);
        m->AddParam(KvChar::CreateWith(slot));
        m->AddBool(hasReason);
        if (hasReason) {
            m->AddInt(reason);
        }
        return m;
    }
    // Looks at the root's direct children only and keeps their order, so tests can compare the
    // whole list.
    std::vector<std::string> OpenNames() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < mRoot.GetChildCount(); ++i) {
            const KvComponent* child = mRoot.GetChild(i);
            if (child && child->HasState(KvComponent::kVisible)) {
                names.push_back(TsText(child->GetName().ToKvString()));
            }
        }
        return names;
    }
    // The reverse of EntryOf: the text of an entry of table 38. The entry must stay below 2^20, or
    // it would spill into the table bits.
    static std::string Entry(uint32_t entry) {
        KvWString text;
        GetStrMgr()->GetString(text, (38u << 20) | entry);
        return TsText(text.ToKvString());
    }
    // The clock's counter moved on by `ms`.
    void Advance(uint32_t ms) {
        mTime.AdvanceMs(ms);
        // The clock takes in the new time only on Update; without this call the screen would still
        // see the old one.
        mClock.Update();
    }

    // Members are destroyed in reverse order, so the time source, log and message manager declared
    // up here outlive the root and its screens. Keep that order when adding members.
    TsFakeTimeSource mTime{5000000000ull};
    TsLogCapture mLog;
    TsTempDir mDir;
    TsRecordingMessageMgr mMessages;
    MenuTestData mData;
    KvRootContainer mRoot;
    SsState mLobby;
    IOruStateMgr* mPreviousState = nullptr;
    KvClock mClock;
    OruRulesMgr mRules;
    // Points into the tree under mRoot and is not owned here; null until SetUp has found the
    // screen.
    MPPCServerSetup* mScreen = nullptr;
};
