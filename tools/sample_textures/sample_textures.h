#pragma once

#include <string>
#include <utility>
#include <vector>

// The sample textures of sample/data/textures, by file name, as the project's writers make them.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleTextureFiles();
