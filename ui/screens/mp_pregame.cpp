/*
 * Drives the multiplayer lobby before a mission: the roster, the map and briefing pages, a soldier
 * figure, chat, kick votes and the server's launch button. CreateGraphics looks the controls up by
 * name and caches them, and the other methods tolerate a missing control by testing the cached
 * pointer. Clicks arrive in ProcessMessage and either change this screen or go to the server as
 * requests, while game messages arrive through the handlers bound in a table between
 * RegisterHandlers and UnregisterHandlers. SetVisible resets and refills the screen on the change
 * from hidden to shown; after that Draw refreshes it on a timer and PreDraw rebuilds the roster
 * once a handler has marked it changed.
 */
#include "ui/screens/mp_pregame.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "state/rules/rules_mgr.h"
#include "ui/controls/chat_box.h"
#include "ui/controls/image_box.h"
#include "ui/controls/pager.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/managers/ui_human.h"
#include "ui/managers/ui_scene_view.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/mission_stats.h"
#include "ui/screens/mp_server_setup.h"

namespace {

// Addresses the server in three ways here: as the recipient group of requests, as the group whose
// ownership makes this machine the server, and as the group whose owner must have sent a launch
// announcement.
constexpr uint8_t kPregameServerGroup = 1;
// The menu soldier the pregame shows.
constexpr const char* kPregameSoldier = "UI_Soldier";
// Posted by CommitName with two parameters in this order: the local player slot as a char, then
// the new name as a string.
constexpr uint16_t kPregamePlayerNameRequest = 315;

// Pairs a message id with the member that handles it. Registering and unregistering both walk the
// one table of these, so an entry added there is also taken out again without further code.
struct PregameBinding {
    uint16_t id;
    void (MPPCPregame::*handler)(KvGameMessage*);
};

// The lobby's settings changed, the data synch around a join, the mission's start, server
// access and kick votes, the soldier and kit assigned, the launch flag, the server's whole
// record, and the joins and leaves the player list follows.
constexpr PregameBinding kPregameBindings[] = {
    {kMsgID_GameInfoChanged, &MPPCPregame::HandleSettingsChanged},
    {kMsgID_SynchEnd, &MPPCPregame::HandleDataSynchDone},
    {kMsgID_SynchBegin, &MPPCPregame::HandleDataSynchStart},
    {kMsgID_MissionStarts, &MPPCPregame::HandleSendSelection},
    {kMsgID_AccessAssigned, &MPPCPregame::HandleGiveServerAccess},
    {kMsgID_ServerAccessAssigned, &MPPCPregame::HandleTakeServerAccess},
    {kMsgID_AccessRefused, &MPPCPregame::HandleRefuseServerAccess},
    {kMsgID_KickPlayer, &MPPCPregame::HandleKickPlayer},
    {kMsgID_KickVoteStart, &MPPCPregame::HandleActivateVoteToKickPlayer},
    {kMsgID_KickVoteStop, &MPPCPregame::HandleDeactivateVoteToKickPlayer},
    {kMsgID_KitAssignment, &MPPCPregame::HandleKitAssigned},
    {kMsgID_ActorAssignment, &MPPCPregame::HandleActorAssigned},
    {kMsgID_StartCountdown, &MPPCPregame::HandleLaunchState},
    {259, &MPPCPregame::HandleLobbyRecord},
    {kMsgID_PlayerJoinedGroup, &MPPCPregame::HandlePlayersChanged},
    {kMsgID_PlayerLeftGroup, &MPPCPregame::HandlePlayersChanged},
    {kMsgID_PlayerLeft, &MPPCPregame::HandlePlayersChanged},
};

// Needs the state manager to exist, as the rest of the screen does; it is used without a null
// test, unlike the message, rules and UI data managers.
bool PregameFlag(uint32_t flag) {
    return gIOruStateMgr->IsModeFlagSet(flag);
}

// Gives null for a null parent, an absent child or a child that is no container, so lookups can be
// chained: without a ROSTERBOX, the search for SOLDIER_VIEW inside it gives null as well.
KvContainer* PregameBox(KvContainer* parent, const char16_t* name) {
    KvComponent* child = parent ? parent->FindChild(name) : nullptr;
    return child ? child->AsContainer() : nullptr;
}

// The same null-tolerant lookup for a control that need not be a container. Callers still have to
// test the result.
KvComponent* PregameChild(KvContainer* parent, const char16_t* name) {
    return parent ? parent->FindChild(name) : nullptr;
}

// Without a string manager the text stays empty, so a dialog then opens with a blank line instead
// of failing.
KvWString PregameText(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

// Uses up the caller's reference: it is released whether or not there was a manager to post
// through, so the message must not be touched after this call. The recipients have to be set
// before the post.
void PregamePostToServer(KvGameMessage* message) {
    message->SetRecipientsMode2(kPregameServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

// Asks who owns the server group at this moment, not the server mode flag that SetVisible tests
// before starting a command line server.
bool PregameIsServer() {
    return KvOwnsGroup(kPregameServerGroup);
}

// A control that is missing or holds no text is passed over, because the cast gives null for both.
void PregameSetLabel(KvComponent* control, uint32_t id) {
    if (auto* text = dynamic_cast<UITextComponent*>(control)) {
        text->SetTextId(id);
    }
}

} // namespace

// The handlers hold a pointer to this screen, so they have to be gone before the object is. Calls
// made from a destructor reach this class's own versions, even if a derived class overrides them.
MPPCPregame::~MPPCPregame() {
    ReleaseSoldier();
    UnregisterHandlers();
}

// Destroys the figure itself, where hiding the screen merely forgets the pointer. After a hide the
// pointer is null, so this leaves the figure that the UI data manager still keeps.
void MPPCPregame::ReleaseSoldier() {
    if (mSoldierModel && gOruUIDataMgr) {
        gOruUIDataMgr->DestroyHuman(mSoldierModel);
    }
    mSoldierModel = nullptr;
}

void MPPCPregame::ReleaseGraphics() {
    ReleaseSoldier();
    UIScreen::ReleaseGraphics();
}

// Looks the figure up by name before creating one, since a hidden screen leaves its figure with
// the manager. Creating without looking would ignore the one already kept there.
void MPPCPregame::RestoreGraphics() {
    UIScreen::RestoreGraphics();
    if (!gOruUIDataMgr) {
        return;
    }
    const KvString name(kPregameSoldier);
    mSoldierModel = gOruUIDataMgr->FindHuman(name);
    mSoldierModel = mSoldierModel ? mSoldierModel : gOruUIDataMgr->CreateHuman(name);
    // Standing still: a figure that changes its idles at random would not show the kit steadily.
    mSoldierModel->SetPose(0);
}

// Repeated calls bind the handlers once, guarded by mRegistered. Under the auto-serve flag none
// are bound and mRegistered stays 0, so the lobby then reacts to no message of the table; the base
// class registers its own in either case.
void MPPCPregame::RegisterHandlers() {
    UIScreen::RegisterHandlers();
    if (mRegistered || !gKvGameMessageMgr || PregameFlag(kStateFlag_AutoServe)) {
        return;
    }
    for (const PregameBinding& binding : kPregameBindings) {
        gKvGameMessageMgr->RegisterProcessor(
            binding.id, new KvGameMessageHandler<MPPCPregame>(this, binding.handler), 0, 1);
    }
    mRegistered = 1;
}

// Takes the handlers out by id and owner, then lets the base class do the same. The flag is
// cleared even when the message manager is already gone, so a later RegisterHandlers starts
// afresh.
void MPPCPregame::UnregisterHandlers() {
    if (mRegistered && gKvGameMessageMgr) {
        for (const PregameBinding& binding : kPregameBindings) {
            gKvGameMessageMgr->UnregisterProcessor(binding.id, this);
        }
    }
    mRegistered = 0;
    UIScreen::UnregisterHandlers();
}

// Caches the controls from the outside in, as the inner lookups use the boxes found before them.
// The tabs are clicked last, because their handlers work on those cached pointers.
void MPPCPregame::CreateGraphics() {
    UIScreen::CreateGraphics();
    mRosterBox = PregameBox(this, u"ROSTERBOX");
    mSoldierView = PregameBox(mRosterBox, u"SOLDIER_VIEW");
    mRosterView = PregameBox(mRosterBox, u"ROSTER_VIEW");
    mInfoBox = PregameBox(this, u"INFOBOX");
    mMapShots = dynamic_cast<UIImageBox*>(PregameChild(mInfoBox, u"MAP_SHOTS"));
    mChatBox = PregameBox(this, u"CHATBOX");
    mPlayerHighlight = PregameChild(mRosterView, u"PLRHI");
    // The rows are taken by position: kRosterRows consecutive children starting at PLAYERS0. If
    // that is child 5, row 2 is child 7. Another control placed between the rows in the layout
    // would shift the later ones, and one that is no text button leaves its row null.
    const int32_t firstRow = mRosterView ? mRosterView->IndexOfChild(u"PLAYERS0") : -1;
    for (int32_t i = 0; i < kRosterRows; ++i) {
        mPlayerRows[i] =
            firstRow < 0 ? nullptr : dynamic_cast<UITextButton*>(mRosterView->GetChild(firstRow + i));
        mRowFree[i] = 1;
    }
    mMapInfoView = PregameBox(mInfoBox, u"MAP_INFO_VIEW");
    mBriefingView = PregameBox(mInfoBox, u"BRIEFING_VIEW");
    KvContainer* briefing = PregameBox(mBriefingView, u"BRIEFINGBOX");
    mBriefingText = dynamic_cast<UITextBox*>(PregameChild(briefing, u"TEXT"));
    mBriefingPrev = PregameChild(briefing, u"PREV");
    mBriefingNext = PregameChild(briefing, u"NEXT");
    mCountdownText = FindChild(u"SUB2");
    mPlayerList = dynamic_cast<UIPager*>(PregameChild(mRosterView, u"UNASSIGNED_LIST"));
    if (mPlayerList) {
        mPlayerList->SetFirstSlotName(KvWString("PLAYER_0"));
    }
    // The server setup screen is a sibling of this one, so it is sought in the parent and has to
    // be there already; otherwise the pointer stays null and its uses are skipped.
    KvContainer* root = GetParent();
    mServerSetupScreen =
        root ? dynamic_cast<MPPCServerSetup*>(root->FindChild(u"MULTI_SERVER_SETUP")) : nullptr;
    // These three keep the index of the first control of a run, or -1 when the view or that
    // control is missing, so -1 must be ruled out before counting on from them.
    mFirstGhostRow = mRosterView ? mRosterView->IndexOfChild(u"GHOST0") : -1;
    mFirstTab = mRosterView ? mRosterView->IndexOfChild(u"TAB_INPUT1") : -1;
    mFirstObjective = mMapInfoView ? mMapInfoView->IndexOfChild(u"OBJ_TEXT0") : -1;
    // Both information pages have a READY and a READYTXT of the same names, so they are sought
    // page by page: index 0 is the map page, index 1 the briefing page.
    KvContainer* pages[2] = {mMapInfoView, mBriefingView};
    for (int32_t p = 0; p < 2; ++p) {
        mReady[p] = PregameChild(pages[p], u"READY");
        mReadyText[p] = PregameChild(pages[p], u"READYTXT");
    }
    const char16_t* const items[kKitItemsShown][2] = {{u"PRIMARY", u"PRIMARYAMMO"},
                                                      {u"SECONDARY", u"SECONDARYAMMO"},
                                                      {u"ITEM1", u"ITEM1AMMO"},
                                                      {u"ITEM2", u"ITEM2AMMO"}};
    for (int32_t i = 0; i < kKitItemsShown; ++i) {
        mItemNames[i] = PregameChild(mSoldierView, items[i][0]);
        mItemAmmo[i] = PregameChild(mSoldierView, items[i][1]);
    }
    mKitNumber = PregameChild(mSoldierView, u"KITNUMBER");
    mKitWeapon1 = PregameChild(mSoldierView, u"KITWEAPON1");
    mKitWeapon2 = PregameChild(mSoldierView, u"KITWEAPON2");
    mSoldierName = PregameChild(mSoldierView, u"SOLDIERNUMBER");
    mNameEdit = PregameChild(mSoldierView, u"NAME");
    if (auto* name = dynamic_cast<UITextField*>(mNameEdit)) {
        // Limits what can be typed; CommitName itself does not check the length again.
        name->SetMaxLength(kNameTypedLength);
    }
    // The tabs' handlers set the pages up as a click on them would.
    if (FindChild(u"ROSTERTAB0")) {
        ClickComponent(u"ROSTERTAB0");
    }
    if (FindChild(u"INFOTAB0")) {
        ClickComponent(u"INFOTAB0");
    }
    if (mRosterView && mRosterView->FindChild(u"TAB_INPUT1")) {
        mRosterView->ClickComponent(u"TAB_INPUT1");
    }
}

// Reading the notice also clears it, so a second call without a new notice in between gives false.
bool MPPCPregame::TakeKickNotice() {
    const bool pending = mKickNoticeOpen != 0;
    mKickNoticeOpen = 0;
    return pending;
}

// Hiding just clears the map image and drops the figure's pointer. The full reset runs only when
// the screen was hidden before, so showing it again while it is up does not throw away the list
// position or the chat text being typed.
void MPPCPregame::SetVisible(bool on) {
    const bool wasShown = HasState(kVisible);
    UIScreen::SetVisible(on);
    if (mMapShots) {
        mMapShots->ClearImage();
    }
    if (!on) {
        // The figure stays with the UI data manager under its name, for the next showing.
        mSoldierModel = nullptr;
        return;
    }
    if (wasShown) {
        return;
    }
    mKickNoticeOpen = 0;
    if (gKvRootContainer && gKvRootContainer->IsScreenOpen(u"MPAFTER_ACTION")) {
        CloseScreenA("MPAFTER_ACTION");
    }
    // The last mission's replay is saved from its own statistics or not at all.
    if (auto* stats = dynamic_cast<MPPCMissionStats*>(
            gKvRootContainer ? gKvRootContainer->FindChildA("MPAFTER_ACTION") : nullptr)) {
        stats->ClearReplaySaveAllowed();
    }
    // Comes before the refreshes below, so that they see the state after the server's scripts have
    // run.
    if (PregameFlag(kStateFlag_Server) && !mServerStarted) {
        StartCommandLineServer();
    }
    // The pager's offset and the offset last drawn go back to 0 together; were they to differ, the
    // next Draw would take it for a scroll and show the list again.
    mShownListTop = 0;
    if (mPlayerList) {
        mPlayerList->mPageOffset = 0;
        mPlayerList->mCursor = 0;
    }
    // The soldier is seen through the view's small preset.
    if (UISceneView* view = gOruUIDataMgr ? gOruUIDataMgr->GetSceneView() : nullptr) {
        view->mSmallView = 1;
        view->SetCameraPreset();
    }
    // This is the first setting only: RefreshLobby at the end of this method hides the button on
    // the server again while no player other than observers is present.
    if (KvComponent* launch = FindChild(u"CONTINUE")) {
        launch->SetVisible(PregameIsServer());
        PregameSetLabel(launch, kLaunchLabel);
    }
    TakeStoredChoice();
    if (mChatBox) {
        UIScreen::SetControlText(mChatBox->FindChild(u"EDIT"), KvWString());
    }
    FocusChat();
    RefreshAll();
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    const KvString& name = options ? options->mPlayerName : KvString();
    SetControlText(mNameEdit, MPPCClientJoin::PeerText(name, MPPCClientJoin::kPlayerNameLength));
    ShowSoldier();
    RefreshLobby();
}

// The flag is set before the scripts run, so they run at most once for this screen object, even if
// the scripts cause the screen to be shown again.
void MPPCPregame::StartCommandLineServer() {
    mServerStarted = 1;
    MPPCClientJoin::RunServerScripts();
}

// Clicks the chat's edit field as the player would, so typing goes to the chat. Used on showing
// the screen and after a name was entered.
void MPPCPregame::FocusChat() {
    if (KvComponent* edit = mChatBox ? mChatBox->FindChild(u"EDIT") : nullptr) {
        mChatBox->ClickChild(edit);
    }
}

// Joins and leaves only set a flag, so several of them between two frames cost one roster rebuild.
// The flag is cleared first, so a change reported during the rebuild is kept for the next frame.
void MPPCPregame::PreDraw() {
    if (mPlayersChanged) {
        mPlayersChanged = 0;
        RefreshRoster();
    }
    UIScreen::PreDraw();
}

// Besides drawing, this is the screen's clock: it counts real frame time, not game time, and does
// so only while the screen is visible.
void MPPCPregame::Draw() {
    UIScreen::Draw();
    if (!HasState(kVisible)) {
        return;
    }
    mRefreshTimer += gKvClock ? gKvClock->GetRealFrameTime() : 0.0f;
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    // The countdown text is updated in each frame, not on the refresh timer, so that it does not
    // lag behind by up to kRefreshSeconds.
    if (info && info->mAutoStart) {
        UpdateCountdown();
    }
    // A scroll is noticed by comparing the pager's offset with the one last drawn. With 0 drawn
    // and 4 now, the list is shown again at once without waiting for the timer; when the timer is
    // due in the same frame, the whole lobby refresh takes its place.
    const int32_t top = mPlayerList ? mPlayerList->mPageOffset : 0;
    if (mRefreshTimer > kRefreshSeconds) {
        RefreshLobby();
        mRefreshTimer = 0.0f;
    } else if (top != mShownListTop) {
        ShowPlayerList();
    }
    mShownListTop = top;
}

// Calls KvContainer's update directly and then turns the figure's bones, which needs the figure to
// be held, so nothing is aimed while the screen is hidden.
void MPPCPregame::Update() {
    KvContainer::Update();
    if (mSoldierModel) {
        mSoldierModel->UpdateBoneAim();
    }
}

// The children are updated over the 3D scene only when there is a shell scene and the soldier view
// is showing; on the other roster tab the argument is false.
void MPPCPregame::UpdateChildren() {
    UpdateChildrenOverScene(GetShellScene() && mSoldierView && mSoldierView->HasState(kVisible));
}

// The part of the refresh that is repeated on the timer. On the server the launch button appears
// only once there is a player who does not merely observe; on other machines its visibility is
// left alone here.
void MPPCPregame::RefreshLobby() {
    if (PregameIsServer()) {
        if (KvComponent* launch = FindChild(u"CONTINUE")) {
            launch->SetVisible(gOruRulesMgr && gOruRulesMgr->HasNonObserverPlayer());
        }
    }
    RefreshRoster();
    ShowPlatoonTab(mPlatoonTab);
}

// Brings everything that depends on the lobby's settings up to date, on showing the screen and
// whenever the settings change. The game record may be null, and each use of it then falls back to
// the setting being off.
void MPPCPregame::RefreshAll() {
    if (mServerSetupScreen) {
        mServerSetupScreen->StartCountdown();
    }
    ShowMissionInfo();
    ShowObjectives();
    ColourPlatoonTabs();
    ShowReadiness();
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    if (mCountdownText) {
        mCountdownText->SetVisible(info && info->mAutoStart);
    }
    KvComponent* observe = PregameChild(mRosterView, u"OBSERVE");
    const bool observers = info && info->mAllowObservers;
    // The button is enabled only if the lobby allows observers. Its selected look follows the
    // player's own record, and is left as it was while observers are not allowed.
    if (observe) {
        observe->SetState(kEnabled, observers);
        const OruPlayerInfo* own = gIOruStateMgr->GetOruPlayerInfo();
        if (observers) {
            observe->SetVariant(own && own->mObserver ? UITextComponent::kSelected
                                                      : UITextComponent::kNormal);
        }
    }
    // Mode 2 without a game type has no third fire team in platoon 1; rows 6 and 7 are never
    // asked for then, whatever the platoon, and row 8 stays as it is.
    const bool shortPlatoon =
        info && info->mLobbyConfig == 2 && !(gOruRulesMgr && gOruRulesMgr->HasGameType());
    // With lobby configuration 2, both rows are disabled if there is no game type or no rules
    // manager, and enabled if there is a game type. Any other configuration, or no game record,
    // enables them, which also undoes an earlier disabling.
    for (const int32_t row : {6, 7}) {
        if (mPlayerRows[row]) {
            mPlayerRows[row]->SetState(kEnabled, !shortPlatoon);
        }
    }
    // Looked up anew from the name in the game record, and null without a record, so a restriction
    // from earlier settings does not linger.
    mKitRestriction = info ? gIOruDataMgr->GetKitRestrictionByName(info->mKitRestriction) : nullptr;
    UpdateServerButton();
    if (KvComponent* kick = FindChild(u"REQUEST_KICK")) {
        PregameSetLabel(kick, info && info->mVoteKickActive ? kVoteRunningLabel : kKickLabel);
        kick->SetState(kEnabled, CanRequestKick());
    }
    ShowSoldier();
}

// Sorts messages in three steps: a finished text entry, a control that was activated, and the
// rest, which go to the base class. Activated controls are told apart by name, some by the whole
// name and numbered ones by its beginning; a name not known here goes to the base class too.
void MPPCPregame::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    if (message->GetId() == kMsgID_ComponentState) {
        int32_t code = 0;
        // Parameter 0 holds the code and parameter 1 the edit field. Other component states are
        // passed on, as the base class may need them.
        if (KvUIIntParam(message, 0, &code) && code == KvContainer::kEntryFinished) {
            CommitName(KvUIComponentParam(message, 1));
            return;
        }
        UIScreen::ProcessMessage(message);
        return;
    }
    // An activation without a component gives null here and so takes the base class's path as
    // well.
    KvComponent* control = message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"BACK")) {
        Back();
    } else if (name.EqualsUnits(u"CONTINUE")) {
        PressContinue();
    } else if (name.EqualsUnits(u"READY")) {
        RequestReady();
    } else if (name.EqualsUnits(u"REQUEST_KICK")) {
        PressRequestKick();
    } else if (NameStartsWith(name, u"KICK_")) {
        ChooseKickRow(*control);
    } else if (name.EqualsUnits(u"KICK")) {
        RequestKick();
    } else if (name.EqualsUnits(u"DONTKICK") || name.EqualsUnits(u"CANCELKICK")) {
        CloseKickDialog();
    } else if (name.EqualsUnits(u"OK")) {
        mKickNoticeOpen = 0;
    } else if (name.EqualsUnits(u"SERVER_INFO")) {
        OpenServerInfo();
    } else if (name.EqualsUnits(u"NO")) {
        AnswerDialog(false);
    } else if (name.EqualsUnits(u"YES")) {
        AnswerDialog(true);
    } else if (name.EqualsUnits(u"EDIT_SERVER")) {
        PressServerAccess();
    } else if (name.EqualsUnits(u"CANCEL")) {
        Back();
    } else if (name.EqualsUnits(u"LEFTSOLDIER")) {
        PreviousSoldier();
    } else if (name.EqualsUnits(u"RIGHTSOLDIER")) {
        NextSoldier();
    } else if (name.EqualsUnits(u"LEFTKIT")) {
        PreviousKit();
    } else if (name.EqualsUnits(u"RIGHTKIT")) {
        NextKit();
    } else if (NameStartsWith(name, u"ROSTERTAB")) {
        // The tag in the layout picks the page: 0 passes true and any other value false, so unlike
        // the platoon tabs no range check is needed.
        ShowRosterTab(control->GetStyle() == 0);
    } else if (NameStartsWith(name, u"INFOTAB")) {
        ShowInfoTab(control->GetStyle());
    } else if (NameStartsWith(name, u"PLAYERS")) {
        RequestPosition(*control);
    } else if (NameStartsWith(name, u"TAB_INPUT")) {
        const uint32_t tag = control->GetStyle();
        // The tag is layout data: only a platoon of the lobby's four is shown.
        if (tag >= 1 && tag <= kPlatoons) {
            // Remembered because RefreshLobby shows this platoon again on each timed refresh;
            // without it the page would jump back to the former tab.
            mPlatoonTab = static_cast<int32_t>(tag);
            ShowPlatoonTab(mPlatoonTab);
        } else {
            KvLog("MPPCPregame::ProcessMessage - platoon tab with tag ", tag, " ignored");
        }
    } else if (NameStartsWith(name, u"OBSERVE")) {
        RequestObserver(*control);
    } else if (name.EqualsUnits(u"PREV") || name.EqualsUnits(u"NEXT")) {
        if (mBriefingText) {
            // Both page buttons are handed over in either direction, so the text box can adjust
            // them at the first and last page.
            name.EqualsUnits(u"NEXT") ? mBriefingText->NextPage(mBriefingPrev, mBriefingNext)
                                      : mBriefingText->PreviousPage(mBriefingPrev, mBriefingNext);
        }
    } else {
        UIScreen::ProcessMessage(message);
    }
}

