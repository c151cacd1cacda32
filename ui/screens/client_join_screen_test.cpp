/*
 * Runs the client join screen of the sample interface against a game record filled in by hand, and
 * checks the texts, lists, buttons and posted messages that come out. The fixture puts its own
 * state, rules, network and clock behind the program's global pointers, loads the interface and
 * finds the screen by name. A test then changes the record, the local slot or the state word,
 * shows or refreshes the screen, and reads the result back through component names. The cases of
 * one test share one screen object, so what a case leaves in it or in the record is still there
 * for the next.
 */
#include "ui/screens/client_join_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "net/game/oru_network_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/lobby_state.h"
#include "testsupport/ui/sample_shell.h"
#include "testsupport/ui/ui_builder.h"
#include "testsupport/ui/ui_probe.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_box.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"

namespace {

std::string CjNarrow(const KvWString& text) {
    return TsText(text.ToKvString());
}

// The flags of the command line, the state word and whether a mission is played, beside the
// lobby's record.
class CjState final : public TsLobbyStateMgr {
public:
    // True when at least one of the asked bits is set, not only when they all are.
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }
    uint32_t GetState() const override { return mState; }
    bool IsMissionPlaying() const override { return mPlaying; }
    // The mode is the third byte of the state word. The default 0x03031005 holds 3 there, so this
    // is false until a test stores a word such as 0x03021005.
    bool IsGameMode2() const override { return ((mState >> 16) & 0xFF) == 2; }
    uint32_t mFlags = 0;
    uint32_t mState = 0x03031005u;
    bool mPlaying = false;
};

// The shipped sample interface's "CLIENT_JOIN" under a root, with the sample's texts, on a
// machine in slot 1 of a game whose server is slot 0; every message the screen posts recorded.
class ClientJoinTest : public ::testing::Test {
protected:
    // The globals are replaced before the interface is read, so the screen is built and its
    // graphics created against the fixture's managers. The state and the game network pointers are
    // saved first because TearDown puts them back; the other globals are simply set to null there.
    void SetUp() override {
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mState;
        gKvClock = &mClock;
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        gKvNetworkMgr = &mNetwork;
        mPreviousNetwork = gIOruNetworkMgr;
        gIOruNetworkMgr = &mNetwork;
        ASSERT_EQ(mNetwork.Initialize(), 0);
        // This machine is slot 1 and the server is slot 0. A test that wants the server's own view
        // has to call SetLocalPlayer(0).
        mRules.SetLocalPlayer(1);
        mRules.SetGroupOwner(0, 1);
        ASSERT_TRUE(TsLoadSampleStrings(mDir));
        ASSERT_TRUE(TsReadSampleShell(mRoot)) << mLog.Text();
        mRoot.UpdateLayout();
        mRoot.CreateGraphics();
        mScreen = dynamic_cast<MPPCClientJoin*>(mRoot.FindChild(u"CLIENT_JOIN"));
        // A fatal assertion, because the tests use mScreen without checking it.
        ASSERT_NE(mScreen, nullptr) << "the sample's client join screen";
        Info().mGameName = "Valley";
        Info().mMaxPlayers = 8;
        SetFrameTime(0.0f);
        // Whatever was posted while the interface was loaded is dropped, so a test sees only its
        // own messages.
        mMessages.Clear();
    }
    // The screens are closed first, while the global pointers still lead to the fixture's
    // managers. The root itself is a member and is destroyed only after this method, when those
    // pointers are already null or restored.
    void TearDown() override {
        mRoot.CloseAllScreens();
        gKvNetworkMgr = nullptr;
        gIOruNetworkMgr = mPreviousNetwork;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvClock = nullptr;
        gIOruStateMgr = mPreviousState;
        DestroyStrMgr();
        UIColorPalette::Destroy();
    }
    OruGameInfo& Info() { return *mState.mInfo; }
    void Join(int8_t slot, const char* name, bool assigned) {
        auto* record = new OruPlayerInfo();
        record->mSystemId = slot;
        record->mUserName = name;
        record->mAssigned = assigned;
        TsJoinLobbySlot(mNetwork, record);
    }
    // The clock's last frame took `seconds`.
    void SetFrameTime(float seconds) {
        // The clock is set through its serialized form: six 32-bit words, six floats and one byte,
        // in the order KvClock::Read takes them. The frame's length is the fourth float, so a
        // change to the clock's format has to be repeated here.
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
    // The visible state is cleared directly instead of with SetVisible(false), so the screen
    // counts as hidden without the work of hiding. SetVisible(true) is then a new showing even
    // when the previous case left the screen open.
    void Show() {
        mScreen->SetState(KvComponent::kVisible, false);
        mScreen->SetVisible(true);
    }
    std::string Text(const char16_t* name) const {
        const KvComponent* c = mScreen->FindChild(name);
        if (!c) {
            c = mScreen->FindChildPath(u"SERVERINFO", name);
        }
        if (const auto* box = dynamic_cast<const UITextBox*>(c)) {
            return CjNarrow(box->GetText());
        }
        const auto* label = dynamic_cast<const UITextComponent*>(c);
        return label ? CjNarrow(label->GetText()) : "<none>";
    }
    // Joins the items with a comma and no space, in the list's order; an empty list gives an empty
    // string.
    static std::string Items(const UISelector* list) {
        std::string items;
        for (int32_t i = 0; i < list->GetItemCount(); ++i) {
            items += (i ? "," : "") + CjNarrow(list->GetItem(i));
        }
        return items;
    }
    // Plays a click on a direct child of the screen: the component goes in as the first parameter,
    // and the message is delivered straight to the screen.
    void Activate(const char16_t* name) {
        KvGameMessage* activated = KvGameMessage::Create(kMsgID_Activated);
        KvUIAddComponentParam(activated, mScreen->FindChild(name));
        activated->AddBool(false);
        TsDeliver(*mScreen, activated);
    }
    // The messages the screen posted, as "id(params)", the recipients' way left out.
    std::string Posted() const {
        // The texts are joined in posting order, so a comparison checks the order of the messages
        // as well as their content. The state change request is written in eight hexadecimal
        // digits, which keeps the bytes of the state word readable in the expected strings.
        std::string posted;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            std::string text = TsUIMessageText(m.message);
            if (m.id == kMsgID_StateChangeRequest) {
                char word[24];
                std::snprintf(word, sizeof(word), "37(%08X)", m.Param(0)->GetULong());
                text = word;
            }
            posted += (posted.empty() ? "" : " ") + text;
        }
        return posted;
    }

