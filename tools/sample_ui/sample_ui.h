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

// The sample's builders, shared by the files of its screens: a hidden panel screen with a title
// bar, a text button, a text box of the sample font, a framed dialog and the chat box.
std::unique_ptr<KvComponent> SampleUIBuildScreen(uint8_t type, const char* name, int32_t x, uint32_t tint);
std::unique_ptr<KvComponent> SampleUIBuildButton(const char* name, const char* text, int32_t x, int32_t y,
                                                 int32_t width);
std::unique_ptr<KvComponent> SampleUIBuildTextBox(uint8_t type, const char* name, const char* text, int32_t x,
                                                  int32_t y, int32_t width, int32_t height);
std::unique_ptr<KvComponent> SampleUIBuildDialog(const char* name, int32_t y, int32_t height);
std::unique_ptr<KvComponent> SampleUIBuildChatBox(int32_t x, int32_t y);
// An ARGB picture, top row first, as a 32-bit KVB file.
std::vector<uint8_t> SampleUIBuildKvb(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);

// The joining screens: "CONNECTING" with its dialogs "DIALOG_CONNECT" and "DIALOG_INFO", and
// "CLIENT_JOIN", added to the root; their texts of table 38; the connect screen's frame texture.
void SampleConnectScreens(KvRootContainer& root);
std::vector<std::pair<uint32_t, std::string>> SampleConnectTexts();
std::pair<std::string, std::vector<uint8_t>> SampleConnectFrameFile();
