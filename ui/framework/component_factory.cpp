/*
 * Turns a numeric UI type id into a newly constructed component and stamps that id on it.
 * UIComponentFactory is the way in: it asks MakeComponent for the object and labels what comes
 * back. MakeComponent picks the class with one switch, then falls back to the screen base for the
 * rest of the screen range and to null beyond it. KvContainer::ReadChildren shows the intended
 * order of use: read a type byte, build the child here, then initialise, read and attach it. The
 * full class headers are needed because constructing an object takes its complete type.
 */
#include "ui/framework/component_factory.h"

#include "ui/controls/chat_box.h"
#include "ui/controls/frame_panel.h"
#include "ui/controls/icon_rows.h"
#include "ui/controls/image.h"
#include "ui/controls/image_box.h"
#include "ui/controls/multi_image.h"
#include "ui/controls/pager.h"
#include "ui/controls/paragraph_box.h"
#include "ui/controls/picture_card.h"
#include "ui/controls/selector.h"
#include "ui/controls/skinned_text.h"
#include "ui/controls/state_image_text.h"
#include "ui/controls/stats_chart.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/component.h"
#include "ui/framework/container.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/action_menu.h"
#include "ui/screens/campaign_mission.h"
#include "ui/screens/campaign_select.h"
#include "ui/screens/chat_prompt.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/command_mode.h"
#include "ui/screens/connect_screen.h"
#include "ui/screens/console_screen.h"
#include "ui/screens/credits.h"
#include "ui/screens/intro_movie.h"
#include "ui/screens/key_capture_dialog.h"
#include "ui/screens/load_keys_dialog.h"
#include "ui/screens/load_menu.h"
#include "ui/screens/loading_screen.h"
#include "ui/screens/main_menu.h"
#include "ui/screens/mission_stats.h"
#include "ui/screens/mp_host_join.h"
#include "ui/screens/mp_pregame.h"
#include "ui/screens/mp_server_setup.h"
#include "ui/screens/new_campaign.h"
#include "ui/screens/options_screen.h"
#include "ui/screens/quick_mission.h"
#include "ui/screens/replay_menu.h"
#include "ui/screens/save_keys_dialog.h"
#include "ui/screens/save_menu.h"
#include "ui/screens/shell_menu.h"
#include "ui/screens/sp_after_action.h"
#include "ui/screens/sp_briefing.h"
#include "ui/screens/sp_training.h"
#include "ui/screens/ui_screen.h"

