/*
 * Builds the loading screen as a tree of named components and hands it to the root, hidden. Boxes
 * get their children first and are then moved into their parent, so a local pointer is empty once
 * it has been added and everything must be set on it before that. A separate function supplies the
 * hint texts as named byte files and shares no state with the screen.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample_ui/sample_ui.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/screens/connect_screen.h"
#include "ui/screens/loading_screen.h"

namespace {

// Shown, enabled, wrapping focus; hidden until the root opens it.
constexpr uint32_t kSampleLoadingHidden = 0x92;

// No position is set here, so the box keeps the one the factory gave it, unlike the picture and
// the texts, which are placed by pixel.
std::unique_ptr<KvComponent> SampleLoadingBox(const char* name, int32_t width, int32_t height) {
    std::unique_ptr<KvComponent> box = UIComponentFactory(kUIType_Container);
    box->SetStateWord(KvComponent::kDefaultState);
    box->SetName(KvWString(name));
    box->SetSize(width, height);
    return box;
}

// The mission's box: its picture on the left, the facts beside it, the four objective rows in
// child order after "OBJ0".
std::unique_ptr<KvComponent> SampleLoadingMissionBox() {
    std::unique_ptr<KvComponent> box = SampleLoadingBox("BOX", 520, 220);
    std::unique_ptr<KvComponent> picture = UIComponentFactory(kUIType_ImageBox);
    picture->SetStateWord(KvComponent::kDefaultState);
    picture->SetName(KvWString("MAP_SHOTS"));
    picture->SetRelativePosition(10, 10);
    picture->SetSize(200, 150);
    // As a picture box reads itself back.
    picture->SetHasMesh(true);
    box->AddChild(std::move(picture));
    const char* const facts[] = {"LOC", "AREA0", "AREA1", "AREA2", "WEATHER"};
    // Rows step by 18 pixels for texts 14 high: WEATHER, at i = 4, sits at 10 + 72 = 82 and ends
    // at 96, clear of OBJ0 at 110.
    for (int32_t i = 0; i < 5; ++i) {
        box->AddChild(SampleUITextBox(kUIType_TextBox, facts[i], "", 220, 10 + 18 * i, 290, 14));
    }
    for (int32_t i = 0; i < UILoadingScreen::kObjectiveRows; ++i) {
        const std::string row = "OBJ" + std::to_string(i);
        box->AddChild(SampleUITextBox(kUIType_TextBox, row.c_str(), "", 220, 110 + 18 * i, 290, 14));
    }
    return box;
}

} // namespace

void SampleLoadingScreen(KvRootContainer& root) {
    std::unique_ptr<KvComponent> loading = UIComponentFactory(UILoadingScreen::kUIType);
    loading->SetStateWord(kSampleLoadingHidden);
    loading->SetName(KvWString("LOADING"));
    loading->SetSize(640, 480);
    // Its own quad fills the display from a plain part of the frame's atlas, so nothing of the
    // screens before it shows through.
    loading->SetColorRef(0);
    loading->SetTextureName(KvWString(UIConnectScreen::kFrameTexture));
    loading->SetTextureSize(UIConnectScreen::kFrameTextureWidth, UIConnectScreen::kFrameTextureHeight);
    // Left, top, right and bottom in the connect screen's frame texture, a region 360 by 300. It
    // is tied to that texture's layout, so another texture needs another region.
    loading->AddFrame({640.0f, 100.0f, 1000.0f, 400.0f});
    loading->SetHasMesh(true);
    loading->AddChild(SampleUITextBox(kUIType_TextBox, "MISSION", "", 40, 6, 400, 14));
    loading->AddChild(SampleLoadingMissionBox());
    std::unique_ptr<KvComponent> replay = SampleLoadingBox("REPLAYBOX", 520, 60);
    // The replay box is built with the rest but its visible state is cleared; the other boxes keep
    // the default state.
    replay->SetState(KvComponent::kVisible, false);
    loading->AddChild(std::move(replay));
    std::unique_ptr<KvComponent> hints = SampleLoadingBox("RANDOMTEXTBOX", 520, 50);
    hints->AddChild(SampleUITextBox(kUIType_TextBox, "RANDOMTEXT", "", 10, 6, 500, 40));
    loading->AddChild(std::move(hints));
    loading->AddChild(SampleUITextBox(kUIType_TextBox, "PROGRESS", "", 40, 462, 560, 14));
    root.AddChild(std::move(loading));
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleLoadingHintFiles() {
    const std::pair<const char*, const char*> hints[] = {
        {"loading1.txt", "Keep your fire team together: a soldier alone is a soldier lost."},
        {"loading2.txt", "Move from cover to cover, and check your corners before you cross."},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& [name, text] : hints) {
        // Going through a string finds the length, so the file's bytes hold the text without a
        // closing zero.
        const std::string bytes(text);
        files.emplace_back(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    return files;
}
