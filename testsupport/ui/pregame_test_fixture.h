#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/files/game_type_file.h"
#include "data/mission/mission_file.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "net/game/oru_network_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/lobby_state.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "testsupport/ui/sample_shell.h"
#include "testsupport/ui/ui_builder.h"
#include "testsupport/ui/ui_probe.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/pager.h"
#include "ui/controls/text_box.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/mp_pregame.h"
#include "ui/screens/mp_server_setup.h"

// The state manager as the pregame reads it: the command line's flags, the state word, the local
// player's own record and the launch, which the test sets as the server's answers would.
class PgState final : public TsLobbyStateMgr {
public:
    PgState() : mOwn(new OruPlayerInfo()) {}
    ~PgState() override { mOwn->RemoveRef(); }
    PgState(const PgState&) = delete;
    PgState& operator=(const PgState&) = delete;
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }
    uint32_t GetState() const override { return mState; }
    bool Level2Is2() const override { return ((mState >> 16) & 0xFF) == 2; }
    OruPlayerInfo* GetOruPlayerInfo() const override { return mOwn; }
    void SetStartCountdown(bool on) override { mLaunchRequests.push_back(on); }
    bool IsStartCountdownActive() const override { return mInfo->mStartCountdownActive; }

    uint32_t mFlags = 0;
    uint32_t mState = 0x03031000u;
    OruPlayerInfo* mOwn;
    std::vector<bool> mLaunchRequests;
};

// The rules as the lobby's server has decided them: a game type or none, the objectives, and
// whether anyone plays rather than observes.
class PgRules final : public OruRulesMgr {
public:
    bool HasGameType() const override { return mGameType; }
    KvWString GetGameTypeName() const override { return KvWString(mGameType ? "Elimination" : "None"); }
    uint32_t GetObjectiveCount() const override { return mObjectives; }
    KvWString GetObjectiveText(int32_t index) const override {
        return KvWString(("Objective " + std::to_string(index)).c_str());
    }
    bool HasNonObserverPlayer() const override { return mActivePlayer; }
    bool mGameType = false;
    uint32_t mObjectives = 0;
    bool mActivePlayer = true;
};

// The sample interface's "MULTI_PREGAME" under a root with the sample's texts, on a machine in
// slot `kLocal` of a game whose server is slot 0; the missions and game types of the data double,
// the network manager's slots filled as the server's joins fill them, every message recorded.
class PregameTest : public ::testing::Test {
protected:
    static constexpr int8_t kLocal = 1;

