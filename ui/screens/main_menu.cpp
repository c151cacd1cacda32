/*
 * Runs the title menu. The version line is written once, when the graphics are created, while the
 * REPLAYS and CUSTOM_MISSION buttons are worked out again each time the menu goes from hidden to
 * shown. Activations arrive in ProcessMessage, which either posts a close and an open, switches
 * screens at once through the root's queue, or posts a request to the local player. The
 * quick-mission screen is looked up in the root container, because its mission list decides
 * whether the menu offers it.
 */
#include "ui/screens/main_menu.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/directories.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "ui/framework/root_container.h"
#include "ui/screens/quick_mission.h"

KvWString UIMainMenu::VersionText(uint32_t version, const KvWString& date) {
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "v1.%u.%u.%u  ", version >> 24, (version >> 16) & 0xFFu,
                  version & 0xFFu);
    return KvWString(numbers) + date;
}

KvWString UIMainMenu::FileDateText(std::string_view gamePath) {
    PlatFileInfo info;
    if (gamePath.empty() || !PlatGetFileInfo(gamePath, info)) {
        return KvWString();
    }
    // The write time is divided down from nanoseconds to the whole seconds that time_t holds.
    const auto seconds = static_cast<std::time_t>(info.mWriteTime / 1000000000u);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) {
        return KvWString();
    }
    char text[48];
    // tm counts months from 0 and years from 1900, hence the two additions. Only the minute is
    // padded, so seven past nine reads "9:07".
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min);
    return KvWString(text);
}

void UIMainMenu::CreateGraphics() {
    UIScreen::CreateGraphics();
    KvComponent* version = FindChild(u"VERSION");
    if (!version) {
        return;
    }
    const uint32_t number = gOruRulesMgr ? gOruRulesMgr->GetVersion() : 0;
    SetControlText(version, VersionText(number, FileDateText(PlatGetExecutableGamePath())));
}

void UIMainMenu::SetVisible(bool on) {
    // Showing a menu that is already shown stops here, so the music does not start over and the
    // disk is not searched again.
    if (HasState(kVisible) == on) {
        return;
    }
    UIScreen::SetVisible(on);
    if (!on) {
        return;
    }
    // Whatever led back here, no campaign goes on from the title screen.
    gIOruDataMgr->SetCampaignMode(0);
    // The device has to exist before the music is asked for two lines down.
    if (!gIOruSoundMgr->IsDeviceActive()) {
        gIOruSoundMgr->CreateDevice();
    }
    gIOruSoundMgr->PlayMenuMusic();
    UpdateButtons();
}

void UIMainMenu::UpdateButtons() {
    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    bool replay = false;
    // With no state manager or no root folder there is nothing to search, and the button stays
    // off.
    if (folders && folders->mRoot.Chars()) {
        const KvString pattern = folders->mRoot + "\\data\\save\\replay\\*.rpf";
        replay = PlatFindAny(std::string_view(pattern.Chars(), pattern.Length()));
    }
    EnableChild("REPLAYS", replay);

    auto* quick = gKvRootContainer
                      ? dynamic_cast<SPQuickMission*>(gKvRootContainer->FindChild(u"QUICK_MISSION"))
                      : nullptr;
    // The list is filled only while it is empty, and HasMissions is asked again afterwards because
    // the fill may have found some. A missing screen, or one of another type, gives null and turns
    // the button off.
    if (quick && !quick->HasMissions()) {
        quick->FillGameTypeList();
    }
    EnableChild("CUSTOM_MISSION", quick && quick->HasMissions());
}

void UIMainMenu::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    // Swallowed here, before the base class can act on it.
    if (id == kMsgID_Back) {
        return;
    }
    if (id != kMsgID_Activated) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvComponent* control = KvUIComponentParam(message, 0);
    if (!control) {
        return;
    }
    const KvWString& name = control->GetName();
    // Each leads to its screen, which has this one as its opener to come back to.
    const struct {
        const char16_t* button;
        const char* screen;
    } kLeads[] = {{u"TRAINING", "TRAINING"},
                  {u"CAMPAIGN", "SINGLE_SETUP"},
                  {u"REPLAYS", "REPLAY"},
                  {u"OPTIONS", "OPTIONS"},
                  {u"CREDITS", "CREDITS"}};
    for (const auto& lead : kLeads) {
        if (!name.EqualsUnits(lead.button)) {
            continue;
        }
        // A layout that leads to a screen the interface lacks would leave the player with none.
        if (gKvRootContainer && !gKvRootContainer->FindChildA(lead.screen)) {
            KvLog("UIMainMenu::ProcessMessage: no screen ", lead.screen, " to open, the menu stays");
            return;
        }
        // The close is posted ahead of the open, and both take effect when the messages are
        // handled, not in this call.
        CloseSelf();
        OpenScreenA(lead.screen, true);
        return;
    }
    if (name.EqualsUnits(u"CUSTOM_MISSION")) {
        // At once, through the root's own queue: the quick-mission screen is open when this returns.
        QueueCloseSelf(0);
        QueueOpenScreen(u"QUICK_MISSION", 0, true);
        RunQueuedMessages();
    } else if (name.EqualsUnits(u"MULTI_PLAYER")) {
        // The sequence is settings, disconnect, state change, then the switch of screens. The
        // state request keeps the other bits and sets bits 8 to 11: 0x03010000 becomes 0x03010F00.
        gIOruNetworkMgr->UpdateNetworkSettings();
        PostToLocalPlayer(KvGameMessage::Create(kMsgID_Disconnect));
        const uint32_t state = gKvGameStateMgr ? gKvGameStateMgr->GetState() : 0;
        KvGameMessage* change = KvGameMessage::Create(kMsgID_StateChangeRequest);
        change->AddULong(state | 0xF00u);
        PostToLocalPlayer(change);
        CloseSelf();
        OpenScreenA("MULTI_SETUP", true);
    } else if (name.EqualsUnits(u"QUIT")) {
        // The menu does not close itself here; it stays open while the quit request is on its way.
        KvGameMessage* quit = KvGameMessage::Create(kMsgID_QuitGame);
        quit->AddBool(true);
        PostToLocalPlayer(quit);
    }
}
