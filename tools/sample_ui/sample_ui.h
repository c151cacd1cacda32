#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class KvComponent;
class KvRootContainer;

// The sample interface of sample/data/shell, by file name, as the UI file writer makes it.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleUIFiles();
// The sample fonts: the glyph texture, the glyph file and the font resource.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleFontFiles();
// The sample string tables ("strings.res"): the texts of the screens and the radio.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleStringFiles();
// The sample's "strings.res" with some texts (by string id) of its own, as a mod ships it.
std::vector<uint8_t> SampleStringTables(const std::vector<std::pair<uint32_t, std::string>>& replaced);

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
// The nine frame pieces of the sample panel on a framed container, tinted.
void SampleUIFramePieces(KvComponent& component, uint32_t tint);
// A plain box a screen finds its controls in; their activations go up to the screen.
std::unique_ptr<KvComponent> SampleUIBox(const char* name, int32_t x, int32_t y, int32_t width,
                                         int32_t height);
// The chat box of six lines over the typing line; an ARGB picture, top row first, as a 32-bit KVB.
std::unique_ptr<KvComponent> SampleUIChatBox(int32_t x, int32_t y);
// A list of `rows` slots named from `first`, between its PREV and NEXT, 16 pixels a row.
std::unique_ptr<KvComponent> SampleUISelector(const char* name, const char* first, int32_t rows, int32_t x,
                                              int32_t y, int32_t width);
std::vector<uint8_t> SampleUIKvb(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);
// The picture box's strip, ARGB, top row first: five small scenes, each frame's centre in a colour
// of its own, on grey.
std::vector<uint32_t> SamplePictureStripTexels();
uint32_t SamplePictureKeyColour(uint32_t frame);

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

// The briefing "SINGLE_BRIEFING" between the quick mission and the mission, in a colour of its own.
void SampleBriefingScreen(KvRootContainer& root, UIColorPalette& palette);

// The joining screens: "CONNECTING" with its dialogs "DIALOG_CONNECT" and "DIALOG_INFO", and
// "CLIENT_JOIN", added to the root; their texts of table 38; the connect screen's frame texture.
void SampleConnectScreens(KvRootContainer& root);
std::vector<std::pair<uint32_t, std::string>> SampleConnectTexts();
std::pair<std::string, std::vector<uint8_t>> SampleConnectFrameFile();

// "LOADING": the mission's box, the replay's, the hint box, the title and the progress dots.
void SampleLoadingScreen(KvRootContainer& root);
// The hints the loading screen picks from: "loading1.txt" and "loading2.txt".
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleLoadingHintFiles();
// The multiplayer menu "MULTI_SETUP": the server table and its information panel, the typed
// address, password, join, host and the lobby client; its texts of table 38.
std::unique_ptr<KvComponent> SampleMpMenu();
std::vector<std::pair<uint32_t, std::string>> SampleMpMenuTexts();
// The options screen "OPTIONS" over the whole display, with its pages, covers and fill bars, its
// chat line dialog "DIALOG_EDIT" and its key dialogs "DIALOG_KEYMAP", "LOAD_KEYS" and "SAVE_KEYS";
// their texts, by string id.
void SampleOptionsScreen(KvRootContainer& root, UIColorPalette& palette);
std::vector<std::pair<uint32_t, std::string>> SampleOptionsTexts();
// The input page's shown names of the actions and the mouse's keys, by their names as keys.
std::vector<std::pair<std::string, std::string>> SampleOptionsKeyTexts();
// The pregame "MULTI_PREGAME" with its roster, information pages, countdown and chat, and the
// server settings screen it leads to; their texts of table 38. Its question is the escape menus'
// "DIALOG_YESNO_LCD".
void SamplePregameScreens(KvRootContainer& root);
std::vector<std::pair<uint32_t, std::string>> SamplePregameTexts();
// The server settings "MULTI_SERVER_SETUP" with its four views, and, later in the root so that
// they show over it, its dialogs; their texts of table 38.
void SampleServerSetupScreen(KvRootContainer& root);
void SampleServerSetupDialogs(KvRootContainer& root);
std::vector<std::pair<uint32_t, std::string>> SampleServerSetupTexts();

// The debriefing "AFTER_ACTION" in a colour of its own, with its quit choices
// "DIALOG_AAYESNOCANCEL_LCD"; its texts and the loading screen's of table 38.
void SampleAfterActionScreen(KvRootContainer& root, UIColorPalette& palette);
std::vector<std::pair<uint32_t, std::string>> SampleAfterActionTexts();
// The multiplayer statistics "MPAFTER_ACTION" in a colour of its own, with the replay's name
// dialog "DIALOG_EDIT_LCD" and the notice "DIALOG_INFO_LCD"; their texts of table 38.
void SampleMpStatsScreen(KvRootContainer& root, UIColorPalette& palette);
std::vector<std::pair<uint32_t, std::string>> SampleMpStatsTexts();
// Its skin "stats_skin.kvb", and the colour of a piece of the skin of its "STATS_PANEL" (0-16),
// "CHART" (0-3) or "PIPS" (0-1); 0 for none.
std::pair<std::string, std::vector<uint8_t>> SampleMpStatsSkinFile();
uint32_t SampleMpStatsPieceArgb(const char* skin, size_t piece);
// The replay list "REPLAY" in a colour of its own and the replay's name question
// "DIALOG_EDIT_LCD_SHORT" (the question whether to replace one is the escape menus'
// "DIALOG_YESNO_LCD"); their texts of table 38; the intro's video surface "video.kvb".
void SampleReplayScreens(KvRootContainer& root, UIColorPalette& palette);
std::vector<std::pair<uint32_t, std::string>> SampleReplayTexts();
std::pair<std::string, std::vector<uint8_t>> SampleVideoSurfaceFile();
// The campaign select "SINGLE_SETUP", "NEW_CAMPAIGN", "CAMPAIGN_MISSION", "TRAINING" and the
// campaign's delete question "DIALOG_YESNO", each screen in a colour of its own; their texts.
void SampleCampaignScreens(KvRootContainer& root, UIColorPalette& palette);
std::vector<std::pair<uint32_t, std::string>> SampleCampaignTexts();
// The escape menus: "SHELL_MENU" to "SHELL_MENU3", "COMMAND_MODE", "ACTION_MENU", "SAVE_MENU" and
// their questions, each menu in a colour of its own; their texts of table 38.
void SampleEscapeMenus(KvRootContainer& root, UIColorPalette& palette);
std::vector<std::pair<uint32_t, std::string>> SampleEscapeMenuTexts();
// The console "CONSOLE", the chat bar "CHATBAR" and the credits "CREDITS", their colours in a table
// of their own; the chat bar's prompts and the credits' lines (table 42) and slides (table 43).
void SampleConsoleScreens(KvRootContainer& root, UIColorPalette& palette);
std::vector<std::pair<uint32_t, std::string>> SampleConsoleTexts();
