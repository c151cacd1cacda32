/*
 * Shows how a mission ended: the result line with its music, a paged table of soldiers with
 * totals, and the buttons that save the replay, go on or leave. CreateGraphics looks up the
 * table's cells once, and SetVisible fills everything on each change from hidden to shown. Later
 * activations reach ProcessMessage, which refills the table for another page, swaps the hit-by
 * view or runs the replay dialogs. Messages about the mission's end, the journal and the players
 * arrive through handlers that RegisterHandlers installs. On the serving machine Draw also runs a
 * timer that leads to the same Accept as the CONTINUE button.
 */
#include "ui/screens/mission_stats.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "platform/files/rename.h"
#include "simulation/oru_sim_controller.h"
#include "state/default_state_mgr.h"
#include "state/game_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "state/saves/save_game.h"
#include "state/state_mgr.h"
#include "ui/controls/icon_rows.h"
#include "ui/controls/stats_chart.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/text_component.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

constexpr uint8_t kStatsServerGroup = 1;
// The team colours' palette entries begin here in the first table.
constexpr uint32_t kStatsTeamColourBase = 16;
constexpr uint32_t kStatsShellWord = 0x03010000u;
constexpr const char* kStatsNameDialog = "DIALOG_EDIT_LCD";
constexpr const char* kStatsQuestion = "DIALOG_YESNO_LCD";
constexpr const char* kStatsInfo = "DIALOG_INFO_LCD";
constexpr const char* kStatsPregame = "MULTI_PREGAME";

// Each entry names the cell of a column's first row. The order has to match the column constants
// such as kNames and kKills, because the index here becomes the column index of mCells.
const char16_t* const kStatsColumnNames[MPPCMissionStats::kColumns] = {
    u"S_DEATHS0", u"S_FRIEND0", u"S_NAMES0", u"S_HITBY0",   u"S_STATUS0",
    u"S_KILLS0",  u"S_SHOTS0",  u"S_HITS0",  u"S_HITPERC0", u"S_SCORE0",
};

// Empty when there is no string manager, so labels vanish but values joined to them still show.
KvWString StatsText(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

KvWString StatsJoined(uint32_t label, const KvWString& value) {
    KvWString text = StatsText(label);
    text.AppendString(value);
    return text;
}

// The rules manager's answer counts when there is one; otherwise owning the server group decides.
bool StatsIsServer() {
    return gOruRulesMgr ? gOruRulesMgr->IsServer() : KvOwnsGroup(kStatsServerGroup);
}

// To every player, sent only by the machine that serves the game.
void StatsPostToPlayers(KvGameMessage* message) {
    message->SetRecipientsMode1(kStatsServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kStatsServerGroup, message, 0);
    }
    // The caller's reference is given up here, whether or not a manager was there to post. Callers
    // therefore pass a message fresh from Create and do not touch it afterwards.
    message->RemoveRef();
}

const OruGameInfo* StatsSettings() {
    return gIOruStateMgr->GetOruGameInfo();
}

int32_t StatsLobbyConfig() {
    const OruGameInfo* info = StatsSettings();
    return info ? info->mLobbyConfig : 0;
}

// A string without characters may return null, and building a std::string from null is undefined.
const char* StatsChars(const KvString& text) {
    return text.Chars() ? text.Chars() : "";
}

} // namespace

int32_t MPPCMissionStats::sReportCount = 0;

// The handlers were created with this object's address, so they have to be gone before it is.
MPPCMissionStats::~MPPCMissionStats() {
    UnregisterHandlers();
}

// Covers the single-player case, while HandleMissionResult covers multiplayer. The two test
// IsMultiplayer in opposite senses, so for one result only one of them posts the message that
// stops the journal.
void MPPCMissionStats::OnMissionResult(KvGameMessage* message) {
    (void)message;
    if (gIOruStateMgr->IsMultiplayer()) {
        return;
    }
    if (gIOruNetworkMgr->HasLocalConnection()) {
        PostToLocalPlayer(KvGameMessage::Create(kMsgID_RemoveSlot61));
    }
}

void MPPCMissionStats::RegisterHandlers() {
    UIScreen::RegisterHandlers();
    // A second call adds no second set of handlers. Without a message manager the flag stays 0, so
    // a later call can still register.
    if (mRegistered || !gKvGameMessageMgr) {
        return;
    }
    const struct {
        uint16_t id;
        void (MPPCMissionStats::*handler)(KvGameMessage*);
    } bindings[] = {
        {kMsgID_MissionResult, &MPPCMissionStats::HandleMissionResult},
        {kMsgID_RemoveSlot61, &MPPCMissionStats::HandleJournalStop},
        {kMsgID_PlayerJoinedGroup, &MPPCMissionStats::HandlePlayerState},
        {kMsgID_PlayerLeftGroup, &MPPCMissionStats::HandlePlayerState},
        {kMsgID_AutoContinue, &MPPCMissionStats::HandleAutoContinue},
    };
    for (const auto& binding : bindings) {
        gKvGameMessageMgr->RegisterProcessor(
            binding.id, new KvGameMessageHandler<MPPCMissionStats>(this, binding.handler), 0, 1);
    }
    mRegistered = 1;
}

