/*
 * Holds the sample emitter files on disk against the bytes the sample tool's code produces, then
 * takes each through a full round: parse, inspect, write, and drive for some frames. The fixture
 * stands in for the game's start-up, with a recording renderer, fake textures, a material maker
 * and the particle reader and writer that the object file code calls through hooks. Since the
 * hooks and the renderer are globals, each test must put them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/point_list.h"
#include "scene/files/pob_loader.h"
#include "scene/files/pob_writer.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"
#include "tools/sample_textures/sample_objects.h"

namespace {

class SampleEmittersTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFastSqrtTables();
        mRenderer.Create(nullptr, 0);
        mRenderer.UseFakeTextures();
        // The global points into the fixture, so TearDown has to clear it before the fixture goes.
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        POBLoader::SetParticleSystemReader(&ParticleSystem::ReadRecord);
        KvPOBWriter::SetParticleSystemWriter(&ParticleSystem::WriteRecord);
    }
    void TearDown() override {
        POBLoader::SetParticleSystemReader(nullptr);
        KvPOBWriter::SetParticleSystemWriter(nullptr);
        // The cached models go while the renderer and the material hook are still in place.
        mRenderer.GetModelCache()->DestroyAllModels();
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
};

// The shipped emitters are what the sample tool writes today (rerun it when they change:
// tess_sample_textures sample/data/textures sample/data/models sample/data/objects); each reads
// back as one emitter below its root, writes its own bytes again and emits when driven.
TEST_F(SampleEmittersTest, TheShippedEmittersAreWhatTheToolWritesAndTheyReadBackAndEmit) {
    const std::filesystem::path folder(TESS_SAMPLE_OBJECTS_DIR);
    int emitters = 0;
    for (const auto& [name, bytes] : SampleObjectFiles()) {
        // The tool makes other objects too; the name's prefix alone picks out the emitters.
        if (!name.starts_with("emitter_") && !name.starts_with("particle_effect")) {
            continue;
        }
        SCOPED_TRACE(name);
        ++emitters;
        std::ifstream file(folder / name, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. A file that
        // cannot be opened gives an empty vector and so fails the comparison below.
        const std::vector<uint8_t> shipped((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
        EXPECT_TRUE(shipped == bytes) << "differs: rerun the sample tool";
        POBLoader loader;
        KvBinaryReader in(bytes.data(), bytes.size(), name);
        std::unique_ptr<KvNode> root = loader.Parse(in, KvString(name.c_str()), 0);
        ASSERT_NE(root, nullptr) << mLog.Text();
        EXPECT_TRUE(in.AtEnd());
        ASSERT_EQ(root->GetChildCount(), 1u);
        auto* system = dynamic_cast<ParticleSystem*>(root->GetChild(0));
        ASSERT_NE(system, nullptr);
        // The writer needs the loader's parts as well as the tree, so the loader must outlive the
        // parse.
        KvBinaryWriter out;
        KvPOBWriter::Write(out, loader.mParts, *root);
        EXPECT_TRUE(out.Bytes() == bytes) << "write, read, write gives the same bytes";
        ASSERT_NE(system->GetPointList(), nullptr);
        if (name.starts_with("emitter_")) {
            EXPECT_TRUE(system->mTextureName.empty()) << "sprites in the colour of their text";
        } else {
            // An untextured sprite is a bare triangle: the effects' sprites are soft spots.
            EXPECT_TRUE(system->mTextureName.starts_with("particle_")) << system->mTextureName;
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(TESS_SAMPLE_TEXTURES_DIR) /
                                                         system->mTextureName))
                << system->mTextureName;
        }
        // Frames 0 to 19 at 30 a second run the effect from 0 to 19/30, about 0.63 seconds,
        // through the controller as in a game.
        for (int frame = 0; frame < 20; ++frame) {
            system->mController.Apply(static_cast<float>(frame) / 30.0f);
        }
        EXPECT_GT(system->mLiveCount, 0u);
        EXPECT_TRUE(system->IsActive());
        // Trail points and their parents are counted apart; more points than parents shows that
        // drops outlast a single step.
        if (system->IsTrailMode()) {
            EXPECT_GT(system->mTrailCount, system->mLiveCount) << "the tracers leave trails";
        }
        // Checked last, so a line logged by the parse, the write or any step fails the file that
        // caused it.
        EXPECT_TRUE(mLog.Text().empty()) << mLog.Text();
    }
    // Guards against a loop that passes by skipping: a renamed or lost emitter would otherwise go
    // unnoticed.
    EXPECT_EQ(emitters, 2 + static_cast<int>(kSampleParticleEffectCount));
}

} // namespace
