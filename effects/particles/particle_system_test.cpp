/*
 * Checks that a particle system written to a stream comes back as one whatever type code the bytes
 * hold, first by itself and then as the child of a node. The fixture sets the material maker and
 * the child reader as global hooks before each test and clears them after it.
 */
#include "effects/particles/particle_system.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "scene/objects/node.h"

namespace {

// A node stream's particle systems, read by the reader the game gives the nodes.
class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        // The node read at the end of the test reaches its child through this entry, keyed by type
        // code.
        KvNode::SetChildReader(ParticleSystem::kTypeCode, &ParticleSystem::ReadNodeChild);
    }
    void TearDown() override {
        KvNode::SetChildReader(ParticleSystem::kTypeCode, nullptr);
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
    }
};

TEST_F(ParticleSystemTest, WhateverTypeCodeItsStreamCarriesItStaysAParticleSystemThatReadsBackInItsNode) {
    for (const uint32_t code : {ParticleSystem::kTypeCode, 14u, 0u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        ParticleSystem source;
        source.mName = "smoke";
        // The foreign code goes into the bytes; the read has to put kTypeCode back.
        source.mTypeCode = code;
        source.mController.maximum = 3.0f;
        KvBinaryWriter bytes;
        source.Write(bytes);
        KvBinaryReader in(bytes.Data(), bytes.Size(), "test.node");
        std::unique_ptr<KvTransformObject> read = ParticleSystem::ReadNodeChild(in);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->mTypeCode, ParticleSystem::kTypeCode);
        EXPECT_EQ(static_cast<ParticleSystem&>(*read).mController.maximum, 3.0f);

        // The second trip depends on the restored code: the node's reader for the child is
        // registered under kTypeCode alone.
        KvNode node;
        node.AddChild(std::move(read));
        KvBinaryWriter tree;
        node.Write(tree);
        KvBinaryReader back(tree.Data(), tree.Size(), "tree.node");
        KvNode again;
        EXPECT_TRUE(again.Read(back));
        EXPECT_TRUE(back.AtEnd());
        ASSERT_EQ(again.GetChildCount(), 1u);
        EXPECT_EQ(again.GetChild(0)->mTypeCode, ParticleSystem::kTypeCode);
    }
}

} // namespace