namespace {

// Only constructs; the id is not recorded on the object here, so code that needs the id kept must
// go through UIComponentFactory. Each result converts from a pointer to the derived class to one
// to KvComponent, so the object is later deleted through the base, which therefore needs a virtual
// destructor.
std::unique_ptr<KvComponent> MakeComponent(uint32_t type) {
    // The whole 32-bit value is compared, not its low byte. An id of 256 therefore does not pass
    // for kUIType_Component, though it would become 0 if it were narrowed to a byte first.
    switch (type) {
    case kUIType_Component:
        return std::make_unique<KvComponent>();
    case kUIType_Container:
        return std::make_unique<KvContainer>();
    case kUIType_RootContainer:
        return std::make_unique<KvRootContainer>();
    case kUIType_Text:
        return std::make_unique<UITextComponent>();
    case kUIType_Image:
        return std::make_unique<UIImage>();
    case kUIType_TextBox:
        return std::make_unique<UITextBox>();
    case kUIType_TextField:
        return std::make_unique<UITextField>();
    case kUIType_EditBox:
        return std::make_unique<UIEditBox>();
    case kUIType_ParagraphBox:
        return std::make_unique<UIParagraphBox>();
    case kUIType_Selector:
        return std::make_unique<UISelector>();
    case kUIType_ImageBox:
        return std::make_unique<UIImageBox>();
    case kUIType_MultiImage:
        return std::make_unique<UIMultiImage>();
    case kUIType_HeaderContainer:
        return std::make_unique<UIHeaderContainer>();
    case kUIType_TwoTabFrameText:
        return std::make_unique<UITwoTabFrameText>();
    case kUIType_LookImageText:
        return std::make_unique<UILookImageText>();
    case kUIType_LookImageText2:
        return std::make_unique<UILookImageText2>();
    case kUIType_TabFrameText:
        return std::make_unique<UITabFrameText>();
    case kUIType_TabFrameTextMirrored:
        return std::make_unique<UITabFrameTextMirrored>();
    case kUIType_StatePanelText:
        return std::make_unique<UIStatePanelText>();
    case kUIType_SlicedBarText:
        return std::make_unique<UISlicedBarText>();
    case kUIType_ChatBox:
        return std::make_unique<UIChatBox>();
    case kUIType_TitledFramePanel:
        return std::make_unique<UITitledFramePanel>();
    case kUIType_FramePanel:
        return std::make_unique<UIFramePanel>();
    case kUIType_PictureCard:
        return std::make_unique<UIPictureCard>();
    case kUIType_StatsChart:
        return std::make_unique<UIStatsChart>();
    case kUIType_StateImageText:
        return std::make_unique<UIStateImageText>();
    case kUIType_IconRows:
        return std::make_unique<UIIconRows>();
    case kUIType_PipRows:
        return std::make_unique<UIPipRows>();
    case kUIType_Pager:
        return std::make_unique<UIPager>();
    case kUIType_FramedContainer:
        return std::make_unique<UIFramedContainer>();
    case kUIType_DialogBox:
        return std::make_unique<UIDialogBox>();
    case kUIType_TextButton:
        return std::make_unique<UITextButton>();
    case kUIType_ColumnTextButton:
        return std::make_unique<UIColumnTextButton>();
    // The enum's screen ids 44, 45, 47, 52, 56 and 57 lie inside the range 33 to 57 tested after
    // the switch. A case here takes precedence over that test; without its own case, id 44 would
    // come out as a plain UIScreen.
    case kUIType_MainMenu:
        return std::make_unique<UIMainMenu>();
    case kUIType_LoadGame:
        return std::make_unique<SPLoadGame>();
    case kUIType_QuickMission:
        return std::make_unique<SPQuickMission>();
    case kUIType_IntroMovie:
        return std::make_unique<UIIntroMovie>();
    case kUIType_MultiPregame:
        return std::make_unique<MPPCPregame>();
    case kUIType_MultiSetup:
        return std::make_unique<MPPCHostJoinMenu>();
    // From here on the labels are constants of the screen classes themselves, not of KvUIType.
    // Both kinds share one number space, and two equal labels in a switch do not compile, so a
    // class whose id collides with another case is caught at build time.
    case MPPCServerSetup::kUIType:
        return std::make_unique<MPPCServerSetup>();
    case UIConnectScreen::kUIType:
        return std::make_unique<UIConnectScreen>();
    case UILoadingScreen::kUIType:
        return std::make_unique<UILoadingScreen>();
    case MPPCClientJoin::kUIType:
        return std::make_unique<MPPCClientJoin>();
    case SPBriefing::kUIType:
        return std::make_unique<SPBriefing>();
    case UIOptionsScreen::kUIType:
        return std::make_unique<UIOptionsScreen>();
    case SPAfterAction::kUIType:
        return std::make_unique<SPAfterAction>();
    case MPPCMissionStats::kUIType:
        return std::make_unique<MPPCMissionStats>();
    case SPReplayList::kUIType:
        return std::make_unique<SPReplayList>();
    case SPTraining::kUIType:
        return std::make_unique<SPTraining>();
    case SPCampaignSelect::kUIType:
        return std::make_unique<SPCampaignSelect>();
    case SPNewCampaign::kUIType:
        return std::make_unique<SPNewCampaign>();
    case SPCampaignMission::kUIType:
        return std::make_unique<SPCampaignMission>();
    case UIActionMenu::kUIType:
        return std::make_unique<UIActionMenu>();
    case UICommandMode::kUIType:
        return std::make_unique<UICommandMode>();
    case UISaveMenu::kUIType:
        return std::make_unique<UISaveMenu>();
    case UIShellMenu::kUIType:
        return std::make_unique<UIShellMenu>();
    case UIConsole::kUIType:
        return std::make_unique<UIConsole>();
    case UIChatPrompt::kUIType:
        return std::make_unique<UIChatPrompt>();
    case UICredits::kUIType:
        return std::make_unique<UICredits>();
    case UIKeyCaptureDialog::kUIType:
        return std::make_unique<UIKeyCaptureDialog>();
    case UISaveKeysDialog::kUIType:
        return std::make_unique<UISaveKeysDialog>();
    case UILoadKeysDialog::kUIType:
        return std::make_unique<UILoadKeysDialog>();
    // Not yet a failure: an id without a case still has the screen range to pass through below.
    default:
        break;
    }
    // Until each screen has its own class they all read and behave as the screen base.
    if (type >= kUIType_FirstScreen && type <= kUIType_LastScreen) {
        // Several ids can end in this one class, so the object's class alone no longer tells which
        // screen was asked for. The id that UIComponentFactory sets afterwards keeps them apart.
        return std::make_unique<UIScreen>();
    }
    // Reached by an id that has no case and lies outside 33 to 57. The caller must test for null
    // before using the result.
    return nullptr;
}

} // namespace

// The caller owns the result. Null is passed on as it came, without a log entry; ReadChildren, for
// one, logs the unknown id itself and stops reading the tree.
std::unique_ptr<KvComponent> UIComponentFactory(uint32_t type) {
    std::unique_ptr<KvComponent> component = MakeComponent(type);
    if (component) {
        // The requested id is stored, not one derived from the class, so a fallback UIScreen keeps
        // its own number. The cast loses nothing for ids up to 255, the range of the enum's byte
        // type.
        component->SetUIType(static_cast<uint8_t>(type));
    }
    return component;
}
