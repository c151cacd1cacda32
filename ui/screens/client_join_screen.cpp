/*
 * Shows the lobby of a joined server: its settings, times and two player lists, rebuilt from the
 * game info and the network manager when the screen opens and then on a timer while it draws.
 * Activated buttons lead back, to the server setup, or into a request for server access, whose
 * outcome arrives through two registered message handlers. Under the auto-serve flag the first
 * showing also runs the server scripts, and the back button quits the game. The elapsed time
 * depends on the phase seen by the previous refresh, so refreshes carry state from one to the
 * next.
 */
#include "ui/screens/client_join_screen.h"

#include <cstdio>
#include <string>

#include "data/mission/mission_file.h"
#include "display/oru_display_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_box.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/text_component.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/mp_server_setup.h"

namespace {

// The request for server access, answered by the server's rules manager.
constexpr uint16_t kJoinServerAccessRequest = 299;
constexpr uint8_t kJoinServerGroup = 1;
// This is -1 seen as an unsigned byte, which is how the holder is compared below.
constexpr uint8_t kJoinNobodyHolds = 255;
// The reason a take-over revokes the holder's access with.
constexpr int32_t kJoinTakeOverReason = 4;
// Text entries of table 38.
constexpr uint32_t kJoinBack = 16;
constexpr uint32_t kJoinTitle = 238;
constexpr uint32_t kJoinMission = 239;
constexpr uint32_t kJoinGameType = 241;
constexpr uint32_t kJoinEditPlaying = 247;
constexpr uint32_t kJoinEditLobby = 248;
// The lobby configuration is added to this base, so configurations 2 to 4 read entries 302 to 304.
constexpr uint32_t kJoinModes = 300;
constexpr uint32_t kJoinMotd = 305;
constexpr uint32_t kJoinElapsed = 308;
constexpr uint32_t kJoinRemaining = 309;
constexpr uint32_t kJoinNoGameType = 423;
constexpr uint32_t kJoinTakeOverQuestion = 489;
constexpr uint32_t kJoinTakeOverNote = 490;
constexpr uint32_t kJoinDedicatedTitle = 500;
constexpr uint32_t kJoinQuit = 501;
// First of four consecutive entries, 510 to 513, for server phases 1 to 4.
constexpr uint32_t kJoinStatusFirst = 510;
constexpr uint32_t kJoinStatusOther = 514;

// The table number sits above bit 20: entry 238 becomes 0x026000EE. Without a string manager the
// text stays empty.
KvWString JoinText(uint32_t entry) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, (38u << 20) | entry);
    }
    return text;
}

KvWString JoinPeerText(const KvString& text, int32_t length) {
    return MPPCClientJoin::PeerText(text, length);
}

// Text boxes and plain text components are set through different types, so both are tried. A null
// component, or one of another type, is left alone, which lets callers pass the result of a failed
// lookup.
void JoinSetText(KvComponent* component, const KvWString& text) {
    if (auto* box = dynamic_cast<UITextBox*>(component)) {
        box->SetText(text);
    } else if (auto* label = dynamic_cast<UITextComponent*>(component)) {
        label->SetText(text);
    }
}

// Seconds a peer sent, in whole seconds; what is no time at all counts as none.
int32_t JoinWholeSeconds(float seconds) {
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    if (!(seconds > 0.0f)) {
        return 0;
    }
    // Converting a float beyond the range of int32_t is undefined, so large values are capped
    // first.
    return seconds >= 2.0e9f ? 2000000000 : static_cast<int32_t>(seconds);
}

bool JoinFlag(uint32_t flag) {
    return gIOruStateMgr->IsModeFlagSet(flag);
}

// Uses up the caller's reference whether or not there is a manager to post to, so the message must
// not be touched afterwards.
void JoinPostToLocalPlayer(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

// Like JoinPostToLocalPlayer, this gives up the caller's reference on both paths.
void JoinPostToPlayers(KvGameMessage* message) {
    message->SetRecipientsMode1(kJoinServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kJoinServerGroup, message, 0);
    }
    message->RemoveRef();
}

bool JoinMissionLoaded() {
    const MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    return mission && mission->mLoaded;
}

const OruGameInfo* JoinGameInfo() {
    return gIOruStateMgr->GetOruGameInfo();
}

