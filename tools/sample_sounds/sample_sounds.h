#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The sample sounds of sample/data/sound: a short PCM tone under every name the game plays by a
// fixed name, each with its entry in a sound-volume file, so that the game sounds out of the box.
struct SampleSoundFile {
    std::string fileName;
    std::string bytes;
};

// A RIFF/WAVE file of PCM samples: the 16-byte "fmt " chunk and the "data" chunk.
std::string SampleWaveBytes(uint16_t channels, uint16_t bits, uint32_t rate,
                            const std::vector<uint8_t>& data);

// Every wave file and the sound-volume files that list them.
std::vector<SampleSoundFile> SampleSoundFiles();
// Writes every file into `folder`; false when one cannot be written.
bool WriteSampleSounds(const std::string& folder);
