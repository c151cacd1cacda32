#include "ui/screens/root_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/ui_probe.h"
#include "ui/controls/text_box.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/framed_container.h"
#include "ui/screens/chat_prompt.h"
#include "ui/screens/loading_screen.h"

namespace {

// Differs from the root's own 0x93 in the lowest bit alone; a screen given this word starts closed
// and waits for the root to open it.
constexpr uint32_t kScreenHidden = 0x92;

// A text id carries the table's number from bit 20 up and the entry below it. Entry 426 of table
// 38 gives 0x02600000 + 0x1AA = 0x026001AA. An entry of 1 << 20 or more would run into the table's
// number.
uint32_t ScreenText(uint32_t entry) {
    return (38u << 20) | entry;
}

// The game's root as it starts, with the notices' dialog (300 wide at 170, 40) among its screens,
// the screens' texts of table 38 and a rules manager whose company 0 has platoon 0 and its teams.
class OruRootContainerTest : public ::testing::Test {
protected:
    // The order matters: the texts and the organisation are in place before the root starts, and
    // the root has its whole tree before Initialize. An ASSERT that fails here keeps the test body
    // from running on a half-built root.
    void SetUp() override {
        // Tables are found by their position, so 39 of them are needed for number 38 to exist; the
        // 38 before it stay empty.
        std::vector<KvStrMgr::TableSource> tables(39);
        // The last entry used is 426 + 4 = 430, hence 431 entries. Those not filled below read as
        // empty texts.
        tables[38].mEntries.resize(431, {KvWString(""), 0});
        // Codes 0 to 21 land in entries 114 to 135, directly below the call signs that start at
        // 136. Each text names its code, so a report that picks the wrong entry shows which one it
        // took.
        for (uint32_t code = 0; code < 22; ++code) {
            tables[38].mEntries[114 + code].first = KvWString(("report " + std::to_string(code)).c_str());
        }
        // Entries 136 to 139. Colon and blank belong to the text, as the chat line is the call
        // sign and the report simply joined: "Alpha: " and "report 6" become "Alpha: report 6".
        const char* callSigns[] = {"Alpha: ", "Bravo: ", "Charlie: ", "Delta: "};
        for (uint32_t i = 0; i < 4; ++i) {
            tables[38].mEntries[136 + i].first = KvWString(callSigns[i]);
        }
        // Entries 426 to 430. The fourth, 429, is left empty, so the failed load's text is at 430
        // and not directly after the successful one's at 428.
        const char* notices[] = {"Game saved.", "Game not saved.", "Game loaded.", "", "Game not loaded."};
        for (uint32_t i = 0; i < 5; ++i) {
            tables[38].mEntries[426 + i].first = KvWString(notices[i]);
        }
        // The tables take the way through a file because LoadBinary reads from a path; the string
        // manager has to be created before GetStrMgr can be asked to load.
        KvBinaryWriter w;
        KvStrMgr::WriteBinary(w, tables, {});
        const std::vector<uint8_t> bytes = w.Take();
        mDir.Write("strings.res", std::string(bytes.begin(), bytes.end()));
        CreateStrMgr();
        ASSERT_TRUE(GetStrMgr()->LoadBinary(mDir.File("strings.res").c_str()));

        // The root is handed no rules manager, so the fixture's own becomes the global one.
        // TearDown has to clear the pointer again before mRules goes.
        gOruRulesMgr = &mRules;
        AddOrganisation(kMsgID_AddCompany, {"Alpha Company"}, {}, true);
        AddOrganisation(kMsgID_AddPlatoon, {"First Platoon"}, {0, 0}, false);
        // The order gives the teams their index: "_Alpha" is 0 and "Alpha Team" is 4. The last
        // resembles a call sign without being one of the names that have it, which the report test
        // uses.
        for (const char* team : {"_Alpha", "_Bravo", "Support Team 2", "Support Team 3", "Alpha Team"}) {
            AddOrganisation(kMsgID_AddFireTeam, {team}, {0, 0, 0}, false);
        }
        // Puts slot 3 into company 0, so that the report test has a player whose bit it can look
        // for among the recipients.
        mRules.AddToCompany(0, 3, 1);

        mRoot.SetStateWord(0x93);
        mRoot.SetName(KvWString("ROOT"));
        mRoot.SetSize(640, 480);
        std::unique_ptr<KvComponent> info = UIComponentFactory(kUIType_DialogBox);
        info->SetStateWord(kScreenHidden);
        info->SetName(KvWString(OruRootContainer::kActionInfo));
        info->SetRelativePosition(170, 40);
        info->SetSize(300, 60);
        // The names count: InfoText finds the two lines by them, and the handler has to fill
        // exactly these.
        for (const char* line : {"TEXT1", "TEXT2"}) {
            std::unique_ptr<KvComponent> text = UIComponentFactory(kUIType_TextBox);
            text->SetStateWord(KvComponent::kDefaultState);
            text->SetName(KvWString(line));
            info->AddChild(std::move(text));
        }
        // Taken before the dialog moves into the root, which owns it from then on; mInfo merely
        // points at it and is good for as long as the root keeps its child.
        mInfo = dynamic_cast<UIDialogBox*>(info.get());
        mRoot.AddChild(std::move(info));
        mRoot.UpdateLayout();
        // With pass-through a posted message reaches its handlers as well as the record. The tests
        // that post and then look at the root at once depend on it.
        mMessages.SetPassThrough(true);
        ASSERT_EQ(mRoot.Initialize(), 0);
    }
    // Runs before the fixture's members are destroyed, so the root and the rules manager are still
    // alive here while the globals are taken down. The next test starts with its own string
    // manager and palette.
    void TearDown() override {
        gOruRulesMgr = nullptr;
        DestroyStrMgr();
        UIColorPalette::Destroy();
    }
    // The organisation messages as the TOE's loading sends them: texts, then unsigned indices.
    void AddOrganisation(uint16_t id, std::vector<const char*> texts, std::vector<uint32_t> indices,
                         bool flag) {
        // The message is built in three parts: the names, the indices, then what a company alone
        // carries. The indices say where the new unit belongs: none for a company, two for a
        // platoon and three for a fire team.
        KvGameMessage* message = KvGameMessage::Create(id);
        for (const char* text : texts) {
            message->AddStr(text);
        }
        for (uint32_t index : indices) {
            message->AddULong(index);
        }
        // A company's message goes on with another unsigned value and the flag; for platoons and
        // teams the flag parameter of this helper is ignored.
        if (id == kMsgID_AddCompany) {
            message->AddULong(0);
            message->AddBool(flag);
        }
        // The rules manager's handlers are called directly, as it is set up before messages pass
        // through to anyone. Whatever is neither a company nor a platoon is taken for a fire team.
        switch (id) {
        case kMsgID_AddCompany:
            mRules.HandleAddCompany(message);
            break;
        case kMsgID_AddPlatoon:
            mRules.HandleAddPlatoon(message);
            break;
        default:
            mRules.HandleAddFireTeam(message);
            break;
        }
        // Messages are counted by reference; this gives back the reference Create handed out, so
        // the message must not be touched afterwards.
        message->RemoveRef();
    }
    // A report of company 0, platoon 0. It goes straight to the handler, so sender and network
    // flag arrive as the test sets them, and the report itself never appears in the record, which
    // then holds just what the root posts.
    void Report(int32_t team, int32_t code, int8_t sender = 0, bool network = false) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_TeamEvent);
        for (int32_t value : {0, 0, team, code}) {
            message->AddInt(value);
        }
        message->SetSender(sender);
        message->SetFromNetwork(network);
        mRoot.HandleTeamReport(message);
        message->RemoveRef();
    }
    void ActionInfo(uint32_t id, const char* text, float seconds, bool second,
                    uint32_t secondId = 0xFFFFFFFFu, const char* secondText = "") {
        // Builds message 505 in the order the handler reads it. The second id and text follow only
        // when the second flag says so, which lets a case leave them out legitimately.
        KvGameMessage* message = KvGameMessage::Create(kMsgID_StatusLine);
        message->AddUInt(id);
        message->AddStr(text);
        message->AddFloat(seconds);
        message->AddBool(false);
        message->AddBool(second);
        if (second) {
            message->AddUInt(secondId);
            message->AddStr(secondText);
        }
        message->SetRecipient(KvLocalPlayerSlot());
        // Posted and not handed over, so this also proves that the root registered for 505.
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    std::u16string InfoText(const char16_t* line) const {
        const auto* box = dynamic_cast<const UITextBox*>(mInfo->FindChild(line));
        // A line that is missing or is no text box reads as "(none)", so a comparison fails with a
        // readable value where a null pointer would end the whole run.
        return box ? TsUnits(box->GetText()) : u"(none)";
    }

    TsTempDir mDir;
    TsLogCapture mLog;
    // Members are destroyed in reverse order, so the messages and the rules declared above the
    // root outlive it and are still there while it goes.
    TsRecordingMessageMgr mMessages;
    OruRulesMgr mRules;
    OruRootContainer mRoot;
    UIDialogBox* mInfo = nullptr;
};