void MPPCMissionStats::UnregisterHandlers() {
    if (mRegistered && gKvGameMessageMgr) {
        // These ids must stay the same as the bindings in RegisterHandlers, or a handler would
        // outlive the screen it points to.
        for (uint16_t id : {kMsgID_MissionResult, kMsgID_RemoveSlot61, kMsgID_PlayerJoinedGroup,
                            kMsgID_PlayerLeftGroup, kMsgID_AutoContinue}) {
            gKvGameMessageMgr->UnregisterProcessor(id, this);
        }
    }
    // Cleared even when the manager has already gone, since then nothing is left to unregister.
    mRegistered = 0;
    UIScreen::UnregisterHandlers();
}

void MPPCMissionStats::HandleMissionResult(KvGameMessage* message) {
    (void)message;
    // The journal closes whole on every machine that keeps one: the server's for the replay it
    // offers, a recording client's so that the next mission does not run on in it.
    if (gIOruStateMgr->IsMultiplayer() && gIOruNetworkMgr->HasLocalConnection()) {
        PostToLocalPlayer(KvGameMessage::Create(kMsgID_RemoveSlot61));
    }
}

// Receives the message that the two mission-result methods post. The flag it sets is read when the
// screen is shown, where it decides, together with being the server, whether SAVE can be pressed.
void MPPCMissionStats::HandleJournalStop(KvGameMessage* message) {
    (void)message;
    if (!gIOruStateMgr->IsGameMode1()) {
        mReplaySaveAllowed = 1;
    }
}

// Serves both joining and leaving. The group is the second parameter; a message without it counts
// as group 0 and changes nothing. Group 5 matters because BACK depends on whether it has members.
void MPPCMissionStats::HandlePlayerState(KvGameMessage* message) {
    uint8_t group = 0;
    if (message && message->GetParamCount() >= 2 && message->GetParam(1)) {
        group = message->GetParam(1)->GetUChar();
    }
    if (group == 5) {
        UpdateBackButton();
    }
}

// Reached through the message that Draw queues, so a timed continue takes the same path as the
// button.
void MPPCMissionStats::HandleAutoContinue(KvGameMessage* message) {
    (void)message;
    Accept();
    mAutoContinueTimer = 0.0f;
}

// Finds the controls once and keeps plain pointers to them. A control missing from the layout
// gives null, and the code that uses these pointers later has to allow for that.
void MPPCMissionStats::CreateGraphics() {
    UIScreen::CreateGraphics();
    mStatusBox = FindChild(u"STATUS_BOX") ? FindChild(u"STATUS_BOX")->AsContainer() : nullptr;
    mSoldierBox = FindChild(u"SOLDIER_BOX") ? FindChild(u"SOLDIER_BOX")->AsContainer() : nullptr;
    for (KvContainer* box : {mStatusBox, mSoldierBox}) {
        if (box) {
            // Forwarding is switched on while the second setting is handed back as it was.
            box->SetForwarding(true, box->ForwardsToOpener());
        }
    }
    mSaveButton = FindChild(u"SAVE");
    for (int32_t c = 0; c < kColumns; ++c) {
        // Only the first cell is found by name; the others are taken by position. If S_KILLS0 is
        // child 40 of the box, row 3 is child 43, so a column's cells must follow one another in
        // the layout without anything between them.
        const int32_t first = mSoldierBox ? mSoldierBox->IndexOfChild(kStatsColumnNames[c]) : -1;
        for (int32_t r = 0; r < kRows; ++r) {
            // A column the file lacks, or one that ends early, leaves its rows unwritten.
            mCells[c][r] = first >= 0 ? mSoldierBox->GetChild(first + r) : nullptr;
        }
    }
    mChart = dynamic_cast<UIStatsChart*>(FindChild(u"CHART"));
    if (mChart) {
        // The chart's panel hangs below it.
        mChart->SetPanelOffset(0, mChart->GetHeight() + 4);
    }
    mPips = dynamic_cast<UIPipRows*>(FindChildPath(u"STATS_PANEL", u"PIPS"));
    // The totals follow the same rule: TOTALS0 is found by name and the rest are the children
    // right after it.
    const int32_t totals = mSoldierBox ? mSoldierBox->IndexOfChild(u"TOTALS0") : -1;
    for (int32_t i = 0; i < kTotals; ++i) {
        mTotalsCells[i] = totals >= 0 ? mSoldierBox->GetChild(totals + i) : nullptr;
    }
}

// Null can mean an index out of range or a cell that the layout does not have.
KvComponent* MPPCMissionStats::GetCell(int32_t column, int32_t row) const {
    return column >= 0 && column < kColumns && row >= 0 && row < kRows ? mCells[column][row] : nullptr;
}