// One button both starts and stops the launch. A running countdown is stopped before the vote is
// looked at, so stopping never asks a question; starting during a kick vote asks first and leaves
// the countdown off until that is answered.
void MPPCPregame::PressContinue() {
    if (!PregameIsServer()) {
        return;
    }
    if (gIOruStateMgr->IsStartCountdownActive()) {
        gIOruStateMgr->SetStartCountdown(false);
        return;
    }
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    if (info && info->mVoteKickActive) {
        // Says which question the shared yes/no dialog is asking. YES and NO come back through
        // ProcessMessage to AnswerDialog with nothing but the answer, so this has to be set before
        // the dialog opens.
        mDialogState = kDialogStartDuringVote;
        auto* dialog = gKvRootContainer
                           ? dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChild(u"DIALOG_YESNO_LCD"))
                           : nullptr;
        if (dialog) {
            dialog->SetTexts(PregameText(kStartDuringVoteQuestion), KvWString(""), KvWString(""));
        }
        OpenScreenA("DIALOG_YESNO_LCD", true);
        return;
    }
    gIOruStateMgr->SetStartCountdown(true);
}

// The setup screen is told that it was opened from here, and put in information mode, before it is
// shown. This screen closes first, then the other opens.
void MPPCPregame::OpenServerInfo() {
    if (mServerSetupScreen) {
        mServerSetupScreen->SetOpenedFromPregame(true);
        mServerSetupScreen->SetInformationMode();
    }
    CloseSelf();
    OpenScreenA("MULTI_SERVER_SETUP", true);
}

