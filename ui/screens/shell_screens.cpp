/*
 * Keeps the pre-game screen's player list in step with players joining and leaving, and its
 * soldier's aim up to date. A player message only sets a flag; the next PreDraw sees it and
 * refreshes the list. Registration is tracked by its own flag, so registering and unregistering
 * can be repeated.
 */
#include "ui/screens/shell_screens.h"

#include "display/oru_display_mgr.h"
#include "foundation/memory/typed_values.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "render/camera/camera.h"
#include "ui/controls/chat_box.h"
#include "ui/controls/pager.h"
#include "ui/framework/component.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/ui_human.h"
#include "ui/managers/ui_scene_view.h"

namespace {

// The menu soldier the pre-game screen shows.
constexpr const char* kPregameSoldier = "UI_Soldier";

// The player list follows the slots these change.
constexpr uint16_t kPregamePlayerIds[] = {kMsgID_PlayerJoinedGroup, kMsgID_PlayerLeftGroup,
                                          kMsgID_PlayerLeft};

} // namespace

MPPCPregame::~MPPCPregame() {
    // The registered handlers hold a pointer to this screen, so they must go before it does.
    UnregisterHandlers();
}

void MPPCPregame::RegisterHandlers() {
    UIScreen::RegisterHandlers();
    // A second call adds no second set of handlers. Without a manager the flag stays 0, so a later
    // call can still register.
    if (mRegistered || !gKvGameMessageMgr) {
        return;
    }
    for (const uint16_t id : kPregamePlayerIds) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<MPPCPregame>(this, &MPPCPregame::ProcessMessage), 0, 1);
    }
    mRegistered = 1;
}

void MPPCPregame::UnregisterHandlers() {
    if (mRegistered && gKvGameMessageMgr) {
        for (const uint16_t id : kPregamePlayerIds) {
            gKvGameMessageMgr->UnregisterProcessor(id, this);
        }
    }
    mRegistered = 0;
    UIScreen::UnregisterHandlers();
}

void MPPCPregame::Show() {
    UIScreen::Show();
    if (KvComponent* chat = FindChild(u"CHATBOX")) {
        chat->SetVisible(true);
    }
    RefreshPlayers();
}

void MPPCPregame::PreDraw() {
    // Several changes between two draws cost one refresh, done before the base class prepares the
    // drawing.
    if (mPlayersChanged) {
        RefreshPlayers();
    }
    UIScreen::PreDraw();
}

void MPPCPregame::Update() {
    KvContainer::Update();
    if (UIHuman* soldier = gOruUIDataMgr ? gOruUIDataMgr->FindHuman(KvString(kPregameSoldier)) : nullptr) {
        soldier->UpdateBoneAim();
    }
}

void MPPCPregame::UpdateChildren() {
    UpdateChildrenOverScene(true);
}

void MPPCPregame::RefreshPlayers() {
    // Cleared even when there is no list, or every PreDraw would search for it again.
    mPlayersChanged = 0;
    auto* players = dynamic_cast<UIPager*>(FindChild(u"PLAYERS"));
    if (!players) {
        return;
    }
    players->SetFirstSlotName(KvWString("PLAYER0"));
    players->Refresh();
    players->UpdateButtons();
}

void MPPCPregame::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    for (const uint16_t changed : kPregamePlayerIds) {
        if (id == changed) {
            mPlayersChanged = 1;
            // Player messages end here and do not reach the base class; a null message is passed
            // on to it.
            return;
        }
    }
    UIScreen::ProcessMessage(message);
}