KvComponent* MPPCMissionStats::GetTotal(int32_t index) const {
    return index >= 0 && index < kTotals ? mTotalsCells[index] : nullptr;
}

void MPPCMissionStats::SetVisible(bool show) {
    // Read before the base class runs, because that call changes the very state being asked for.
    const bool wasShown = HasState(kVisible);
    UIScreen::SetVisible(show);
    // Hidden, the cursor is left to the screen that follows: the pregame shows itself before it
    // closes this one.
    if (!show || wasShown) {
        return;
    }
    if (gOruUIMgr) {
        gOruUIMgr->SetCursorVisible(1);
    }
    if (gOruRulesMgr) {
        gOruRulesMgr->SetMissionKind(0);
    }
    UpdateBackButton();
    // Going on to the next mission is the server's decision, so clients see the button disabled.
    EnableChild("CONTINUE", StatsIsServer());
    if (mSaveButton) {
        // Needs both the server and a stopped journal, as SaveReplay moves the journal file away.
        mSaveButton->SetState(kEnabled, StatsIsServer() && mReplaySaveAllowed);
    }
    if (KvComponent* chat = FindChild(u"CHATBOX"); chat && chat->AsContainer()) {
        KvContainer* box = chat->AsContainer();
        if (KvComponent* edit = box->FindChild(u"EDIT")) {
            SetControlText(edit, KvWString());
            box->ClickChild(edit);
        }
    }
    SetupTeamTabs();
    ShowWinStatus();
    FillSoldierBox();
    // Each showing starts with the status and score view, whatever was chosen the last time.
    ShowHitBy(false);
    WriteReport();
    // The wait for the automatic continue counts from this showing, not from an earlier one.
    mAutoContinueTimer = 0.0f;
}

// Called on showing and again whenever someone joins or leaves group 5. Without a rules manager
// the members cannot be asked for, and the button is off.
void MPPCMissionStats::UpdateBackButton() {
    EnableChild("BACK", StatsIsServer() && gOruRulesMgr && !gOruRulesMgr->HasGroupFiveMembers());
}

// Gives the tabs their teams' colours and then clicks the first one. The tabs are consecutive
// children starting at TAB1. The lobby's colour number is moved up to where the team colours begin
// in the palette: number 3 becomes entry 19. A child that is no text component, or missing lobby
// settings, leaves the tab's colours alone.
void MPPCMissionStats::SetupTeamTabs() {
    const int32_t first = IndexOfChild(u"TAB1");
    if (first < 0) {
        return;
    }
    const OruGameInfo* info = StatsSettings();
    for (int32_t i = 0; i < kTabs; ++i) {
        auto* tab = dynamic_cast<UITextComponent*>(GetChild(first + i));
        if (!tab || !info) {
            continue;
        }
        // Tab i shows team i + 1, whose colour the lobby keeps under the team's number.
        const uint32_t colour = static_cast<uint32_t>(info->mPlatoonCompany[i + 1]) + kStatsTeamColourBase;
        // Stops at whichever ends first, the number of state colours or the tab's own list, so a
        // short list is not written past its end.
        for (size_t entry = 0; entry < UITextComponent::kStateColors && entry < tab->GetColorList().size();
             ++entry) {
            tab->SetColorListEntry(entry, colour);
        }
        // The same colour goes to all four looks, so a tab keeps its team's colour when
        // highlighted, pressed or disabled.
        for (uint32_t state : {UITextComponent::kNormal, UITextComponent::kHighlight,
                               UITextComponent::kDisabled, UITextComponent::kPressedLook}) {
            tab->SetStateColorRef(state, colour);
        }
    }
    ClickChild(GetChild(first));
}

// Drops fractions and shows hours only when there are some: 125 seconds give "02:05" and 3725 give
// "1:02:05". Converting a float outside the integer range is undefined, hence the limits; the
// upper one is the largest float below 2 to the 31st. NaN fails both comparisons and also counts
// as 0.
KvWString MPPCMissionStats::ElapsedText(float seconds) {
    // A time out of the integers' range is no time the clock gave: it shows as none.
    const int32_t d = seconds > -2147483520.0f && seconds < 2147483520.0f ? static_cast<int32_t>(seconds) : 0;
    const int32_t h = d / 60 / 60;
    const int32_t m = (d / 60) % 60;
    const int32_t s = d % 60;
    char text[32];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%d:%02d:%02d", h, m, s);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d", m, s);
    }
    return KvWString(text);
}

