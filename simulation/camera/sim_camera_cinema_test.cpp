/*
 * Checks the cinema camera through whole frames: the order and timing of its shots, its distance
 * and turning, the overhead fallback and the cut when sight is blocked. Film builds a scene and
 * starts the mode; each test then places the soldier and steps time with Frame, reading the result
 * from mDisplay or the camera's getters. The soldier and the camera refer to rooms the test owns,
 * so those links have to end before a scene is destroyed.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/simulation/sim_camera_test_fixture.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_room.h"

namespace {

// An observer's cinema camera on a soldier in a room of the test's, two seconds into the game so
// that the first frame may cut.
class SimCameraCinemaTest : public CamTest {
protected:
    // Time is advanced before the follow message and the mode change, so the first frame a test
    // steps is the first one filmed. A test may call this again for a fresh camera and scene.
    void Film(const TsMapScene& description) {
        mCamera = std::make_unique<SimCamera>(mRandom);
        mCamera->RegisterHandlers();
        mScene = std::make_unique<TsBuiltScene>(description);
        mSoldier.mViewRoom = &mScene->Room(0);
        mState.mObserver = true;
        Frame(2000);
        PostFollow(kSoldierId);
        mCamera->SetMode(SimCamera::kModeCinema);
    }
    void TearDown() override {
        // The soldier lets go of the room first, and the scene goes only after the base fixture
        // has torn down.
        mSoldier.mViewRoom = nullptr;
        CamTest::TearDown();
        mScene.reset();
    }
    // The shot kinds of the cuts over `seconds` of half-second frames.
    std::vector<int32_t> Cuts(float seconds, std::vector<float>* times = nullptr) {
        std::vector<int32_t> shots;
        // No game time equals -1, so the shot of the first frame is recorded too.
        float last = -1.0f;
        for (float t = 0.0f; t < seconds; t += 0.5f) {
            Frame(500);
            // A cut is recognised by its changed time, not by its kind, since a search could
            // settle on the same kind twice.
            if (mCamera->GetLastCutTime() != last) {
                last = mCamera->GetLastCutTime();
                shots.push_back(mCamera->GetShot());
                if (times) {
                    times->push_back(last);
                }
            }
        }
        return shots;
    }

    std::unique_ptr<TsBuiltScene> mScene;
};

TEST_F(SimCameraCinemaTest, AStillSoldierGetsANewShotEveryTenSecondsIndoorsAndOut) {
    struct Case {
        const char* room;
        std::vector<int32_t> shots;
    };
    // The second room expects the outdoor order, where a start at kind 3 goes back to 1, so 0, 3
    // and 4 do not come up.
    const Case cases[] = {{"field", {1, 2, 3, 4, 0, 1}}, {"1field", {1, 2, 1, 2, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        Film(TsFlatRoomScene(c.room, 0, 0, 60, 60, {}));
        mSoldier.StandAt({30.0f, 30.0f, 0.0f});
        mSoldier.mFacing = {1.0f, 0.0f, 0.0f};
        std::vector<float> times;
        // The first cut falls at 0.5 seconds and the others 10.5 apart, at 11, 21.5, 32, 42.5 and
        // 53, which makes six within 55 seconds.
        EXPECT_EQ(Cuts(55.0f, &times), c.shots);
        for (size_t i = 1; i < times.size(); ++i) {
            // The first half-second frame past ten seconds.
            EXPECT_GT(times[i] - times[i - 1], 10.0f);
            EXPECT_LE(times[i] - times[i - 1], 10.51f);
        }
    }
}

TEST_F(SimCameraCinemaTest, TheShotStandsEightOffTheEyesAndTurnsToFollowThem) {
    Film(TsFlatRoomScene("field", 0, 0, 60, 60, {}));
    mSoldier.StandAt({30.0f, 30.0f, 0.0f});
    Frame(500);
    ASSERT_EQ(mCamera->GetShot(), 1);
    // In front and 45 degrees to the left (+y of a soldier facing +x), a little above the eyes.
    const KvVector3 camera = mDisplay.mPosition;
    // Nothing blocks the view in the open field, so the full distance of 8 is kept, 64 when
    // squared.
    EXPECT_NEAR(DistanceSquaredVector3(camera, mSoldier.mEye), 64.0f, 1e-2f);
    EXPECT_GT(camera.x, 30.0f);
    EXPECT_NEAR(camera.x - 30.0f, camera.y - 30.0f, 1e-4f);
    EXPECT_GT(camera.z, 1.6f);
    // The soldier steps aside: the camera stays and turns, and narrows with the distance.
    mSoldier.StandAt({30.0f, 33.0f, 0.0f});
    Frame(500);
    EXPECT_EQ(mDisplay.mPosition, camera);
    KvVector3 toEye = mSoldier.mEye - camera;
    toEye.Normalize();
    EXPECT_NEAR(KvVector3::Dot(mDisplay.mDirection, toEye), 1.0f, 1e-4f);
    const float d2 = DistanceSquaredVector3(camera, mSoldier.mEye);
    // The squared distance is now about 39.06, which gives a field of view near 1.737.
    EXPECT_NEAR(mDisplay.mFov, 1.8f - 0.9f * (d2 - 25.0f) / 200.0f, 1e-4f);
}

TEST_F(SimCameraCinemaTest, WalkingFarAwayCutsButNotWithinASecondOfTheLastCut) {
    Film(TsFlatRoomScene("field", 0, 0, 60, 60, {}));
    mSoldier.StandAt({20.0f, 30.0f, 0.0f});
    Frame(500);
    const float firstCut = mCamera->GetLastCutTime();
    const KvVector3 camera = mDisplay.mPosition;
    // The camera stands near (25.66, 35.66), so the soldier is now about 20 away, beyond the limit
    // of 15.
    mSoldier.StandAt({45.0f, 30.0f, 0.0f});
    Frame(500);
    EXPECT_EQ(mCamera->GetLastCutTime(), firstCut) << "half a second after the cut";
    EXPECT_EQ(mDisplay.mPosition, camera);
    // The wish from the frame before is still pending and is carried out once 1.1 seconds have
    // passed.
    Frame(600);
    EXPECT_NEAR(mCamera->GetLastCutTime() - firstCut, 1.1f, 1e-3f);
    EXPECT_NEAR(DistanceSquaredVector3(mDisplay.mPosition, mSoldier.mEye), 64.0f, 1e-2f);
}

TEST_F(SimCameraCinemaTest, ACorridorBlockedCloseInFrontGetsTheOverheadShot) {
    // A corridor 2 wide along x; the soldier faces its north wall from 0.9 away.
    Film(TsFlatRoomScene("corridor", 0, 0, 20, 2,
                         {TsWall({0, 0}, {20, 0}, {0, 1}, 0, 3), TsWall({0, 2}, {20, 2}, {0, -1}, 0, 3)}));
    // Kinds 0 to 4 all place the camera in front of the soldier. Straight ahead the wall is 0.9
    // away and at 45 degrees 0.9 / 0.707 = 1.27, both under the nearest allowed block of 1.3.
    mSoldier.StandAt({10.0f, 1.1f, 0.0f});
    mSoldier.mFacing = {0.0f, 1.0f, 0.0f};
    Frame(500);
    EXPECT_EQ(mCamera->GetShot(), 5);
    EXPECT_NEAR(mDisplay.mPosition.x, 10.0f, 1e-4f);
    EXPECT_NEAR(mDisplay.mPosition.y, 1.1f, 1e-4f);
    // The eyes are at 1.6 and the overhead shot stands 8 above them.
    EXPECT_NEAR(mDisplay.mPosition.z, 9.6f, 1e-4f);
    EXPECT_EQ(mDisplay.mUp, KvVector3(0.0f, -1.0f, 0.0f)) << "looking straight down";
}

TEST_F(SimCameraCinemaTest, AWallBetweenCameraAndSoldierCuts) {
    Film(TsFlatRoomScene("field", 0, 0, 60, 60, {}));
    mSoldier.StandAt({30.0f, 30.0f, 0.0f});
    Frame(500);
    const float firstCut = mCamera->GetLastCutTime();
    const KvVector3 camera = mDisplay.mPosition;
    // A second and a half is past the shortest gap, so the missing cut here shows that nothing but
    // the wall causes the later one.
    Frame(1500);
    EXPECT_EQ(mCamera->GetLastCutTime(), firstCut);
    // The same field with a wall across the line between them.
    auto blocked = std::make_unique<TsBuiltScene>(TsFlatRoomScene(
        "field", 0, 0, 60, 60, {TsWall({30.83f, 34.83f}, {34.83f, 30.83f}, {0.7071f, 0.7071f}, 0, 3)}));
    mSoldier.mViewRoom = &blocked->Room(0);
    // Both links have to change: the sight test casts from the camera's room, the search for a new
    // shot from the soldier's view room.
    mCamera->SetRoom(&blocked->Room(0));
    Frame(500);
    EXPECT_GT(mCamera->GetLastCutTime(), firstCut);
    EXPECT_NE(mDisplay.mPosition, camera);
    // The blocked scene is local and dies with this test, before TearDown runs.
    mSoldier.mViewRoom = nullptr;
    mCamera->SetRoom(nullptr);
}

} // namespace