// The slot a 300 or 302 names; false (logged) for a sender other than the server, or no slot.
bool JoinServerSays(KvGameMessage* message, const char* handler, int8_t* slot) {
    // The sender is checked before the parameters are looked at. On failure the slot is not
    // written, so callers must test the result before using it.
    if (message->GetSender() != KvGroupOwner(kJoinServerGroup)) {
        KvLog("MPPCClientJoin::", handler, " - Only server should send this");
        return false;
    }
    const std::string origin = std::string("MPPCClientJoin::") + handler;
    if (!KvHasParams(message, {kClassId_KvChar}, origin.c_str())) {
        return false;
    }
    *slot = message->GetParam(0)->GetChar();
    return true;
}

void JoinSetFirstColor(KvComponent* component, uint32_t reference) {
    if (component && !component->GetColorList().empty()) {
        component->SetColorListEntry(0, reference);
    }
}

} // namespace

MPPCClientJoin::~MPPCClientJoin() {
    // Removes the handlers that hold a pointer to this object before it goes away. Called from a
    // destructor, this resolves to the version of this class.
    UnregisterHandlers();
}

void MPPCClientJoin::RegisterHandlers() {
    UIScreen::RegisterHandlers();
    // A second call must not add a second pair of handlers. With no manager the flag stays 0, so a
    // later call can still register them.
    if (mRegistered || !gKvGameMessageMgr) {
        return;
    }
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_AccessAssigned,
        new KvGameMessageHandler<MPPCClientJoin>(this, &MPPCClientJoin::HandleGiveServerAccess), 0, 1);
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_ServerAccessAssigned,
        new KvGameMessageHandler<MPPCClientJoin>(this, &MPPCClientJoin::HandleTakeServerAccess), 0, 1);
    mRegistered = 1;
}

void MPPCClientJoin::UnregisterHandlers() {
    if (mRegistered && gKvGameMessageMgr) {
        gKvGameMessageMgr->UnregisterProcessor(kMsgID_AccessAssigned, this);
        gKvGameMessageMgr->UnregisterProcessor(kMsgID_ServerAccessAssigned, this);
    }
    mRegistered = 0;
    UIScreen::UnregisterHandlers();
}

void MPPCClientJoin::CreateGraphics() {
    UIScreen::CreateGraphics();
    KvComponent* info = FindChild(u"SERVERINFO");
    mServerInfo = info ? info->AsContainer() : nullptr;
    // Reset before the early return, so that a layout without SERVERINFO does not leave list
    // pointers from an earlier call.
    mAssigned = nullptr;
    mUnassigned = nullptr;
    if (!mServerInfo) {
        return;
    }
    mAssigned = dynamic_cast<UISelector*>(mServerInfo->FindChildPath(u"ASBOX", u"ASLIST"));
    mUnassigned = dynamic_cast<UISelector*>(mServerInfo->FindChildPath(u"UNBOX", u"UNLIST"));
    const struct {
        UISelector* mList;
        const char* mFirstSlot;
    } lists[] = {{mAssigned, "ASP0"}, {mUnassigned, "UNP0"}};
    for (const auto& list : lists) {
        if (list.mList) {
            list.mList->mPageOffset = 0;
            list.mList->mCursor = 0;
            list.mList->SetFirstSlotName(KvWString(list.mFirstSlot));
        }
    }
    // Any of these may be null, which the refresh tolerates. They are used only after mServerInfo
    // has been checked, so they need no reset when it is missing.
    mNameColumn = mServerInfo->FindChild(u"SERVERS0");
    mPingColumn = mServerInfo->FindChild(u"PINGS0");
    mModeColumn = mServerInfo->FindChild(u"GAMETYPES0");
    mPlayersColumn = mServerInfo->FindChild(u"PLAYERS0");
    mStatusColumn = mServerInfo->FindChild(u"STATUS0");
    mModColumn = mServerInfo->FindChild(u"MOD0");
}

void MPPCClientJoin::Draw() {
    UIScreen::Draw();
    // Counts real frame time, and without a clock it adds nothing, so no timed refresh happens.
    // The timer restarts from zero and drops any overshoot.
    mRefreshTimer += gKvClock ? gKvClock->GetRealFrameTime() : 0.0f;
    if (mRefreshTimer > kRefreshSeconds) {
        Refresh();
        mRefreshTimer = 0.0f;
    }
}