    void SetUp() override {
        gKvRootContainer = &mRoot;
        mMessages.SetPassThrough(true);
        mClock.Initialize();
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mLobby;
        gKvClock = &mClock;
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        gOruRulesMgr = &mRules;
        gKvNetworkMgr = &mNetwork;
        mPreviousNetwork = gIOruNetworkMgr;
        gIOruNetworkMgr = &mNetwork;
        ASSERT_EQ(mNetwork.Initialize(), 0);
        mRules.SetLocalPlayer(kLocal);
        mRules.SetGroupOwner(1, 0);
        mLobby.mOwn->mSystemId = kLocal;
        ASSERT_TRUE(TsLoadSampleStrings(mDir));
        ASSERT_TRUE(TsReadSampleShell(mRoot)) << mLog.Text();
        mRoot.UpdateLayout();
        ASSERT_EQ(mRoot.Initialize(), 0);
        mRoot.CreateGraphics();
        mScreen = dynamic_cast<MPPCPregame*>(mRoot.FindChild(u"MULTI_PREGAME"));
        ASSERT_NE(mScreen, nullptr) << "the sample's pregame";
        Info().mGameName = "Valley";
        SetFrameTime(0.0f);
        mMessages.Clear();
    }
    void TearDown() override {
        mRoot.CloseAllScreens();
        gKvNetworkMgr = nullptr;
        gIOruNetworkMgr = mPreviousNetwork;
        gOruRulesMgr = nullptr;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvClock = nullptr;
        gIOruStateMgr = mPreviousState;
        DestroyStrMgr();
        UIColorPalette::Destroy();
        gKvRootContainer = nullptr;
    }
    OruGameInfo& Info() { return *mLobby.mInfo; }
    // A player in `slot` as the server's join records it; the record stays the network manager's.
    OruPlayerInfo* Join(int8_t slot, const char* name) {
        auto* record = new OruPlayerInfo();
        record->mSystemId = slot;
        record->mUserName = name;
        TsJoinLobbySlot(mNetwork, record);
        return static_cast<OruPlayerInfo*>(mNetwork.GetSlotPlayerInfo(slot));
    }
    static void Place(OruPlayerInfo* player, int32_t platoon, int32_t team, int32_t position) {
        player->mPlatoon = platoon;
        player->mFireTeam = team;
        player->mPosition = position;
        player->mAssigned = true;
    }
    // The clock's last frame took `seconds`.
    void SetFrameTime(float seconds) {
        KvBinaryWriter state;
        for (int i = 0; i < 6; ++i) {
            state.WriteU32(0);
        }
        for (float value : {0.0f, 0.0f, 100.0f, seconds, 0.0f, 1.0f}) {
            state.WriteF32(value);
        }
        state.WriteU8(0);
        KvBinaryReader in(state.Data(), state.Size(), "clock");
        mClock.Read(in);
    }
    // The clock's counter moved on by `ms`, and its frame took them.
    void Advance(uint32_t ms) {
        mTime.AdvanceMs(ms);
        mClock.Update();
    }
    void Show() {
        mScreen->SetState(KvComponent::kVisible, false);
        mScreen->SetVisible(true);
    }
    KvContainer* Box(std::initializer_list<const char16_t*> path) const {
        KvContainer* at = mScreen;
        for (const char16_t* name : path) {
            KvComponent* child = at ? at->FindChild(name) : nullptr;
            at = child ? child->AsContainer() : nullptr;
        }
        return at;
    }
    KvComponent* Control(std::initializer_list<const char16_t*> boxes, const char16_t* name) const {
        KvContainer* box = Box(boxes);
        return box ? box->FindChild(name) : nullptr;
    }
    KvContainer* Roster() const { return Box({u"ROSTERBOX", u"ROSTER_VIEW"}); }
    KvContainer* MapPage() const { return Box({u"INFOBOX", u"MAP_INFO_VIEW"}); }
    KvContainer* BriefingPage() const { return Box({u"INFOBOX", u"BRIEFING_VIEW"}); }
    static std::string Text(const KvComponent* control) {
        return TsText(UIScreen::GetControlText(control).ToKvString());
    }
    void Activate(KvComponent* control) {
        ASSERT_NE(control, nullptr);
        KvGameMessage* activated = KvGameMessage::Create(kMsgID_Activated);
        KvUIAddComponentParam(activated, control);
        activated->AddBool(false);
        TsDeliver(*mScreen, activated);
    }
    // The messages the screen posted, as "id(params)".
    std::string Posted() const {
        std::string posted;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            posted += (posted.empty() ? "" : " ") + TsUIMessageText(m.message);
        }
        return posted;
    }
    // The text of an entry of table 38.
    static std::string Entry(uint32_t entry) {
        KvWString text;
        GetStrMgr()->GetString(text, (38u << 20) | entry);
        return TsText(text.ToKvString());
    }

    TsFakeTimeSource mTime{5000000000ull};
    TsLogCapture mLog;
    TsTempDir mDir;
    TsRecordingMessageMgr mMessages;
    MenuTestData mData;
    KvRootContainer mRoot;
    PgState mLobby;
    IOruStateMgr* mPreviousState = nullptr;
    IOruNetworkMgr* mPreviousNetwork = nullptr;
    KvClock mClock;
    PgRules mRules;
    OruNetworkMgr mNetwork;
    MPPCPregame* mScreen = nullptr;
};