// An empty or unchanged name is not stored and not sent. What goes to the server is the name as
// the options hold it after storing, so both sides agree even if it differs from the typed text.
// The chat gets the focus back in every case.
void MPPCPregame::CommitName(KvComponent* edit) {
    const KvString typed = GetControlText(edit).ToKvString();
    OruOptions* options = gIOruStateMgr->GetOruOptions();
    if (options && typed.Length() > 0 && !(typed == options->mPlayerName)) {
        options->SetPlayerName(typed);
        KvGameMessage* update = KvGameMessage::Create(kPregamePlayerNameRequest);
        update->AddParam(KvChar::CreateWith(KvLocalPlayerSlot()));
        update->AddStr(options->mPlayerName.Chars() ? options->mPlayerName.Chars() : "");
        PregamePostToServer(update);
    }
    FocusChat();
}

// Leaves the lobby for the join menu. The join password is emptied only under the Level2Is2 state
// and with a rules manager. The state change, the return to the shell and the disconnect are
// posted to the local player in that order, and MULTI_SETUP is opened last, after the request to
// close all screens.
void MPPCPregame::Back() {
    PostCloseAllScreens();
    if (gIOruStateMgr->Level2Is2() && gKvGameRulesMgr) {
        gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, KvString(""));
    }
    KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
    // Keeps the highest and lowest byte of the state and replaces the two between them with
    // 0x010F: 0x12345678 becomes 0x12010F78. Clearing them first matters, as bits of the old state
    // would otherwise be mixed in.
    request->AddULong((gIOruStateMgr->GetState() & 0xFF0000FFu) | 0x00010F00u);
    PostToLocalPlayer(request);
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_ReturnedToShell));
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_Disconnect));
    if (gOruUIMgr) {
        gOruUIMgr->ClearMessageLines();
    }
    OpenScreenA("MULTI_SETUP", true);
}