    // Members are destroyed in reverse order: the root goes before the network, rules, clock and
    // state it was built with, and the log capture, declared first, outlasts them all.
    TsLogCapture mLog;
    TsTempDir mDir;
    TsRecordingMessageMgr mMessages;
    CjState mState;
    IOruStateMgr* mPreviousState = nullptr;
    IOruNetworkMgr* mPreviousNetwork = nullptr;
    KvClock mClock;
    KvGameRulesMgr mRules;
    OruNetworkMgr mNetwork;
    KvRootContainer mRoot;
    MPPCClientJoin* mScreen = nullptr;
};

// Follows the timer over four frames: 1.9 and then exactly 2.0 do not refresh, because the limit
// has to be passed. The next 0.1 makes 2.1, which refreshes and puts the timer at 0, not at the
// 0.1 left over, so the last frame ends at 0.5.
TEST_F(ClientJoinTest, ShownItRefreshesAtOnceAndThenOnlyOnceMoreThanTwoSecondsHavePassed) {
    Show();
    EXPECT_EQ(Text(u"SERVERS0"), "Valley");
    const struct {
        float mFrame;
        bool mRefreshed;
        float mTimerAfter;
    } frames[] = {{1.9f, false, 1.9f}, {0.1f, false, 2.0f}, {0.1f, true, 0.0f}, {0.5f, false, 0.5f}};
    // The record changes every frame; the screen shows it only when it refreshes.
    std::string shown = "Valley";
    int32_t frame = 0;
    for (const auto& f : frames) {
        const std::string name = "Server " + std::to_string(++frame);
        Info().mGameName = name.c_str();
        // Holds the name of the last refresh. Of "Server 1" to "Server 4" only the third ever
        // reaches the screen.
        shown = f.mRefreshed ? name : shown;
        SetFrameTime(f.mFrame);
        mScreen->Draw();
        EXPECT_EQ(Text(u"SERVERS0"), shown) << f.mFrame;
        EXPECT_EQ(mScreen->GetRefreshTimer(), f.mTimerAfter) << f.mFrame;
    }
}

