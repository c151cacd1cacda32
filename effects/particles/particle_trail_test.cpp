/*
 * Drives trail mode by hand, without the controller: a parent particle moves along x and drops
 * points that live and die apart from it. The tests set the emitter's fields directly, size its
 * arrays with SetCapacity, then step points and parents to chosen controller values and look at
 * slots, counts and the active flag. Drops fall on boundaries of the parent's age, 15 a second at
 * multiplier 1, so the expected counts follow from the length of a step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/point_list.h"
#include "testsupport/foundation/log_capture.h"

namespace {

class ParticleTrailTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        InitFastSqrtTables();
        // A fixed seed gives each test the same random draws on every run.
        GetGlobalRandom().Seed(122);
    }
    void TearDown() override {
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
    }
    // Effect time equals the controller's value; one parent at the origin moving along x at
    // 1 a second, at phase 0, emitting nothing more, its trail points living `pointLife`.
    static std::unique_ptr<ParticleSystem> OneParent(float multiplier, float pointLife,
                                                     float variation = 0.0f) {
        auto system = std::make_unique<ParticleSystem>();
        // Draw mode, life and multiplier have to stand before SetCapacity, which works out the
        // trail's size from them.
        system->mDrawableKind = ParticleSystem::kKindPointList;
        system->mDrawMode = ParticleSystem::kTrailDrawMode;
        system->mController.minimum = 0.0f;
        system->mController.maximum = 10.0f;
        system->mWindowEnd = 10.0f;
        // Emission starts at 100, past the controller's maximum of 10, so the one parent stays the
        // only one.
        system->mEmissionStart = 100.0f;
        system->mEmissionEnd = 101.0f;
        system->mBaseLife = pointLife;
        system->mLifeVariation = variation;
        system->mTrailMultiplier = multiplier;
        system->mTrailDirectionChaos = 0.0f;
        system->SetCapacity(1);
        auto points = std::make_unique<KvPointList>();
        // The points shown are the trail's, not the parents', so the list is sized by trail
        // capacity: 75 for multiplier 1 and a life of 5.
        points->SetPointCount(system->mTrailCapacity);
        system->SetPointList(std::move(points));
        // The parent is placed by hand only now, since adopting a point list drops the live
        // particles.
        system->mLiveCount = 1;
        system->mLives[0] = 10.0f;
        system->mVelocities[0] = KvVector3(1.0f, 0.0f, 0.0f);
        // The last value is 1, so a first step to 1.25 lasts a quarter of a second.
        system->mLastControllerValue = 1.0f;
        return system;
    }
    static void StepTo(ParticleSystem& system, float value) {
        // Points go before parents, so a point dropped in this step is first moved by
        // UpdateTrailPoints in the next one. Both calls take the same value and so cover the same
        // stretch of time.
        system.UpdateTrailPoints(value);
        system.UpdateTrailParents(value);
    }
    TsLogCapture mLog;
};

TEST_F(ParticleTrailTest, TheTrailIsSizedByItsMultiplierAndLife) {
    struct Row {
        float multiplier;
        float life;
        float variation;
        uint32_t capacity;
        uint32_t points;
    };
    // Points are capacity times longest life times 15 times multiplier, cut to a whole number. The
    // first row gives 10 * (1 + 0.5) * 15 * 2 = 450, the third 1 * 0.1 * 15 = 1.5, so 1. The last
    // asks for 1.5e11, above kMaxTrailCapacity, and gets none.
    const Row rows[] = {
        {2.0f, 1.0f, 0.5f, 10, 450},
        {0.0f, 1.0f, 0.5f, 10, 0},
        {1.0f, 0.1f, 0.0f, 1, 1},
        {1.0f, 1e9f, 0.0f, 10, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.points);
        ParticleSystem system;
        system.mDrawMode = ParticleSystem::kTrailDrawMode;
        system.mTrailMultiplier = row.multiplier;
        system.mBaseLife = row.life;
        system.mLifeVariation = row.variation;
        system.SetCapacity(row.capacity);
        EXPECT_EQ(system.mTrailCapacity, row.points);
        EXPECT_EQ(system.mTrail.mAges.size(), row.points);
        EXPECT_EQ(system.mTrail.mColliderStarts.size(), row.points);
    }
    EXPECT_TRUE(mLog.Contains("ParticleSystem::SetCapacity: : a trail of 1.5e+11 points is more than 131072; "
                              "the particles drop none"))
        << mLog.Text();
}

TEST_F(ParticleTrailTest, ParentsDropPointsAtTheirRateWhereTheyCrossedAndThePointsMoveAsTheySay) {
    struct Case {
        const char* name;
        float multiplier;
        float pointLife;
        float variation;
        std::function<void(ParticleSystem&)> tune;
        std::function<void(ParticleSystem&)> run;
    };
    // The age between two drops at multiplier 1, the inverse of kTrailRate.
    const float interval = 1.0f / 15.0f;
    const Case cases[] = {
        {"a quarter second from phase 0 drops one point and two more at the same place", 1.0f, 5.0f, 0.0f,
         nullptr,
         [&](ParticleSystem& s) {
             // A quarter second holds 0.25 * 15 = 3.75 intervals, so three boundaries are crossed.
             // All three points are expected at the first crossing, x = 1/15, not spread along the
             // path.
             StepTo(s, 1.25f);
             ASSERT_EQ(s.mTrailCount, 3u);
             for (uint32_t k = 0; k < 3; ++k) {
                 const KvVector3& at = s.GetPointList()->mPoints[k].mVertex.mPosition;
                 EXPECT_NEAR(at.x, interval, 1e-6f) << k;
                 EXPECT_EQ(at.y, 0.0f);
                 EXPECT_EQ(s.mTrail.mVelocities[k], kVector3Zero) << "inheriting, without chaos, it stays";
             }
             EXPECT_EQ(s.GetPointList()->GetLiveCount(), 3u);
             EXPECT_TRUE(s.IsActive());
             EXPECT_NEAR(s.mPositions[0].x, 0.25f, 1e-6f);
         }},
        {"without inheriting, a point moves against its parent", 1.0f, 5.0f, 0.0f,
         [](ParticleSystem& s) { s.mTrailInheritParentSpeed = 0; },
         [&](ParticleSystem& s) {
             StepTo(s, 1.25f);
             ASSERT_EQ(s.mTrailCount, 3u);
             EXPECT_EQ(s.mTrail.mVelocities[0], KvVector3(-1.0f, 0.0f, 0.0f));
             const KvVector3 born = s.GetPointList()->mPoints[0].mVertex.mPosition;
             // Its age at birth took it back already.
             EXPECT_NEAR(born.x, interval - s.mTrail.mAges[0], 1e-6f);
             // The next quarter second at speed -1 takes the point back by another 0.25.
             StepTo(s, 1.5f);
             const KvVector3 later = s.GetPointList()->mPoints[0].mVertex.mPosition;
             EXPECT_NEAR(later.x, born.x - 0.25f, 1e-5f);
         }},
        {"dead points hide the system while its parents live", 1.0f, 0.002f, 0.1f, nullptr,
         [&](ParticleSystem& s) {
             // Short steps: most cross no boundary, and a point dies in the step after its birth.
             bool hidden = false;
             bool shown = false;
             for (int i = 1; i <= 20; ++i) {
                 // Twenty steps of 0.01 cover 0.2 seconds, about three drop intervals of 0.067, so
                 // the system has time both to show a point and to lose it again.
                 StepTo(s, 1.0f + 0.01f * static_cast<float>(i));
                 shown = shown || s.IsActive();
                 // The flag follows the points and not the parents: with no point left the system
                 // is inactive although its parent lives.
                 hidden = hidden || (!s.IsActive() && s.mLiveCount == 1 && s.mTrailCount == 0);
             }
             EXPECT_TRUE(shown);
             EXPECT_TRUE(hidden);
         }},
        {"multiplier 0 drops nothing", 0.0f, 5.0f, 0.0f, nullptr,
         [](ParticleSystem& s) {
             // With multiplier 0 the trail has no slots, yet the parent must go on living through
             // the steps.
             for (const float v : {1.25f, 2.0f, 4.0f}) {
                 StepTo(s, v);
             }
             EXPECT_EQ(s.mTrailCount, 0u);
             EXPECT_EQ(s.mLiveCount, 1u);
             EXPECT_FALSE(s.IsActive());
         }},
        {"a point past the trail's capacity is not made", 1.0f, 0.1f, 0.0f,
         [](ParticleSystem& s) { s.mLives[0] = 10.0f; },
         [](ParticleSystem& s) {
             // 0.1 * 15 = 1.5 leaves one slot, while the step crosses three boundaries; the two
             // further drops must be refused without writing past the arrays.
             ASSERT_EQ(s.mTrailCapacity, 1u);
             StepTo(s, 1.25f);
             EXPECT_EQ(s.mTrailCount, 1u);
             EXPECT_EQ(s.GetPointList()->GetLiveCount(), 1u);
         }},
        {"a long life is no long loop", 1.0f, 5.0f, 0.0f, [](ParticleSystem& s) { s.mAges[0] = 1e7f; },
         [](ParticleSystem& s) {
             // At age 1e7 some 1.5e8 boundaries lie behind the parent. Only those of this step may
             // count, at most 3.75 rounded up to 4.
             StepTo(s, 1.25f);
             EXPECT_LE(s.mTrailCount, 4u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ParticleSystem> system = OneParent(c.multiplier, c.pointLife, c.variation);
        // A case without a tune holds an empty function, which tests false and must not be called.
        if (c.tune) {
            c.tune(*system);
        }
        // A failed ASSERT inside a case's function returns from that function only, so the cases
        // after it still run.
        c.run(*system);
    }
}

TEST_F(ParticleTrailTest, ParentsAndPointsDieApartAndTheLastMovesIntoTheHole) {
    std::unique_ptr<ParticleSystem> system = OneParent(1.0f, 5.0f);
    StepTo(*system, 1.25f);
    ASSERT_EQ(system->mTrailCount, 3u);
    // A life of 0 kills point 0 in the next step. The odd size marks the last point, so that its
    // move into slot 0 can be seen.
    system->mTrail.mLives[0] = 0.0f;
    system->GetPointList()->mPoints[2].mSize = 0.75f;
    // The parent is 0.25 old after the first step and 0.5 after the second, past this life of 0.3.
    system->mLives[0] = 0.3f;
    StepTo(*system, 1.5f);
    EXPECT_EQ(system->mLiveCount, 0u) << "the parent outlived its life";
    // Three points less the dead one: the parent drops none in the step that ends it.
    EXPECT_EQ(system->mTrailCount, 2u);
    EXPECT_EQ(system->GetPointList()->mPoints[0].mSize, 0.75f) << "the last point took the dead one's slot";
    EXPECT_TRUE(system->IsActive()) << "its points still show";
}

} // namespace
