#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/options/directories.h"
#include "net/game/game_info_mgr.h"
#include "platform/files/path.h"
#include "state/game_state_mgr.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/sample_shell.h"
#include "testsupport/ui/ui_builder.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/text_box.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/screens/mp_host_join.h"

// The outcome of a join as the network keeps it for the menus, set by the test.
class MpTestNetwork final : public OruDefaultNetworkMgr {
public:
    MpTestNetwork() : mPrevious(gIOruNetworkMgr) { gIOruNetworkMgr = this; }
    ~MpTestNetwork() { gIOruNetworkMgr = mPrevious; }
    MpTestNetwork(const MpTestNetwork&) = delete;
    MpTestNetwork& operator=(const MpTestNetwork&) = delete;

    void ClearDisconnectReason() override {
        mHeld = false;
        mReason = 0xFFFF;
    }
    bool HasDisconnectReason() const override { return mHeld; }
    uint16_t GetDisconnectReason() const override { return mReason; }
    void Refuse(uint16_t reason) {
        mHeld = true;
        mReason = reason;
    }

private:
    IOruNetworkMgr* mPrevious;
    bool mHeld = false;
    uint16_t mReason = 0xFFFF;
};

// The shipped sample interface's "MULTI_SETUP" and its dialogs under a root, with the sample's
// texts, in a game folder of its own, on the fake clock; the state manager takes the state
// requests the menu posts, and every message is recorded on its way.
class MpMenuTest : public ::testing::Test {
protected:
    // The shell's state word, with a low byte the menu's requests must keep.
    static constexpr uint32_t kShellState = 0x03010F2Au;