void MPPCClientJoin::SetVisible(bool show) {
    UIScreen::SetVisible(show);
    if (!show) {
        return;
    }
    // Both have to be cleared before the refresh below, which reads them to work out the elapsed
    // time and then stores the current phase.
    mElapsedBase = 0;
    mPreviousPhase = 0;
    Refresh();
    if (KvComponent* chat = FindChild(u"CHATBOX"); chat && chat->AsContainer()) {
        // Clicks the chat's edit control on the player's behalf as the screen opens.
        if (KvComponent* edit = chat->AsContainer()->FindChild(u"EDIT")) {
            chat->AsContainer()->ClickChild(edit);
        }
    }
    const OruGameInfo* info = JoinGameInfo();
    if (auto* edit = dynamic_cast<UITextComponent*>(FindChild(u"EDITSERVER"))) {
        // Offered only where the game info marks a dedicated server and this machine owns the
        // server group. That is a separate test from the auto-serve flag used further down.
        const bool shown = info && info->mDedicatedServer && KvOwnsGroup(kJoinServerGroup);
        edit->SetVisible(shown);
        if (shown) {
            const bool playing = gIOruStateMgr->IsMissionPlaying();
            edit->SetText(JoinText(playing ? kJoinEditPlaying : kJoinEditLobby));
        }
    }
    const bool dedicated = JoinFlag(kStateFlag_AutoServe);
    JoinSetText(FindChild(u"TITLE_TEXT_2"), JoinText(dedicated ? kJoinDedicatedTitle : kJoinTitle));
    JoinSetText(FindChild(u"BACK"), JoinText(dedicated ? kJoinQuit : kJoinBack));
    // mServerStarted limits the start to once per screen object, however often the screen is shown
    // again.
    if (dedicated && !mServerStarted) {
        StartDedicatedServer();
    }
}

// The length is measured after widening, so the limit applies to the wide text and not to the
// bytes received.
KvWString MPPCClientJoin::PeerText(const KvString& text, int32_t length) {
    const KvWString wide(text);
    if (wide.Length() <= length) {
        return wide;
    }
    KvWString cut;
    return wide.Left(length, cut);
}

void MPPCClientJoin::StartDedicatedServer() {
    // Set before the scripts run, so that showing the screen again while they run cannot start
    // them twice.
    mServerStarted = 1;
    RunServerScripts();
    const std::string ready = gIOruNetworkMgr->DescribeServer();
    if (!ready.empty()) {
        KvLog(ready.c_str());
    }
}

void MPPCClientJoin::RunServerScripts() {
    const bool named = JoinFlag(kStateFlag_ServerScript);
    KvFileName script = named ? gIOruStateMgr->GetServerScriptFileName() : KvFileName("current.but");
    gIOruDisplayMgr->LoadServerScript(script);
    // The server holds the settings while its script applies them.
    KvGameMessage* take = KvGameMessage::Create(kMsgID_AccessGranted);
    take->AddParam(KvChar::CreateWith(KvLocalPlayerSlot()));
    JoinPostToPlayers(take);
    gIOruDisplayMgr->AnnounceServerScript(true);
    // Judged by the loaded mission and not by the script call itself: if the first script left no
    // mission loaded, the fallback is loaded and announced, and the settings are then committed.
    if (!JoinMissionLoaded()) {
        KvFileName fallback("default.ass");
        gIOruDisplayMgr->LoadServerScript(fallback);
        gIOruDisplayMgr->AnnounceServerScript(true);
        KvGameMessage* committed = KvGameMessage::Create(kMsgID_SettingsCommitted);
        committed->SetRecipientsMode2(kJoinServerGroup);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(committed, 0);
        }
        // Reached only when a script named by the state manager led to a loaded mission by itself,
        // without the fallback.
        committed->RemoveRef();
    } else if (named) {
        gIOruDisplayMgr->SetScriptLoaded(true);
    }
    // Ends the hold begun by the access message above. Both paths have to come through here, or
    // the settings would stay held by this slot.
    JoinPostToPlayers(KvGameMessage::Create(kMsgID_ServerAccessReleased));
}

void MPPCClientJoin::Refresh() {
    RefreshServerInfo();
    RefreshPlayerLists();
}

