#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/manager/oru_effects_mgr.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "render/lights/projector_light.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "scene/world/world_room.h"

namespace {

class ModelLightingTest : public ::testing::Test {
protected:
    void SetUp() override {
        mEffects.Initialize();
        mModel.mWorldSphere = KvSphere(KvVector3(0.0f, 0.0f, 1.0f), 1.0f);
    }
    // A map light of the room; a directional one scores its intensity wherever the model stands.
    LightData& MapLight(uint32_t kind, float intensity, const KvColor& colour = {1.0f, 1.0f, 1.0f, 1.0f}) {
        auto light = std::make_unique<LightData>();
        light->mKind = kind;
        light->mColor = colour;
        light->CreateRendererLight();
        light->GetRendererLight()->mIntensity = intensity;
        light->GetRendererLight()->UpdateTransform();
        mRoom.AddMapLight(light.get(), true);
        mLights.push_back(std::move(light));
        return *mLights.back();
    }
    KvLight* Renderer(size_t index) const { return mLights[index]->GetRendererLight(); }

    OruEffectsMgr mEffects;
    KvWorldRoom mRoom;
    KvNode mModel;
    std::vector<std::unique_ptr<LightData>> mLights;
};

// A model in a room without any light still draws: the manager's white light lights it fully.
TEST_F(ModelLightingTest, AModelInARoomWithoutLightsTakesTheSceneLight) {
    mModel.mLights.push_back(mEffects.GetNightVisionLight());
    uint8_t cache = 0;
    const float level = mEffects.GatherLights(&mModel, &mRoom, {}, 2, &cache, 0, false, false);
    ASSERT_EQ(mModel.mLights.size(), 1u) << "the last call's list is replaced";
    EXPECT_EQ(mModel.mLights[0], mEffects.GetSceneLight());
    EXPECT_FLOAT_EQ(level, 1.0f);
    EXPECT_EQ(mEffects.GatherLights(&mModel, nullptr, {}, 2, &cache, 0, false, false), 1.0f);
    EXPECT_EQ(mModel.mLights.size(), 1u);
    EXPECT_EQ(mEffects.GatherLights(nullptr, &mRoom, {}, 2, &cache, 0, false, false), 1.0f)
        << "a game without models to light (a dedicated server) sees everyone in full light";
}

// The strongest lights enter the list strongest first, a weaker one giving way to a stronger
// newcomer; the room's ambient comes after them, and a sun the caller last saw shaded is left out.
TEST_F(ModelLightingTest, TheStrongestLightsComeFirstThenTheAmbient) {
    MapLight(LightData::kDirectional, 0.1f);
    MapLight(LightData::kDirectional, 0.3f);
    MapLight(LightData::kAmbient, 1.0f, {0.3f, 0.3f, 0.3f, 1.0f});
    MapLight(LightData::kDirectional, 0.2f);
    LightData& sun = MapLight(LightData::kSun, 0.5f);
    const struct {
        uint8_t shaded;
        std::vector<KvLight*> lights;
        float level;
    } cases[] = {
        {1, {Renderer(1), Renderer(3), Renderer(2)}, 0.3f + 0.2f + 0.3f},
        {0, {Renderer(4), Renderer(1), Renderer(2)}, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shaded ? "sun shaded" : "in the sun");
        uint8_t cache = c.shaded;
        const float level = mEffects.GatherLights(&mModel, &mRoom, {}, 2, &cache, 0, false, false);
        EXPECT_EQ(mModel.mLights, c.lights);
        EXPECT_NEAR(level, c.level, 1e-5f);
    }
    // A switched-off light lights nothing.
    sun.mEnabled = 0;
    mLights[1]->mEnabled = 0;
    uint8_t cache = 0;
    const float level = mEffects.GatherLights(&mModel, &mRoom, {}, 2, &cache, 0, false, false);
    EXPECT_EQ(mModel.mLights, (std::vector<KvLight*>{Renderer(3), Renderer(0), Renderer(2)}));
    EXPECT_NEAR(level, 0.2f + 0.1f + 0.3f, 1e-5f);
}

// A simulation whose shadow ray answers what the test says and counts how often it is asked.
class SunRays final : public OruDefaultSimulationMgr {
public:
    float GetOcclusion(const KvVector3& target, const KvVector3* origin, KvSimRoom*, uint32_t mask) override {
        ++mAsked;
        mTarget = target;
        mOrigin = origin ? *origin : KvVector3();
        mMask = mask;
        return mAnswer;
    }
    float mAnswer = 0.0f;
    int mAsked = 0;
    KvVector3 mTarget;
    KvVector3 mOrigin;
    uint32_t mMask = 0;
};

// The costly ray towards the sun is cast only on a refresh, and its answer kept in the caller's
// byte decides whether the sun lights the model until the next refresh.
TEST_F(ModelLightingTest, TheSunsShadowRayRunsOnlyOnARefreshAndItsAnswerIsKept) {
    SunRays rays;
    IOruSimulationMgr* before = gIOruSimulationMgr;
    gIOruSimulationMgr = &rays;
    LightData& sun = MapLight(LightData::kSun, 0.5f);
    sun.mDirection = KvVector3(0.0f, 0.0f, -1.0f);
    const KvVector3 point(1.0f, 2.0f, 1.0f);
    const struct {
        const char* mName;
        uint8_t mCache;
        bool mRefresh;
        float mAnswer;
        int mAsked;
        uint8_t mCacheAfter;
        bool mSunLit;
    } cases[] = {
        {"kept in the sun", 0, false, 1.0f, 0, 0, true},
        {"kept in the shade", 1, false, 0.0f, 0, 1, false},
        {"refreshed into the shade", 0, true, 1.0f, 1, 1, false},
        {"refreshed into the sun", 1, true, 0.0f, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        rays.mAsked = 0;
        rays.mAnswer = c.mAnswer;
        uint8_t cache = c.mCache;
        mEffects.GatherLights(&mModel, &mRoom, point, 2, &cache, 16, c.mRefresh, false);
        EXPECT_EQ(rays.mAsked, c.mAsked);
        EXPECT_EQ(cache, c.mCacheAfter);
        EXPECT_EQ(!mModel.mLights.empty() && mModel.mLights[0] == Renderer(0), c.mSunLit);
        if (c.mAsked) {
            EXPECT_EQ(rays.mOrigin, point);
            EXPECT_GT(rays.mTarget.z, point.z + 100.0f) << "towards the sun, against its light";
            EXPECT_EQ(rays.mMask, 16u);
        }
    }
    gIOruSimulationMgr = before;
}

// Two places for three lights of scores 0.5, 0.9 and 0.7 (a tenth of each): the 0.5 one gives
// way to the third, the others come strongest first. Under night vision the grey light stands in
// for the room's ambient, whose colour still counts in the level.
TEST_F(ModelLightingTest, TheWeakestGivesWayAndNightVisionSwapsTheAmbient) {
    // The grey light is made with the mission's resources.
    mEffects.LoadResources();
    ASSERT_NE(mEffects.GetNightVisionLight(), nullptr);
    MapLight(LightData::kDirectional, 0.05f);
    MapLight(LightData::kDirectional, 0.09f);
    MapLight(LightData::kDirectional, 0.07f);
    MapLight(LightData::kAmbient, 1.0f, {0.2f, 0.2f, 0.2f, 1.0f});
    for (const bool nightVision : {false, true}) {
        SCOPED_TRACE(nightVision ? "night vision" : "plain sight");
        uint8_t cache = 0;
        const float level = mEffects.GatherLights(&mModel, &mRoom, {}, 2, &cache, 0, false, nightVision);
        KvLight* ambient = nightVision ? mEffects.GetNightVisionLight() : Renderer(3);
        EXPECT_EQ(mModel.mLights, (std::vector<KvLight*>{Renderer(1), Renderer(2), ambient}));
        EXPECT_NEAR(level, 0.09f + 0.07f + 0.2f, 1e-5f);
    }
    mEffects.Reset(false, true);
}

// What the room keeps of where its lights reach is brought up to date by whatever a game does to
// them between two frames: each change is seen by the very next gathering.
TEST_F(ModelLightingTest, ALightChangedBetweenTwoFramesIsSeenByTheNextGathering) {
    struct Lamps {
        KvWorldRoom room;
        std::vector<std::unique_ptr<LightData>> lights;
        LightData& Add(const KvVector3& at, float range) {
            auto light = std::make_unique<LightData>();
            light->mKind = LightData::kPoint;
            light->mPosition = at;
            light->SetRange(range);
            light->CreateRendererLight();
            room.AddMapLight(light.get(), true);
            lights.push_back(std::move(light));
            return *lights.back();
        }
    };
    // The model stands at (0, 0, 1) with a radius of 1: the near lamp touches it at 2 m, the far
    // one does not reach it from 10 m.
    const auto place = [](LightData& lamp, const KvVector3& at) {
        lamp.mPosition = at;
        lamp.ConfigureRendererLight();
    };
    const struct {
        const char* mName;
        std::function<void(Lamps&)> mChange;
        // Indices into the lamps, strongest first.
        std::vector<size_t> mLit;
    } cases[] = {
        {"nothing changed", [](Lamps&) {}, {0}},
        {"the far lamp moved into reach",
         [&](Lamps& l) {
             place(*l.lights[1], {3.0f, 0.0f, 1.0f});
         },
         {0, 1}},
        {"the far lamp moved nearer than the near one",
         [&](Lamps& l) {
             place(*l.lights[1], {0.0f, 1.5f, 1.0f});
         },
         {1, 0}},
        {"the near lamp moved away",
         [&](Lamps& l) {
             place(*l.lights[0], {20.0f, 0.0f, 1.0f});
         },
         {}},
        {"the near lamp's renderer light moved by itself",
         [](Lamps& l) {
             l.lights[0]->GetRendererLight()->mLocalPosition = KvVector3(0.0f, -30.0f, 1.0f);
             l.lights[0]->GetRendererLight()->UpdateTransform();
         },
         {}},
        {"the far lamp made again nearer",
         [](Lamps& l) {
             l.lights[1]->mPosition = KvVector3(-3.0f, 0.0f, 1.0f);
             l.lights[1]->CreateRendererLight();
         },
         {0, 1}},
        {"the near lamp switched off", [](Lamps& l) { l.lights[0]->TurnOff(); }, {}},
        {"the near lamp's renderer light switched off",
         [](Lamps& l) { l.lights[0]->GetRendererLight()->mEnabled = 0; },
         {}},
        {"the near lamp switched off by the room's switch",
         [](Lamps& l) {
             l.lights[0]->mSwitchKind = 1;
             l.room.ToggleLights();
         },
         {}},
        {"a nearer lamp added",
         [](Lamps& l) {
             l.Add({1.5f, 0.0f, 1.0f}, 1.0f);
         },
         {2, 0}},
        {"the near lamp removed from the room's list",
         [](Lamps& l) {
             l.room.mMapLights[0] = l.room.mMapLights[1];
             l.room.mMapLights.SetSize(1);
         },
         {}},
        // The same records in another order in the same storage: a table kept by position
        // would light the model with the far lamp's place and the near lamp's light.
        {"the list emptied and filled again in another order, as a reload does",
         [](Lamps& l) {
             l.lights[1]->TurnOff();
             l.room.mMapLights.SetSize(0);
             l.room.AddMapLight(l.lights[1].get(), true);
             l.room.AddMapLight(l.lights[0].get(), true);
         },
         {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        Lamps lamps;
        lamps.Add({2.0f, 0.0f, 1.0f}, 1.0f);
        lamps.Add({10.0f, 0.0f, 1.0f}, 2.5f);
        uint8_t cache = 0;
        mEffects.GatherLights(&mModel, &lamps.room, {}, 2, &cache, 0, false, false);
        ASSERT_EQ(mModel.mLights, (std::vector<KvLight*>{lamps.lights[0]->GetRendererLight()}));
        c.mChange(lamps);
        mEffects.GatherLights(&mModel, &lamps.room, {}, 2, &cache, 0, false, false);
        std::vector<KvLight*> lit;
        for (size_t index : c.mLit) {
            lit.push_back(lamps.lights[index]->GetRendererLight());
        }
        if (lit.empty()) {
            lit.push_back(mEffects.GetSceneLight());
        }
        EXPECT_EQ(mModel.mLights, lit);
    }
}

// A light whose strength is not a number, or endlessly below zero, cannot be put in order among
// the others: it is left out, and the others still light the model.
TEST_F(ModelLightingTest, ALightOfUndefinedStrengthIsLeftOut) {
    for (const float intensity :
         {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(intensity);
        mRoom.mMapLights.SetSize(0);
        mLights.clear();
        MapLight(LightData::kDirectional, 0.4f);
        MapLight(LightData::kDirectional, intensity);
        MapLight(LightData::kDirectional, 0.2f);
        uint8_t cache = 0;
        const float level = mEffects.GatherLights(&mModel, &mRoom, {}, 4, &cache, 0, false, false);
        EXPECT_EQ(mModel.mLights, (std::vector<KvLight*>{Renderer(0), Renderer(2)}));
        EXPECT_NEAR(level, 0.4f + 0.2f, 1e-5f);
    }
}

} // namespace
