#include "effects/oru_effects_mgr.h"

#include <string>

#include <gtest/gtest.h>

#include "testsupport/foundation/log_capture.h"

namespace {

TEST(OruEffectsMgrCatalogue, TheRoundsParticlesAndLightAreTheCataloguesKindsAndNoOthers) {
    TsLogCapture log;
    OruEffectsMgr effects;
    const float values[9] = {0, 1, 0, 30000, 0, 0, 0, 0, 1};
    const struct {
        bool linked;
        int32_t kind;
        const char* asset;
    } cases[] = {
        {false, 19, "particle_effect20.pob"},
        {false, 20, "particle_effect21.pob"},
        {true, 0, "projectile_light_effect1.kvb"},
        {false, 0, nullptr},
        {true, 19, nullptr},
        {false, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.linked ? " linked" : " node"));
        log.Clear();
        OruEffect* made = c.linked
                              ? effects.CreateLinkedEffect({}, {}, c.kind, nullptr, nullptr, nullptr, values)
                              : effects.CreateNodeEffect({}, {0, 0, 1}, c.kind, nullptr, nullptr, values);
        if (!c.asset) {
            EXPECT_EQ(made, nullptr);
            const std::string line = std::string("OruEffectsMgr: no ") + (c.linked ? "linked" : "node") +
                                     " effect of kind " + std::to_string(c.kind) + ", none made\n";
            EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->mAsset, c.asset);
        EXPECT_EQ(made->mValues[3], 30000.0f);
    }
    EXPECT_EQ(effects.GetEffects().size(), 3u);
}

TEST(OruEffectsMgrCatalogue, ANodesEffectsGoWithItsTreeAndALinkedEffectWithItsOwner) {
    OruEffectsMgr effects;
    IKvNode* node = reinterpret_cast<IKvNode*>(&effects);
    OruEffect* particles = effects.CreateNodeEffect({}, {0, 0, 1}, 19, node, nullptr, nullptr);
    OruEffect* light = effects.CreateLinkedEffect({}, {}, 0, node, node, nullptr, nullptr);
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(light, nullptr);
    effects.StartEffect(light, 0);
    EXPECT_TRUE(light->mStarted);

    effects.DestroyModelEffects(node);
    ASSERT_EQ(effects.GetEffects().size(), 1u);
    EXPECT_EQ(effects.GetEffects()[0].get(), light) << "the light is its owner's to destroy";
    effects.DestroyEffect(light, node);
    EXPECT_TRUE(effects.GetEffects().empty());
    // Given back twice, or never made: nothing happens.
    effects.DestroyEffect(light, node);
    effects.StartEffect(light, 0);
    effects.SetEffectRoom(light, nullptr);
}

} // namespace