TEST_F(ClientJoinTest, TheTimesFollowThePhaseAndTheElapsedTimeRestartsAfterPlay) {
    // Converting a NaN to an integer is undefined in C++, so the zero and the dashes expected for
    // it need a check ahead of the conversion.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* mText;
        // Each refresh: phase, elapsed, time limit; a phase of 0 shows the screen again.
        std::vector<std::tuple<int32_t, float, float>> mRefreshes;
        const char* mElapsed;
        const char* mRemaining;
        const char* mStatus;
    } cases[] = {
        {"playing: hours shown, the rest to the limit",
         {{4, 5000.7f, 5400.0f}},
         "1:23:20",
         "06:40",
         "Playing"},
        {"seconds are cut, not rounded", {{4, 59.9f, 900.0f}}, "00:59", "14:01", "Playing"},
        {"no time left shows none", {{4, 900.0f, 900.0f}}, "15:00", "--:--:--", "Playing"},
        {"outside play no time runs out", {{1, 75.0f, 900.0f}}, "01:15", "--:--:--", "Setting up"},
        {"after play the elapsed time starts from that refresh",
         {{4, 90.0f, 900.0f}, {3, 100.0f, 900.0f}},
         "00:00",
         "--:--:--",
         "Debriefing"},
        {"and counts on from there",
         {{4, 90.0f, 900.0f}, {3, 100.0f, 900.0f}, {3, 130.0f, 900.0f}},
         "00:30",
         "--:--:--",
         "Debriefing"},
        {"a new showing starts from the whole time",
         {{4, 90.0f, 900.0f}, {3, 100.0f, 900.0f}, {0, 130.0f, 900.0f}},
         "02:10",
         "--:--:--",
         "Debriefing"},
        {"a phase the screen does not know", {{9, 10.0f, 900.0f}}, "00:10", "--:--:--", "Unknown"},
        {"a time that is no number shows none", {{4, kNaN, kNaN}}, "00:00", "--:--:--", "Playing"},
    };
    for (const auto& c : cases) {
        // This showing refreshes with the record of the previous case and starts the elapsed time
        // from zero again. In the restart cases, phase 4 at 90 followed by phase 3 at 100 makes
        // 100 the new base: that refresh shows 00:00, and 130 shows 00:30.
        Show();
        for (const auto& [phase, elapsed, limit] : c.mRefreshes) {
            Info().mServerStatus = phase == 0 ? 3 : phase;
            Info().mElapsedGameTime = elapsed;
            Info().mGameTimeLimit = limit;
            // Phase 0 stands for showing the screen again while the record is in phase 3. The base
            // of 100 is forgotten, so 130 seconds read 02:10 instead of 00:30.
            if (phase == 0) {
                Show();
            } else {
                mScreen->Refresh();
            }
        }
        EXPECT_EQ(Text(u"MAPNAME2"), std::string("Elapsed: ") + c.mElapsed) << c.mText;
        EXPECT_EQ(Text(u"MAPNAME3"), std::string("Remaining: ") + c.mRemaining) << c.mText;
        EXPECT_EQ(Text(u"STATUS0"), c.mStatus) << c.mText;
    }
}

// The name is cut to 32 characters, which ends it inside "the". The 8 of "3/8" comes from SetUp,
// and the map's name appears in capitals because the record has no mission name.
TEST_F(ClientJoinTest, TheServersRowShowsItsTextsCutToTheirFields) {
    Info().mGameName = "A server name far longer than the thirty-two of its field";
    Info().mHostMessage = "Welcome";
    Info().mMapName = "woodland_valley";
    Info().mNumPlayers = 3;
    Info().mLobbyConfig = 3;
    Info().mPlayerPasswordRequired = true;
    Show();
    EXPECT_EQ(Text(u"SERVERS0"), "A server name far longer than th");
    EXPECT_EQ(Text(u"PINGS0"), "---");
    EXPECT_EQ(Text(u"PLAYERS0"), "3/8");
    EXPECT_EQ(Text(u"GAMETYPES0"), "Versus");
    EXPECT_EQ(Text(u"MOTDTEXT"), "Message: Welcome");
    EXPECT_EQ(Text(u"MAPNAME1"), "Mission: WOODLAND_VALLEY") << "the map's name without a mission name";
    EXPECT_EQ(Text(u"MAPNAME0"), "Game type: None");
    EXPECT_TRUE(mScreen->FindChildPath(u"SERVERINFO", u"PWRDICON0")->HasState(KvComponent::kVisible));
    // The second half refreshes a screen that is already filled, so the password icon has to be
    // hidden again and the old "Versus" has to be cleared, not just left alone.
    Info().mPlayerPasswordRequired = false;
    Info().mLobbyConfig = -298;
    mScreen->Refresh();
    EXPECT_FALSE(mScreen->FindChildPath(u"SERVERINFO", u"PWRDICON0")->HasState(KvComponent::kVisible));
    EXPECT_EQ(Text(u"GAMETYPES0"), "") << "a configuration without a text reads none of another's";
}

