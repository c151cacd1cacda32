/*
 * Checks each generated sample model twice: against the copy on disk, then through a loader and a
 * writer that must give its bytes back. The parse works on the generated bytes, so a stale file on
 * disk fails its comparison without spoiling the round trip. The name's ending picks the loader
 * and writer, and the loaders are new for each model, so no state passes between models.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/models/qob_loader.h"
#include "render/models/rob_loader.h"
#include "render/objects/geometry_object.h"
#include "scene/files/qob_writer.h"
#include "scene/files/rob_writer.h"
#include "testsupport/foundation/log_capture.h"
#include "tools/sample_textures/sample_models.h"

namespace {

// A file that can't be opened gives an empty vector, so it shows up as a difference in bytes.
std::vector<uint8_t> SampleFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    return {text.begin(), text.end()};
}

// The shipped models are what the writer makes today (rerun the sample tool when it changes);
// each reads back and rewrites to its own bytes.
TEST(SampleModels, TheShippedModelsAreWhatTheWriterMakesAndReadBack) {
    TsLogCapture log;
    const std::filesystem::path folder(TESS_SAMPLE_MODELS_DIR);
    for (const auto& [name, bytes] : SampleModelFiles()) {
        EXPECT_TRUE(SampleFileBytes(folder / name) == bytes)
            << name
            << " differs: rerun build/.../tess_sample_textures sample/data/textures sample/data/models";
        const bool rob = name.ends_with(".rob");
        ROBLoader robLoader;
        KvQOBLoader qobLoader;
        // A reference, so nothing is sliced; robLoader keeps its own type because its mChunk is
        // needed again for writing.
        KvQOBLoader& loader = rob ? robLoader : qobLoader;
        KvGeometryObject model;
        KvBinaryReader in(bytes.data(), bytes.size(), name);
        ASSERT_TRUE(loader.ParseModel(in, &model, 0)) << name << log.Text();
        EXPECT_TRUE(in.AtEnd()) << name;
        KvBinaryWriter out;
        if (rob) {
            KvROBWriter::Write(out, loader, robLoader.mChunk, model);
        } else {
            KvQOBWriter::Write(out, loader, model);
        }
        EXPECT_TRUE(out.Bytes() == bytes) << name;
        if (name == "mounts.qob") {
            uint32_t index = 0;
            ASSERT_TRUE(model.FindMountPoint(KvString("muzzle"), index));
            EXPECT_EQ(model.mMountPoints[index].mPosition, KvVector3(0.0f, 0.0f, 1.0f));
            // Either sign passes, as a quaternion and its negation stand for one rotation.
            EXPECT_FLOAT_EQ(std::abs(model.mMountPoints[index].mRotation.y), 1.0f);
        }
    }
}

} // namespace