// A fire team's report reaches the company's players as a chat line from the platoon's leader:
// the team's call sign by its name, then the report's text.
TEST_F(OruRootContainerTest, AFireTeamsReportIsAChatLineOfItsCallSignAndItsText) {
    // A leader of -1 stands for a platoon without one, and the line then comes from the local
    // player's slot. The call sign hangs on the team's exact name: "Alpha Team" gets none, and
    // neither does index 9, where no team exists, yet both reports are still shown.
    const struct {
        const char* name;
        int32_t team;
        int32_t code;
        int8_t leader;
        const char16_t* text;
    } cases[] = {
        {"Alpha", 0, 6, -1, u"Alpha: report 6"},
        {"Bravo, leader in slot 3", 1, 0, 3, u"Bravo: report 0"},
        {"the second support team", 2, 11, -1, u"Charlie: report 11"},
        {"the third support team, last code", 3, 21, -1, u"Delta: report 21"},
        {"another name", 4, 5, -1, u"report 5"},
        {"no such team", 9, 5, -1, u"report 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mRules.GetPlatoon(0, 0)->mLeader = c.leader;
        // Find would otherwise return a line of an earlier case, and a report that posts nothing
        // would pass unnoticed.
        mMessages.Clear();
        Report(c.team, c.code);
        const TsRecordedMessage* line = mMessages.Find(kMsgID_ChatLine);
        ASSERT_NE(line, nullptr) << mLog.Text();
        // An ASSERT, since the lines below dereference the parameters by index.
        ASSERT_EQ(line->ParamCount(), 4);
        EXPECT_EQ(line->Param(0)->GetChar(), c.leader < 0 ? KvLocalPlayerSlot() : c.leader);
        EXPECT_EQ(line->Param(1)->GetChar(), 1);
        EXPECT_EQ(TsUnits(KvWString::KvWStringUnits(line->Param(2)->GetUIStr())), c.text);
        EXPECT_EQ(line->Param(3)->GetChar(), 0);
        // Recipients are a set of bits, one to a slot. Slot 3 was put into the company in SetUp,
        // so its bit has to be there whoever leads the platoon.
        EXPECT_NE(line->recipients & KvSlotBit(3), 0u) << "to the company's players";
    }
    // All six cases count as shown, the two without a call sign included.
    EXPECT_EQ(mRoot.GetShownEventCount(), 6);
}

// The quick save's and the quick load's outcome, each a line of the player's own.
TEST_F(OruRootContainerTest, QuickSavesAndLoadsTellThePlayerHowTheyWent) {
    // The save has a message of its own; the load's outcome comes as the flag of the time limit's
    // restart. With the flag true or false they pick entries 426 and 427 for the save, 428 and 430
    // for the load.
    const struct {
        uint16_t id;
        bool ok;
        const char16_t* text;
    } cases[] = {
        {kMsgID_QuickSaveResult, true, u"Game saved."},
        {kMsgID_QuickSaveResult, false, u"Game not saved."},
        {kMsgID_RestartTimeLimit, true, u"Game loaded."},
        {kMsgID_RestartTimeLimit, false, u"Game not loaded."},
    };
    for (const auto& c : cases) {
        mMessages.Clear();
        KvGameMessage* result = KvGameMessage::Create(c.id);
        result->AddBool(c.ok);
        result->SetRecipient(KvLocalPlayerSlot());
        mMessages.Post(result, 0);
        result->RemoveRef();
        const TsRecordedMessage* line = mMessages.Find(kMsgID_LocalChatLine);
        ASSERT_NE(line, nullptr) << c.id << " " << c.ok;
        ASSERT_EQ(line->ParamCount(), 4);
        EXPECT_EQ(line->Param(0)->GetChar(), KvLocalPlayerSlot());
        EXPECT_EQ(line->Param(1)->GetChar(), 0);
        EXPECT_EQ(TsUnits(KvWString::KvWStringUnits(line->Param(2)->GetUIStr())), c.text);
        EXPECT_EQ(line->Param(3)->GetChar(), 0);
    }
    // Without its outcome a result is said and shows nothing.
    mMessages.Clear();
    // The same message without its flag. The handler has to look for the parameter before reading
    // it, then logs and posts nothing, instead of telling the player of a load whose outcome is
    // unknown.
    KvGameMessage* bare = KvGameMessage::Create(kMsgID_RestartTimeLimit);
    bare->SetRecipient(KvLocalPlayerSlot());
    mMessages.Post(bare, 0);
    bare->RemoveRef();
    EXPECT_EQ(mMessages.Find(kMsgID_LocalChatLine), nullptr);
    EXPECT_TRUE(mLog.Contains("OruRootContainer::HandleQuickLoadResult")) << mLog.Text();
}

// Reports that must leave no chat line. The range check matters because the texts lie side by
// side: code 22 would read entry 114 + 22 = 136, the call sign "Alpha: ", and code -1 entry 113. A
// report that came over the network is taken from the server alone, whatever its code.
TEST_F(OruRootContainerTest, CodesWithoutTextAndPeersReportsShowNothing) {
    const struct {
        const char* name;
        int32_t code;
        int8_t sender;
        bool network;
        const char* log;
    } cases[] = {
        {"code 22", 22, 0, false,
         "OruRootContainer::HandleTeamReport: report code 22 has no text; nothing shown"},
        {"a negative code", -1, 0, false, "report code -1 has no text"},
        {"a client's report", 6, 3, true,
         "OruRootContainer::HandleTeamReport: report 6 from system ID 3 refused, only the server reports for "
         "fire teams"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report(0, c.code, c.sender, c.network);
        EXPECT_TRUE(mLog.Contains(c.log)) << mLog.Text();
    }
    // The record is not cleared between the cases, so this one count covers all three.
    EXPECT_EQ(mMessages.Count(kMsgID_ChatLine), 0u);
    // The server's own reports that came over the network count.
    Report(0, 21, 0, true);
    // Slot 0 over the network is accepted where slot 3 was refused, and 21 is the highest code
    // with a text, at entry 135.
    EXPECT_EQ(mMessages.Count(kMsgID_ChatLine), 1u);
}

// The notices' box: its texts by id or its own, centred on the screen, open for the time given;
// no time (or no number) closes it where it stands.
TEST_F(OruRootContainerTest, AnActionInfoFillsCentresAndOpensTheBoxForItsTimeAndNoTimeClosesIt) {
    // The cases build on each other. Closing leaves the texts alone, so "no time" still reads
    // "one" and "two" from the case before it. Without a second text the second line is emptied,
    // as "long" shows. Seconds become milliseconds, 2.5 giving 2500, with one day as the ceiling:
    // 86400 s x 1000 = 86400000, while 1e9 s would be 1e12 ms and overflow 32 bits.
    const struct {
        const char* name;
        uint32_t id;
        const char* text;
        float seconds;
        bool second;
        uint32_t secondId;
        const char* secondText;
        bool open;
        const char16_t* text1;
        const char16_t* text2;
        uint32_t closeMs;
    } cases[] = {
        {"its own text and a second by id", 0xFFFFFFFFu, "Open the gate", 3.0f, true, ScreenText(426), "",
         true, u"Open the gate", u"Game saved.", 3000},
        {"a text by id", ScreenText(136), "ignored", 2.5f, false, 0, "", true, u"Alpha: ", u"", 2500},
        {"a second text of its own", 0xFFFFFFFFu, "one", 1.0f, true, 0xFFFFFFFFu, "two", true, u"one", u"two",
         1000},
        {"no time", 0xFFFFFFFFu, "gone", 0.0f, false, 0, "", false, u"one", u"two", 0},
        {"a long time, while closed", 0xFFFFFFFFu, "long", 1e9f, false, 0, "", true, u"long", u"", 86400000},
        {"no number", 0xFFFFFFFFu, "gone", std::nanf(""), false, 0, "", false, u"long", u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Moved away, to see whether it is centred again.
        mInfo->SetPosition(5, 40);
        ActionInfo(c.id, c.text, c.seconds, c.second, c.secondId, c.secondText);
        EXPECT_EQ(mRoot.IsScreenOpenA(OruRootContainer::kActionInfo), c.open);
        EXPECT_EQ(mInfo->HasState(KvComponent::kVisible), c.open);
        EXPECT_EQ(InfoText(u"TEXT1"), c.text1);
        EXPECT_EQ(InfoText(u"TEXT2"), c.text2);
        // A closed box has its time back at 0, so a timer left from the notice before cannot act
        // on the next one.
        EXPECT_EQ(mInfo->GetAutoCloseTime(), c.closeMs);
        // Opening centres the box across the screen alone: x goes from 5 to 170, while y keeps its
        // 40. Closing does not move it, hence the 5.
        EXPECT_EQ(mInfo->GetX(), c.open ? 170 : 5) << "(640 - 300) / 2";
        EXPECT_EQ(mInfo->GetY(), 40);
    }

    // A second text promised and missing: nothing changes.
    mMessages.Clear();
    // The flag promises a second id and text that never follow. The handler has to check for them
    // before it writes the first line; otherwise "cut" would stand in the box although the message
    // is dropped.
    KvGameMessage* cut = KvGameMessage::Create(kMsgID_StatusLine);
    cut->AddUInt(0xFFFFFFFFu);
    cut->AddStr("cut");
    cut->AddFloat(1.0f);
    cut->AddBool(false);
    cut->AddBool(true);
    mRoot.HandleActionInfo(cut);
    cut->RemoveRef();
    EXPECT_EQ(InfoText(u"TEXT1"), u"long");
    EXPECT_FALSE(mInfo->HasState(KvComponent::kVisible));
    EXPECT_TRUE(
        mLog.Contains("OruRootContainer::HandleActionInfo: message 505 lacks its parameters, dropped"))
        << mLog.Text();
}

// The phase and the kind of game the flow asks the state manager for.
class RootFlowState final : public OruDefaultStateMgr {
public:
    RootFlowState() : mPrevious(gIOruStateMgr) { gIOruStateMgr = this; }
    ~RootFlowState() { gIOruStateMgr = mPrevious; }
    // Copying is ruled out because a copy's destructor would also reset the global pointer, while
    // the original is still in use.
    RootFlowState(const RootFlowState&) = delete;
    RootFlowState& operator=(const RootFlowState&) = delete;
    uint32_t GetState() const override { return mState; }
    bool IsMultiplayer() const override { return mMultiplayer; }
    // True when at least one of the asked bits is set, not when all of them are.
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }
    // The interface asks for a changeable pointer from a const method, which is why mOptions is
    // mutable.
    OruOptions* GetOruOptions() const override { return &mOptions; }
    bool IsTrainingSession() const override { return mTraining; }
    void SetTrainingSession(bool on) override { mTraining = on; }
    // The phase sits in the top byte: 0x03010000 >> 24 is 3, the shell. The tests set it as phase
    // << 24, so a mission is 0x06000000.
    uint32_t mState = 0x03010000u;
    bool mMultiplayer = false;
    uint32_t mFlags = 0;
    bool mTraining = false;
    mutable OruOptions mOptions;

private:
    IOruStateMgr* mPrevious;
};

// One row of the key and result table: the state before, the message sent, and what has to be true
// after it. Rows are filled by position, so a new field has to go at the same place in every row.
struct RootFlowCase {
    const char* name;
    uint32_t phase;
    bool multiplayer;
    std::vector<const char*> before;
    uint16_t id;
    // The message's parameters: a flag for the keys, a result for 66, 98 and 146, a key for 186.
    int32_t value;
    // For the key messages true means the key is held, when nothing may happen. For a join's
    // result it says whether the slot is the local player's.
    bool flag;
    // Compared in the order of the root's open list, the bottom screen first.
    std::vector<std::string> after;
    // What the screens hear, and what is posted besides the screens' own changes.
    std::vector<std::string> heard;
    std::vector<uint16_t> posted;
};

// A screen's picture that notes when its graphics go and when they come back.
class RootFlowArt final : public KvComponent {
public:
    // Stands in a screen as its picture and writes into the vector it is given, which it does not
    // own and which has to outlive it.
    RootFlowArt(std::vector<std::string>* notes, const char* name) : mNotes(notes) {
        SetName(KvWString(name));
        SetStateWord(KvComponent::kDefaultState);
    }
    // Notes a change and not a call: letting go twice gives one note, so the expected lists show
    // real releases however often the root walks over its children.
    void ReleaseGraphics() override {
        if (mHeld) {
            mHeld = false;
            mNotes->push_back(GetName().ToKvString().Chars() + std::string(" released"));
        }
    }
    void RestoreGraphics() override {
        if (!mHeld) {
            mHeld = true;
            mNotes->push_back(GetName().ToKvString().Chars() + std::string(" restored"));
        }
    }
    // Starts as held, so a first RestoreGraphics notes nothing.
    bool mHeld = true;

private:
    std::vector<std::string>* mNotes;
};

// The game's screens, each noting what reaches it, over a root the flow runs on.
class OruRootFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRoot.SetStateWord(0x93);
        mRoot.SetName(KvWString("ROOT"));
        mRoot.SetSize(640, 480);
        // The screens the flow knows by name. A screen missing here could not be opened, and the
        // size check in Run would report it.
        for (const char* name :
             {"MAIN", "OPTIONS", "DIALOG_QUIT", "ACTION_MENU", "COMMAND_MODE", "SINGLE_BRIEFING",
              "MULTI_PREGAME", "MULTI_SERVER_SETUP", "AFTER_ACTION", "MPAFTER_ACTION", "REPLAY", "SHELL_MENU",
              "SHELL_MENU2", "SHELL_MENU3", "CONSOLE"}) {
            // Full-size probes that write down each message that reaches them, with its
            // parameters, as in "OPTIONS 186(99,0)".
            auto screen = std::make_unique<TsUIProbeScreen>(&mNotes, name, kScreenHidden);
            screen->SetSize(640, 480);
            // The one control the flow itself changes: whether a campaign can be saved decides if
            // it is enabled.
            if (std::string(name) == "SHELL_MENU3") {
                screen->AddChild(std::make_unique<TsUIProbe>(&mNotes, "SAVE_CAMPAIGN", 0x13));
            }
            // The main menu's picture stands for the graphics of the menus, which are let go for a
            // mission's load and restored in the shell.
            if (std::string(name) == "MAIN") {
                screen->AddChild(std::make_unique<RootFlowArt>(&mGraphics, "MAIN_ART"));
            }
            mRoot.AddChild(std::move(screen));
        }
        // The real loading screen and not a probe, because the phases test watches when it keeps
        // its graphics and when closing it lets them go.
        std::unique_ptr<KvComponent> loading = UIComponentFactory(UILoadingScreen::kUIType);
        loading->SetStateWord(kScreenHidden);
        loading->SetName(KvWString("LOADING"));
        loading->AsContainer()->AddChild(std::make_unique<RootFlowArt>(&mGraphics, "LOADING_ART"));
        mRoot.AddChild(std::move(loading));
        // The real chat bar as well, since the tests ask it whether it speaks to the team.
        auto bar = std::make_unique<UIChatPrompt>();
        bar->SetStateWord(kScreenHidden);
        bar->SetName(KvWString("CHATBAR"));
        mRoot.AddChild(std::move(bar));
        mRoot.UpdateLayout();
        mMessages.SetPassThrough(true);
        ASSERT_EQ(mRoot.Initialize(), 0);
    }
    void TearDown() override { UIColorPalette::Destroy(); }
    // From the bottom of the open list to its top, so the last name is the screen that gets the
    // keys.
    std::vector<std::string> OpenNames() const {
        std::vector<std::string> names;
        for (const KvComponent* screen : mRoot.GetOpenScreens()) {
            names.push_back(screen->GetName().ToKvString().Chars());
        }
        return names;
    }
    // Brings root and state into the case's start, posts its message and leaves the checks to the
    // caller. The preparation opens screens through messages too, so both records are emptied just
    // before the message that counts.
    void Run(const RootFlowCase& c) {
        mState.mState = c.phase << 24;
        mState.mMultiplayer = c.multiplayer;
        // The root lives through the whole table; without this the screens of the case before
        // would still lie under the new ones.
        mRoot.CloseEveryScreen();
        for (const char* name : c.before) {
            mRoot.OpenScreenByName(name);
        }
        // Catches a start that could not be reached, such as a misspelled name, before its outcome
        // is blamed on the handler.
        ASSERT_EQ(OpenNames().size(), c.before.size());
        mNotes.clear();
        mMessages.Clear();
        KvGameMessage* message = KvGameMessage::Create(c.id);
        // The parameters have to match in type and order what each handler reads. The keys share
        // the default shape, a single flag.
        switch (c.id) {
        case kMsgID_QuickSaveResult:
            message->AddBool(c.value != 0);
            break;
        case kMsgID_MissionLoadFailed:
            message->AddUInt(static_cast<uint32_t>(c.value));
            break;
        // Slot 5 plays another player's result, which the root must not act on.
        case kMsgID_PlayerAdmitted:
            message->AddChar(static_cast<int8_t>(c.flag ? KvLocalPlayerSlot() : 5));
            message->AddInt(c.value);
            break;
        case kMsgID_KeyUp:
            message->AddLong(c.value);
            message->AddBool(c.flag);
            break;
        default:
            message->AddBool(c.flag);
            break;
        }
        message->SetRecipient(KvLocalPlayerSlot());
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    // What the root posted of its own accord. The asked message is left out because posting it put
    // it into the record, and the opening and closing of screens because the open list already
    // shows them.
    std::vector<uint16_t> Posted(uint16_t asked) const {
        std::vector<uint16_t> ids;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            if (m.id != asked && m.id != kMsgID_OpenScreen && m.id != kMsgID_CloseScreen) {
                ids.push_back(m.id);
            }
        }
        return ids;
    }

    TsLogCapture mLog;
    // This and the members up to the root have to stay above it: the screens it owns hold pointers
    // to both note vectors, and members are destroyed from the last to the first.
    TsRecordingMessageMgr mMessages;
    RootFlowState mState;
    std::vector<std::string> mNotes;
    // What the screens' pictures note of their graphics.
    std::vector<std::string> mGraphics;
    OruRootContainer mRoot;
};

