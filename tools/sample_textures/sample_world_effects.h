#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the rain, the snow and the foliage draw with: the streak, the flake and the grass pictures of
// sample/data/textures.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleWorldEffectTextureFiles();
// The rain's splash and the foliage's tuft of grass, of sample/data/models.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleWorldEffectModelFiles();
