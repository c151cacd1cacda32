/*
 * Checks that the sample object files on disk match the bytes that SampleObjectFiles generates,
 * and that those bytes survive a round trip through the loaders and writers. The fixture points
 * the engine's global hooks at a recording renderer for each test and clears them afterwards. The
 * test walks the generated files in order, keeps the animation when it meets one, and later
 * applies it to the crate tree, so the animation has to come before that tree in the list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "animation/nodes/animated_node.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "scene/files/anm_loader.h"
#include "scene/files/anm_writer.h"
#include "scene/files/pob_loader.h"
#include "scene/files/pob_writer.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"
#include "tools/sample_textures/sample_objects.h"

namespace {

// A file that cannot be opened yields an empty vector, which then shows up as a mismatch in the
// caller's comparison. Binary mode keeps line-ending translation from altering the bytes.
std::vector<uint8_t> ObjectFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    return {text.begin(), text.end()};
}

class SampleObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        mRenderer.UseFakeTextures();
        // The global holds a plain pointer to the fixture's own member, so TearDown has to clear
        // it before the fixture is destroyed.
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        POBLoader::SetAnimatedNodeMaker(&AnimatedNode::Make);
    }
    void TearDown() override {
        POBLoader::SetAnimatedNodeMaker(nullptr);
        // The models go while gKvRenderer still points at the live renderer; the global is cleared
        // last.
        mRenderer.GetModelCache()->DestroyAllModels();
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }

    // Declared before the renderer, so it is constructed first and destroyed after it.
    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
};

// The shipped node-tree files are what the writers make today (rerun the sample tool when they
// change: tess_sample_textures sample/data/textures sample/data/models sample/data/objects); each
// POB reads back, animated node and all, and writes its own bytes again.
TEST_F(SampleObjectsTest, TheShippedObjectFilesAreWhatTheWritersMakeAndReadBack) {
    const std::filesystem::path folder(TESS_SAMPLE_OBJECTS_DIR);
    std::vector<uint8_t> animation;
    for (const auto& [name, bytes] : SampleObjectFiles()) {
        EXPECT_TRUE(ObjectFileBytes(folder / name) == bytes) << name << " differs: rerun the sample tool";
        if (name.ends_with(".anm")) {
            animation = bytes;
            continue;
        }
        // The particle systems' own tests read the emitters and the effect prototypes back.
        if (name.starts_with("emitter_") || name.starts_with("particle_effect")) {
            continue;
        }
        // Each tree starts from an empty model cache, so models of the previous file cannot stand
        // in for its own.
        mRenderer.GetModelCache()->DestroyAllModels();
        POBLoader loader;
        // Parsing uses the generated bytes, not those on disk, so an outdated file fails only the
        // comparison above.
        KvBinaryReader in(bytes.data(), bytes.size(), name);
        std::unique_ptr<KvNode> root = loader.Parse(in, KvString(name.c_str()), 0);
        ASSERT_NE(root, nullptr) << name << mLog.Text();
        EXPECT_TRUE(in.AtEnd()) << name;
        KvBinaryWriter out;
        // The tree is written back before any animation is applied, since the keys parsed below
        // change the lid.
        KvPOBWriter::Write(out, loader.mParts, *root);
        EXPECT_TRUE(out.Bytes() == bytes) << name << ": write, read, write gives the same bytes";
        if (name != "crate.pob") {
            continue;
        }
        // The crate's lid is an animated node that the animation file moves.
        auto* lid = dynamic_cast<AnimatedNode*>(root->FindNodeByName(KvString("CRATE_LID")));
        ASSERT_NE(lid, nullptr);
        // Starting from zero keys shows that the two counted after the parse came from the
        // animation file.
        EXPECT_EQ(lid->GetPositionKeyCount(), 0u);
        ASSERT_FALSE(animation.empty()) << "the animation comes before the trees";
        ANMLoader anm;
        KvBinaryReader keys(animation.data(), animation.size(), "crate.anm");
        ASSERT_TRUE(anm.Parse(keys, KvString("crate.anm"), root.get())) << mLog.Text();
        EXPECT_EQ(lid->GetPositionKeyCount(), 2u);
        KvBinaryWriter rewritten;
        // The header values read from the file are passed back in, because the byte comparison
        // covers the header too.
        KvANMWriter::Write(rewritten, anm.mHeaderValue1, anm.mHeaderValue2, {lid}, 1);
        EXPECT_TRUE(rewritten.Bytes() == animation) << "the animation writes its own bytes again";
        KvVector3 lifted;
        ASSERT_TRUE(lid->SamplePosition(1.0f, lifted));
        EXPECT_FLOAT_EQ(lifted.z, 0.75f);
    }
}

} // namespace
