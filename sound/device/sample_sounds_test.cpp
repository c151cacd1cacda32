/*
 * Checks that the shipped sample sounds equal what the tool generates, byte for byte, and that
 * each generated wave file parses and is named in the generated XML.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sound/device/wave_file.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"
#include "tools/sample_sounds/sample_sounds.h"

namespace {

// A file that cannot be opened reads as empty, so it shows up as a difference.
std::string ReadSampleFile(const std::string& name) {
    std::ifstream in(std::filesystem::path(TESS_SAMPLE_SOUNDS_DIR) / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(SampleSounds, TheShippedFilesAreTheToolsOwn) {
    for (const SampleSoundFile& file : SampleSoundFiles()) {
        EXPECT_TRUE(ReadSampleFile(file.fileName) == file.bytes)
            << file.fileName << " differs: run tess_sample_sounds sample/data/sound";
    }
}

TEST(SampleSounds, EverySoundLoadsAndHasItsVolumeEntry) {
    TsLogCapture log;
    TsTempDir copy;
    std::string volumes;
    // All XML is gathered first, so the order of the files in the list does not matter below.
    for (const SampleSoundFile& file : SampleSoundFiles()) {
        if (file.fileName.ends_with(".xml")) {
            volumes += file.bytes;
        }
    }
    for (const SampleSoundFile& file : SampleSoundFiles()) {
        if (!file.fileName.ends_with(".wav")) {
            continue;
        }
        // Parse takes a path, so the bytes in memory go to a temporary file.
        copy.Write(file.fileName, file.bytes);
        KvWaveFile wave;
        wave.Parse(copy.File(file.fileName).c_str());
        ASSERT_TRUE(wave.IsLoaded()) << file.fileName << ": " << log.Text();
        // At 22050 Hz the data must exceed 1102 bytes.
        EXPECT_GT(wave.GetDataSize(), wave.GetFormat()->mSamplesPerSec / 20u) << file.fileName;
        EXPECT_NE(volumes.find("Filename = \"" + file.fileName + "\""), std::string::npos) << file.fileName;
    }
}

} // namespace
