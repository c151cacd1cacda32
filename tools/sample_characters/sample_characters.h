#pragma once

#include <string>
#include <vector>

struct SampleCharacterFile {
    std::string fileName;
    std::string bytes;
};

// The texture name of the soldier's part that shows his face.
inline constexpr const char* kSampleHeadTexture = "head.kvb";

// The sample characters of sample/data/models, as the project's writers make them: the soldier
// as a character text file with its texture, and the light soldier as the skeleton and
// geometry caches the game writes from its text file (which is not shipped).
std::vector<SampleCharacterFile> SampleCharacterFiles();

// The character text file of a soldier with the 22 human bones, in centimetres.
std::string SampleSoldierText(const char* textureName, bool withHelmet);