TEST_F(OruRootFlowTest, TheKeysAndResultsOpenAndCloseTheScreensByPhaseAndTheBottomScreen) {
    constexpr uint32_t kShell = 3, kMission = 6, kAfter = 7;
    // In a mission an Escape that is not held always posts a status line, and the leaderboard
    // message goes out when an overlay opens over an empty list, not when the action menu replaces
    // command mode. The bottom of the list decides what a key means, while the back (189) goes to
    // the top: over "OPTIONS" and "DIALOG_QUIT" the dialog hears it. No string tables are loaded
    // here, so the quick save's row proves the line and not its text.
    const RootFlowCase cases[] = {
        {"Escape in a mission with nothing open opens the action menu",
         kMission,
         false,
         {},
         kMsgID_EscapeKey,
         0,
         false,
         {"ACTION_MENU"},
         {},
         {kMsgID_StatusLine, kMsgID_Leaderboard}},
        {"and again closes it",
         kMission,
         false,
         {"ACTION_MENU"},
         kMsgID_EscapeKey,
         0,
         false,
         {},
         {},
         {kMsgID_StatusLine}},
        {"over the options it is the top screen's back",
         kMission,
         false,
         {"OPTIONS", "DIALOG_QUIT"},
         kMsgID_EscapeKey,
         0,
         false,
         {"OPTIONS", "DIALOG_QUIT"},
         {"DIALOG_QUIT 189()"},
         {kMsgID_StatusLine}},
        {"over command mode it swaps to the action menu",
         kMission,
         false,
         {"COMMAND_MODE"},
         kMsgID_EscapeKey,
         0,
         false,
         {"ACTION_MENU"},
         {},
         {kMsgID_StatusLine}},
        {"a held Escape does nothing", kMission, false, {}, kMsgID_EscapeKey, 0, true, {}, {}, {}},
        {"command mode opens its overlay",
         kMission,
         false,
         {},
         kMsgID_CommandMode,
         0,
         false,
         {"COMMAND_MODE"},
         {},
         {kMsgID_Leaderboard}},
        {"and closes it again", kMission, false, {"COMMAND_MODE"}, kMsgID_CommandMode, 0, false, {}, {}, {}},
        {"not over the options",
         kMission,
         false,
         {"OPTIONS"},
         kMsgID_CommandMode,
         0,
         false,
         {"OPTIONS"},
         {},
         {}},
        {"nor in the shell", kShell, false, {}, kMsgID_CommandMode, 0, false, {}, {}, {}},
        {"Escape in the shell does nothing while the main menu is open",
         kShell,
         false,
         {"MAIN", "OPTIONS"},
         kMsgID_EscapeKey,
         0,
         false,
         {"MAIN", "OPTIONS"},
         {},
         {}},
        {"over the briefing it opens the shell menu",
         kShell,
         false,
         {"SINGLE_BRIEFING"},
         kMsgID_EscapeKey,
         0,
         false,
         {"SINGLE_BRIEFING", "SHELL_MENU"},
         {},
         {}},
        {"and again closes it",
         kShell,
         false,
         {"SINGLE_BRIEFING", "SHELL_MENU"},
         kMsgID_EscapeKey,
         0,
         false,
         {"SINGLE_BRIEFING"},
         {},
         {}},
        {"another screen over the briefing keeps it",
         kShell,
         false,
         {"SINGLE_BRIEFING", "OPTIONS"},
         kMsgID_EscapeKey,
         0,
         false,
         {"SINGLE_BRIEFING", "OPTIONS"},
         {},
         {}},
        {"over the server setup the second shell menu",
         kShell,
         true,
         {"MULTI_SERVER_SETUP"},
         kMsgID_EscapeKey,
         0,
         false,
         {"MULTI_SERVER_SETUP", "SHELL_MENU2"},
         {},
         {}},
        {"after action the third, its campaign save off",
         kAfter,
         false,
         {"AFTER_ACTION"},
         kMsgID_EscapeKey,
         0,
         false,
         {"AFTER_ACTION", "SHELL_MENU3"},
         {},
         {}},
        {"the options alone hear their back",
         kShell,
         false,
         {"OPTIONS"},
         kMsgID_EscapeKey,
         0,
         false,
         {"OPTIONS"},
         {"OPTIONS 189()"},
         {}},
        {"nothing open in the shell: nothing", kShell, false, {}, kMsgID_EscapeKey, 0, false, {}, {}, {}},
        {"the console opens, typing on",
         kShell,
         false,
         {},
         kMsgID_ToggleConsole,
         0,
         false,
         {"CONSOLE"},
         {},
         {kMsgID_InputMissionStart}},
        {"and closes, typing off",
         kShell,
         false,
         {"CONSOLE"},
         kMsgID_ToggleConsole,
         0,
         false,
         {},
         {},
         {kMsgID_InputMissionStart}},
        {"not in a multiplayer game", kShell, true, {}, kMsgID_ToggleConsole, 0, false, {}, {}, {}},
        {"the chat key in a multiplayer game opens the chat bar, typing on",
         kShell,
         true,
         {"MULTI_PREGAME"},
         kMsgID_ChatKey,
         0,
         false,
         {"MULTI_PREGAME", "CHATBAR"},
         {},
         {kMsgID_InputMissionStart}},
        {"and closes it, typing off",
         kShell,
         true,
         {"MULTI_PREGAME", "CHATBAR"},
         kMsgID_ChatKey,
         0,
         false,
         {"MULTI_PREGAME"},
         {},
         {kMsgID_InputMissionStart}},
        {"team chat in a mission opens it too",
         kMission,
         true,
         {},
         kMsgID_TeamChatKey,
         0,
         false,
         {"CHATBAR"},
         {},
         {kMsgID_InputMissionStart}},
        {"no chat outside a multiplayer game", kShell, false, {}, kMsgID_ChatKey, 0, false, {}, {}, {}},
        {"a held chat key does nothing", kShell, true, {}, kMsgID_ChatKey, 0, true, {}, {}, {}},
        {"a mission that could not load leads back to the main menu",
         kShell,
         false,
         {"OPTIONS"},
         kMsgID_MissionLoadFailed,
         0,
         false,
         {"MAIN"},
         {},
         {}},
        {"another result does nothing",
         kShell,
         false,
         {"OPTIONS"},
         kMsgID_MissionLoadFailed,
         1,
         false,
         {"OPTIONS"},
         {},
         {}},
        {"a quick save tells the player",
         kMission,
         false,
         {},
         kMsgID_QuickSaveResult,
         1,
         false,
         {},
         {},
         {kMsgID_LocalChatLine}},
        {"the local player admitted goes to the lobby",
         kShell,
         true,
         {"OPTIONS"},
         kMsgID_PlayerAdmitted,
         1,
         true,
         {"MULTI_PREGAME"},
         {},
         {}},
        {"another player's result is not ours",
         kShell,
         true,
         {"OPTIONS"},
         kMsgID_PlayerAdmitted,
         1,
         false,
         {"OPTIONS"},
         {},
         {}},
        {"an arrow key up moves the top screen's focus",
         kShell,
         false,
         {"MAIN", "OPTIONS"},
         kMsgID_KeyUp,
         181,
         false,
         {"MAIN", "OPTIONS"},
         {"OPTIONS 184(1,2)"},
         {}},
        {"another key goes to it as it is",
         kShell,
         false,
         {"OPTIONS"},
         kMsgID_KeyUp,
         99,
         false,
         {"OPTIONS"},
         {"OPTIONS 186(99,0)"},
         {}},
    };
    for (const RootFlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT inside Run leaves just Run; this passes the failure on and ends the test, as
        // later rows would start from an unknown state.
        ASSERT_NO_FATAL_FAILURE(Run(c));
        EXPECT_EQ(OpenNames(), c.after);
        // Keeps the back (189), the focus move (184) and the plain key (186), the three messages
        // the flow sends on to a screen.
        std::vector<std::string> heard;
        for (const std::string& note : mNotes) {
            // What the screens hear of their own opening and closing is theirs.
            if (note.find(" 189(") != std::string::npos || note.find(" 184(") != std::string::npos ||
                note.find(" 186(") != std::string::npos) {
                heard.push_back(note);
            }
        }
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(Posted(c.id), c.posted);
    }
}

