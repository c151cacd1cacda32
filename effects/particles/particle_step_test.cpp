/*
 * Drives particle systems with hand-fed controller times and compares counts, positions,
 * velocities and ages with values worked out in advance. In the stepped tests a fixture builds the
 * system, the first Apply at time 0 emits nothing, and later calls supply the step as the
 * difference from the previous time. Some tests then overwrite ages, lives or velocities between
 * two steps to set up one exact case. The table tests skip the controller and call the text
 * reader, the direction setter or an affector directly. Several hooks and the random generator are
 * global, so tests set them before use, and the hooks are cleared again afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/particles/particle_affectors.h"
#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/point_list.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Gives every stepped test the same global setting: a maker for scene materials and filled square
// root tables. The systems are locals of the test bodies, so they are gone before TearDown clears
// the maker and resets the render state defaults.
class ParticleStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        InitFastSqrtTables();
    }
    void TearDown() override {
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
    }
    // Effect time equals frame time from 0 to 4; 100 points that outlive the test.
    static std::unique_ptr<ParticleSystem> PointSystem(uint32_t capacity = 100) {
        // The emission window is 2 long and the default capacity 100, so a step of 0.5 inside the
        // window emits 100 * 0.5 / 2 = 25 particles. Most counts expected below rest on that
        // number; changing the window or the capacity here changes them.
        auto system = std::make_unique<ParticleSystem>();
        system->mDrawableKind = ParticleSystem::kKindPointList;
        system->mController.minimum = 0.0f;
        system->mController.maximum = 4.0f;
        system->mController.restartPending = 0;
        system->mWindowStart = 0.0f;
        system->mWindowEnd = 4.0f;
        system->mEmissionStart = 1.0f;
        system->mEmissionEnd = 3.0f;
        system->mBaseLife = 100.0f;
        system->SetCapacity(capacity);
        auto points = std::make_unique<KvPointList>();
        // One point for each particle slot, so the list can show a full system.
        points->SetPointCount(capacity);
        system->SetPointList(std::move(points));
        return system;
    }
    // Collects what is logged during a test, so that a test can compare the whole text and notice
    // a message that appears twice.
    TsLogCapture mLog;
};

TEST(ParticleParameterText, EachKeyIsFoundAnywhereAndReadToItsLinesEnd) {
    // A row sets exactly one of the two member pointers and leaves the other null. The loop looks
    // at mTime first and falls back to the main colour through mRed.
    struct Row {
        const char* mName;
        std::string mText;
        float ParticleSystem::*mTime;
        float KvColor::*mRed;
        float mExpected;
    };
    // A key is matched as plain text, so "xcolorRed=" still sets the main red, while
    // "colorStartRed=" does not contain "colorRed=" and leaves it at 1. A row that expects 7 is
    // one where the field must stay untouched.
    const Row rows[] = {
        {"main red with CR LF", "colorRed=0.5\r\nalphaIn=2\n", nullptr, &KvColor::r, 0.5f},
        {"main red after other letters", "xcolorRed=0.25\n", nullptr, &KvColor::r, 0.25f},
        {"start red is not main red", "colorStartRed=0.3\n", nullptr, &KvColor::r, 1.0f},
        {"alpha in with CR LF", "colorRed=0.5\r\nalphaIn=2\r\n", &ParticleSystem::mAlphaInTime, nullptr,
         2.0f},
        {"text ends after the key", "colorOut=4\nalphaIn=", &ParticleSystem::mAlphaInTime, nullptr, 7.0f},
        {"the first occurrence wins", "alphaIn=1\nalphaIn=3\n", &ParticleSystem::mAlphaInTime, nullptr, 1.0f},
        {"case matters", "ALPHAIN=3\n", &ParticleSystem::mAlphaInTime, nullptr, 7.0f},
        {"a comment after the number", "trailMultiplier=1.5 ; per second\n",
         &ParticleSystem::mTrailMultiplier, nullptr, 1.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        ParticleSystem system;
        // An arbitrary value set beforehand, so that a key that was not applied (7 remains) can be
        // told from one that was read as 0.
        system.mAlphaInTime = 7.0f;
        system.ApplyParameterText(row.mText);
        if (row.mTime) {
            EXPECT_FLOAT_EQ(system.*row.mTime, row.mExpected);
        } else {
            EXPECT_FLOAT_EQ(system.mMainColor.*row.mRed, row.mExpected);
        }
    }
    // The flag is stored as 0 or 1, so 7 becomes 1. A key followed by a line end counts as 0, but
    // a text that stops right after the equals sign leaves the flag at 1.
    struct Flag {
        const char* mText;
        uint8_t mExpected;
    };
    for (const Flag& flag : {Flag{"trailInheritParentSpeed=0\n", 0}, Flag{"trailInheritParentSpeed=7\n", 1},
                             Flag{"trailInheritParentSpeed=\n", 0}, Flag{"trailInheritParentSpeed=", 1}}) {
        SCOPED_TRACE(flag.mText);
        ParticleSystem system;
        system.ApplyParameterText(flag.mText);
        EXPECT_EQ(system.mTrailInheritParentSpeed, flag.mExpected);
    }
}

TEST(ParticleDirection, TheJitterAxesFollowTheSignedArguments) {
    // This test does not use the fixture, so it has to fill the square root tables itself before
    // SetDirection needs a length.
    InitFastSqrtTables();
    struct Row {
        float mX, mY, mZ;
        KvVector3 mU, mV;
    };
    // The axes are the two world axes other than that of the largest component, and signs count:
    // in (-5, -1, -2) the largest is y with -1, giving Z and X, where a comparison of magnitudes
    // would have chosen x. The last row is a tie of x and z, which x wins.
    const Row rows[] = {
        {0.0f, 2.0f, 1.0f, kVector3UnitZ, kVector3UnitX},
        {-5.0f, -1.0f, -2.0f, kVector3UnitZ, kVector3UnitX},
        {1.0f, 1.0f, 3.0f, kVector3UnitX, kVector3UnitY},
        {3.0f, 1.0f, 3.0f, kVector3UnitY, kVector3UnitZ},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mX << ", " << row.mY << ", " << row.mZ);
        ParticleSystem system;
        system.SetDirection(row.mX, row.mY, row.mZ);
        // The jitter axes are unit constants and can be compared exactly; the launch direction is
        // normalised by calculation and gets a tolerance.
        EXPECT_EQ(system.mJitterAxisU.x, row.mU.x);
        EXPECT_EQ(system.mJitterAxisU.y, row.mU.y);
        EXPECT_EQ(system.mJitterAxisU.z, row.mU.z);
        EXPECT_EQ(system.mJitterAxisV.x, row.mV.x);
        EXPECT_EQ(system.mJitterAxisV.y, row.mV.y);
        EXPECT_EQ(system.mJitterAxisV.z, row.mV.z);
        EXPECT_NEAR(system.mLaunchDirection.Length(), 1.0f, 1e-5f);
    }
}

TEST_F(ParticleStepTest, ACopySharesTheSharedAffectorAndDuplicatesItsOwn) {
    ParticleConstantForce wind;
    // The force lives on the stack, so a list that deleted it would be undefined behaviour. The
    // shared mark must be set before either system is destroyed, and it also makes the copy keep
    // the same pointer.
    wind.mShared = 1;
    auto source = PointSystem(10);
    source->AddForce(&wind);
    auto* attractor = new ParticleAttractor;
    attractor->mStrength = 3.0f;
    source->AddForce(attractor);
    source->AddCollider(new ParticleSphereCollider);
    auto* unknown = new ParticleSphereCollider;
    // The copy goes by the type code and not by the C++ type, so a sphere that carries the code 9
    // is a kind it cannot duplicate. The source still owns this object.
    unknown->mTypeCode = 9;
    source->AddCollider(unknown);
    {
        // The inner scope ends the copy first and the source goes later, so both destructors have
        // run over the shared force before the last check looks at it.
        ParticleSystem copy;
        copy.CopyFrom(*source);
        ASSERT_EQ(copy.GetForces().size(), 2u);
        EXPECT_EQ(copy.GetForces()[0], &wind);
        EXPECT_NE(copy.GetForces()[1], attractor);
        EXPECT_EQ(static_cast<ParticleAttractor*>(copy.GetForces()[1])->mStrength, 3.0f);
        EXPECT_EQ(copy.GetColliders().size(), 1u) << "a kind the list does not know is dropped";
        ASSERT_NE(copy.GetPointList(), nullptr);
        EXPECT_NE(copy.GetPointList(), source->GetPointList());
        EXPECT_EQ(copy.mLiveCount, 0u);
    }
    source.reset();
    // Neither list deleted it: it is still whole.
    EXPECT_EQ(wind.mTypeCode, ParticleConstantForce::kTypeCode);
}

TEST_F(ParticleStepTest, EmissionSpreadsTheCapacityOverItsWindow) {
    auto system = PointSystem();
    // Steps that end at 0.5 and 1.0 lie before the window, those ending at 1.5, 2.0, 2.5 and 3.0
    // bring 25 each, and those after 3.0 bring none. The sum is the full capacity of 100.
    const uint32_t expected[] = {0, 0, 25, 25, 25, 25, 0, 0};
    // The first call only gives the system a time to measure from; without it the first step of
    // the loop would have no defined length.
    system->mController.Apply(0.0f);
    EXPECT_EQ(system->mLiveCount, 0u);
    for (int step = 1; step <= 8; ++step) {
        const uint32_t before = system->mLiveCount;
        system->mController.Apply(0.5f * static_cast<float>(step));
        EXPECT_EQ(system->mLiveCount - before, expected[step - 1])
            << "T = " << 0.5f * static_cast<float>(step);
    }
    EXPECT_EQ(system->mLiveCount, 100u);
    EXPECT_EQ(system->GetPointList()->GetLiveCount(), 100u);
    EXPECT_TRUE(system->IsActive());
}

TEST_F(ParticleStepTest, ShortAndBackwardStepsMoveNothing) {
    auto system = PointSystem();
    system->mBaseSpeed = 1.0f;
    system->mVelocityMode = ParticleSystem::kVelocityDirected;
    system->SetDirection(0.0f, 0.0f, 1.0f);
    // The last two steps lie in the emission window and bring 25 particles each, hence the 50
    // checked next.
    for (const float t : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f}) {
        system->mController.Apply(t);
    }
    ASSERT_EQ(system->mLiveCount, 50u);
    const float z = system->GetPointList()->mPoints[0].mVertex.mPosition.z;
    const float accumulator = system->mEmissionAccumulator;

    // A step of 0.0005 is too short to be carried out. Its time goes into the accumulator while
    // mLastControllerValue stays at 2, so the system still counts from the last step it really
    // made.
    system->mController.Apply(2.0005f);
    EXPECT_EQ(system->mLiveCount, 50u);
    EXPECT_EQ(system->GetPointList()->mPoints[0].mVertex.mPosition.z, z);
    // 2.0005 has no exact float, so the difference is compared with a tolerance instead of for
    // equality.
    EXPECT_NEAR(system->mEmissionAccumulator - accumulator, 0.0005f, 1e-6f);
    EXPECT_EQ(system->mLastControllerValue, 2.0f);

    // Going back by a whole second neither moves nor removes particles, but unlike the short step
    // it does take over the new time as the last controller value.
    system->mController.Apply(1.0f);
    EXPECT_EQ(system->mLiveCount, 50u);
    EXPECT_EQ(system->GetPointList()->mPoints[0].mVertex.mPosition.z, z);
    EXPECT_EQ(system->mLastControllerValue, 1.0f);
}

TEST_F(ParticleStepTest, AParticleLivesThroughTheStepThatEndsExactlyAtItsLife) {
    auto system = PointSystem();
    for (const float t : {0.0f, 0.5f, 1.0f, 1.5f}) {
        system->mController.Apply(t);
    }
    ASSERT_EQ(system->mLiveCount, 25u);
    // Puts the start of emission far after the coming step, so that the live count can only change
    // through deaths.
    system->mEmissionStart = 10.0f;
    // The step is 0.5. Slot 0 reaches 1.0 + 0.5 = 1.5, exactly its life, and must stay; slot 1
    // reaches 1.75, past its life of 1.5, and must go. These values are exact in binary, so the
    // equality is a real one.
    system->mAges[0] = 1.0f;
    system->mLives[0] = 1.5f;
    system->mAges[1] = 1.25f;
    system->mLives[1] = 1.5f;
    system->mController.Apply(2.0f);
    EXPECT_EQ(system->mLiveCount, 24u) << "only the one past its life died";
    bool survivor = false;
    // Looks for the survivor by its values and not in slot 0, so the test does not depend on how
    // slots are refilled when a particle dies.
    for (uint32_t i = 0; i < system->mLiveCount; ++i) {
        survivor = survivor || (system->mLives[i] == 1.5f && system->mAges[i] == 1.5f);
    }
    EXPECT_TRUE(survivor);
}

// A collider shortens the step for the particles after the one it struck, but who dies is judged
// by the whole step.
TEST_F(ParticleStepTest, AStepShortenedByACollisionStillEndsTheParticlesItWasToEnd) {
    auto system = PointSystem();
    for (const float t : {0.0f, 0.5f, 1.0f, 1.5f}) {
        system->mController.Apply(t);
    }
    ASSERT_EQ(system->mLiveCount, 25u);
    system->mEmissionStart = 10.0f;
    auto* sphere = new ParticleSphereCollider;
    // Just past where the step moves slot 0, which it then strikes.
    sphere->mCenter = KvVector3(0.0f, 0.0f, 0.7f);
    // The radius is 0.1, so the near surface stands at z = 0.6. From z = 0.5 at speed 1 the
    // particle has 0.1 left to travel, well inside the step of 0.5, which makes it a hit.
    sphere->mRadiusSquared = 0.01f;
    sphere->mBounce = 0.5f;
    system->AddCollider(sphere);
    system->GetPointList()->mPoints[0].mVertex.mPosition = KvVector3();
    system->mVelocities[0] = KvVector3(0.0f, 0.0f, 1.0f);
    // With the whole step the age becomes 1.0 + 0.5 = 1.5, past the life of 1.2. With the step cut
    // to the 0.1 before the hit it would be 1.1 and the particle would wrongly stay.
    system->mAges[1] = 1.0f;
    system->mLives[1] = 1.2f;
    system->mController.Apply(2.0f);
    EXPECT_EQ(system->mLiveCount, 24u);
    for (uint32_t i = 0; i < system->mLiveCount; ++i) {
        EXPECT_NE(system->mLives[i], 1.2f) << "slot " << i << " outlived its life";
    }
    EXPECT_LT(system->mVelocities[0].z, 0.0f) << "the sphere threw the struck particle back";
}

TEST_F(ParticleStepTest, ParticlesThatFindNoFreeSlotAreEmittedLater) {
    auto system = PointSystem();
    for (const float t : {0.0f, 0.5f, 1.0f}) {
        system->mController.Apply(t);
    }
    // Ninety slots taken by particles that outlive the test.
    for (uint32_t i = 0; i < 90; ++i) {
        system->mLives[i] = 100.0f;
    }
    // Raising the count by hand makes the first ninety slots live without emission, which has
    // brought nothing up to time 1.0.
    system->mLiveCount = 90;
    system->mController.Apply(1.5f);
    EXPECT_EQ(system->mLiveCount, 100u);
    // The step wants 25 particles and finds 10 free slots, so 15 are left over and remembered for
    // a later step.
    EXPECT_EQ(system->mCarriedCount, 15u);
    for (int i = 0; i < 50; ++i) {
        // Fifty removals leave 50 live particles and enough room for 25 new ones plus the 15
        // carried, which gives the 90 below.
        system->RemoveParticle(0);
    }
    system->mController.Apply(2.0f);
    EXPECT_EQ(system->mLiveCount, 90u) << "this step's 25 and the 15 carried";
    EXPECT_EQ(system->mCarriedCount, 0u);
}

TEST_F(ParticleStepTest, AControllerWithoutARangeMakesNoStepAndSaysSoOnce) {
    auto system = PointSystem();
    // Minimum and maximum are now both 0, so the range has no length to map time onto.
    system->mController.maximum = 0.0f;
    system->mName = "smoke";
    for (const float t : {0.0f, 0.5f, 1.0f, 2.0f}) {
        system->mController.Apply(t);
    }
    EXPECT_EQ(system->mLiveCount, 0u);
    // The captured text must be this one line although Apply ran four times, which proves that the
    // warning is not repeated.
    EXPECT_EQ(mLog.Text(), "ParticleSystem::OnControllerTime: smoke: the controller's minimum 0 equals its "
                           "maximum; the particles do not move\n");
}

TEST_F(ParticleStepTest, WithoutADrawableNoParticleLivesAndModelParticlesWithoutNodesAreSkipped) {
    for (const uint32_t kind : {ParticleSystem::kKindNone, ParticleSystem::kKindModel}) {
        SCOPED_TRACE(kind);
        auto system = PointSystem();
        // The fixture made a point list, so it is taken away and the capacity is set again under
        // the new kind before the first step.
        system->SetPointList(nullptr);
        system->mDrawableKind = kind;
        system->SetCapacity(100);
        for (const float t : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f}) {
            system->mController.Apply(t);
        }
        // Steps ending at 1.5, 2.0 and 2.5 emit 25 each. Model particles are counted as live even
        // when they have no node; without a drawable kind nothing becomes live.
        EXPECT_EQ(system->mLiveCount, kind == ParticleSystem::kKindModel ? 75u : 0u);
        EXPECT_EQ(system->IsActive(), kind == ParticleSystem::kKindModel);
    }
}

// Gravity and a sphere alone take the step's quick road; a collider kind that moves nothing sends
// the same particles down the general one. Both must leave the same bits: particles bouncing off
// the sphere (which shortens the step for those after them) and dying at their lives on the way.
TEST_F(ParticleStepTest, GravityAndASphereMoveParticlesAsTheGeneralStepDoes) {
    const auto run = [](bool general) {
        // Both runs must draw the same random lives, speeds and jitter, so the global generator is
        // seeded again at the start of each.
        GetGlobalRandom().Seed(77);
        auto system = PointSystem(60);
        system->mEmissionStart = 0.0f;
        system->mEmissionEnd = 2.0f;
        system->mBaseLife = 1.5f;
        system->mLifeVariation = 0.5f;
        system->mBaseSpeed = 2.0f;
        system->mSpeedVariation = 0.5f;
        system->mVelocityMode = ParticleSystem::kVelocityDirected;
        system->mJitterEnabled = 1;
        system->SetDirection(0.0f, 0.0f, 1.0f);
        auto* gravity = new ParticleConstantForce;
        gravity->mStrength = 1.0f;
        // A constant force acts against its direction, so the Z axis here pulls particles down;
        // the first row of the affector table shows the same sign.
        gravity->mDirection = kVector3UnitZ;
        system->AddForce(gravity);
        auto* sphere = new ParticleSphereCollider;
        sphere->mCenter = KvVector3(0.0f, 0.0f, 2.0f);
        // The radius is 0.5, so the underside of the sphere is at z = 1.5, above the emitter in
        // the launch direction.
        sphere->mRadiusSquared = 0.25f;
        sphere->mBounce = 0.5f;
        system->AddCollider(sphere);
        if (general) {
            system->AddCollider(new ParticleAffectorType3);
        }
        // Holds, for each step, the live count followed by seven floats per live particle. A
        // particle that dies one step too early therefore shifts everything after it and cannot go
        // unnoticed.
        std::vector<float> seen;
        int bounced = 0;
        for (int step = 0; step <= 40; ++step) {
            system->mController.Apply(0.1f * static_cast<float>(step));
            seen.push_back(static_cast<float>(system->mLiveCount));
            for (uint32_t i = 0; i < system->mLiveCount; ++i) {
                const KvVector3& p = system->GetPointList()->mPoints[i].mVertex.mPosition;
                const KvVector3& v = system->mVelocities[i];
                seen.insert(seen.end(), {p.x, p.y, p.z, v.x, v.y, v.z, system->mAges[i]});
                bounced += v.z < 0.0f ? 1 : 0;
            }
        }
        EXPECT_GT(bounced, 0) << "the sphere threw particles back down";
        return seen;
    };
    const std::vector<float> quick = run(false);
    const std::vector<float> general = run(true);
    // Has to pass before the loop, which uses one index for both vectors.
    ASSERT_EQ(quick.size(), general.size());
    for (size_t i = 0; i < quick.size(); ++i) {
        // Stops at the first difference, since later values follow from earlier ones and would
        // only repeat it. The comparison is exact on purpose, with no tolerance.
        ASSERT_EQ(quick[i], general[i]) << "value " << i;
    }
}

// Answers every query with the same hit, at the origin with the normal up, whatever segment is
// asked about, so the expected result of a world collision can be worked out by hand.
bool RecordedHit(KvSimRoom*, const KvVector3&, const KvVector3&, KvVector3& point, KvVector3& normal,
                 float& distance) {
    point = KvVector3(0.0f, 0.0f, 0.0f);
    normal = KvVector3(0.0f, 0.0f, 1.0f);
    distance = 1.0f;
    return true;
}

TEST(ParticleAffectors, EachKindChangesTheParticleAsItShould) {
    InitFastSqrtTables();
    // One call of an affector: the state passed in and the state expected back. The step is among
    // the expected values because a collider may shorten it.
    struct Row {
        const char* mName;
        std::unique_ptr<ParticleAffector> mAffector;
        KvVector3 mPosition;
        KvVector3 mVelocity;
        float mFactor;
        float mStep;
        float mTime;
        KvVector3 mExpectedPosition;
        KvVector3 mExpectedVelocity;
        float mExpectedStep;
    };
    const auto constant = [] {
        auto force = std::make_unique<ParticleConstantForce>();
        force->mStrength = 9.8f;
        force->mDirection = kVector3UnitZ;
        return force;
    };
    const auto field = [] {
        auto force = std::make_unique<ParticleFieldForce>();
        force->mMode = 1;
        force->mStrength = 2.0f;
        return force;
    };
    const auto attractor = [](float start, float duration, uint32_t falloff) {
        auto force = std::make_unique<ParticleAttractor>();
        force->mStartTime = start;
        force->mDuration = duration;
        force->mStrength = 1.0f;
        force->mRadius = 4.0f;
        force->mFalloffMode = falloff;
        force->mShapeMode = 0;
        return force;
    };
    const auto sphere = [] {
        auto collider = std::make_unique<ParticleSphereCollider>();
        collider->mRadiusSquared = 1.0f;
        collider->mBounce = 0.5f;
        return collider;
    };
    const auto world = [] {
        auto collider = std::make_unique<ParticleWorldCollider>();
        return collider;
    };
    const KvVector3 x(2.0f, 0.0f, 0.0f);
    const KvVector3 far(8.0f, 0.0f, 0.0f);
    std::vector<Row> rows;
    // The change is strength * factor * step = 9.8 * 2 * 0.1 = 1.96, directed against the force's
    // own direction.
    rows.push_back(
        {"constant force, factor 2", constant(), {}, {}, 2.0f, 0.1f, 0.0f, {}, {0, 0, -1.96f}, 0.1f});
    // The push points from the origin to the particle: (3, 4, 0) has length 5 and direction (0.6,
    // 0.8, 0), times strength 2 and step 0.5. The next row is ten times as far away and expects
    // the same result, so distance does not weaken it.
    rows.push_back({"field force from a point",
                    field(),
                    {3, 4, 0},
                    {},
                    1.0f,
                    0.5f,
                    0.0f,
                    {3, 4, 0},
                    {0.6f, 0.8f, 0},
                    0.5f});
    rows.push_back({"field force far away",
                    field(),
                    {30, 40, 0},
                    {},
                    1.0f,
                    0.5f,
                    0.0f,
                    {30, 40, 0},
                    {0.6f, 0.8f, 0},
                    0.5f});
    // The step runs from 0 to 2 and the window from 1 to 1.2, so they share 0.2. The velocity
    // gained follows this shared time: 0.2 gives 1.0 here, and the 0.1 shared in the falloff 0 row
    // gives 0.5. With a positive strength the particle is driven away from the centre.
    rows.push_back({"attractor window inside the step",
                    attractor(1.0f, 0.2f, 0),
                    x,
                    {},
                    1.0f,
                    2.0f,
                    2.0f,
                    x,
                    {1.0f, 0, 0},
                    2.0f});
    rows.push_back(
        {"attractor that ended before", attractor(0.0f, 0.5f, 0), x, {}, 1.0f, 1.0f, 2.0f, x, {}, 1.0f});
    rows.push_back({"falloff 0 at any distance",
                    attractor(0.0f, 10.0f, 0),
                    far,
                    {},
                    1.0f,
                    0.1f,
                    1.0f,
                    far,
                    {0.5f, 0, 0},
                    0.1f});
    // At distance 2 with radius 4 the linear falloff leaves 1 - 2/4 = 0.5 of the full 0.5, hence
    // 0.25. The row after it uses exp(-2/4) instead, and mode 3 keeps the full push up to the
    // radius.
    rows.push_back(
        {"falloff 1 inside", attractor(0.0f, 10.0f, 1), x, {}, 1.0f, 0.1f, 1.0f, x, {0.25f, 0, 0}, 0.1f});
    rows.push_back({"falloff 2 inside",
                    attractor(0.0f, 10.0f, 2),
                    x,
                    {},
                    1.0f,
                    0.1f,
                    1.0f,
                    x,
                    {0.5f * std::exp(-0.5f), 0, 0},
                    0.1f});
    rows.push_back(
        {"falloff 3 inside", attractor(0.0f, 10.0f, 3), x, {}, 1.0f, 0.1f, 1.0f, x, {0.5f, 0, 0}, 0.1f});
    // Distance 8 is outside the radius of 4, where these three modes give nothing, unlike mode 0
    // above.
    for (const uint32_t mode : {1u, 2u, 3u}) {
        rows.push_back({"falloff beyond the radius",
                        attractor(0.0f, 10.0f, mode),
                        far,
                        {},
                        1.0f,
                        0.1f,
                        1.0f,
                        far,
                        {},
                        0.1f});
    }
    rows.push_back({"sphere, moving away",
                    sphere(),
                    {0, 0, 2},
                    {0, 0, 1},
                    1.0f,
                    0.2f,
                    0.0f,
                    {0, 0, 2},
                    {0, 0, 1},
                    0.2f});
    rows.push_back({"sphere, standing still",
                    sphere(),
                    {0, 0, 2},
                    {0, 0, -0.001f},
                    1.0f,
                    0.2f,
                    0.0f,
                    {0, 0, 2},
                    {0, 0, -0.001f},
                    0.2f});
    // The gap to the surface is 2 - 1 = 1, which speed 10 closes in 0.1, and the step is cut to
    // that. The position stays for the caller to move, and at bounce 0.5 the sphere returns the
    // full speed.
    rows.push_back(
        {"sphere, hit", sphere(), {0, 0, 2}, {0, 0, -10}, 1.0f, 0.2f, 0.0f, {0, 0, 2}, {0, 0, 10}, 0.1f});
    rows.push_back(
        {"world, no hook", world(), {0, 0, -1}, {1, 0, -2}, 1.0f, 0.1f, 0.0f, {0, 0, -1}, {1, 0, -2}, 0.1f});
    // The mirrored velocity (1, 0, 2) is halved by the bounce, and the particle is set 0.01 above
    // the hit point along the normal. Unlike the sphere, this collider leaves the step as it was.
    rows.push_back({"world, hit at bounce 0.5",
                    world(),
                    {0, 0, -1},
                    {1, 0, -2},
                    1.0f,
                    0.1f,
                    0.0f,
                    {0, 0, 0.01f},
                    {0.5f, 0, 1},
                    0.1f});
    for (Row& row : rows) {
        SCOPED_TRACE(row.mName);
        // The hook is chosen by the row's name, so renaming that row means changing this string
        // too. The other rows run with the hook removed, which the "no hook" row depends on.
        const bool hook = std::string(row.mName) == "world, hit at bounce 0.5";
        ParticleWorldCollider::InstallHooks(hook ? &RecordedHit : nullptr, nullptr, nullptr);
        KvVector3 position = row.mPosition;
        KvVector3 velocity = row.mVelocity;
        float step = row.mStep;
        row.mAffector->Apply(KvVector3(0, 0, 1), position, velocity, row.mFactor, step, row.mTime);
        EXPECT_NEAR(position.x, row.mExpectedPosition.x, 1e-4f);
        EXPECT_NEAR(position.y, row.mExpectedPosition.y, 1e-4f);
        EXPECT_NEAR(position.z, row.mExpectedPosition.z, 1e-4f);
        EXPECT_NEAR(velocity.x, row.mExpectedVelocity.x, 1e-4f);
        EXPECT_NEAR(velocity.y, row.mExpectedVelocity.y, 1e-4f);
        EXPECT_NEAR(velocity.z, row.mExpectedVelocity.z, 1e-4f);
        EXPECT_NEAR(step, row.mExpectedStep, 1e-6f);
    }
    // The hooks belong to the class and not to one collider, so they would otherwise stay
    // installed for tests that run later.
    ParticleWorldCollider::InstallHooks(nullptr, nullptr, nullptr);
}

} // namespace
