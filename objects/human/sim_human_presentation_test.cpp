/*
 * Checks what a soldier asks of the effects manager when he is drawn or breathes, with a recording
 * manager in place of the real one. The fixture swaps the global effects and state managers on
 * construction and puts the former ones back on destruction. Tests set the options, mode flags,
 * hidden state and clock, call the soldier, then read the recorded shadows, light queries and
 * effects. A soldier made by Shown borrows the test's node and has to go back through Forget.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "testsupport/objects/sim_human_test_fixture.h"
#include "world/primitives/floor_triangle.h"

namespace {

// Answers a light level and keeps what the soldier asked and the shadows it made.
class PresentTestEffects final : public IOruEffectsMgr {
public:
    float GatherHumanLights(IKvNode*, IKvNode*, bool visible, bool firing, int32_t, const KvVector3&,
                            int32_t mode, bool forced, uint8_t*) override {
        // The flags are stored in the order of Query's fields, which differs from the order of the
        // parameters: forced comes before mode.
        mQueries.push_back({visible, firing, forced, mode});
        return mLevel;
    }
    void QueueSimpleShadow(IKvNode*, const KvVector3& point, const KvVector3& direction, const KvVector3&,
                           const KvVector3&) override {
        // The count grows with each call, but only the last point and direction are kept. A test
        // that counts has to set mShadows back to 0 itself.
        ++mShadows;
        mShadowPoint = point;
        mShadowDirection = direction;
    }
    void SpawnEffect49(const KvVector3& point, const KvVector3& direction) override {
        mEffects.push_back({49, point, direction});
    }
    struct Emitted {
        int32_t mKind;
        KvVector3 mPoint;
        KvVector3 mDirection;
    };
    std::vector<Emitted> mEffects;
    KvVector3 mShadowPoint;
    KvVector3 mShadowDirection;
    struct Query {
        bool mVisible;
        bool mFiring;
        bool mForced;
        int32_t mMode;
    };
    std::vector<Query> mQueries;
    int32_t mShadows = 0;
    float mLevel = 0.25f;
};

// A model node that can be hidden.
class PresentTestNode final : public IKvNode {
public:
    KvVector3 GetLocalPosition() const override { return {}; }
    KvQuaternion GetLocalOrientation() const override { return {}; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    // The hidden state is the only thing this node remembers; its transform getters give fixed
    // answers, so no test can read a placement from it.
    void SetHidden(bool hidden) override { mHidden = hidden; }
    bool IsHidden() const override { return mHidden; }
    bool mHidden = false;
};

class PresentTestState final : public OruDefaultStateMgr {
public:
    OruOptions* GetOruOptions() const override { return const_cast<OruOptions*>(&mOptions); }
    // True as soon as one of the asked bits is set, not only when all of them are.
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }
    OruOptions mOptions;
    uint32_t mFlags = 0;
};

class SimHumanPresentationTest : public SimHumanTest {
protected:
    // The old pointers are saved in the initialisers, before the body overwrites the globals. The
    // base fixture is built earlier, so what is saved, and later restored, is the state it left.
    SimHumanPresentationTest() : mPreviousEffects(gIOruEffectsMgr), mPreviousState(gIOruStateMgr) {
        gIOruEffectsMgr = &mEffects;
        gIOruStateMgr = &mState;
    }
    ~SimHumanPresentationTest() override {
        gIOruEffectsMgr = mPreviousEffects;
        gIOruStateMgr = mPreviousState;
    }
    // A soldier shown through a node of the test's.
    std::unique_ptr<SimHuman> Shown() {
        auto human = Make(10, 0);
        // There is room for one original node only, so a second soldier may be shown only after
        // the first went through Forget.
        mOwnModelNode = human->mModelNode;
        human->mModelNode = &mNode;
        return human;
    }
    void Forget(std::unique_ptr<SimHuman>& human) {
        // The soldier gets its own node back before it is destroyed, so that its destructor meets
        // the node it was made with and not the fixture's member.
        human->mModelNode = mOwnModelNode;
        human.reset();
    }

    PresentTestEffects mEffects;
    PresentTestState mState;
    IOruEffectsMgr* mPreviousEffects;
    IOruStateMgr* mPreviousState;
    PresentTestNode mNode;
    IKvNode* mOwnModelNode = nullptr;
};

TEST_F(SimHumanPresentationTest, OnlyTheShadowOptionOneGivesSeenLivingSoldiersAShadow) {
    struct Case {
        int32_t option;
        bool hidden;
        bool dead;
        bool dedicated;
        int32_t shadows;
    };
    // The second row is the one that gives a shadow. The others each change one thing from it: the
    // option to 0 or 2, the node hidden, the soldier dead, or the dedicated flag set.
    const Case cases[] = {
        {0, false, false, false, 0}, {1, false, false, false, 1}, {2, false, false, false, 0},
        {1, true, false, false, 0},  {1, false, true, false, 0},  {1, false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << c.hidden << c.dead << c.dedicated);
        auto human = Shown();
        mState.mOptions.mHumanShadowDetail = c.option;
        mState.mFlags = c.dedicated ? kStateFlag_AutoServe : 0u;
        mNode.mHidden = c.hidden;
        if (c.dead) {
            // A first hit at the current time is enough for the soldier to count as dead at once.
            human->mState.mFirstHitTime = mClock.GetGameTime();
        }
        mEffects.mShadows = 0;
        human->PrepareToDraw();
        EXPECT_EQ(mEffects.mShadows, c.shadows);
        Forget(human);
    }
}

TEST_F(SimHumanPresentationTest, TheShadowLiesOnTheFloorLastWalkedOnAndTiltsWithIt) {
    // A slope rising along -y: z = (1.6 - 0.6 y) / 0.8, its normal (0, 0.6, 0.8).
    const KvPlane slope(0.0f, 0.6f, 0.8f, -1.6f);
    KvCollisionFace face;
    face.mPlane = &slope;
    KvFloorTriangle floor;
    floor.mSourceFace = &face;
    KvFloorTriangle upright;
    KvCollisionFace wall;
    // An upright plane: with c at 0 no z can be worked out from x and y, so this floor has a plane
    // but no height.
    const KvPlane side(1.0f, 0.0f, 0.0f, 0.0f);
    wall.mPlane = &side;
    upright.mSourceFace = &wall;
    struct Case {
        const char* what;
        const KvFloorTriangle* floor;
        bool onSlope;
    };
    const Case cases[] = {
        {"no floor walked on yet", nullptr, false},
        {"the slope", &floor, true},
        {"a floor record with no height", &upright, false},
    };
    // Without this option no shadow would be queued and every case would stop at the assertion.
    mState.mOptions.mHumanShadowDetail = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto human = Shown();
        human->mLastLevel = c.floor;
        mEffects.mShadows = 0;
        human->PrepareToDraw();
        ASSERT_EQ(mEffects.mShadows, 1);
        const KvVector3 at = human->GetWorldPosition();
        // The shadow stays under the soldier in all cases; only its height and tilt depend on the
        // floor.
        EXPECT_FLOAT_EQ(mEffects.mShadowPoint.x, at.x);
        EXPECT_FLOAT_EQ(mEffects.mShadowPoint.y, at.y);
        if (c.onSlope) {
            // The plane solved for z at the soldier's own y: at y 1 it would be (1.6 - 0.6) / 0.8
            // = 1.25.
            EXPECT_NEAR(mEffects.mShadowPoint.z, (1.6f - 0.6f * at.y) / 0.8f, 1e-5f);
            EXPECT_FLOAT_EQ(mEffects.mShadowDirection.y, 0.6f);
            EXPECT_FLOAT_EQ(mEffects.mShadowDirection.z, 0.8f);
        } else {
            // Both fallbacks are checked together, the soldier's own height and a direction
            // straight up.
            EXPECT_FLOAT_EQ(mEffects.mShadowPoint.z, at.z);
            EXPECT_FLOAT_EQ(mEffects.mShadowDirection.z, 1.0f);
        }
        Forget(human);
    }
}

TEST_F(SimHumanPresentationTest, ABreathPuffsJustAboveTheHeadAlongTheAim) {
    auto human = Shown();
    human->mState.mLookDirection = KvVector3(0.0f, 1.0f, 0.0f);
    human->EmitBreathEffect();
    ASSERT_EQ(mEffects.mEffects.size(), 1u);
    const auto& puff = mEffects.mEffects[0];
    EXPECT_EQ(puff.mKind, 49);
    EXPECT_FLOAT_EQ(puff.mDirection.y, 1.0f);
    // The standing head's centre is 1.6 up with size 0.1: the puff is 0.12 above it and 0.05
    // to the soldier's right.
    const KvVector3 at = human->GetWorldPosition();
    EXPECT_NEAR(puff.mPoint.z, at.z + 1.72f, 1e-5f);
    const KvVector3 facing = human->GetFacingDirection();
    // The facing turned a quarter clockwise seen from above: facing (1, 0) gives right (0, -1).
    const KvVector3 right(facing.y, -facing.x, 0.0f);
    EXPECT_NEAR(puff.mPoint.x - at.x, 0.05f * right.x, 1e-5f);
    EXPECT_NEAR(puff.mPoint.y - at.y, 0.05f * right.y, 1e-5f);
    Forget(human);
}

TEST_F(SimHumanPresentationTest, AnUnseenSoldierSamplesItsLightOnceASecondAndWhenItStartsFiring) {
    auto human = Shown();
    mNode.mHidden = true;
    // A settled clock: the first frame of a fresh one may jump.
    Step(*human);
    // Both times are reset, so the first call finds its intervals long past and has to force a
    // sample.
    human->mLightSampleTime = human->mLightRefreshTime = SimHuman::kLightUnsampled;
    // Equal trigger bits in both states keep a change of firing from causing the first query.
    human->mPrevState.mItemFlags = human->mState.mItemFlags = 0;
    human->PrepareToDraw();
    ASSERT_EQ(mEffects.mQueries.size(), 1u) << "the first frame samples at once";
    EXPECT_TRUE(mEffects.mQueries[0].mForced);
    EXPECT_EQ(mEffects.mQueries[0].mMode, 2);
    EXPECT_FLOAT_EQ(human->mVisibilityFactor, 0.25f);
    // Half a second is short of both one-second intervals for an unseen soldier, so no query may
    // follow.
    mTime.AdvanceMs(500);
    mClock.Update();
    human->PrepareToDraw();
    EXPECT_EQ(mEffects.mQueries.size(), 1u) << "half a second later nothing";
    // The previous state still has the bit clear, which makes this a change. The clock has not
    // moved since the last call, so the query comes from the firing alone and is not forced.
    human->mState.mItemFlags |= SimHuman::kActionTrigger;
    human->PrepareToDraw();
    ASSERT_EQ(mEffects.mQueries.size(), 2u) << "firing starts";
    EXPECT_TRUE(mEffects.mQueries[1].mFiring);
    EXPECT_FALSE(mEffects.mQueries[1].mForced);
    // Seen, every frame, the forced flag at most ten times a second.
    mNode.mHidden = false;
    // With both states alike again, the next queries can come only from being seen.
    human->mPrevState.mItemFlags = human->mState.mItemFlags;
    mTime.AdvanceMs(50);
    mClock.Update();
    human->PrepareToDraw();
    mTime.AdvanceMs(50);
    mClock.Update();
    human->PrepareToDraw();
    ASSERT_EQ(mEffects.mQueries.size(), 4u);
    EXPECT_TRUE(mEffects.mQueries[2].mVisible);
    // The first of the two comes 0.55 s after the last forced sample, over the 0.1 s limit, and is
    // forced. The second follows 0.05 s later and is not.
    EXPECT_NE(mEffects.mQueries[2].mForced, mEffects.mQueries[3].mForced);
    Forget(human);
}

} // namespace