// One decimal, held at 100: 1 hit in 3 shots gives "33.3", and 5 hits in 4 shots give "100.0". No
// shots give "0.0" without a division.
KvWString MPPCMissionStats::HitPercentText(uint32_t hits, uint32_t shots) {
    float percent = 0.0f;
    if (shots >= 1) {
        percent = static_cast<float>(hits) * 100.0f / static_cast<float>(shots);
        percent = percent > 100.0f ? 100.0f : percent;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%*.*f", 2, 1, static_cast<double>(percent));
    return KvWString(text);
}

// Works out the result line and the music together, since both depend on the same three things:
// who won, whether the local player is on that side, and whether he only observes. The lobby
// configuration chooses which of the rules manager's two result values counts.
void MPPCMissionStats::ShowWinStatus() {
    // Without a rules manager these defaults mean no winner, so the line shows the neutral text
    // and the menu music plays.
    const int32_t kind = gOruRulesMgr ? gOruRulesMgr->GetMissionResultCode() : 0;
    const int32_t winner = gOruRulesMgr ? gOruRulesMgr->GetMissionResultValue() : -1;
    const float elapsed =
        gOruRulesMgr ? gOruRulesMgr->GetMissionEndTime() - gOruRulesMgr->GetTimeLimitStart() : 0.0f;
    SetControlText(mStatusBox ? mStatusBox->FindChild(u"ELAPSEDTIME") : nullptr,
                   StatsJoined(kElapsedLabel, ElapsedText(elapsed)));

    // The company's mask has one bit for each player slot, so the local player belongs to the
    // winner when his bit is in it. A negative winner is sorted out before the mask is asked for.
    const bool inWinner = winner >= 0 && gOruRulesMgr &&
                          (gOruRulesMgr->GetCompanyMask(winner, 1) & KvSlotBit(KvLocalPlayerSlot())) != 0;
    const bool observer = gIOruStateMgr->IsObserverFlagSet();
    // PlayResultMusic receives these as plain numbers and compares them with 1 and 2, so the order
    // here must not change.
    enum { kMenu, kVictory, kDefeat } music = kMenu;
    // Stays in place when no branch below sets a text, for example when there is no winner or the
    // configuration is none of the three.
    KvWString result = StatsText(kResultNone);
    switch (StatsLobbyConfig()) {
    case kSolo:
        if (winner >= 0) {
            if (inWinner) {
                result = StatsText(kSoloWon);
                music = kVictory;
            } else {
                // Everybody but the winner reads the manager's result text followed by the suffix.
                result = KvWString(gOruRulesMgr->GetMissionResultText());
                result.AppendString(StatsText(kSoloWinnerSuffix));
                music = observer ? kMenu : kDefeat;
            }
        }
        break;
    case kCoop:
        // Cooperative play goes by the result code, not by a winner: 1 is won, 2 is lost, and
        // other codes keep the neutral text.
        if (kind == 1) {
            result = StatsText(kCoopWon);
            music = kVictory;
        } else if (kind == 2) {
            result = StatsText(kCoopLost);
            music = kDefeat;
        }
        break;
    case kTeams:
        if (winner >= 0) {
            // An observer takes the other branch even if his bit is in the winner's mask: he reads
            // which team won and hears the menu music.
            if (inWinner && !observer) {
                result = StatsText(kTeamWon);
                music = kVictory;
            } else {
                const MPCompanyRecord* company = gOruRulesMgr->GetCompany(winner);
                const int32_t team = company ? company->mTeamNumber : 0;
                // The texts for teams 1 to 4 must have consecutive ids: team 3 uses kTeamWinners +
                // 2. A company that cannot be found counts as team 0 and gets the general text.
                result = StatsText(team >= 1 && team <= 4 ? kTeamWinners + static_cast<uint32_t>(team - 1)
                                                          : kTeamWinnersOther);
                music = observer ? kMenu : kDefeat;
            }
        }
        break;
    default:
        break;
    }
    SetControlText(mStatusBox ? mStatusBox->FindChild(u"WINSTATUS") : nullptr,
                   StatsJoined(kResultLabel, result));
    PlayResultMusic(music);
}

void MPPCMissionStats::PlayResultMusic(int32_t music) {
    if (music == 1) {
        gIOruSoundMgr->PlayMusic(kVictoryMusic, 0, true);
    } else if (music == 2) {
        gIOruSoundMgr->PlayMusic(kLossMusic, 0, true);
    } else {
        gIOruSoundMgr->PlayMenuMusic();
    }
}

// Writes the table for mPage from the top row down. Solo games walk the list of companies, other
// games take up to three fire teams. The rows left over are then blanked and the totals written.
// AddSoldierRow adds to the sums as it goes, so they are cleared first and read only after the
// last row.
void MPPCMissionStats::FillSoldierBox() {
    mTotalHits = 0;
    mTotalKills = 0;
    mTotalShots = 0;
    mScore = 0;
    int32_t row = 0;
    const int32_t config = StatsLobbyConfig();
    if (config == kSolo) {
        // One soldier a company, nine companies a page: page 2 begins with the tenth company.
        const int32_t count = gOruRulesMgr ? gOruRulesMgr->GetCompanyCount() : 0;
        // Pages count from 1, so page 1 skips nothing and each further page skips one more boxful
        // of companies.
        int32_t skip = (mPage - 1) * kRows;
        for (int32_t c = 0; row < kRows && c < count; ++c) {
            if (skip > 0) {
                --skip;
                continue;
            }
            const MPCompanyRecord* company = gOruRulesMgr->GetCompany(c);
            const MPPlatoonRecord* platoon = company ? company->GetPlatoon(0) : nullptr;
            const MPTeamRecord* team = platoon ? platoon->GetTeam(0) : nullptr;
            // A company without a first team takes no row, so the next one moves up and leaves no
            // gap.
            if (!team) {
                continue;
            }
            // An empty slot list gives the id -1, which keeps the code from reading a first entry
            // that is not there.
            const int32_t id = team->mSlots.GetCount() > 0 ? team->mSlots[0].mObjectId : -1;
            AddSoldierRow(gIOruSimulationMgr->GetHuman(id), row);
            ++row;
        }
        // The solo page sums nobody's shooting: each row is a side of its own.
        mTotalHits = 0;
        mTotalKills = 0;
        mTotalShots = 0;
    } else if (gOruRulesMgr) {
        // Alpha, Bravo and Charlie are taken in this order and share one row counter, so their
        // soldiers stand directly below one another. The loop ends early once the box is full.
        for (int32_t which = 0; which < 3 && row < kRows; ++which) {
            int32_t company = -1;
            int32_t platoon = -1;
            int32_t fireTeam = -1;
            const bool found =
                which == 0 ? gOruRulesMgr->FindAlphaTeamOfChosenCompany(mPage, &company, &platoon, &fireTeam)
                : which == 1
                    ? gOruRulesMgr->FindBravoTeamOfChosenCompany(mPage, &company, &platoon, &fireTeam)
                    : gOruRulesMgr->FindCharlieTeamOfChosenCompany(mPage, &company, &platoon, &fireTeam);
            // A fire team that is not found is passed over, and the next one starts on the same
            // row.
            if (found) {
                AddFireTeamRows(company, platoon, fireTeam, row);
            }
        }
    }
    if (mPips) {
        // The pips cover only the rows that were given out above.
        mPips->SetRowCount(0, row);
    }
    // The last page may have had more soldiers; without this their texts would remain below the
    // new ones.
    for (int32_t r = row; r < kRows; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) {
            SetControlText(mCells[c][r], KvWString());
        }
    }
    SetControlText(mTotalsCells[0], StatsJoined(kTotalKills, KvWString::FromInt(mTotalKills)));
    SetControlText(mTotalsCells[1], StatsJoined(kTotalShots, KvWString::FromInt(mTotalShots)));
    SetControlText(mTotalsCells[2], StatsJoined(kTotalHits, KvWString::FromInt(mTotalHits)));
    // Worked out from the summed hits and shots, not as an average of the soldiers' percentages: 1
    // of 2 and 9 of 98 together give 10.0.
    SetControlText(mTotalsCells[3],
                   StatsJoined(kTotalHitPercent, HitPercentText(static_cast<uint32_t>(mTotalHits),
                                                                static_cast<uint32_t>(mTotalShots))));
    if (config == kTeams) {
        // mScore is the company score that AddSoldierRow read for its latest soldier, so this has
        // to follow the rows. From kScoreShownAsText upwards a text takes the place of the number.
        SetControlText(mTotalsCells[4],
                       StatsJoined(kTotalScore, mScore >= kScoreShownAsText ? StatsText(kScoreMaximum)
                                                                            : KvWString::FromInt(mScore)));
    } else {
        SetControlText(mTotalsCells[4], KvWString());
    }
}