// Negative input counts as zero. 3725 seconds gives "1:02:05", while 125 gives "02:05", because
// the hours appear only when there are some.
KvWString MPPCClientJoin::FormatTime(int32_t seconds) {
    const int32_t t = seconds > 0 ? seconds : 0;
    const int32_t h = t / 60 / 60;
    const int32_t m = (t / 60) % 60;
    const int32_t s = t % 60;
    char text[32];
    if (h > 0) {
        std::snprintf(text, sizeof(text), "%d:%02d:%02d", h, m, s);
    } else {
        std::snprintf(text, sizeof(text), "%02d:%02d", m, s);
    }
    return KvWString(text);
}

// Turns a list of mod folders into readable names. "\mods\a;\mods\b;" first loses its leading
// folder and becomes "a;\mods\b;", then "a, b;", and ends as "a, b". An entry without the folder
// prefix stops the loop, and the rest of the list stays as it was.
KvWString MPPCClientJoin::ModText(const KvString& list) {
    const KvWString wide = JoinPeerText(list, kModListLength);
    // The string constructor must not be given a null pointer, so a text without units is read as
    // empty.
    std::u16string l(wide.Units() ? wide.Units() : u"");
    static const std::u16string kFolder = u"\\mods\\";
    // Every step looks only within the list's own length, and each one shortens it.
    size_t p = 0;
    while (p + kFolder.size() <= l.size() && l.compare(p, kFolder.size(), kFolder) == 0) {
        if (p == 0) {
            l.erase(0, kFolder.size());
        } else {
            // Here p is just past a semicolon, so cutting at p - 1 drops that semicolon and the
            // comma takes its place.
            l = l.substr(0, p - 1) + u", " + l.substr(p + kFolder.size());
        }
        if (const size_t semicolon = l.find(u';', p); semicolon != std::u16string::npos) {
            // Moves on to the start of the next entry. With no semicolon left, p stays and the
            // loop condition decides.
            p = semicolon + 1;
        }
    }
    if (!l.empty() && l.back() == u';') {
        l.pop_back();
    }
    if (l.size() > static_cast<size_t>(kModTextLength)) {
        l.resize(static_cast<size_t>(kModTextLength));
    }
    return KvWString::KvWStringUnits(l.c_str());
}

void MPPCClientJoin::RefreshServerInfo() {
    const OruGameInfo* r = JoinGameInfo();
    if (!r || !mServerInfo) {
        return;
    }
    KvWString motd = JoinText(kJoinMotd);
    motd += JoinPeerText(r->mHostMessage, kMessageOfTheDayLength);
    JoinSetText(mServerInfo->FindChild(u"MOTDTEXT"), motd);

    KvWString name;
    const KvStrMgr* strings = GetStrMgr();
    const auto missionId = static_cast<uint32_t>(r->mMissionNameId);
    // An id of -1, or one the string table lacks, falls back to the map name in the game info.
    if (missionId != 0xFFFFFFFFu && strings && strings->HasString(missionId)) {
        strings->GetString(name, missionId);
    } else {
        name = KvWString(r->mMapName);
    }
    name.MakeUpper();
    KvWString mission = JoinText(kJoinMission);
    mission += name;
    JoinSetText(mServerInfo->FindChild(u"MAPNAME1"), mission);

    KvWString type = JoinText(kJoinGameType);
    type += gOruRulesMgr ? gOruRulesMgr->GetGameTypeName() : JoinText(kJoinNoGameType);
    JoinSetText(mServerInfo->FindChild(u"MAPNAME0"), type);

    const int32_t phase = r->mServerStatus;
    JoinSetText(mStatusColumn,
                JoinText(phase >= 1 && phase <= 4 ? kJoinStatusFirst + static_cast<uint32_t>(phase - 1)
                                                  : kJoinStatusOther));

    int32_t e = JoinWholeSeconds(r->mElapsedGameTime);
    // On the first refresh that sees the change from playing to restarted, the time so far becomes
    // the base and zero is shown. If that happens at 600 seconds, a later 645 shows as "00:45". If
    // the screen opened after the change, the base is 0 and the full time is shown. FormatTime
    // turns a negative difference into zero.
    if (phase == kPhaseRestarted) {
        if (mPreviousPhase == kPhasePlaying) {
            mElapsedBase = e;
            e = 0;
        } else {
            e -= mElapsedBase;
        }
    }
    KvWString elapsed = JoinText(kJoinElapsed);
    elapsed += FormatTime(e);
    JoinSetText(mServerInfo->FindChild(u"MAPNAME2"), elapsed);
    const int32_t limit = JoinWholeSeconds(r->mGameTimeLimit);
    KvWString remaining = JoinText(kJoinRemaining);
    // A remainder is shown only while playing and below the limit: a limit of 1800 with 600
    // elapsed gives "20:00". No limit, or one already reached, gives the dashes.
    remaining += phase == kPhasePlaying && limit > e ? FormatTime(limit - e) : KvWString("--:--:--");
    JoinSetText(mServerInfo->FindChild(u"MAPNAME3"), remaining);
    // Stored last, because the elapsed time above needs the phase of the refresh before.
    mPreviousPhase = phase;

    JoinSetText(mNameColumn, JoinPeerText(r->mGameName, kServerNameLength));
    JoinSetText(mPingColumn, KvWString("---"));
    // The three lobby configurations have texts; another value would read a text of another use.
    if (auto* mode = dynamic_cast<UITextComponent*>(mModeColumn)) {
        // Configuration 5, for example, would reach entry 305, the label of the message of the
        // day.
        if (r->mLobbyConfig >= 2 && r->mLobbyConfig <= 4) {
            mode->SetTextId((38u << 20) | (kJoinModes + static_cast<uint32_t>(r->mLobbyConfig)));
        } else {
            mode->SetText(KvWString(""));
        }
    }
    const std::string players = std::to_string(r->mNumPlayers) + "/" + std::to_string(r->mMaxPlayers);
    JoinSetText(mPlayersColumn, KvWString(players.c_str()));
    if (KvComponent* icon = mServerInfo->FindChild(u"PWRDICON0")) {
        icon->SetVisible(r->mPlayerPasswordRequired);
    }
    JoinSetText(mModColumn, r->mActiveMod.Length() > 0 ? ModText(r->mActiveMod) : KvWString(""));
}

