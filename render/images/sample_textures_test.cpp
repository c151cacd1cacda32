#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/streams/binary_reader.h"
#include "render/images/bmp_image.h"
#include "render/images/image.h"
#include "render/images/tga_image.h"
#include "testsupport/platform/temp_dir.h"
#include "tools/sample_textures/sample_textures.h"

namespace {

// The shipped samples are what the writers make today (rerun tools/sample_textures when a
// writer changes), and each one reads back as the picture it is.
TEST(SampleTextures, TheShippedFilesAreWhatTheWritersMakeAndReadBack) {
    const std::filesystem::path folder(TESS_SAMPLE_TEXTURES_DIR);
    for (const auto& [name, bytes] : SampleTextureFiles()) {
        EXPECT_EQ(TsReadFileBytes(folder / name), bytes)
            << name << " differs: rerun build/.../tess_sample_textures sample/data/textures";
        KvBinaryReader in(bytes.data(), bytes.size(), name);
        const std::string extension = name.substr(name.size() - 3);
        if (extension == "kvb") {
            KvImage image;
            EXPECT_TRUE(image.Read(in) && in.AtEnd()) << name;
        } else if (extension == "tga") {
            KvTgaImage tga;
            EXPECT_TRUE(tga.Read(in)) << name;
            EXPECT_EQ(bytes[2], 10) << "run-length";
        } else {
            KvBmpImage bmp;
            EXPECT_EQ(bmp.Read(in), 0u) << name;
        }
    }
}

} // namespace