// Each full "\mods\" prefix starts a name. A list that ends in a bare prefix still gets its
// separator, giving "A, ", while "\mods" without the closing backslash is no prefix and stays in
// the text together with the semicolon before it. Text without a prefix passes unchanged, and a
// name of 20 characters loses its last four.
TEST_F(ClientJoinTest, TheModsShowByTheirFolderNamesCutTo16Characters) {
    const struct {
        const char* mList;
        const char* mShown;
    } cases[] = {
        {"\\mods\\Alpha;\\mods\\Beta;", "Alpha, Beta"},
        {"\\mods\\TwentyCharactersLong;", "TwentyCharacters"},
        {"", ""},
        {"Plain", "Plain"},
        {"\\mods\\", ""},
        {"\\mods\\A;\\mods\\", "A, "},
        {"\\mods\\A;\\mods", "A;\\mods"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CjNarrow(MPPCClientJoin::ModText(KvString(c.mList))), c.mShown) << c.mList;
    }
    Info().mActiveMod = "\\mods\\Alpha;\\mods\\Beta;";
    Show();
    EXPECT_EQ(Text(u"MOD0"), "Alpha, Beta");
}

// The slots 0, 1, 4 and 6 leave gaps, which add no empty rows, and the names follow the slot
// order. The long name is cut to 15 characters. On a dedicated server the record in slot 0 is left
// out.
TEST_F(ClientJoinTest, EveryPlayerWithARecordIsInOneListAndADedicatedServerInNeither) {
    Join(0, "Host", false);
    Join(1, "Ann", true);
    Join(4, "A name of twenty chars", false);
    Join(6, "Cy", false);
    const struct {
        bool mDedicated;
        const char* mAssigned;
        const char* mUnassigned;
    } cases[] = {
        {true, "Ann", "A name of twent,Cy"},
        {false, "Ann", "Host,A name of twent,Cy"},
    };
    // The second showing has to replace the rows of the first; if it added to them, Ann and Cy
    // would appear twice.
    for (const auto& c : cases) {
        Info().mDedicatedServer = c.mDedicated;
        Show();
        EXPECT_EQ(Items(mScreen->GetAssignedList()), c.mAssigned) << c.mDedicated;
        EXPECT_EQ(Items(mScreen->GetUnassignedList()), c.mUnassigned) << c.mDedicated;
    }
    EXPECT_EQ(CjNarrow(mScreen->GetUnassignedList()->GetFirstSlotName()), "UNP0");
}

TEST_F(ClientJoinTest, EditServerShowsOnlyOnADedicatedServersOwnWindow) {
    const struct {
        bool mDedicated;
        int8_t mLocal;
        bool mPlaying;
        bool mShown;
        const char* mText;
    } cases[] = {
        {true, 0, false, true, "Edit server"}, {true, 0, true, true, "Server view"},
        {true, 1, false, false, ""},           {false, 0, false, false, ""},
        {false, 1, false, false, ""},
    };
    for (const auto& c : cases) {
        Info().mDedicatedServer = c.mDedicated;
        mRules.SetLocalPlayer(c.mLocal);
        mState.mPlaying = c.mPlaying;
        auto* edit = static_cast<UITextComponent*>(mScreen->FindChild(u"EDITSERVER"));
        // The text is emptied before each case. Otherwise the "Server view" of the second case
        // would still be there in the later ones, and their empty text could not show that a
        // hidden button is left unwritten.
        edit->SetText(KvWString(""));
        Show();
        EXPECT_EQ(edit->HasState(KvComponent::kVisible), c.mShown) << c.mDedicated << int{c.mLocal};
        EXPECT_EQ(CjNarrow(edit->GetText()), c.mText) << c.mDedicated << int{c.mLocal};
    }
}

// Leaving changes the state word from 03021005 to 03010F05 and hides this screen before
// MULTI_SETUP is shown. On a dedicated server the two ways differ: the BACK button posts 151(1),
// while the cancel message posts nothing and leaves the server running.
TEST_F(ClientJoinTest, BackAndCancelLeaveForTheMultiplayerMenuButQuitOrStayOnADedicatedServer) {
    const char* const kLeave = "37(03010F05) 125() 88() 182(CLIENT_JOIN) 181(CLIENT_JOIN,MULTI_SETUP,1)";
    const struct {
        bool mAutoServe;
        bool mCancel;
        const char* mPosted;
        const char* mTitle;
    } cases[] = {
        {false, false, kLeave, "Join a game in progress"},
        {false, true, kLeave, "Join a game in progress"},
        {true, false, "151(1)", "Dedicated server"},
        {true, true, "", "Dedicated server"},
    };
    for (const auto& c : cases) {
        mState.mFlags = c.mAutoServe ? kStateFlag_AutoServe : 0;
        mState.mState = 0x03021005u;
        Show();
        EXPECT_EQ(Text(u"TITLE_TEXT_2"), c.mTitle);
        EXPECT_EQ(Text(u"BACK"), c.mAutoServe ? "Quit server" : "Back");
        // Showing the screen may post messages of its own; clearing after it leaves just those of
        // the way out.
        mMessages.Clear();
        if (c.mCancel) {
            TsDeliver(*mScreen, KvGameMessage::Create(kMsgID_Back));
        } else {
            Activate(u"BACK");
        }
        EXPECT_EQ(Posted(), c.mPosted) << c.mAutoServe << c.mCancel;
    }
}

