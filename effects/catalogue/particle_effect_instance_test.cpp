/*
 * Runs particle effects against a fixed clock and checks their lengths, forces, fades, saves and
 * frames. The fixture sets up a catalogue with test prototypes. Effects are made through it, and
 * time moves only when a test passes a new value to Update. The first Update an effect sees
 * becomes its zero, so expected times count from there. The save tests write one catalogue and
 * read the bytes into a second that was registered and given prototypes in the same way. The last
 * two tests need no prototypes and run without the fixture.
 */
#include "effects/catalogue/particle_effect_instance.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "effects/catalogue/effect_classes.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/materials/layered_material.h"
#include "scene/objects/node.h"
#include "testsupport/effects/particle_prototypes.h"
#include "testsupport/foundation/log_capture.h"

namespace {

class ParticleEffectTest : public ::testing::Test {
protected:
    // The order matters: the tables and the material hook are in place before any class or
    // prototype is set up, and prototypes go in only once the classes are registered. The log is
    // cleared last so that it holds nothing from the setup.
    void SetUp() override {
        InitFastSqrtTables();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        ASSERT_TRUE(mCatalogue.RegisterAll());
        TsGiveParticlePrototypes(mCatalogue);
        mLog.Clear();
    }
    // The hook is a global, so it is reset here or it would leak into the tests that run next.
    void TearDown() override { gKvMakeSceneMaterial = nullptr; }

    // Takes the class index, which counts from 0, while the tests speak of file numbers that count
    // from 1; hence the "number - 1" at the callers. A refused creation comes back as null, and
    // the pool keeps the instance, so no test deletes it.
    ParticleEffectInstance* Make(uint32_t classIndex, const ParticleEffectArgs& args = ParticleEffectArgs()) {
        return static_cast<ParticleEffectInstance*>(mCatalogue.CreateParticleEffect(classIndex, args));
    }
    // All three times are milliseconds. The direction is set to z because the args would otherwise
    // leave it at the vector's default.
    static ParticleEffectArgs Times(float lifetime, float fadeIn, float fadeOut) {
        ParticleEffectArgs args;
        args.mDirection = KvVector3(0.0f, 0.0f, 1.0f);
        args.mLifetime = lifetime;
        args.mFadeIn = fadeIn;
        args.mFadeOut = fadeOut;
        return args;
    }
    // Compares addresses, not contents: the shared forces are single objects of one catalogue, so
    // the same pointer in the system's list is the proof that it was attached.
    bool HasForce(const ParticleEffectInstance& effect, const ParticleAffector& force) const {
        for (const ParticleAffector* at : effect.GetSystem()->GetForces()) {
            if (at == &force) {
                return true;
            }
        }
        return false;
    }

