/*
 * Builds small wave files byte by byte, writes them to a temporary folder and checks what
 * KvWaveFile makes of them. A table runs accepted, trimmed and refused headers through one loop
 * that compares the load state, data size, samples and log text. A second test covers a missing
 * file, a second Parse while loaded, and loading again after Close.
 */
#include <gtest/gtest.h>

#include "sound/device/wave_file.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"
#include "tools/sample_sounds/sample_sounds.h"

namespace {

// A wave file's header up to its format record, with the record's size and fields as given.
TsBytes WaveHead(uint32_t fmtSize, uint16_t tag, uint16_t channels, uint16_t bits, uint16_t block) {
    // The RIFF size stays 0, which the parser does not look at. The rate is fixed at 22050 and the
    // byte rate follows from the block, so a 2-byte block gives 44100.
    return TsBytes()
        .Str("RIFF")
        .U32(0)
        .Str("WAVEfmt ")
        .U32(fmtSize)
        .U16(tag)
        .U16(channels)
        .U32(22050)
        .U32(22050u * block)
        .U16(block)
        .U16(bits);
}

// Turns built bytes into the type the table stores, so they can stand beside the results of
// SampleWaveBytes.
std::string AsText(const TsBytes& bytes) {
    return std::string(bytes.Bytes().begin(), bytes.Bytes().end());
}

TEST(KvWaveFile, OnlyAHeaderTheMixerPlaysAsItLiesLoads) {
    const TsBytes data = TsBytes().U16(0x1111).U16(0x2222).U16(0x3333);
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t dataSize; // 0 when refused
        const char* logged;
    };
    // A claim of 4000 bytes with 6 in the file keeps 6, and 7 bytes of 2-byte frames also keep 6;
    // both load but log. The odd LIST chunk has 3 bytes and a pad: without skipping the pad, the
    // next tag would be read one byte early and the data chunk would be missed.
    const Case cases[] = {
        {"a 16-byte format", SampleWaveBytes(1, 16, 22050, data), 6, nullptr},
        {"an 18-byte format", AsText(WaveHead(18, 1, 1, 16, 2).U16(0).Str("data").U32(6).Append(data)), 0,
         "KvWaveFile: Unable to parse header "},
        {"no data chunk", AsText(WaveHead(16, 1, 1, 16, 2).Str("LIST").U32(2).U16(0)), 0,
         "KvWaveFile: Unable to parse header "},
        {"other chunks first, one of odd size",
         AsText(WaveHead(16, 1, 1, 16, 2)
                    .Str("fact")
                    .U32(4)
                    .U32(3)
                    .Str("LIST")
                    .U32(3)
                    .Raw({1, 2, 3, 0})
                    .Str("data")
                    .U32(6)
                    .Append(data)),
         6, nullptr},
        {"data said to run past the file",
         AsText(WaveHead(16, 1, 1, 16, 2).Str("data").U32(4000).Append(data)), 6, "KvWaveFile: the data of "},
        {"a trailing half frame", AsText(WaveHead(16, 1, 1, 16, 2).Str("data").U32(7).Append(data).U8(9)), 6,
         "KvWaveFile: the data of "},
        {"float samples", AsText(WaveHead(16, 3, 1, 32, 4).Str("data").U32(4).U32(0)), 0,
         "KvWaveFile: Unable to parse header "},
        {"24-bit samples", AsText(WaveHead(16, 1, 1, 24, 3).Str("data").U32(3).Raw({1, 2, 3})), 0,
         "KvWaveFile: Unable to parse header "},
        {"three channels", AsText(WaveHead(16, 1, 3, 16, 6).Str("data").U32(6).Append(data)), 0,
         "KvWaveFile: Unable to parse header "},
        {"a block size that is not a frame",
         AsText(WaveHead(16, 1, 2, 16, 2).Str("data").U32(6).Append(data)), 0,
         "KvWaveFile: Unable to parse header "},
        {"not RIFF", "RIFX" + SampleWaveBytes(1, 16, 22050, data).substr(4), 0,
         "KvWaveFile: Unable to parse header "},
        {"cut inside the format", SampleWaveBytes(1, 16, 22050, data).substr(0, 30), 0,
         "KvWaveFile: Unable to parse header "},
    };
    TsTempDir folder;
    for (const Case& c : cases) {
        // A fresh capture for each case keeps one refusal's log line from satisfying the next.
        TsLogCapture log;
        folder.Write("x.wav", c.bytes);
        const std::string path = folder.File("x.wav");
        KvWaveFile wave;
        wave.Parse(path.c_str());
        EXPECT_EQ(wave.IsLoaded(), c.dataSize > 0) << c.what;
        EXPECT_EQ(wave.GetDataSize(), c.dataSize) << c.what;
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << log.Text();
            EXPECT_TRUE(log.Contains(path)) << c.what << ": the line names the file";
        } else {
            EXPECT_EQ(log.Text(), "") << c.what;
        }
        if (c.dataSize > 0) {
            // The data sizes above 0 in the table are 6, so reading six bytes stays inside the
            // samples.
            const uint8_t* samples = wave.GetData();
            ASSERT_NE(samples, nullptr) << c.what;
            EXPECT_EQ(std::vector<uint8_t>(samples, samples + 6), data.Bytes()) << c.what;
            EXPECT_EQ(wave.GetFormat()->mBlockAlign, 2) << c.what;
            EXPECT_EQ(wave.GetFormat()->mSamplesPerSec, 22050u) << c.what;
            wave.ReleaseData();
        } else {
            EXPECT_EQ(wave.GetFormat(), nullptr) << c.what;
            EXPECT_EQ(wave.GetData(), nullptr) << c.what;
        }
    }
}

// Parse(nullptr) uses the path given to the constructor. The second Parse returns before it takes
// the new name, so after Close a null name loads a.wav again, not b.wav.
TEST(KvWaveFile, AMissingFileStaysUnloadedQuietlyAndALoadedOneParsesOnce) {
    TsLogCapture log;
    TsTempDir folder;
    KvWaveFile missing(KvString(folder.File("none.wav").c_str()));
    missing.Parse(nullptr);
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(log.Text(), "");

    // The two files differ in size and channels, 4 stereo bytes against 1 mono byte, so the checks
    // below show which one is loaded.
    folder.Write("a.wav", SampleWaveBytes(2, 8, 11025, {0x80, 0x81, 0x82, 0x83}));
    folder.Write("b.wav", SampleWaveBytes(1, 8, 11025, {0x80}));
    KvWaveFile wave;
    wave.Parse(folder.File("a.wav").c_str());
    wave.Parse(folder.File("b.wav").c_str());
    EXPECT_EQ(wave.GetDataSize(), 4u) << "a loaded file keeps what it has";
    EXPECT_EQ(std::string(wave.GetPath().Chars()), folder.File("a.wav"));
    wave.Close();
    EXPECT_FALSE(wave.IsLoaded());
    wave.Parse(nullptr);
    EXPECT_EQ(wave.GetFormat()->mChannels, 2) << "parsed again from its path";
}

} // namespace
