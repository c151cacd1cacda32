#include <memory>
#include <string>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/text_field.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"
#include "ui/screens/mp_host_join.h"

namespace {

constexpr uint32_t kSampleMpTint = 2;
constexpr int32_t kSampleMpRows = 6;

std::unique_ptr<KvComponent> SampleMpField(const char* name, int32_t x, int32_t y, int32_t width,
                                           bool password) {
    std::unique_ptr<KvComponent> field = SampleUITextBox(kUIType_TextField, name, "", x, y, width, 14);
    static_cast<UITextField&>(*field).SetFlags(false, password, false);
    return field;
}

// The server table: a row per server, the address box under it for the typed-in list.
std::unique_ptr<KvComponent> SampleMpServerBox() {
    std::unique_ptr<KvComponent> box = UIComponentFactory(kUIType_Container);
    box->SetStateWord(KvComponent::kDefaultState);
    box->SetName(KvWString("SERVERBOX"));
    box->SetRelativePosition(20, 86);
    box->SetSize(220, 156);
    // Its rows and buttons are the screen's to answer.
    static_cast<KvContainer&>(*box).SetForwarding(true, false);
    for (int32_t row = 0; row < kSampleMpRows; ++row) {
        // The name, the players and the ping of each server.
        const std::string suffix = std::to_string(row);
        box->AddChild(SampleUIPlacedButton(("SERVERS" + suffix).c_str(), "", 0, 17 * row, 130));
        box->AddChild(SampleUIPlacedButton(("PLAYERS" + suffix).c_str(), "", 132, 17 * row, 46));
        box->AddChild(SampleUIPlacedButton(("PINGS" + suffix).c_str(), "", 180, 17 * row, 40));
    }
    box->AddChild(SampleUITextBox(kUIType_TextBox, "IPBOX", "Address:", 0, 106, 60, 14));
    box->AddChild(SampleMpField("IP", 62, 106, 158, false));
    box->AddChild(SampleUIPlacedButton("ADD", "Add", 0, 124, 105));
    box->AddChild(SampleUIPlacedButton("DELETE", "Delete", 115, 124, 105));
    box->AddChild(SampleUIPlacedButton("PREV", "Previous", 0, 124, 105));
    box->AddChild(SampleUIPlacedButton("NEXT", "Next", 115, 124, 105));
    box->AddChild(SampleUIPlacedButton("REFRESH", "Refresh", 0, 140, 220));
    return box;
}

} // namespace

std::unique_ptr<KvComponent> SampleMpMenu() {
    std::unique_ptr<KvComponent> setup =
        SampleUIScreen(MPPCHostJoinMenu::kUIType, "MULTI_SETUP", 40, kSampleMpTint);
    setup->AddChild(SampleUIPlacedButton("INDICATOR0", "LAN games", 20, 64, 105));
    setup->AddChild(SampleUIPlacedButton("INDICATOR1", "Addresses", 135, 64, 105));
    setup->AddChild(SampleMpServerBox());
    setup->AddChild(SampleUITextBox(kUIType_TextBox, "PWRD_LABEL", "Password:", 20, 244, 70, 14));
    setup->AddChild(SampleMpField("JOINPWRD", 92, 244, 148, true));
    setup->AddChild(SampleUIPlacedButton("JOINGAME", "Join game", 20, 266, 220));
    setup->AddChild(SampleUIPlacedButton("CREATEGAME", "Host a game", 20, 290, 220));
    setup->AddChild(SampleUIPlacedButton("BACK", "Back", 20, 320, 220));
    return setup;
}