// Rebuilds both lists from the slots, so nothing needs tracking when players join, leave or change
// sides. It needs both lists, and with either one missing it changes neither.
void MPPCClientJoin::RefreshPlayerLists() {
    if (!mAssigned || !mUnassigned) {
        return;
    }
    mAssigned->ClearItems();
    mUnassigned->ClearItems();
    const OruGameInfo* r = JoinGameInfo();
    const bool dedicated = r && r->mDedicatedServer;
    const int8_t server = KvGroupOwner(kJoinServerGroup);
    const int32_t highest = gIOruNetworkMgr->GetHighestOccupiedSlot();
    // The highest slot is included, and slots without a player are skipped. On a dedicated server
    // the entry of the group's owner is left out too, since it is the server and not somebody
    // playing.
    for (int32_t slot = 0; slot <= highest; ++slot) {
        const KvPlayerInfo* player = gIOruNetworkMgr->GetSlotPlayerInfo(slot);
        if (!player || (dedicated && player->mSystemId == server)) {
            continue;
        }
        const auto* oru = dynamic_cast<const OruPlayerInfo*>(player);
        // A record that is not an OruPlayerInfo has no assigned flag to read and is listed as
        // unassigned.
        UISelector* list = oru && oru->mAssigned ? mAssigned : mUnassigned;
        list->AddItem(JoinPeerText(player->mUserName, kPlayerNameLength));
    }
    for (UISelector* list : {mUnassigned, mAssigned}) {
        list->Refresh();
        list->UpdateButtons();
    }
}