    TsLogCapture mLog;
    EffectManager mCatalogue;
};

// The classes by the number of their file: the shared force each attaches, and the times they
// take from a caller that gives 2000 / 500 / 500 and from one that gives none, over a prototype
// of 9600 ticks.
TEST_F(ParticleEffectTest, EachClassTakesItsForcesAndLengthFromTheOneTable) {
    // The given total is fade in + lifetime + fade out: 500 + 2000 + 500 = 3000. The other total
    // is the prototype's 9600 ticks turned into milliseconds at a rate that differs by class:
    // class 22 takes them as they are, class 59 gets 9600 / 5900 * 1000, about 1627.
    const struct {
        uint32_t mNumber;
        bool mWind, mGravity, mLift;
        float mGivenTotal, mNoneTotal;
    } rows[] = {
        {1, false, false, false, 3000.0f, 2000.0f},
        {5, true, false, false, 3000.0f, 2000.0f},
        {18, true, false, false, 3000.0f, 2000.0f},
        {19, false, false, false, 3000.0f, 2000.0f},
        {22, false, false, false, 3000.0f, 9600.0f},
        {23, false, false, false, 3000.0f, 2000.0f},
        {28, false, true, false, 3000.0f, 2000.0f},
        {32, false, true, false, 3000.0f, 2000.0f},
        {33, false, true, true, 3000.0f, 2000.0f},
        {49, false, false, false, 3000.0f, 2000.0f},
        {50, false, false, false, 3000.0f, 1920.0f},
        {54, false, false, false, 3000.0f, 2000.0f},
        {59, false, false, false, 3000.0f, 9600.0f / 5900.0f * 1000.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mNumber);
        ParticleEffectInstance* given = Make(row.mNumber - 1, Times(2000.0f, 500.0f, 500.0f));
        ASSERT_NE(given, nullptr);
        // For these three, 3000 is the prototype's 2000 plus the two fades, the same sum the given
        // lifetime of 2000 makes. A lifetime of 1000 tells the two apart, as the check on class 23
        // after the loop does.
        const bool ignoresLifetime = row.mNumber == 23 || row.mNumber == 49 || row.mNumber == 54;
        EXPECT_FLOAT_EQ(given->mTotalLength, ignoresLifetime ? 3000.0f : row.mGivenTotal);
        // Fades are kept as fractions of the whole length, not as times: 500 / 3000 puts the end
        // of the fade in at about 0.167 and the start of the fade out at about 0.833.
        EXPECT_FLOAT_EQ(given->mFadeInEnd, 500.0f / given->mTotalLength);
        EXPECT_FLOAT_EQ(given->mFadeOutStart, 1.0f - 500.0f / given->mTotalLength);
        EXPECT_EQ(HasForce(*given, mCatalogue.GetSharedWindForce()), row.mWind);
        EXPECT_EQ(HasForce(*given, mCatalogue.GetSharedGravityForce()), row.mGravity);
        EXPECT_EQ(HasForce(*given, mCatalogue.GetSharedLiftForce()), row.mLift);
        EXPECT_EQ(given->mWindFlag, row.mWind ? 1 : 0);
        // The flag is not a plain mirror of the attached force: class 33 has both gravity and lift
        // attached, yet its gravity flag stays 0.
        EXPECT_EQ(given->mGravityFlag, row.mGravity && !row.mLift ? 1 : 0);

        // With no fades the fade in ends at 0 and the fade out starts at 1, which leaves full
        // strength over the whole length.
        ParticleEffectInstance* none = Make(row.mNumber - 1, Times(0.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(none->mTotalLength, row.mNoneTotal);
        EXPECT_EQ(none->mFadeInEnd, 0.0f);
        EXPECT_EQ(none->mFadeOutStart, 1.0f);
    }
    // Class 23 takes the prototype's length whatever the caller says.
    EXPECT_FLOAT_EQ(Make(22, Times(1000.0f, 0.0f, 0.0f))->mTotalLength, 2000.0f);
}

// Classes 21 and 38 are indices 20 and 37. Both effects live in the same pool, so the count at the
// head of the written section shows which of them was passed over.
TEST_F(ParticleEffectTest, ClassTwentyOneIsNeverSavedAndThirtyEightGetsNoColliderWithoutARoom) {
    ParticleEffectArgs area = Times(0.0f, 0.0f, 0.0f);
    area.mValueJ = 3.0f;
    area.mValueK = 2.0f;
    ParticleEffectInstance* scenery = Make(20, area);
    EXPECT_EQ(scenery->mEndless, 1);
    // For this class the two loose values J and K become the emitter's width and height.
    EXPECT_EQ(scenery->GetSystem()->mEmitterWidth, 3.0f);
    EXPECT_EQ(scenery->GetSystem()->mEmitterHeight, 2.0f);
    // The default args carry a null room. The declared count is checked along with the list
    // because the two have to agree.
    ParticleEffectInstance* roomless = Make(37);
    EXPECT_TRUE(roomless->GetSystem()->GetColliders().empty());
    EXPECT_EQ(roomless->GetSystem()->mDeclaredColliderCount, 0u);
    KvBinaryWriter out;
    mCatalogue.GetPool<ParticleEffectInstance>().WriteSection(out);
    KvBinaryReader in(out.Data(), out.Size(), "section");
    EXPECT_EQ(in.ReadU32(), 1u) << "only class 38's effect is saved";
}

// Saved and loaded: class 32 gets the wind back (not its gravity), 01 the wind its creator never
// gave, 33 gravity only; an owner that is gone leaves the effect playing where it is.
TEST_F(ParticleEffectTest, LoadingAttachesTheRestorersForcesAndAMissingOwnerIsLeftOut) {
    KvNode owner;
    owner.mEffectOwnerId = 77;
    mCatalogue.AddOwner(&owner);
    ParticleEffectArgs args = Times(5000.0f, 0.0f, 0.0f);
    args.mOwner = &owner;
    // The order of creation matters: the effects are read back in the same order, and expected[]
    // below is indexed by it.
    for (uint32_t number : {32u, 1u, 33u}) {
        Make(number - 1, args);
    }
    KvBinaryWriter out;
    mCatalogue.WriteInstances(out);

    // Classes and prototypes must be there before ReadInstances. Owner 77 is deliberately not
    // added, so the saved id finds nothing here.
    EffectManager loaded;
    ASSERT_TRUE(loaded.RegisterAll());
    TsGiveParticlePrototypes(loaded);
    KvBinaryReader in(out.Data(), out.Size(), "save");
    ASSERT_TRUE(loaded.ReadInstances(in));
    const EffectLiveList& live = loaded.GetPool<ParticleEffectInstance>().GetLive();
    ASSERT_EQ(live.GetCount(), 3);
    const struct { bool mWind, mGravity; } expected[] = {{true, false}, {true, false}, {false, true}};
    int i = 0;
    for (EffectInstance* at = live.Begin(); at; at = at->mNextLive, ++i) {
        auto& effect = *static_cast<ParticleEffectInstance*>(at);
        SCOPED_TRACE(i);
        const std::vector<ParticleAffector*>& forces = effect.GetSystem()->GetForces();
        // Counting, rather than finding, also catches a force attached twice.
        const int wind =
            static_cast<int>(std::count(forces.begin(), forces.end(), &loaded.GetSharedWindForce()));
        const int gravity =
            static_cast<int>(std::count(forces.begin(), forces.end(), &loaded.GetSharedGravityForce()));
        EXPECT_EQ(wind, expected[i].mWind ? 1 : 0);
        EXPECT_EQ(gravity, expected[i].mGravity ? 1 : 0);
        EXPECT_TRUE(std::find(forces.begin(), forces.end(), &loaded.GetSharedLiftForce()) == forces.end());
        EXPECT_EQ(effect.mOwner, nullptr) << "owner 77 is not in this catalogue";
        EXPECT_EQ(effect.mOwnerId, kNoEffectOwner);
    }
    loaded.Update(0.0f, nullptr);
    // 100 ms is far inside the 5000 ms length, so an effect missing now would have been dropped
    // for its lost owner and not for its age.
    loaded.Update(100.0f, nullptr);
    EXPECT_EQ(live.GetCount(), 3) << "they play on";
}

// Effects in mid-flight, saved, loaded and saved again: the second save is the first, byte for
// byte, or a load loses what the particles were doing.
TEST_F(ParticleEffectTest, AnEffectInMidFlightSavesBackToTheBytesItWasLoadedFrom) {
    for (uint32_t number : {4u, 27u, 19u}) {
        ASSERT_NE(Make(number - 1, Times(2000.0f, 500.0f, 500.0f)), nullptr);
    }
    // The first update starts the clock and the second stands 400 ms in, inside the 500 ms fade
    // in, so the emitter's values are scaled ones when they are written.
    mCatalogue.Update(1000.0f, nullptr);
    mCatalogue.Update(1400.0f, nullptr);
    KvBinaryWriter first;
    mCatalogue.WriteInstances(first);

    EffectManager loaded;
    ASSERT_TRUE(loaded.RegisterAll());
    TsGiveParticlePrototypes(loaded);
    KvBinaryReader in(first.Data(), first.Size(), "save");
    ASSERT_TRUE(loaded.ReadInstances(in));
    ASSERT_EQ(loaded.GetPool<ParticleEffectInstance>().GetLive().GetCount(), 3);
    KvBinaryWriter second;
    loaded.WriteInstances(second);
    // The sizes must match before the bytes are compared, since mismatch reads as many bytes from
    // the second buffer as the first one holds.
    ASSERT_EQ(second.Size(), first.Size());
    const uint8_t* a = first.Data();
    const uint8_t* b = second.Data();
    const auto at = std::mismatch(a, a + first.Size(), b).first - a;
    EXPECT_EQ(static_cast<size_t>(at), first.Size()) << "first difference at byte " << at;
}

// Follows class 20, index 19. Letting go at 60000 ms sets the length to 60000 + 6000 = 66000 and
// empties the emission span, so no new particles come while the old ones play out. The end is
// exclusive: the trail is still live at exactly 66000 and gone at 66001.
TEST_F(ParticleEffectTest, ATrailLetGoStopsEmittingAndEndsSixSecondsLater) {
    KvNode owner;
    ParticleEffectArgs args = Times(0.0f, 0.0f, 0.0f);
    args.mOwner = &owner;
    ParticleEffectInstance* trail = Make(19, args);
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->mEndless, 1);
    EXPECT_EQ(trail->GetSystem()->mCapacity, 1200u);
    for (float t = 0.0f; t <= 60000.0f; t += 1000.0f) {
        mCatalogue.Update(t, nullptr);
    }
    ASSERT_TRUE(mCatalogue.IsLive(trail)) << "endless";
    trail->DetachObject(&owner);
    EXPECT_EQ(trail->mOwner, nullptr);
    EXPECT_EQ(trail->GetSystem()->mEmissionStart, 0.0f);
    EXPECT_EQ(trail->GetSystem()->mEmissionEnd, 0.0f);
    EXPECT_FLOAT_EQ(trail->mTotalLength, 66000.0f);
    mCatalogue.Update(66000.0f, nullptr);
    EXPECT_TRUE(mCatalogue.IsLive(trail));
    mCatalogue.Update(66001.0f, nullptr);
    EXPECT_FALSE(mCatalogue.IsLive(trail));
}

// On a fixed clock: the delay, the end, the fade factors, an endless one.
TEST_F(ParticleEffectTest, OnAFixedClockItWaitsFadesAndEndsOnTime) {
    ParticleEffectInstance* late = Make(18, Times(2000.0f, 0.0f, 0.0f));
    late->mDelay = 300.0f;
    // Time 1000 is the effect's zero. At 1299 only 299 ms have passed; at 1300 the delay of 300 is
    // reached, and reaching it is enough to start.
    mCatalogue.Update(1000.0f, nullptr);
    mCatalogue.Update(1299.0f, nullptr);
    EXPECT_EQ(late->mStarted, 0) << "nothing drawn for 300 ms";
    mCatalogue.Update(1300.0f, nullptr);
    EXPECT_EQ(late->mStarted, 1);

    ParticleEffectInstance* timed = Make(18, Times(1000.0f, 0.0f, 0.0f));
    timed->mFadeInEnd = 0.25f;
    timed->mFadeOutStart = 0.75f;
    ParticleSystem& system = *timed->GetSystem();
    // Read before the first update, because the fades overwrite these fields in the system.
    const float life = system.mBaseLife;
    const float speed = system.mBaseSpeed;
    const struct {
        float mAt;
        float mFactor;
    } fades[] = {{100.0f, 0.4f}, {500.0f, 1.0f}, {900.0f, 0.8f}, {999.0f, 1.0f - 0.249f / 0.75f}};
    // The length is 1000 ms, so 100 ms is fraction 0.1 and gives 0.1 / 0.25 = 0.4. In the fade out
    // 0.9 gives 1 - (0.9 - 0.75) / 0.75 = 0.8.
    mCatalogue.Update(5000.0f, nullptr);
    for (const auto& f : fades) {
        SCOPED_TRACE(f.mAt);
        mCatalogue.Update(5000.0f + f.mAt, nullptr);
        // Each factor applies to the value held at the start, not to the last scaled one: after
        // 0.4 the full value is back at 500 ms.
        EXPECT_NEAR(system.mBaseLife, f.mFactor * life, 1e-5f);
        EXPECT_NEAR(system.mBaseSpeed, f.mFactor * speed, 1e-5f);
    }
    EXPECT_TRUE(mCatalogue.IsLive(timed));
    mCatalogue.Update(6000.5f, nullptr);
    EXPECT_FALSE(mCatalogue.IsLive(timed)) << "released by the first update past its length";

    // A length of 10 ms would end it at the second update if the endless mark did not hold it.
    ParticleEffectInstance* endless = Make(18, Times(10.0f, 0.0f, 0.0f));
    endless->mEndless = 1;
    for (float t = 7000.0f; t < 100000.0f; t += 5000.0f) {
        mCatalogue.Update(t, nullptr);
    }
    EXPECT_TRUE(mCatalogue.IsLive(endless));
}

TEST(ParticleEffectFrame, TheFramesZAxisIsTheDirectionWithTheReferenceTurnedAwayFromIt) {
    InitFastSqrtTables();
    const struct {
        KvVector3 mDirection;
        KvVector3 mSide;
    } cases[] = {
        // Along z the reference is (0, -1, 0): d x (0, -1, 0).
        {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, 0.0f}},
        // Elsewhere it is (0, 0, 1): (1, 0, 0) x (0, 0, 1) = (0, -1, 0).
        {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        const KvMatrix33 frame = ParticleEffectInstance::DirectionFrame(c.mDirection);
        // The middle column is direction x side. For z and (1, 0, 0) that is (0, 1, 0), so the
        // three columns form a right-handed frame.
        const KvVector3 up = KvVector3::Cross(c.mDirection, c.mSide);
        const KvVector3 pairs[3][2] = {
            {frame.Column(0), c.mSide}, {frame.Column(1), up}, {frame.Column(2), c.mDirection}};
        for (const auto& pair : pairs) {
            // The tolerance is wide because the square roots come from tables.
            EXPECT_NEAR(pair[0].x, pair[1].x, 1e-3f);
            EXPECT_NEAR(pair[0].y, pair[1].y, 1e-3f);
            EXPECT_NEAR(pair[0].z, pair[1].z, 1e-3f);
        }
    }
}

TEST(ParticleEffectLoad, APrototypeWithoutAnEmitterIsLoggedAndItsClassMakesNothing) {
    TsLogCapture log;
    EffectManager catalogue;
    ASSERT_TRUE(catalogue.RegisterAll());
    catalogue.LoadSharedResources();
    EXPECT_TRUE(log.Contains("ParticleEffectClasses: [particle_effect07.pob] has no particle system; "
                             "particle effect class 6 makes "
                             "no effect"))
        << log.Text();
    // Index 6 is file 07. The second try below gives the class a model that is a bare node, so the
    // refusal must come from the missing particle system and not from a missing model.
    EXPECT_EQ(catalogue.CreateParticleEffect(6, ParticleEffectArgs()), nullptr);
    catalogue.SetSharedModel(ParticleEffectModelIndex(6), std::make_unique<KvNode>());
    EXPECT_EQ(catalogue.CreateParticleEffect(6, ParticleEffectArgs()), nullptr) << "a model without one";
    // A refused creation must not leave an instance behind in the pool.
    EXPECT_EQ(catalogue.GetPool<ParticleEffectInstance>().GetLiveCount(), 0);
}

} // namespace
