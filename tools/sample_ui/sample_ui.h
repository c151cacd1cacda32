#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The sample interface of sample/data/shell, by file name, as the UI file writer makes it.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleUIFiles();
// The sample fonts: the glyph texture, the glyph file and the font resource.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleFontFiles();
// The sample string tables ("strings.res"): the texts of the screens and the radio.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleStringFiles();

class KvComponent;
class KvRootContainer;
class UIColorPalette;

// The builders the sample screens share: a panel picture over a rectangle, a text button (at
// x 20, 220 x 20, or placed), a text box of the sample font, a screen of one panel with a title
// bar, and a framed dialog hidden until opened.
void SampleUIPanelQuad(KvComponent& component, const char* name, int32_t x, int32_t y, int32_t width,
                       int32_t height, uint32_t color);
std::unique_ptr<KvComponent> SampleUITextButton(const char* name, const char* text, int32_t y);
std::unique_ptr<KvComponent> SampleUIPlacedButton(const char* name, const char* text, int32_t x, int32_t y,
                                                  int32_t width);
std::unique_ptr<KvComponent> SampleUITextBox(uint8_t type, const char* name, const char* text, int32_t x,
                                             int32_t y, int32_t width, int32_t height);
std::unique_ptr<KvComponent> SampleUIScreen(uint8_t type, const char* name, int32_t x, uint32_t tint);
std::unique_ptr<KvComponent> SampleUIDialog(const char* name, int32_t y, int32_t height);

// The palette entries of the quick-mission and saved-games backgrounds.
struct SampleMenuTints {
    uint32_t mQuickMission = 0;
    uint32_t mLoadGame = 0;
};
SampleMenuTints SampleMenuColours(UIColorPalette& palette);
// The main menu's version line and the buttons of its leads.
void SampleMainMenuButtons(KvComponent& main);
// The quick mission, the saved games and the saved games' question.
void SampleMenuScreens(KvRootContainer& root, const SampleMenuTints& tints);