// ---- game messages ----

void MPPCPregame::HandleSettingsChanged(KvGameMessage* message) {
    if (message && message->GetId() == kMsgID_GameInfoChanged) {
        RefreshAll();
    }
}

// Ends the waiting dialog that HandleDataSynchStart opened. The keep-open mark is taken off before
// the dialog is closed.
void MPPCPregame::HandleDataSynchDone(KvGameMessage*) {
    if (!HasState(kVisible) || !gKvRootContainer) {
        return;
    }
    if (auto* dialog = dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChild(u"DIALOG_CONNECT"))) {
        dialog->SetKeepOpen(false);
        dialog->CloseSelf();
    }
}

void MPPCPregame::HandleDataSynchStart(KvGameMessage*) {
    // The data the figure is made of is about to be replaced.
    if (mSoldierModel) {
        mSoldierModel->Shutdown();
    }
    if (!HasState(kVisible) || !gKvRootContainer) {
        return;
    }
    if (auto* dialog = dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChild(u"DIALOG_CONNECT"))) {
        dialog->SetTexts(PregameText(kSynchText), KvWString(""), KvWString(""));
        OpenScreenA("DIALOG_CONNECT", true);
    }
}

// Follows the server's announcement that its launch began or stopped. A message without a readable
// flag changes nothing.
void MPPCPregame::HandleLaunchState(KvGameMessage* message) {
    bool launching = false;
    // Only the server announces its launch; a player's copy of the message means nothing.
    if (!message || message->GetSender() != KvGroupOwner(kPregameServerGroup) ||
        !KvUIBoolParam(message, 0, &launching)) {
        return;
    }
    mLaunchInProgress = launching ? 1 : 0;
    PregameSetLabel(FindChild(u"CONTINUE"), launching ? kStopLaunchLabel : kLaunchLabel);
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    const OruPlayerInfo* own = gIOruStateMgr->GetOruPlayerInfo();
    const bool voting = info && info->mVoteKickActive;
    // While launching, the argument is true only if a vote is running and this player is eligible
    // and has not voted yet; otherwise it is true only if no vote is running. A player who has
    // already voted thus gets false during the launch, and so does everyone when no vote runs.
    SetKickButton(launching ? voting && own && own->mEligible && own->mVote == kNoVote : !voting);
}

void MPPCPregame::HandleLobbyRecord(KvGameMessage* message) {
    const KvObject* param = message ? message->GetParam(0) : nullptr;
    // The class id is checked before the cast, because a static cast would accept any object. A
    // record that arrives whole carries the countdown's state, so a player who missed the
    // announcement still has the right flag.
    if (param && param->GetClassId() == kClassId_OruGameInfo) {
        mLaunchInProgress = static_cast<const OruGameInfo*>(param)->mStartCountdownActive ? 1 : 0;
    }
}

// Serves three messages, for joining a group, leaving one and leaving the game. It only marks the
// roster; PreDraw rebuilds it.
void MPPCPregame::HandlePlayersChanged(KvGameMessage*) {
    mPlayersChanged = 1;
}
