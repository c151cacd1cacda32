/*
 * Flies rounds through small scenes and checks where they stop, which room they end in and what
 * they report. The window scene covers the ray test of impact rounds and the sweep of bouncing
 * ones, against a pane, an open window, a wall and a floor. A second scene lies around x 512 to
 * pin the limit for impact effects. Rounds, panes and messages live in the shared fixture, so
 * tests that loop over cases clear them between cases.
 */
#include <string>
#include <vector>

#include "testsupport/objects/sim_projectile_test_fixture.h"
#include "testsupport/world/map_records.h"

namespace {

// Data ids of the fixture's records: the first bounces and is swept as a sphere, the second goes
// off on impact and is traced as a ray.
constexpr uint16_t kCollideFrag = 0;
constexpr uint16_t kCollideGrenade = 1;

// "office" (x 0 to 4) with a wall at x 4 that has a hole for the window "w_front" (y 1 to 2, z 1 to
// 2), and "1street" (x 4 to 12) closed by a far wall at x 12.
TsMapScene CollideWindowScene() {
    TsMapScene scene = TsWallWithWindowScene();
    const KvVector2 west(-1, 0);
    // Four pieces make the wall at x 4: two of full height beside the hole, one below it from z 0
    // to 1 and one above it from z 2 to 3. The street gets no wall of its own there, so the
    // office's pieces alone decide what passes.
    scene.mRooms[0] =
        TsFlatRoomScene("office", 0, 0, 4, 4,
                        {TsWall({4, 0}, {4, 1}, west, 0, 3), TsWall({4, 2}, {4, 4}, west, 0, 3),
                         TsWall({4, 1}, {4, 2}, west, 0, 1), TsWall({4, 1}, {4, 2}, west, 2, 3)})
            .mRooms[0];
    scene.mRooms[1] =
        TsFlatRoomScene("1street", 4, 0, 12, 4, {TsWall({12, 0}, {12, 4}, west, 0, 3)}).mRooms[0];
    return scene;
}

class SimProjectileCollisionTest : public SimProjectileTest {
protected:
    SimProjectileCollisionTest() : SimProjectileTest(CollideWindowScene()) {}
    // Until the first 406: the simulation's handler removes the round then.
    void Fly(SimProjectile& round, int frames, float seconds = 0.03f) {
        for (int frame = 0; frame < frames && DetonationHits().empty(); ++frame) {
            Step(round, seconds);
        }
    }
};

TEST_F(SimProjectileCollisionTest, AnImpactRoundBreaksAWeakPaneWhenFastEnoughAndOtherwiseStopsOnIt) {
    // A round stops with its centre 0.05, its radius, before what it strikes. The far wall gives
    // 12 - 0.05 = 11.95, and the pane, whose face is 0.02 before x 4, gives 3.93. The first two
    // cases differ in hit points alone, the first and third in speed alone.
    const struct {
        const char* what;
        float speed;
        float hitPoints;
        bool breaks;
        float stopsAtX;
        size_t room;
    } cases[] = {
        {"fast, the pane's last hit point", 20.0f, 1.0f, true, 12.0f - 0.05f, 1},
        {"fast, a pane that survives", 20.0f, 5.0f, false, 4.0f - 0.02f - 0.05f, 0},
        {"below 10 m/s", 8.0f, 1.0f, false, 4.0f - 0.02f - 0.05f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mMessages.Clear();
        SimGlass& pane = Pane(4.0f, 1.0f, 2.0f, 1.0f, 2.0f, c.hitPoints);
        SimProjectile& round = Launch(kCollideGrenade, {1, 1.5f, 1.5f}, {c.speed, 0, 0});
        // Sixty frames of 0.03 s make 1.8 s, ample for the slowest case: 3 m at 8 m/s takes under
        // 0.4 s.
        Fly(round, 60);
        EXPECT_EQ(pane.mHitPoints <= 0.0f, c.breaks);
        EXPECT_NEAR(round.GetPosition().x, c.stopsAtX, 1e-3f) << mLog.Text();
        EXPECT_EQ(round.mRoom, &mScene.Room(static_cast<int32_t>(c.room)));
        ASSERT_FALSE(DetonationHits().empty());
        EXPECT_EQ(DetonationHits()[0], c.breaks ? -1 : pane.GetId()) << "the far wall is no object";
        // The message goes out for the surviving pane too, as it depends on the impact and not on
        // the break. At 8 m/s the speed test refuses before the pane is told.
        EXPECT_EQ(mMessages.Count(kMsgID_EmptyFourTwentyOne), c.speed >= 10.0f ? 1u : 0u)
            << "a fast round tells every machine it struck the pane";
        // The pane must leave the room and the voxels, or the next case's round would meet it as
        // well as its own.
        mPanes.back()->SetRoom(nullptr);
        mPanes.back()->UnlinkFromVoxels();
        mProjectiles.clear();
    }
}

TEST_F(SimProjectileCollisionTest, ARoundThroughTheOpenWindowEntersTheStreet) {
    // Six frames at 20 m/s cover 3.6 m, from 1.1 to about 4.7: past the window but well short of
    // the far wall.
    SimProjectile& round = Launch(kCollideGrenade, {1.1f, 1.5f, 1.5f}, {20, 0, 0});
    Fly(round, 6);
    EXPECT_GT(round.GetPosition().x, 4.0f);
    EXPECT_EQ(round.mRoom, &mScene.Room(1)) << "at the test that crossed the window";
    Fly(round, 20);
    EXPECT_EQ(round.mRoom, &mScene.Room(1));
    EXPECT_EQ(round.mCurrentState.mRoomId, mScene.Room(1).mId) << "the local authority's state follows";
    EXPECT_NEAR(round.GetPosition().x, 12.0f - 0.05f, 1e-3f);
}

TEST_F(SimProjectileCollisionTest, ABouncerBreakingAPaneGoesOnAtHalfItsSpeed) {
    Pane(2.0f, 1.0f, 2.0f, 1.0f, 2.0f, 1.0f);
    SimProjectile& frag = Launch(kCollideFrag, {1, 1.5f, 1.5f}, {20, 0, 0});
    Step(frag, 0.03f);
    // One frame covers about 0.6 m and ends near x 1.6, so the velocity taken next is still the
    // one before the pane.
    ASSERT_LT(frag.GetPosition().x, 2.0f);
    const KvVector3 before = frag.mCurrentState.Current().mVelocity;
    // The time limit ends the loop if the pane should turn the frag back.
    while (frag.GetPosition().x < 2.0f && mClock.GetGameTime() < 1.0f) {
        Step(frag, 0.03f);
    }
    const KvVector3 after = frag.mCurrentState.Current().mVelocity;
    EXPECT_GT(frag.GetPosition().x, 2.0f) << "not turned back by the pane";
    EXPECT_NEAR(after.x, before.x * 0.5f, 0.05f);
}

TEST_F(SimProjectileCollisionTest, ABouncerComesToRestOnceABounceLeavesItAlmostStill) {
    // Falling 0.25 m from 1 m/s, the frag meets the floor at about 2.4 m/s, enough for a visible
    // bounce before it settles.
    SimProjectile& frag = Launch(kCollideFrag, {2, 3, 0.3f}, {0, 0, -1});
    bool bounced = false;
    for (int frame = 0; frame < 100; ++frame) {
        const float before = frag.mCurrentState.Current().mVelocity.z;
        Step(frag, 0.02f);
        // Collisions are tested at intervals longer than a frame, and between tests gravity can
        // give a resting frag some speed again. The velocity is therefore judged just on frames
        // where a test ran.
        const bool tested = frag.mLastCheckTime == mClock.GetGameTime();
        const KvVector3 v = frag.mCurrentState.Current().mVelocity;
        bounced = bounced || (tested && before < 0.0f && v.z > 0.0f);
        if (frame > 60 && tested) {
            EXPECT_EQ(v, KvVector3()) << frame;
        }
    }
    EXPECT_TRUE(bounced) << "a drop of 1 m/s bounces once before it settles";
    EXPECT_TRUE(frag.mTouching);
    EXPECT_NEAR(frag.GetPosition().z, 0.05f + 0.001f, 0.02f);
    EXPECT_EQ(frag.GetImpactVector(), KvVector3(0, 0, 1));
}

// "far": a floor at z 0 over x 505 to 520 whose faces all mark impact effects.
class SimProjectileFarFieldTest : public SimProjectileTest {
protected:
    // One floor spans both sides of 512, so the two cases differ in nothing but x.
    SimProjectileFarFieldTest() : SimProjectileTest(TsFlatRoomScene("far", 505, 0, 520, 10, {})) {
        for (KvCollisionMesh& mesh : mScene.Room(0).mMapRoom->mMeshes) {
            for (KvCollisionFace& face : mesh.mFaces) {
                // This value lacks the chance bit 0x08, which would send the contacts down the
                // random branch and make the count unpredictable.
                face.mSurface = 0x10;
            }
        }
    }
};

TEST_F(SimProjectileFarFieldTest, ContactsAt512OrBeyondPostNoImpactEffect) {
    const struct {
        float x;
        size_t effects;
    } cases[] = {{511.5f, 1}, {512.5f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        mMessages.Clear();
        SimProjectile& frag = Launch(kCollideFrag, {c.x, 5, 0.2f}, {0, 0, -2});
        // Stops at the first contact so that later bounces cannot add effects to the count.
        for (int frame = 0; frame < 10 && mMessages.Count(kMsgID_ImpactEffect) == 0 && !frag.mTouching;
             ++frame) {
            Step(frag);
        }
        // Proves the floor was struck, without which a count of 0 would say nothing about the
        // limit.
        ASSERT_TRUE(frag.mTouching) << mLog.Text();
        ASSERT_EQ(mMessages.Count(kMsgID_ImpactEffect), c.effects);
        if (c.effects == 0) {
            continue;
        }
        const TsRecordedMessage* effect = mMessages.WithId(kMsgID_ImpactEffect)[0];
        ASSERT_EQ(effect->ParamCount(), 4);
        const float* point = effect->Param(0)->GetFloat3();
        const float* normal = effect->Param(1)->GetFloat3();
        EXPECT_NEAR(point[0], c.x, 1e-3f);
        EXPECT_NEAR(point[2], 0.0f, 1e-4f);
        EXPECT_EQ(KvVector3(normal[0], normal[1], normal[2]), KvVector3(0, 0, 1));
        EXPECT_EQ(effect->Param(2)->GetUShort(), 0x0200) << "the floor's material 2 over the room's low byte";
        EXPECT_EQ(effect->Param(3)->GetUShort(), 0) << "the whole room id beside it";
        EXPECT_EQ(effect->recipients, KvSlotBit(0)) << "group 1, mode 0";
        mProjectiles.clear();
    }
}

} // namespace