// The row is passed by reference and moves on with each member, which tells the caller where the
// next team begins.
void MPPCMissionStats::AddFireTeamRows(int32_t company, int32_t platoon, int32_t fireTeam, int32_t& row) {
    const uint32_t members = gOruRulesMgr->GetMemberCount(company, platoon, fireTeam);
    for (uint32_t m = 0; m < members && row < kRows; ++m) {
        const int32_t id =
            gOruRulesMgr->GetMemberObjectId(company, platoon, fireTeam, static_cast<int32_t>(m));
        AddSoldierRow(gIOruSimulationMgr->GetHuman(id), row);
        ++row;
    }
}

// Fills one line of the table and adds the soldier to the totals. Name and status need the actor's
// data, while the counts come from the shooter statistics under his object id. Deaths add the
// present one to the earlier ones: a soldier who came back twice and is dead again shows 3.
void MPPCMissionStats::AddSoldierRow(ISimHuman* human, int32_t row) {
    // Only rows of the box are written: a tenth soldier has no line to go to.
    if (!human || row < 0 || row >= kRows) {
        return;
    }
    const Soldier soldier = Describe(*human);
    if (soldier.mHasActorData) {
        SetControlText(mCells[kNames][row], soldier.mName);
        SetControlText(mCells[kStatus][row], StatsText(soldier.mDead      ? kStatusDead
                                                       : soldier.mWounded ? kStatusWounded
                                                                          : kStatusUnhurt));
    }
    ShooterRecord shooting;
    // When the lookup fails the record is set back to its defaults, so nothing it may have half
    // filled reaches the table.
    if (!gIOruDataMgr->GetShooterStatistics(soldier.mObjectId, shooting)) {
        shooting = ShooterRecord();
    }
    const OruShooterCounts& gun = shooting.mGunfire;
    const OruShooterCounts& explosives = shooting.mExplosives;
    SetControlText(mCells[kHitBy][row], shooting.mName);
    // Kills and friendly kills add gunfire and explosives, but shots, hits and the percentage
    // count gunfire alone. Two kills by gun and one by explosives show as 3 and leave the hit
    // percentage untouched.
    const int32_t kills = gun.mKills + explosives.mKills;
    SetControlText(mCells[kKills][row], KvWString::FromInt(kills));
    SetControlText(mCells[kShots][row], KvWString::FromInt(gun.mShots));
    SetControlText(mCells[kHits][row], KvWString::FromInt(gun.mHits));
    SetControlText(mCells[kHitPercent][row], HitPercentText(gun.mHits, gun.mShots));
    SetControlText(mCells[kFriendly][row],
                   KvWString::FromInt(gun.mFriendlyKills + explosives.mFriendlyKills));
    // Dead now counts as one death more than the ones he came back from.
    SetControlText(mCells[kDeaths][row],
                   KvWString::FromInt((soldier.mDead && soldier.mHasActorData ? 1 : 0) + soldier.mDeaths));
    const MPCompanyRecord* company = gOruRulesMgr ? gOruRulesMgr->GetCompany(soldier.mCompany) : nullptr;
    // Kept in the member because FillSoldierBox prints it in the totals of a team game. It is 0
    // when the company is not found.
    mScore = company ? company->mScore : 0;
    if (StatsLobbyConfig() == kSolo) {
        SetControlText(mCells[kScore][row],
                       mScore >= kScoreShownAsText ? StatsText(kScoreMaximum) : KvWString::FromInt(mScore));
    } else {
        SetControlText(mCells[kScore][row], KvWString("-"));
    }
    // Added for solo games as well; FillSoldierBox clears the sums again there.
    mTotalKills += kills;
    mTotalHits += gun.mHits;
    mTotalShots += gun.mShots;
}

