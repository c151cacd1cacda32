#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the rain and the snow draw with: the streak and the flake pictures of sample/data/textures.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleWeatherTextureFiles();
// The splash model of sample/data/models.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleWeatherModelFiles();