    void SetUp() override {
        mPreviousState = gKvGameStateMgr;
        gKvGameStateMgr = &mState;
        mState.CreateDirectories();
        mState.GetDirectories()->SetRoot(KvString(PlatGamePath(mFolder.Path()).c_str()));
        mState.ChangeState(kShellState);
        ASSERT_EQ(mState.RegisterBaseHandlers(), 0);
        mClock.Initialize();
        gKvClock = &mClock;
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        mPreviousInfo = gKvGameInfoMgr;
        gKvGameInfoMgr = &mInfo;
        // Nothing is asked of the network: no target port.
        mInfo.SetLanTarget("127.0.0.1", 0, 0);
        mMessages.SetPassThrough(true);
        ASSERT_TRUE(TsLoadSampleStrings(mFolder));
        ASSERT_TRUE(TsReadSampleShell(mRoot)) << mLog.Text();
        ASSERT_EQ(mRoot.Initialize(), 0);
        mRoot.UpdateLayout();
        mRoot.CreateGraphics();
        mMenu = dynamic_cast<MPPCHostJoinMenu*>(mRoot.FindChild(u"MULTI_SETUP"));
        ASSERT_NE(mMenu, nullptr) << "the sample's multiplayer menu";
        Show();
    }
    void TearDown() override {
        mRoot.CloseAllScreens();
        mInfo.StopClientQueries();
        gKvGameInfoMgr = mPreviousInfo;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvClock = nullptr;
        gKvGameStateMgr = mPreviousState;
        DestroyStrMgr();
        UIColorPalette::Destroy();
    }
    // Everything closed, then the menu opened as the root opens it.
    void Show() {
        mRoot.CloseAllScreens();
        TsPostOpenScreen("MULTI_SETUP");
        ASSERT_TRUE(mMenu->HasState(KvComponent::kVisible));
        mMessages.Clear();
    }
    // Frames of 100 ms at most, the root drawing what is shown, until the real clock reads
    // `seconds` from the test's start.
    void RunTo(double seconds) {
        const auto target = static_cast<uint32_t>(seconds * 1000.0 + 0.5);
        while (mClock.GetRealMs() < target) {
            mTime.AdvanceMs(std::min<uint32_t>(100, target - mClock.GetRealMs()));
            mClock.Update();
            mRoot.Update();
        }
    }
    KvComponent* Find(const char16_t* name) const {
        if (KvComponent* control = mMenu->FindChild(name)) {
            return control;
        }
        for (const char16_t* box : {u"SERVERBOX", u"SERVERDIALOG"}) {
            if (KvComponent* control = mMenu->FindChildPath(box, name)) {
                return control;
            }
        }
        return nullptr;
    }
    // An activation as a player's click makes it: from the control to its parent, which hands it
    // on to the menu.
    void Click(const char16_t* name) {
        KvComponent* control = Find(name);
        ASSERT_NE(control, nullptr) << TsText(KvWString::KvWStringUnits(name).ToKvString());
        ActivateIn(*control->GetParent(), control);
    }
    UIDialogBox* Dialog(const char16_t* name) const {
        return dynamic_cast<UIDialogBox*>(mRoot.FindChild(name));
    }
    void ClickInDialog(const char16_t* dialog, const char16_t* button) {
        UIDialogBox* box = Dialog(dialog);
        ASSERT_NE(box, nullptr);
        ActivateIn(*box, box->FindChild(button));
    }
    static void ActivateIn(KvComponent& receiver, KvComponent* control) {
        ASSERT_NE(control, nullptr);
        KvGameMessage* activated = KvGameMessage::Create(kMsgID_Activated);
        KvUIAddComponentParam(activated, control);
        activated->AddBool(false);
        TsDeliver(receiver, activated);
    }
    static void Type(KvComponent* box, const char* text) {
        ASSERT_NE(box, nullptr);
        UIScreen::SetControlText(box, KvWString(text));
    }
    static std::string TextOf(const KvComponent* control) {
        return TsText(UIScreen::GetControlText(control).ToKvString());
    }
    std::string DialogLine(const char16_t* dialog) const {
        const UIDialogBox* box = Dialog(dialog);
        return box ? TextOf(box->FindChild(u"TEXT1")) : "<no dialog>";
    }
    std::string OpenScreens() const {
        std::string open;
        for (const KvComponent* screen : mRoot.GetOpenScreens()) {
            open += (open.empty() ? "" : " ") + TsText(screen->GetName().ToKvString());
        }
        return open;
    }
    // What the menu asked of the game, in order: state requests with their word, dialogs and
    // screens opened and closed, and the ids of the rest that leave the interface.
    std::string Trace() const {
        std::string trace;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            const char16_t* name = nullptr;
            std::string item;
            if (m.id == kMsgID_StateChangeRequest) {
                char word[16];
                std::snprintf(word, sizeof(word), "37=%08X", m.Param(0)->GetULong());
                item = word;
            } else if (m.id == kMsgID_OpenScreen && KvUIStrParam(m.message, 1, &name)) {
                item = "open " + TsText(KvWString::KvWStringUnits(name).ToKvString());
            } else if (m.id == kMsgID_CloseScreen && KvUIStrParam(m.message, 0, &name)) {
                item = "close " + TsText(KvWString::KvWStringUnits(name).ToKvString());
            } else if (m.id == kMsgID_Disconnect || m.id == kMsgID_ReturnedToShell ||
                       m.id == kMsgID_QuitGame || m.id == kMsgID_QuitToMenu) {
                item = std::to_string(m.id);
            }
            if (!item.empty()) {
                trace += (trace.empty() ? "" : ", ") + item;
            }
        }
        return trace;
    }
    // A LAN server that answered with a game of that name.
    void AddAnsweredServer(const char* host, uint16_t port, const char* name) {
        mInfo.AddLanHost(KvString(host), KvAddress(KvAddress::kUdp, host, 2348),
                         KvAddress(KvAddress::kTcpIp, host, port), KvAddress(KvAddress::kUdp, host, 2349));
        OruGameInfo answer;
        answer.mGameName = KvString(name);
        mInfo.UpdateHostInfo(KvString(host), answer);
    }
    std::string LastHost() const {
        const char* text = mInfo.GetLastHost().mGameAddress.GetHostText();
        return mInfo.GetLastHost().mSet && text
                   ? text + (":" + std::to_string(mInfo.GetLastHost().mGameAddress.GetPort()))
                   : "<none>";
    }
    std::string JoinPassword() const {
        const KvString* password = mRules.GetPassword(kPasswordEntry_Join);
        return password ? TsText(*password) : "<none>";
    }

    TsLogCapture mLog;
    TsTempDir mFolder;
    TsRecordingMessageMgr mMessages;
    TsFakeTimeSource mTime{7000000000ull};
    KvClock mClock;
    KvGameRulesMgr mRules;
    KvGameStateMgr mState;
    KvGameStateMgr* mPreviousState = nullptr;
    MpTestNetwork mNetwork;
    KvGameInfoMgr mInfo;
    KvGameInfoMgr* mPreviousInfo = nullptr;
    KvRootContainer mRoot;
    MPPCHostJoinMenu* mMenu = nullptr;
};
