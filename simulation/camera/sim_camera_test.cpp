/*
 * Posts messages to the camera, steps frames and compares what reaches the fixture's recording
 * display and message log. The tests cover which modes a key may reach, how zoom and steering
 * depend on observer mode, what a frame sends out, and what becomes of the camera when its soldier
 * goes away. They steer through shared fixture objects, chiefly the state flags, the soldier and
 * the object table. A test that hands the soldier a pointer to a local room or node clears it
 * before returning, since the soldier outlives the test body.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "framework/messages/message_ids.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/simulation/sim_camera_test_fixture.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/render/world_object.h"
#include "world/rooms/sim_room.h"

namespace {

using SimCameraModesTest = CamTest;

// The hidden flag is the one thing this node really keeps; the transform getters answer with fixed
// values, so the render test can watch hiding and showing alone.
class CamHideableNode final : public IKvNode {
public:
    KvVector3 GetLocalPosition() const override { return {}; }
    KvQuaternion GetLocalOrientation() const override { return {}; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    void SetHidden(bool hidden) override { mHidden = hidden; }
    bool IsHidden() const override { return mHidden; }
    bool mHidden = false;
};

TEST_F(SimCameraModesTest, ToggleCameraCyclesByObserverModeAndExtraViews) {
    struct Case {
        bool observer;
        bool extraViews;
        std::vector<int32_t> modes;
    };
    // Each list ends one step after the wrap to 0, which shows that the cycle starts over.
    // Observer mode alone cycles through 0 to 2, extra views through 0 to 4 with or without
    // observer mode, and with neither the camera stays in first person.
    const Case cases[] = {
        {false, false, {0, 0, 0, 0}},
        {true, false, {1, 2, 0, 1}},
        {false, true, {1, 2, 3, 4, 0, 1}},
        {true, true, {1, 2, 3, 4, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "observer " << c.observer << ", extra views " << c.extraViews);
        mState.mObserver = c.observer;
        mCamera->SetExtraViews(c.extraViews);
        mCamera->SetMode(0);
        for (int32_t expected : c.modes) {
            // A release followed by a press makes up one toggle. The pair has to advance the mode
            // by one step, not two.
            PostPressed(kMsgID_ToggleCamera, false);
            PostPressed(kMsgID_ToggleCamera, true);
            EXPECT_EQ(mCamera->GetMode(), expected);
            EXPECT_EQ(gFreeCameraActive, expected >= 3);
        }
    }
}

// The ghost camera does not remember where it came from: entered from mode 2, it still leaves to
// mode 0.
TEST_F(SimCameraModesTest, TheGhostCameraComesFromAnyModeAndLeavesToFirstPerson) {
    mState.mObserver = true;
    for (int32_t mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        mCamera->SetMode(mode);
        Post(KvGameMessage::Create(kMsgID_GhostCamera));
        EXPECT_EQ(mCamera->GetMode(), 4);
        EXPECT_TRUE(gFreeCameraActive);
        Post(KvGameMessage::Create(kMsgID_GhostCamera));
        EXPECT_EQ(mCamera->GetMode(), 0);
        EXPECT_FALSE(gFreeCameraActive);
    }
    // Outside observer mode without extra views the next frame takes the camera back.
    mState.mObserver = false;
    Post(KvGameMessage::Create(kMsgID_GhostCamera));
    EXPECT_EQ(mCamera->GetMode(), 4);
    Frame();
    EXPECT_EQ(mCamera->GetMode(), 0);
    EXPECT_FALSE(gFreeCameraActive);
}

TEST_F(SimCameraModesTest, ZoomStepsAndPresetsOnlyInObserverModeOrTheFreeCameras) {
    struct Step {
        uint16_t id;
        float zoom;
    };
    mState.mObserver = true;
    // Each step starts from the zoom the one before it left. Single steps go from 1 to 2 and back
    // and then stop at the floor of 1, while the presets run in a ring: 1, 6, 20 and 1 again going
    // in, then 20 and 6 going out.
    const Step steps[] = {{kMsgID_ZoomStepIn, 2.0f},     {kMsgID_ZoomStepOut, 1.0f},
                          {kMsgID_ZoomStepOut, 1.0f},    {kMsgID_ZoomPresetIn, 6.0f},
                          {kMsgID_ZoomPresetIn, 20.0f},  {kMsgID_ZoomPresetIn, 1.0f},
                          {kMsgID_ZoomPresetOut, 20.0f}, {kMsgID_ZoomPresetOut, 6.0f}};
    for (const Step& s : steps) {
        PostPressed(s.id, true);
        EXPECT_FLOAT_EQ(mCamera->GetZoom(), s.zoom) << s.id;
    }
    // The zoom stands at 6 here, and forty steps are more than it takes to reach the ceiling, so
    // the surplus ones must have no effect.
    for (int i = 0; i < 40; ++i) {
        PostPressed(kMsgID_ZoomStepIn, true);
    }
    EXPECT_FLOAT_EQ(mCamera->GetZoom(), 30.0f) << "the ceiling";
    // The target field of view is twice the arctangent of one over the zoom, about 0.067 radians
    // at zoom 30.
    EXPECT_NEAR(mCamera->GetTargetFov(), 2.0f * std::atan(1.0f / 30.0f), 1e-6f);

    // The flag has to be cleared before the mode is set, because the reset belongs to a mode
    // change made outside observer mode.
    mState.mObserver = false;
    mCamera->SetMode(0);
    EXPECT_FLOAT_EQ(mCamera->GetZoom(), 1.0f) << "a mode change outside observer mode resets the zoom";
    PostPressed(kMsgID_ZoomStepIn, true);
    EXPECT_FLOAT_EQ(mCamera->GetZoom(), 1.0f) << "a player's first-person camera does not zoom";
}

using SimCameraViewTest = CamTest;

// The second frame repeats the first with nothing moved, so a camera that sent its view only on
// changes would fail there. Both records are cleared at the start of each frame, so each is judged
// by its own calls, and their order is part of the check.
TEST_F(SimCameraViewTest, EachFrameTheDisplayGetsTheViewAndTheSoundGetsMessage105) {
    mSoldier.StandAt({1.0f, 2.0f, 0.0f});
    mSoldier.mAim = {0.0f, 1.0f, 0.0f};
    PostFollow(kSoldierId);
    ASSERT_EQ(mCamera->GetFollowed(), &mSoldier);
    int dummy = 0;
    KvSimRoom room;
    // This pointer serves only as an identity to compare with what the display received; it points
    // at no real render room and must not be dereferenced.
    room.mRenderRoom = reinterpret_cast<KvRenderRoom*>(&dummy);
    mSoldier.mViewRoom = &room;
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        mDisplay.mCalls.clear();
        mMessages.Clear();
        Frame();
        const std::vector<std::string> expected = {
            "SetCameraPosition", "SetCameraLookDirection", "SetCameraUpDirection", "SetLetterbox 0",
            "UpdateReticleView", "SetFieldOfView",         "SetCameraRoom"};
        EXPECT_EQ(mDisplay.mCalls, expected);
        // The eyes of a standing soldier are 1.6 above his feet, so standing at z 0 puts the
        // camera at z 1.6.
        EXPECT_EQ(mDisplay.mPosition, KvVector3(1.0f, 2.0f, 1.6f));
        EXPECT_EQ(mDisplay.mDirection, KvVector3(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(mDisplay.mUp, KvVector3(0.0f, 0.0f, 1.0f));
        EXPECT_FLOAT_EQ(mDisplay.mFov, SimCamera::kDefaultFov);
        EXPECT_EQ(mDisplay.mRoom, room.mRenderRoom);
        EXPECT_FLOAT_EQ(mDisplay.mSpread, 0.25f);
        const auto views = mMessages.WithId(kMsgID_CameraView);
        ASSERT_EQ(views.size(), 1u) << "also when nothing moved";
        const float* at = views[0]->Param(0)->GetFloat3();
        const float* along = views[0]->Param(1)->GetFloat3();
        ASSERT_NE(at, nullptr);
        ASSERT_NE(along, nullptr);
        EXPECT_EQ(KvVector3(at[0], at[1], at[2]), KvVector3(1.0f, 2.0f, 1.6f));
        EXPECT_EQ(KvVector3(along[0], along[1], along[2]), KvVector3(0.0f, 1.0f, 0.0f));
        // The comparison is for equality, so the view message must be addressed to the local
        // player's slot and to nobody else.
        EXPECT_EQ(views[0]->recipients, KvSlotBit(KvLocalPlayerSlot()));
    }
    mSoldier.mViewRoom = nullptr;
}

// Looking along the vertical leaves no usable up direction from the z axis, so a fixed one takes
// its place. The second aim is steep but not vertical and has to get the ordinary up again.
TEST_F(SimCameraViewTest, AViewStraightDownHandsTheFallbackUp) {
    mSoldier.mAim = {0.0f, 0.0f, -1.0f};
    PostFollow(kSoldierId);
    Frame();
    EXPECT_EQ(mDisplay.mUp, KvVector3(0.0f, -1.0f, 0.0f));
    mSoldier.mAim = {0.0f, 0.6f, -0.8f};
    Frame();
    EXPECT_EQ(mDisplay.mUp, KvVector3(0.0f, 0.0f, 1.0f));
}

TEST_F(SimCameraViewTest, AFirstPersonCameraBelowTheFloorIsLiftedClearOfIt) {
    TsBuiltScene scene(TsFlatRoomScene("yard", 0, 0, 10, 10, {}));
    mSoldier.mViewRoom = &scene.Room(0);
    PostFollow(kSoldierId);
    struct Case {
        float eyeZ;
        float cameraZ;
    };
    // A crouch on a slope can bring the eyes down to the floor.
    const Case cases[] = {{0.05f, 0.15f}, {-0.2f, 0.15f}, {0.15f, 0.15f}, {1.6f, 1.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eyeZ);
        mSoldier.mFeet = {5.0f, 5.0f, 0.0f};
        // Feet and eyes are set separately because StandAt would place the eyes at their usual
        // height above the feet.
        mSoldier.mEye = {5.0f, 5.0f, c.eyeZ};
        Frame();
        EXPECT_FLOAT_EQ(mDisplay.mPosition.z, c.cameraZ);
        EXPECT_EQ(mCamera->GetRoom(), &scene.Room(0));
    }
    mSoldier.mViewRoom = nullptr;
}

TEST_F(SimCameraViewTest, TheThirdPersonCameraStandsBehindTheEyesOrOffTheWallBehind) {
    mState.mObserver = true;
    // A wall at x 3 facing -x behind a soldier who looks toward -x from x 1.
    TsBuiltScene scene(TsFlatRoomScene("yard", -10, 0, 3, 10, {TsWall({3, 0}, {3, 10}, {-1, 0}, 0, 3)}));
    mSoldier.mViewRoom = &scene.Room(0);
    PostFollow(kSoldierId);
    mCamera->SetMode(1);
    struct Case {
        float x;
        float cameraX;
    };
    // The camera stands 2.75 behind the eyes: from x -5 that gives -2.25. From x 1 it would be
    // 3.75, beyond the wall at 3, so it stops 0.3 in front of the wall at 2.7.
    const Case cases[] = {{-5.0f, -2.25f}, {1.0f, 2.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        mSoldier.StandAt({c.x, 5.0f, 0.0f});
        mSoldier.mAim = {-1.0f, 0.0f, 0.0f};
        Frame();
        EXPECT_NEAR(mDisplay.mPosition.x, c.cameraX, 1e-4f);
        EXPECT_NEAR(mDisplay.mPosition.z, 1.6f, 1e-4f);
        EXPECT_EQ(mDisplay.mDirection, KvVector3(-1.0f, 0.0f, 0.0f));
    }
    mSoldier.mViewRoom = nullptr;
}

TEST_F(SimCameraViewTest, TurnAndLookMoveTheOrientationOnlyWhereTheCameraIsSteered) {
    const KvVector3 forward(1.0f, 0.0f, 0.0f);
    mCamera->Turn(1.0f);
    EXPECT_EQ(mCamera->GetOrientation(), KvQuaternion()) << "a player's own first-person camera";
    mState.mObserver = true;
    // Zoom 2 halves the amount of a turn. The half circle posted next becomes a quarter turn and
    // takes the view from +x to +y.
    PostPressed(kMsgID_ZoomStepIn, true);
    KvGameMessage* turn = KvGameMessage::Create(kMsgID_TurnBy);
    turn->AddLong(99);
    turn->AddFloat(3.14159265f);
    Post(turn);
    KvVector3 seen;
    mCamera->GetOrientation().RotateVector(seen, forward);
    EXPECT_NEAR(seen.x, 0.0f, 1e-5f) << "half the turn at zoom 2";
    EXPECT_NEAR(seen.y, 1.0f, 1e-5f);
    KvGameMessage* look = KvGameMessage::Create(kMsgID_PitchBy);
    look->AddLong(99);
    look->AddFloat(3.14159265f);
    Post(look);
    // The pitch is applied on top of the turn and halved in the same way, so the view goes from +y
    // straight down.
    mCamera->GetOrientation().RotateVector(seen, forward);
    EXPECT_NEAR(seen.z, -1.0f, 1e-5f) << "a positive look turns the view down";
}

using SimCameraFollowTest = CamTest;

TEST_F(SimCameraFollowTest, FollowingPostsTheUseFlagsAndAnUnknownIdFollowsNobody) {
    PostFollow(kSoldierId);
    EXPECT_EQ(mCamera->GetFollowed(), &mSoldier);
    ASSERT_EQ(mMessages.Count(kMsgID_LocalSoldierChanged), 1u);
    EXPECT_EQ(mMessages.Find(kMsgID_LocalSoldierChanged)->Param(0)->GetLong(), kSoldierId);
    EXPECT_EQ(mMessages.Count(kMsgID_UseFlagOff), 0u);
    mMessages.Clear();

    // No object is registered under this id, so the camera ends up following nobody. The message
    // posted for it names the soldier who was left, not the unknown id.
    PostFollow(4242);
    EXPECT_EQ(mCamera->GetFollowed(), nullptr);
    ASSERT_EQ(mMessages.Count(kMsgID_UseFlagOff), 1u);
    EXPECT_EQ(mMessages.Find(kMsgID_UseFlagOff)->Param(0)->GetLong(), kSoldierId);
    EXPECT_EQ(mMessages.Count(kMsgID_LocalSoldierChanged), 0u);
    mMessages.Clear();
    Frame();
    EXPECT_EQ(mMessages.Count(kMsgID_CameraView), 0u) << "no soldier, no view";
}

TEST_F(SimCameraFollowTest, ASoldierWhoseObjectWentIsFollowedNoLonger) {
    CamTestHuman aimer;
    aimer.SetId(8);
    aimer.mSpread = 0.75f;
    aimer.mSettled = true;
    // The table holds a pointer to a local object, so the entry has to be cleared before the test
    // returns; the deletion step below does that.
    mObjects.Add(8, &aimer);
    PostFollow(kSoldierId);
    mCamera->SetReticleSource(&aimer);
    Frame();
    EXPECT_FLOAT_EQ(mDisplay.mSpread, 0.75f) << "the reticle follows the other soldier's aim";
    EXPECT_TRUE(mDisplay.mSettled) << "and whether it has settled";
    // Deleted (message 71): the object manager no longer knows either of them.
    mObjects.Add(8, nullptr);
    // A frame is what drops the lost reticle source and returns to the followed soldier's own
    // spread.
    Frame();
    EXPECT_FLOAT_EQ(mDisplay.mSpread, 0.25f) << "back to the followed soldier's own";
    EXPECT_EQ(mCamera->GetReticleSource(), nullptr);
    mObjects.Add(kSoldierId, nullptr);
    // No frame runs between the removal and this check, so the followed soldier is found missing
    // as soon as he is asked for.
    EXPECT_EQ(mCamera->GetFollowed(), nullptr);
    mMessages.Clear();
    Frame();
    EXPECT_EQ(mMessages.Count(kMsgID_CameraView), 0u);
    mObjects.Add(kSoldierId, &mSoldier);
}

TEST_F(SimCameraFollowTest, TheModelIsHiddenWhileTheFirstPersonViewIsDrawn) {
    CamHideableNode node;
    mSoldier.mNode = &node;
    PostFollow(kSoldierId);
    // The three calls belong together and in this order. PreRender hides the node and PostRender
    // shows it again, so leaving out the last would keep the soldier's model hidden after the
    // frame.
    mCamera->PreRender();
    EXPECT_TRUE(node.IsHidden());
    mCamera->Render();
    mCamera->PostRender();
    EXPECT_FALSE(node.IsHidden());
    EXPECT_EQ(mDisplay.mCalls.back(), "RenderFrame 0");
    EXPECT_NE(std::find(mDisplay.mCalls.begin(), mDisplay.mCalls.end(), "SetWeaponPanelSelection 1 0"),
              mDisplay.mCalls.end());
    mSoldier.mNode = nullptr;
}

TEST_F(SimCameraFollowTest, ADedicatedServerStepsNoView) {
    mState.mFlags = kStateFlag_AutoServe;
    PostFollow(kSoldierId);
    // Following may already have produced calls and messages, so both records are emptied to leave
    // only what the frame itself does.
    mDisplay.mCalls.clear();
    mMessages.Clear();
    Frame();
    EXPECT_TRUE(mDisplay.mCalls.empty());
    EXPECT_EQ(mMessages.Count(kMsgID_CameraView), 0u);
    // The update is still counted, so the frame did reach the camera and only the view work was
    // skipped.
    EXPECT_EQ(mCamera->GetUpdateCount(), 1);
    mCamera->Render();
    EXPECT_EQ(mDisplay.mCalls, std::vector<std::string>{"RenderFrame 1"});
}

TEST_F(SimCameraFollowTest, MessagesWithoutTheirValuesAreLoggedAndChangeNothing) {
    TsLogCapture log;
    // Outside observer mode a first-person camera ignores turns anyway, and the unchanged
    // orientation would then prove nothing about the missing amount.
    mState.mObserver = true;
    KvGameMessage* turn = KvGameMessage::Create(kMsgID_TurnBy);
    turn->AddLong(1);
    Post(turn);
    KvGameMessage* explosion = KvGameMessage::Create(kMsgID_ExplosionEffect);
    Post(explosion);
    Post(KvGameMessage::Create(kMsgID_ObservedObject));
    EXPECT_EQ(mCamera->GetOrientation(), KvQuaternion());
    EXPECT_FALSE(mCamera->IsShaking());
    EXPECT_TRUE(log.Contains("SimCamera::ProcessMessage: message 7 without a finite amount, dropped"));
    EXPECT_TRUE(log.Contains("SimCamera::ProcessMessage: explosion without a point, no shake"));
    EXPECT_TRUE(log.Contains("SimCamera::HandleFollow: message without an object id, dropped"));
}

} // namespace