// Swaps the status and score columns for the hit-by column, or back. The headers are switched
// first, and the cells then follow what the headers really show.
void MPPCMissionStats::ShowHitBy(bool on) {
    const auto show = [this](const char16_t* name, bool visible) {
        if (KvComponent* header = mSoldierBox ? mSoldierBox->FindChild(name) : nullptr) {
            header->SetVisible(visible);
        }
    };
    for (const char16_t* name : {u"STATUS", u"SCORE", u"STATUS_LINE1", u"STATUS_LINE2"}) {
        show(name, !on);
    }
    show(u"HITBYTEXT", on);
    const KvComponent* status = mSoldierBox ? mSoldierBox->FindChild(u"STATUS") : nullptr;
    const KvComponent* hitBy = mSoldierBox ? mSoldierBox->FindChild(u"HITBYTEXT") : nullptr;
    // Asks the header for its state after the change; only when the layout has no such header does
    // the requested view decide.
    const bool statusShown = status ? status->HasState(kVisible) : !on;
    const bool hitByShown = hitBy ? hitBy->HasState(kVisible) : on;
    for (int32_t r = 0; r < kRows; ++r) {
        for (KvComponent* cell : {mCells[kStatus][r], mCells[kScore][r]}) {
            if (cell) {
                cell->SetVisible(statusShown);
            }
        }
        if (mCells[kHitBy][r]) {
            mCells[kHitBy][r]->SetVisible(hitByShown);
        }
    }
    // The button names the view it leads to, not the one on show, so its text is the opposite of
    // the current state.
    SetControlText(FindChild(u"HITBY"), StatsText(on ? kShowStatus : kShowHitBy));
}

// Handles activations that name a control and passes everything else to the base class. Buttons
// are told apart by name, the exact names first and the tabs by their first letter.
void MPPCMissionStats::ProcessMessage(KvGameMessage* message) {
    KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"QUIT")) {
        Back();
    } else if (name.EqualsUnits(u"BACK")) {
        // BACK is a switch: pressing it a second time takes the choice back.
        gIOruStateMgr->SetBackSelected(!gIOruStateMgr->IsBackSelected());
    } else if (name.EqualsUnits(u"CONTINUE")) {
        Accept();
    } else if (name.EqualsUnits(u"SAVE")) {
        if (UIDialogBox* dialog = RootDialog(kStatsNameDialog)) {
            dialog->SetKeepOpen(false);
        }
        OpenDialog(kStatsNameDialog, kReplayNamePrompt);
    } else if (name.EqualsUnits(u"HITBY")) {
        if (const KvComponent* status = mSoldierBox ? mSoldierBox->FindChild(u"STATUS") : nullptr) {
            // A visible status column means the hit-by view is wanted next, so the header's own
            // state serves as the toggle and no separate flag is kept.
            ShowHitBy(status->HasState(kVisible));
        }
    } else if (name.EqualsUnits(u"NO")) {
        mOverwriteAsked = 0;
        // A question kept for another try goes with its answer.
        for (const char* dialog : {kStatsNameDialog, kStatsQuestion}) {
            if (UIDialogBox* box = RootDialog(dialog)) {
                box->SetKeepOpen(false);
            }
        }
    } else if (name.EqualsUnits(u"YES")) {
        mOverwriteAsked = 0;
        // The name is read again from the name dialog, so nothing has to be carried from one
        // attempt to the next.
        SaveReplay();
    } else if (NameStartsWith(name, u"T")) {
        // The tab's style holds its page number, which FillSoldierBox expects to start at 1. A
        // control whose name begins with T and matches none of the names above also ends up here.
        mPage = static_cast<int32_t>(control->GetStyle());
        FillSoldierBox();
    } else {
        UIScreen::ProcessMessage(message);
    }
}

