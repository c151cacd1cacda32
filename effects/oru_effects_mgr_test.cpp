/*
 * Checks the effects manager through its public calls: which kinds each of the two creation calls
 * accepts, which destroy call takes which effect away, and what incoming messages leave behind.
 * Every test builds its own manager, so no effect, weather or started request carries over from
 * one to the next.
 */
#include "effects/oru_effects_mgr.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/foundation/log_capture.h"

namespace {

TEST(OruEffectsMgrCatalogue, TheKindsTheGameMakesAreTheCataloguesAndNoOthers) {
    TsLogCapture log;
    OruEffectsMgr effects;
    // The fourth value is the one checked on each made effect, to show that the array reached it.
    const float values[9] = {0, 1, 0, 30000, 0, 0, 0, 0, 1};
    // Kinds 0 and 19 appear twice because the node and linked catalogues are separate: each kind
    // is made by one call and refused by the other.
    const struct {
        bool linked;
        int32_t kind;
        const char* asset;
    } cases[] = {
        {false, 19, "particle_effect20.pob"},
        {false, 20, "particle_effect21.pob"},
        {false, 52, "particle_effect53.pob"},
        {false, 57, "particle_effect58.pob"},
        {true, 0, "projectile_light_effect1.kvb"},
        {false, 0, nullptr},
        {true, 19, nullptr},
        {false, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.linked ? " linked" : " node"));
        // Cleared for each case, so a refusal line found below belongs to this case and not to an
        // earlier one.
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
    // Five of the eight rows name an asset: a refused kind leaves no entry in the list.
    EXPECT_EQ(effects.GetEffects().size(), 5u);
}

TEST(OruEffectsMgrCatalogue, ANodesEffectsGoWithItsTreeAndALinkedEffectWithItsOwner) {
    OruEffectsMgr effects;
    // Only an address is needed, to tell one node or owner from another. It points at no real
    // node, so nothing may be called through it.
    IKvNode* node = reinterpret_cast<IKvNode*>(&effects);
    OruEffect* particles = effects.CreateNodeEffect({}, {0, 0, 1}, 19, node, nullptr, nullptr);
    OruEffect* light = effects.CreateLinkedEffect({}, {}, 0, node, node, nullptr, nullptr);
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(light, nullptr);
    effects.StartEffect(light, 0);
    EXPECT_TRUE(light->mStarted);
    effects.SetEffectDuration(light, 1.3f);
    EXPECT_FLOAT_EQ(light->mDuration, 1300.0f) << "kept in milliseconds";

    effects.DestroyModelEffects(node);
    ASSERT_EQ(effects.GetEffects().size(), 1u);
    EXPECT_EQ(effects.GetEffects()[0].get(), light) << "the light is its owner's to destroy";
    effects.DestroyEffect(light, node);
    EXPECT_TRUE(effects.GetEffects().empty());
    // Given back twice, or never made: nothing happens.
    effects.DestroyEffect(light, node);
    // The effect is gone, so only the pointer's value is passed from here on: the calls hold as
    // long as the manager matches it against its list before using it.
    effects.StartEffect(light, 0);
    effects.SetEffectRoom(light, nullptr);
    effects.SetEffectDuration(light, 2.0f);
}

TEST(OruEffectsMgrRequests, StartedEffectsAreKeptAndTheWeatherTakesItsLevelFromTheIntensity) {
    TsLogCapture log;
    OruEffectsMgr effects;
    KvGameMessage* start = KvGameMessage::Create(kMsgID_StartEffect);
    // The order counts: type, position, a second vector, then the room id.
    start->AddStr("general_type48(1000000)");
    start->AddFloat3(5.0f, 10.0f, 2.0f);
    start->AddFloat3(1.0f, 0.0f, 0.0f);
    start->AddUShort(7);
    effects.HandleStartEffect(start);
    start->RemoveRef();
    ASSERT_EQ(effects.GetStartedEffects().size(), 1u);
    EXPECT_STREQ(effects.GetStartedEffects()[0].mType.Chars(), "general_type48(1000000)");
    EXPECT_EQ(effects.GetStartedEffects()[0].mPosition.y, 10.0f);
    EXPECT_EQ(effects.GetStartedEffects()[0].mRoomId, 7u);

    // Weathers 1 and 2 both reach level 1, so the level follows the intensity. The last row leaves
    // weather 0, which the malformed message below must not change.
    const struct {
        int32_t weather;
        float intensity;
        int32_t level;
    } cases[] = {{1, 0.5f, 1}, {2, 0.1f, 0}, {2, 0.33f, 1}, {1, 0.67f, 1}, {1, 0.9f, 2}, {0, 0.0f, 0}};
    for (const auto& c : cases) {
        KvGameMessage* weather = KvGameMessage::Create(kMsgID_Weather);
        weather->AddInt(c.weather);
        weather->AddFloat(c.intensity);
        weather->AddFloat(0.5f);
        effects.HandleWeather(weather);
        weather->RemoveRef();
        EXPECT_EQ(effects.GetWeather(), c.weather) << c.intensity;
        EXPECT_EQ(effects.GetWeatherLevel(), c.level) << c.intensity;
    }
    KvGameMessage* bad = KvGameMessage::Create(kMsgID_Weather);
    bad->AddFloat(1.0f);
    effects.HandleWeather(bad);
    bad->RemoveRef();
    EXPECT_EQ(effects.GetWeather(), 0);
    EXPECT_TRUE(log.Contains("OruEffectsMgr::HandleWeather: message 401 lacks its parameters, dropped"));
}

} // namespace
