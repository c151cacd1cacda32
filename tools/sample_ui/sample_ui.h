#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The sample interface of sample/data/shell, by file name, as the UI file writer makes it.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleUIFiles();
// The sample fonts: the glyph texture, the glyph file and the font resource.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleFontFiles();
// The sample string tables ("strings.res"): the texts of the screens and the radio.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleStringFiles();