// The dialogs are not children of this screen but stand beside it under the same parent. The
// result is null without a parent, without such a child, or when the child is no dialog box.
UIDialogBox* MPPCMissionStats::RootDialog(const char* name) const {
    KvContainer* root = GetParent();
    return dynamic_cast<UIDialogBox*>(root ? root->FindChildA(name) : nullptr);
}

void MPPCMissionStats::OpenDialog(const char* name, uint32_t text) {
    if (UIDialogBox* dialog = RootDialog(name)) {
        // The texts are set before the dialog opens, because one dialog serves several questions
        // and may still hold the previous one.
        dialog->SetTexts(StatsText(text), KvWString(), KvWString());
        // Asked again from its own answer, it stays open for the next one.
        dialog->SetKeepOpen(dialog->HasState(kVisible));
        // Only a dialog with an edit field gets the click that makes it ready for typing.
        if (dialog->FindChild(u"EDIT")) {
            dialog->ClickEdit();
        }
    }
    OpenScreenA(name, true);
}

// Saves the replay by moving the journal to the typed name within the replay folder, so it can
// succeed once for each journal. The outcome is collected as an errno value, whether it comes from
// the checks here or from the rename, and the switch at the end turns it into the matching dialog.
void MPPCMissionStats::SaveReplay() {
    UIDialogBox* nameDialog = RootDialog(kStatsNameDialog);
    const KvWString typed = GetControlText(nameDialog ? nameDialog->FindChild(u"EDIT") : nullptr);
    const KvString narrow = typed.ToKvString();
    // An empty name is no error: the dialog is allowed to close and no file is touched.
    if (narrow.IsEmpty()) {
        if (nameDialog) {
            nameDialog->SetKeepOpen(false);
        }
        return;
    }
    // The extension is set on this copy only; the test for a bare name further down looks at the
    // text as it was typed.
    KvFileName name(narrow);
    name.SetExtension(KvString(kReplayExtension));
    const KvString folder = gKvGameStateMgr ? gKvGameStateMgr->GetReplayFolder() : KvString(".");
    const KvFileName journal = gKvGameStateMgr ? gKvGameStateMgr->GetJournalFileName() : KvFileName("");
    const std::string source = std::string(StatsChars(folder)) + "\\" + StatsChars(journal);
    const std::string target = std::string(StatsChars(folder)) + "\\" + StatsChars(name);
    // The starting value is what a refused name keeps, and it leads to the dialog that asks for
    // another name.
    int error = EINVAL;
    // A replay is a file of the replay folder: a name with a folder in it, or "..", leads out.
    if (IsBareSaveFileName(narrow) && !journal.IsEmpty()) {
        // Does not overwrite: a name already in use comes back as EEXIST and the old replay stays
        // as it was.
        error = PlatRenameNoReplace(source, target);
    } else if (!IsBareSaveFileName(narrow)) {
        KvLog("MPPCMissionStats::SaveReplay: refused the replay name ", narrow,
              ": a replay is named by a bare file name");
    } else {
        // The name was fine but there is no journal to move, which is reported like a missing
        // file.
        error = ENOENT;
    }
    if (error == 0) {
        KvLog("MPPCMissionStats::SaveReplay: saved the mission's replay as ", target.c_str());
        if (mSaveButton) {
            // The journal no longer exists under its old name, so there is nothing left to save a
            // second time.
            mSaveButton->SetState(kEnabled, false);
        }
        if (nameDialog) {
            nameDialog->SetKeepOpen(false);
        }
        return;
    }
    KvLog("MPPCMissionStats::SaveReplay: could not move ", source.c_str(), " to ", target.c_str(), ": error ",
          error);
    switch (error) {
    case EACCES:
        if (nameDialog) {
            // The name dialog is released first, so that it does not stay open behind the
            // question.
            nameDialog->SetKeepOpen(false);
        }
        OpenDialog(kStatsQuestion, kReplayReplaceQuestion);
        mOverwriteAsked = 1;
        break;
    case ENOENT:
        // The name dialog is usually still visible here, and OpenDialog then keeps it open with
        // the new text for another try.
        OpenDialog(kStatsNameDialog, kReplayMissing);
        break;
    case EINVAL:
        OpenDialog(kStatsNameDialog, kReplayNameRefused);
        break;
    case EEXIST:
        // The replay of that name stays: the player is told, and SAVE stays for another name.
        if (nameDialog) {
            nameDialog->SetKeepOpen(false);
        }
        OpenDialog(kStatsInfo, kReplayNameTaken);
        break;
    default:
        // Other errors have no text of their own: the dialog may close, and the log line above is
        // the only record.
        if (nameDialog) {
            nameDialog->SetKeepOpen(false);
        }
        break;
    }
}