// Acts on activated controls by name; other messages, and controls not named here, go on to
// UIScreen.
void MPPCClientJoin::ProcessMessage(KvGameMessage* message) {
    const KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"BACK")) {
        // An auto-serving machine has no menu to go back to from here, so the button asks the
        // local player's side to quit.
        if (JoinFlag(kStateFlag_AutoServe)) {
            KvGameMessage* quit = KvGameMessage::Create(kMsgID_QuitGame);
            quit->AddBool(true);
            JoinPostToLocalPlayer(quit);
        } else {
            Back();
        }
    } else if (name.EqualsUnits(u"NO")) {
        return;
    } else if (name.EqualsUnits(u"YES")) {
        // The present holder's access is released first and only then is access requested. The
        // holder is read at this moment, not remembered from when the question was asked.
        const OruGameInfo* r = JoinGameInfo();
        if (gOruRulesMgr && r) {
            gOruRulesMgr->ReleaseServerAccess(r->mServerAccessHolder, kJoinTakeOverReason);
        }
        KvGameMessage* request = KvGameMessage::Create(kJoinServerAccessRequest);
        request->SetRecipientsMode0(kJoinServerGroup);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(kJoinServerGroup, request, 0);
        }
        request->RemoveRef();
    } else if (name.EqualsUnits(u"EDITSERVER")) {
        const OruGameInfo* r = JoinGameInfo();
        // With no game info the -1 becomes 255, so a missing record counts as nobody holding
        // access.
        const auto holder = static_cast<uint8_t>(r ? r->mServerAccessHolder : -1);
        // Three cases in order: during a mission the setup opens in information mode; with access
        // held, the player is asked about taking over; with access free, it is requested at once,
        // but only in game mode 2.
        if (gIOruStateMgr->IsMissionPlaying()) {
            KvContainer* root = GetParent();
            if (auto* setup =
                    root ? dynamic_cast<MPPCServerSetup*>(root->FindChild(u"MULTI_SERVER_SETUP")) : nullptr) {
                // Set before the setup screen is opened below, so that it opens already in this
                // mode.
                setup->SetInformationMode();
            }
            CloseSelf();
            OpenScreenA("MULTI_SERVER_SETUP", true);
        } else if (holder != kJoinNobodyHolds) {
            KvContainer* root = GetParent();
            if (auto* dialog =
                    root ? dynamic_cast<UIDialogBox*>(root->FindChild(u"DIALOG_YESNO")) : nullptr) {
                const KvPlayerInfo* owner = gIOruNetworkMgr->FindPlayerInfo(static_cast<int8_t>(holder));
                KvWString question = JoinText(kJoinTakeOverQuestion);
                // A holder whose player record cannot be found leaves the question without a name.
                question += owner ? JoinPeerText(owner->mUserName, kPlayerNameLength) : KvWString("");
                dialog->SetTexts(question, JoinText(kJoinTakeOverNote), KvWString(""));
                OpenScreen(dialog->GetName(), true);
            }
        } else if (gIOruStateMgr->IsGameMode2()) {
            KvGameMessage* request = KvGameMessage::Create(kJoinServerAccessRequest);
            request->SetRecipientsMode2(kJoinServerGroup);
            if (gKvGameMessageMgr) {
                gKvGameMessageMgr->Post(request, 0);
            }
            request->RemoveRef();
        }
    } else {
        UIScreen::ProcessMessage(message);
    }
}

void MPPCClientJoin::Back() {
    // The BACK branch already tests this flag; repeating it here covers calls that do not come
    // through that branch.
    if (JoinFlag(kStateFlag_AutoServe)) {
        return;
    }
    KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
    // Keeps the top and bottom bytes of the state and replaces the two in the middle: 0x12345678
    // becomes 0x12010F78.
    request->AddULong((gIOruStateMgr->GetState() & 0xFF0000FFu) | 0x00010F00u);
    JoinPostToLocalPlayer(request);
    JoinPostToLocalPlayer(KvGameMessage::Create(kMsgID_ReturnedToShell));
    JoinPostToLocalPlayer(KvGameMessage::Create(kMsgID_Disconnect));
    if (gOruUIMgr) {
        gOruUIMgr->ClearMessageLines();
    }
    CloseSelf();
    OpenScreenA("MULTI_SETUP", true);
}

// Acts only while the screen is visible. If access went to this player, the screen gives way to
// the server setup; if it went to another slot, the group's owner gets the first colour of
// EDITSERVER changed to 0.
void MPPCClientJoin::HandleGiveServerAccess(KvGameMessage* message) {
    int8_t slot = 0;
    if (!JoinServerSays(message, "HandleGiveServerAccess", &slot) || !HasState(kVisible)) {
        return;
    }
    if (slot == KvLocalPlayerSlot()) {
        CloseSelf();
        OpenScreenA("MULTI_SERVER_SETUP", true);
    } else if (KvOwnsGroup(kJoinServerGroup)) {
        JoinSetFirstColor(FindChild(u"EDITSERVER"), 0);
    }
}

// Gives EDITSERVER colour reference 3 when the slot named is another player's. Unlike
// HandleGiveServerAccess it does not ask for visibility, so the colour is also updated while the
// screen is hidden.
void MPPCClientJoin::HandleTakeServerAccess(KvGameMessage* message) {
    int8_t slot = 0;
    if (JoinServerSays(message, "HandleTakeServerAccess", &slot) && slot != KvLocalPlayerSlot()) {
        JoinSetFirstColor(FindChild(u"EDITSERVER"), 3);
    }
}