// A menu toggled open over another screen sends its activations to the screen below it; one
// opened alone keeps the root; the campaign's save is on only while a campaign runs.
TEST_F(OruRootFlowTest, AToggledMenuBubblesToTheScreenBelowIt) {
    // Phase 3, the shell. The relink is called directly here; the Escape further down reaches it
    // by way of the key's handler.
    mState.mState = 3u << 24;
    mRoot.OpenScreenByName("SINGLE_BRIEFING");
    mRoot.ToggleWithRelink("SHELL_MENU");
    EXPECT_EQ(mRoot.FindChildA("SHELL_MENU")->GetOpener(), mRoot.FindChildA("SINGLE_BRIEFING"));
    mRoot.CloseEveryScreen();
    // With nothing below it the menu keeps the root as its opener, the one it got on opening.
    mRoot.ToggleWithRelink("SHELL_MENU2");
    EXPECT_EQ(mRoot.FindChildA("SHELL_MENU2")->GetOpener(), &mRoot);
    // An unknown name must change nothing, so the menu opened before it stays as the single entry.
    mRoot.ToggleWithRelink("NO_SUCH_MENU");
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SHELL_MENU2"});

    mState.mState = 7u << 24;
    mRoot.CloseEveryScreen();
    mRoot.OpenScreenByName("AFTER_ACTION");
    // After action with the debriefing at the bottom, Escape opens the third shell menu and has to
    // do two things at once: switch off the campaign's save and link the menu to the debriefing.
    KvGameMessage* escape = KvGameMessage::Create(kMsgID_EscapeKey);
    escape->AddBool(false);
    mRoot.HandleEscape(escape);
    escape->RemoveRef();
    const KvComponent* save = mRoot.FindChildPath(u"SHELL_MENU3", u"SAVE_CAMPAIGN");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->HasState(KvComponent::kEnabled)) << "no campaign runs";
    EXPECT_EQ(mRoot.FindChildA("SHELL_MENU3")->GetOpener(), mRoot.FindChildA("AFTER_ACTION"));
}

