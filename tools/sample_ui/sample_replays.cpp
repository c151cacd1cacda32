#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/screens/replay_menu.h"
#include "ui/screens/sp_after_action.h"

namespace {

// A colour no other screen takes: red and green over little blue, so a frame tells the replay
// list is up.
constexpr uint32_t kReplayListArgb = 0xFFA0A020u;
// The surface the intro's movies are decoded into: a picture up to this size shows whole, a
// larger one is scaled down to it.
constexpr uint32_t kVideoSurfaceSide = 256;
constexpr uint32_t kVideoSurfaceArgb = 0xFF101010u;

// Three lines of text, as every question of the root has.
void ReplayDialogLines(KvComponent& dialog) {
    for (int32_t i = 0; i < 3; ++i) {
        const std::string name = "TEXT" + std::to_string(i + 1);
        dialog.AddChild(SampleUITextBox(kUIType_TextBox, name.c_str(), "", 20, 12 + 16 * i, 260, 14));
    }
}

// The name question: its line, the name typed below it (a file name's characters only), and
// YES, which the screen that asked hears, or NO.
std::unique_ptr<KvComponent> ReplayNameQuestion() {
    std::unique_ptr<KvComponent> dialog = SampleUIDialog("DIALOG_EDIT_LCD_SHORT", 180, 120);
    ReplayDialogLines(*dialog);
    std::unique_ptr<KvComponent> edit = SampleUITextBox(kUIType_TextField, "EDIT", "", 20, 64, 260, 14);
    static_cast<UITextField&>(*edit).SetFlags(false, false, true);
    dialog->AddChild(std::move(edit));
    dialog->AddChild(SampleUIPlacedButton("YES", "Save", 40, 88, 100));
    dialog->AddChild(SampleUIPlacedButton("NO", "Cancel", 160, 88, 100));
    return dialog;
}

} // namespace

void SampleReplayScreens(KvRootContainer& root, UIColorPalette& palette) {
    auto colours = std::make_unique<UIColorTable>();
    const uint32_t tint = (palette.GetTableCount() << 20) | colours->AddColor(kReplayListArgb);
    palette.AddTable(std::move(colours));

    std::unique_ptr<KvComponent> screen = SampleUIScreen(SPReplayList::kUIType, "REPLAY", 40, tint);
    // The list's page of twelve replays between its PREV and NEXT.
    screen->AddChild(SampleUISelector("BOX", "REPLAY", SPReplayList::kRows, 20, 64, 220));
    screen->AddChild(SampleUIPlacedButton("ACCEPT", "Play", 20, 298, 220));
    screen->AddChild(SampleUIPlacedButton("DELETE", "Delete", 20, 318, 220));
    screen->AddChild(SampleUIPlacedButton("BACK", "Back", 20, 338, 220));
    root.AddChild(std::move(screen));
    root.AddChild(ReplayNameQuestion());
}

std::vector<std::pair<uint32_t, std::string>> SampleReplayTexts() {
    const std::pair<uint32_t, const char*> texts[] = {
        {SPAfterAction::kReplayNameQuestion & 0xFFFFFu, "Name the replay:"},
        {SPReplayList::kDeleteQuestion, "Delete this replay?"},
        {SPAfterAction::kReplayOverwriteQuestion & 0xFFFFFu, "A replay of that name exists. Replace it?"},
        {SPAfterAction::kReplayNameRejected & 0xFFFFFu, "That name cannot be used. Another name:"},
        {SPAfterAction::kReplayNameMissing & 0xFFFFFu, "The mission's recording is gone. Another name:"},
        {SPReplayList::kOtherVersion & 0xFFFFFu, "This game cannot play the replay "},
    };
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const auto& [entry, text] : texts) {
        out.emplace_back(entry, text);
    }
    return out;
}

std::pair<std::string, std::vector<uint8_t>> SampleVideoSurfaceFile() {
    const std::vector<uint32_t> texels(size_t{kVideoSurfaceSide} * kVideoSurfaceSide, kVideoSurfaceArgb);
    return {"video.kvb", SampleUIKvb(kVideoSurfaceSide, kVideoSurfaceSide, texels)};
}