// Each case is a message id, the local slot, the sender and the slot the message names. A sender
// other than slot 0 is refused with a log line and changes nothing. From the server, 300 switches
// screens only for the named player while the screen is shown, and recolours the button to 0 only
// on the server; 302 recolours it to 3 for another player even while hidden.
TEST_F(ClientJoinTest, OnlyTheServerGivesAndTakesServerAccess) {
    const char* const kGiveRefused =
        "MPPCClientJoin::HandleGiveServerAccess - Only server should send this\n";
    const char* const kTakeRefused =
        "MPPCClientJoin::HandleTakeServerAccess - Only server should send this\n";
    const struct {
        const char* mText;
        uint16_t mId;
        int8_t mLocal;
        int8_t mSender;
        int8_t mSlot;
        bool mShown;
        const char* mPosted;
        uint32_t mColour;
        const char* mLog;
    } cases[] = {
        {"300 for this player: the settings screen", kMsgID_AccessAssigned, 1, 0, 1, true,
         "182(CLIENT_JOIN) 181(CLIENT_JOIN,MULTI_SERVER_SETUP,1)", 7, ""},
        {"300 while hidden does nothing", kMsgID_AccessAssigned, 1, 0, 1, false, "", 7, ""},
        {"300 for another, on the server: the button's colour", kMsgID_AccessAssigned, 0, 0, 2, true, "", 0,
         ""},
        {"300 for another, on a client", kMsgID_AccessAssigned, 1, 0, 2, true, "", 7, ""},
        {"300 from a player", kMsgID_AccessAssigned, 1, 2, 1, true, "", 7, kGiveRefused},
        {"302 for another, even hidden", kMsgID_ServerAccessAssigned, 1, 0, 2, false, "", 3, ""},
        {"302 for this player", kMsgID_ServerAccessAssigned, 1, 0, 1, true, "", 7, ""},
        {"302 from a player", kMsgID_ServerAccessAssigned, 1, 2, 2, true, "", 7, kTakeRefused},
    };
    KvComponent* edit = mScreen->FindChild(u"EDITSERVER");
    // The cases read and write entry 0 of the colour list, so it has to exist.
    ASSERT_EQ(edit->GetColorList().size(), 1u);
    // The test never registers the handlers itself, so this also shows that loading the interface
    // did it.
    EXPECT_EQ(mMessages.RegisteredIds(mScreen),
              (std::vector<uint16_t>{kMsgID_AccessAssigned, kMsgID_ServerAccessAssigned}));
    for (const auto& c : cases) {
        mRules.SetLocalPlayer(c.mLocal);
        Show();
        if (!c.mShown) {
            mScreen->SetVisible(false);
        }
        // 7 is a marker that neither handler writes, so finding it afterwards proves the colour
        // was left alone. It is set after the showing and hiding, so their effects do not count.
        edit->SetColorListEntry(0, 7);
        mMessages.Clear();
        mLog.Clear();
        KvGameMessage* access = KvGameMessage::Create(c.mId);
        access->AddChar(c.mSlot);
        access->SetSender(c.mSender);
        // The message counts as coming from the network unless its sender is the local slot, which
        // happens only in the case where the server hears its own 300.
        access->SetFromNetwork(c.mSender != c.mLocal);
        if (c.mId == kMsgID_AccessAssigned) {
            mScreen->HandleGiveServerAccess(access);
        } else {
            mScreen->HandleTakeServerAccess(access);
        }
        // Gives up the reference from Create. The checks below read the screen, the recorder and
        // the log, no longer the message.
        access->RemoveRef();
        EXPECT_EQ(Posted(), c.mPosted) << c.mText;
        EXPECT_EQ(edit->GetColorList()[0], c.mColour) << c.mText;
        EXPECT_EQ(mLog.Text(), c.mLog) << c.mText;
    }
}

} // namespace