// Which key set the root puts back after typing.
class RootFlowInput final : public OruDefaultInputMgr {
public:
    RootFlowInput() : mPrevious(gIOruInputMgr) { gIOruInputMgr = this; }
    ~RootFlowInput() { gIOruInputMgr = mPrevious; }
    RootFlowInput(const RootFlowInput&) = delete;
    RootFlowInput& operator=(const RootFlowInput&) = delete;
    void SetUIBindings() override { mCalls.push_back("menus"); }
    void SetGameBindings() override { mCalls.push_back("mission"); }
    void PostReleaseControls() override { mCalls.push_back("release"); }
    std::vector<std::string> mCalls;

private:
    IOruInputMgr* mPrevious;
};

// The chat bar opens for the team on team chat alone, and only team chat closing it forgets the
// team; a dedicated server has nobody at the keys. Typing over, a mission has its keys back and the
// menus keep theirs.
TEST_F(OruRootFlowTest, TheChatBarKeepsItsTeamUntilTeamChatClosesItAndTheKeysComeBack) {
    // Made before the first key, so that it misses no call, and destroyed with the test body while
    // the fixture's root is still alive.
    RootFlowInput input;
    // The cast is unchecked and holds because SetUp puts a UIChatPrompt under this name.
    auto& bar = static_cast<UIChatPrompt&>(*mRoot.FindChildA("CHATBAR"));
    // A key that is not held, hence the false flag.
    const auto key = [this](uint16_t id) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddBool(false);
        mMessages.Post(message, 0);
        message->RemoveRef();
    };
    mState.mState = 6u << 24;
    mState.mMultiplayer = true;
    key(kMsgID_TeamChatKey);
    EXPECT_TRUE(bar.IsTeamChat());
    EXPECT_EQ(input.mCalls, std::vector<std::string>{"release"}) << "the soldier lets go of his keys";
    // The chat key closes a bar that team chat opened and returns the mission's keys, but leaves
    // the bar set to the team.
    key(kMsgID_ChatKey);
    EXPECT_FALSE(bar.HasState(KvComponent::kVisible));
    EXPECT_TRUE(bar.IsTeamChat()) << "chat to all leaves the team alone";
    EXPECT_EQ(input.mCalls, (std::vector<std::string>{"release", "mission"}));
    // Opens the bar again so that the team key is now the one to close it; this is the closing
    // that forgets the team.
    key(kMsgID_ChatKey);
    key(kMsgID_TeamChatKey);
    EXPECT_FALSE(bar.IsTeamChat());
    EXPECT_FALSE(bar.HasState(KvComponent::kVisible));

    input.mCalls.clear();
    mState.mState = 3u << 24;
    // Each key twice, to open and to close again. Over both pairs a single release is expected and
    // no key set is put back, since in the shell the menus' keys were never replaced.
    for (const uint16_t id : {kMsgID_ChatKey, kMsgID_ChatKey}) {
        key(id);
    }
    mState.mMultiplayer = false;
    for (const uint16_t id : {kMsgID_ToggleConsole, kMsgID_ToggleConsole}) {
        key(id);
    }
    EXPECT_EQ(input.mCalls, std::vector<std::string>{"release"}) << "the menus' keys stay";

    // Even in a multiplayer game the mode flag keeps the bar shut. The console pressed before it
    // was closed by its second key, so the list has to be empty.
    mState.mMultiplayer = true;
    mState.mFlags = 0x20;
    key(kMsgID_ChatKey);
    EXPECT_TRUE(OpenNames().empty()) << "a dedicated server";
}