void MPPCMissionStats::PostState(uint32_t word) {
    KvGameMessage* change = KvGameMessage::Create(kMsgID_StateChangeRequest);
    change->AddULong(word);
    PostToLocalPlayer(change);
}

// Takes the players from the results to the next pregame. The order matters: managers are reset
// and screens closed first, then the state changes, the setup time goes out, and only then is the
// pregame opened, since a later close would shut it again. The messages to the players leave only
// from the machine that owns the server group.
void MPPCMissionStats::Accept() {
    const bool dedicated = gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
    // Only the local screen differs in this mode; the players are still sent to the pregame below.
    const char* target = dedicated ? "CLIENT_JOIN" : kStatsPregame;
    KvGameMessage* reset = KvGameMessage::Create(kMsgID_ResetManagers);
    reset->AddBool(false);
    StatsPostToPlayers(reset);
    StatsPostToPlayers(KvGameMessage::Create(kMsgID_CloseAllScreens));
    const uint32_t word = gKvGameStateMgr ? gKvGameStateMgr->GetState() : 0;
    // Keeps bits 0 to 7 and 16 to 23, and replaces the other two bytes with 3 and 16: 0x01020304
    // becomes 0x03021004.
    PostState((word & 0x00FF00FFu) | 0x03000000u | (16u << 8));
    if (gKvGameStateMgr) {
        gKvGameStateMgr->SendStateToGroup(1, true, false, true, false);
    }
    KvGameMessage* take = KvGameMessage::Create(kMsgID_AccessGranted);
    take->AddParam(KvChar::CreateWith(KvLocalPlayerSlot()));
    StatsPostToPlayers(take);
    gIOruDisplayMgr->AnnounceServerScript(true);
    const OruGameInfo* info = StatsSettings();
    KvGameMessage* setup = KvGameMessage::Create(kMsgID_SetupTimeAssignment);
    // Without lobby settings a setup time of 0 is sent, so the message always has its parameter.
    setup->AddFloat(info ? info->mSetupTime : 0.0f);
    StatsPostToPlayers(setup);
    StatsPostToPlayers(KvGameMessage::Create(kMsgID_ServerAccessReleased));
    KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
    // The parameters are positional: the name of the opening screen, the screen to open, then the
    // flag.
    open->AddParam(KvUIStr::CreateWith(GetName()));
    open->AddParam(KvUIStr::CreateWith(KvWString(kStatsPregame)));
    open->AddBool(true);
    // This message uses another recipient mode than StatsPostToPlayers sets, so it is posted and
    // released by hand here. The local machine opens its own screen separately in the last line.
    open->SetRecipientsMode3(kStatsServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kStatsServerGroup, open, 0);
    }
    open->RemoveRef();
    OpenScreenA(target, true);
}

// Leaves for the main menu. Unlike Accept, it replaces the whole state word instead of keeping
// parts of it, and it asks for the menu only after the screens have been told to close.
void MPPCMissionStats::Back() {
    KvGameMessage* reset = KvGameMessage::Create(kMsgID_ResetManagers);
    reset->AddBool(false);
    StatsPostToPlayers(reset);
    PostState(kStatsShellWord);
    PostCloseAllScreens();
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
}

// Doubles as the screen's clock, because it runs once for each frame drawn. The time adds up on
// every machine, but only the server acts on it.
void MPPCMissionStats::Draw() {
    UIScreen::Draw();
    mAutoContinueTimer += gKvClock ? gKvClock->GetRealFrameTime() : 0.0f;
    const OruGameInfo* info = StatsSettings();
    // Without lobby settings there is no limit to compare with, and the screen waits for the
    // button.
    if (info && mAutoContinueTimer >= info->mAfterActionTime && StatsIsServer()) {
        KvGameMessage* next = KvGameMessage::Create(kMsgID_AutoContinue);
        next->SetRecipient(KvLocalPlayerSlot());
        if (gKvGameMessageMgr) {
            // Queued instead of calling Accept directly, so the screens are not closed from inside
            // the drawing of one of them.
            gKvGameMessageMgr->Queue(next);
        }
        next->RemoveRef();
        // Starts the wait again, so that the following frames do not queue the same message while
        // the first is still waiting.
        mAutoContinueTimer = 0.0f;
    }
}