// A chat macro key says the options' line of that key, to the team or to all, in a multiplayer
// game and when the line is not empty; a line too long for chat is cut to its length.
TEST_F(OruRootFlowTest, AChatMacroSaysItsLineOfTheOptions) {
    mState.mOptions.mChatMessages[0] = {KvWString("Go go go"), 0};
    mState.mOptions.mChatMessages[9] = {KvWString("Hold here"), 1};
    mState.mOptions.mChatMessages[4] = {KvWString(std::string(300, 'x').c_str()), 0};
    const struct {
        uint16_t id;
        bool multiplayer;
        bool held;
        std::string text;
        int8_t team;
        int8_t kind;
    } cases[] = {
        {kMsgID_ChatMacroFirst, true, false, "Go go go", 0, 1},
        {kMsgID_ChatMacroLast, true, false, "Hold here", 1, 2},
        {kMsgID_ChatMacroFirst + 4, true, false, std::string(UIChatPrompt::kLineLimit, 'x'), 0, 1},
        {kMsgID_ChatMacroFirst + 1, true, false, "", 0, 0},
        {kMsgID_ChatMacroFirst, false, false, "", 0, 0},
        {kMsgID_ChatMacroFirst, true, true, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.multiplayer ? " multiplayer" : "") + (c.held ? " held" : ""));
        mState.mMultiplayer = c.multiplayer;
        mMessages.Clear();
        KvGameMessage* message = KvGameMessage::Create(c.id);
        message->AddBool(c.held);
        mMessages.Post(message, 0);
        message->RemoveRef();
        const TsRecordedMessage* line = mMessages.Find(kMsgID_LocalChatLine);
        // An empty text in the table means that no line may be posted at all, not that an empty
        // one is.
        if (c.text.empty()) {
            EXPECT_EQ(line, nullptr);
            continue;
        }
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->ParamCount(), 4);
        EXPECT_EQ(line->Param(0)->GetChar(), KvLocalPlayerSlot());
        EXPECT_EQ(line->Param(1)->GetChar(), c.team);
        // Widening character by character is enough, as the texts of the table are plain ASCII.
        EXPECT_EQ(TsUnits(KvWString::KvWStringUnits(line->Param(2)->GetUIStr())),
                  std::u16string(c.text.begin(), c.text.end()));
        EXPECT_EQ(line->Param(3)->GetChar(), c.kind);
    }
}

// The display's size, and each size the flow asks of it.
class RootFlowDisplay final : public OruDefaultDisplayMgr {
public:
    // Takes over the global display manager while it lives and notes the modes asked for; nothing
    // is really switched.
    RootFlowDisplay() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~RootFlowDisplay() { gIOruDisplayMgr = mPrevious; }
    RootFlowDisplay(const RootFlowDisplay&) = delete;
    RootFlowDisplay& operator=(const RootFlowDisplay&) = delete;
    int32_t GetWidth() const override { return mWidth; }
    int32_t GetHeight() const override { return mHeight; }
    // Takes the size on as a real display would, so a later question for the width gets the new
    // mode, and reports success.
    bool ApplyVideoSettings(uint32_t width, uint32_t height) override {
        mModes.push_back(std::to_string(width) + "x" + std::to_string(height));
        mWidth = static_cast<int32_t>(width);
        mHeight = static_cast<int32_t>(height);
        return true;
    }
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::vector<std::string> mModes;

private:
    IOruDisplayMgr* mPrevious;
};

// Each phase the game enters sets what its screens need: the display's mode (the menus' 640 x 480,
// a mission the options' mode), the menus' keys, the menus' graphics let go for a mission's load
// and given back to the shell (not on a dedicated server, which shows none), the replay forgotten
// in the shell and the training over.
TEST_F(OruRootFlowTest, EachPhaseSetsTheModeTheKeysTheGraphicsTheReplayAndTheTrainingItNeeds) {
    RootFlowDisplay display;
    RootFlowInput input;
    OruRulesMgr rules;
    // Points at a local object, so the last line of the test clears it before rules is destroyed.
    // The body uses EXPECT and no ASSERT; a failed check therefore still gets there.
    gOruRulesMgr = &rules;
    // Unlike the menus' 640 x 480, so a switch to the mission's mode and one back can be told
    // apart.
    mState.mOptions.mVideoWidth = 800;
    mState.mOptions.mVideoHeight = 600;
    constexpr uint32_t kShell = 3, kLoading = 4, kMissionLoading = 5, kMission = 6, kAfter = 7;
    // Where a replay was asked for. The marker survives the after action phase, which picks the
    // screen by it, and is reset to 0 once the shell is entered.
    constexpr int32_t kFromList = 6, kFromDebriefing = 27;
    // A row gives the change of phase, the state it meets and what has to come of it. Empty lists
    // are expectations as well: with the width already 640, or 0 for no display, no mode may be
    // asked for.
    const struct {
        const char* name;
        uint32_t phase;
        uint32_t previous;
        int32_t marker;
        bool multiplayer;
        uint32_t flags;
        // The display's width before (its height 3/4 of it); 0 for none.
        int32_t width;
        // The menus' graphics let go before.
        bool released;
        std::vector<const char*> before;
        std::vector<std::string> modes;
        std::vector<std::string> keys;
        std::vector<std::string> graphics;
        std::vector<std::string> after;
        int32_t markerAfter;
        bool trainingAfter;
    } cases[] = {
        {"the shell after a mission: the menus' mode and graphics, no replay, no training",
         kShell,
         kAfter,
         kFromDebriefing,
         false,
         0,
         800,
         true,
         {"CONSOLE"},
         {"640x480"},
         {},
         {"MAIN_ART restored"},
         {},
         0,
         false},
        {"already at the menus' size the mode stays",
         kShell,
         kAfter,
         0,
         false,
         0,
         640,
         false,
         {},
         {},
         {},
         {},
         {},
         0,
         false},
        {"a machine that shows nothing has no mode",
         kShell,
         kAfter,
         0,
         false,
         0,
         0,
         false,
         {},
         {},
         {},
         {},
         {},
         0,
         false},
        {"a dedicated server's shell makes no graphics again",
         kShell,
         kAfter,
         0,
         true,
         kStateFlag_AutoServe,
         640,
         true,
         {},
         {},
         {},
         {},
         {},
         0,
         false},
        {"loading: the menus' graphics go, the loading screen's stay, the options' mode",
         kLoading,
         kShell,
         0,
         false,
         0,
         640,
         false,
         {"SINGLE_BRIEFING"},
         {"800x600"},
         {},
         {"MAIN_ART released"},
         {"LOADING"},
         0,
         true},
        {"a dedicated server keeps its mode",
         kLoading,
         kShell,
         0,
         true,
         kStateFlag_AutoServe,
         640,
         false,
         {"MULTI_PREGAME"},
         {},
         {},
         {"MAIN_ART released"},
         {"LOADING"},
         0,
         true},
        {"the mission loading changes none of them",
         kMissionLoading,
         kLoading,
         0,
         false,
         0,
         800,
         true,
         {"LOADING"},
         {},
         {},
         {},
         {"LOADING"},
         0,
         true},
        {"the mission: the loading screen closed lets its graphics go",
         kMission,
         kMissionLoading,
         0,
         false,
         0,
         800,
         true,
         {"LOADING"},
         {},
         {},
         {"LOADING_ART released"},
         {},
         0,
         true},
        {"after action: the menus' keys and mode, the debriefing, the training over",
         kAfter,
         kMission,
         0,
         false,
         0,
         800,
         true,
         {"ACTION_MENU"},
         {"640x480"},
         {"menus"},
         {},
         {"AFTER_ACTION"},
         0,
         false},
        {"a multiplayer game's statistics",
         kAfter,
         kMission,
         0,
         true,
         0,
         800,
         true,
         {},
         {"640x480"},
         {"menus"},
         {},
         {"MPAFTER_ACTION"},
         0,
         false},
        {"a replay from the list ends on the list",
         kAfter,
         kMission,
         kFromList,
         false,
         0,
         800,
         true,
         {},
         {"640x480"},
         {"menus"},
         {},
         {"REPLAY"},
         kFromList,
         false},
        {"one watched from the debriefing ends there",
         kAfter,
         kMission,
         kFromDebriefing,
         false,
         0,
         800,
         true,
         {},
         {"640x480"},
         {"menus"},
         {},
         {"AFTER_ACTION"},
         kFromDebriefing,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mState.mState = c.phase << 24;
        mState.mMultiplayer = c.multiplayer;
        mState.mFlags = c.flags;
        // On in every case, so that the phases that end the training can be told from those that
        // let it run.
        mState.mTraining = true;
        rules.SetReturnMarker(c.marker);
        display.mWidth = c.width;
        // 800 gives 600 and 640 gives 480, so both sizes match a mode the flow knows; 0 stays 0.
        display.mHeight = c.width * 3 / 4;
        mRoot.CloseEveryScreen();
        // Brings back what an earlier case let go, before the screens open. The case's own release
        // follows after them, or it would be undone here.
        mRoot.RestoreGraphics();
        for (const char* name : c.before) {
            mRoot.OpenScreenByName(name);
        }
        if (c.released) {
            mRoot.FindChildPath(u"MAIN", u"MAIN_ART")->ReleaseGraphics();
        }
        // Opening and releasing above left notes of their own; from here on just the phase change
        // is recorded.
        display.mModes.clear();
        input.mCalls.clear();
        mGraphics.clear();
        KvGameMessage* change = KvGameMessage::Create(kMsgID_GameStateChanged);
        // The new state comes first and the old one second, both as whole state words with the
        // phase in the top byte.
        change->AddULong(c.phase << 24);
        change->AddULong(c.previous << 24);
        change->SetRecipient(KvLocalPlayerSlot());
        mMessages.Post(change, 0);
        change->RemoveRef();
        EXPECT_EQ(display.mModes, c.modes);
        EXPECT_EQ(input.mCalls, c.keys);
        // One list tells both sides apart: on loading "MAIN_ART released" stands alone, so the
        // loading screen kept its picture, and on the mission's start "LOADING_ART released"
        // follows from closing it.
        EXPECT_EQ(mGraphics, c.graphics);
        EXPECT_EQ(OpenNames(), c.after);
        EXPECT_EQ(rules.GetReturnMarker(), c.markerAfter);
        EXPECT_EQ(mState.mTraining, c.trainingAfter);
    }
    gOruRulesMgr = nullptr;
}

} // namespace
