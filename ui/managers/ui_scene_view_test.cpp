#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "render/camera/camera.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_scene.h"
#include "ui/managers/ui_scene_view.h"

namespace {

struct PathKey {
    float time;
    float x;
};

// The position path as keys of x alone, in the order given.
void AddPath(UISceneView& view, const std::vector<PathKey>& keys) {
    for (const PathKey& key : keys) {
        view.AddPositionKey(key.time, KvVector3(key.x, 0.0f, 0.0f));
    }
}

// The path at t: one key holds everywhere, a key's own time gives its value untouched, between
// two keys the value is their blend, beyond the ends the end keys hold, and keys added out of
// time order are read as the scan finds them, never past the last.
TEST(UISceneView, APathGivesTheKeyBeforeOnOrBetweenItsKeys) {
    struct Case {
        const char* what;
        std::vector<PathKey> keys;
        float t;
        float x;
        uint32_t index;
    };
    const Case cases[] = {
        {"one key before it", {{1.0f, 5.0f}}, -3.0f, 5.0f, 0},
        {"one key after it", {{1.0f, 5.0f}}, 9.0f, 5.0f, 0},
        {"on an inner key", {{0.0f, 0.0f}, {1.0f, 7.0f}, {2.0f, 3.0f}}, 1.0f, 7.0f, 1},
        {"between two keys", {{0.0f, 0.0f}, {1.0f, 7.0f}, {2.0f, 3.0f}}, 1.25f, 6.0f, 1},
        {"past the last key", {{0.0f, 0.0f}, {1.0f, 7.0f}, {2.0f, 3.0f}}, 4.0f, 3.0f, 0},
        {"out of order, between the first pair",
         {{0.0f, 0.0f}, {3.0f, 6.0f}, {1.0f, 9.0f}, {4.0f, 2.0f}},
         1.5f,
         3.0f,
         0},
        {"out of order, held by a later pair",
         {{0.0f, 0.0f}, {0.5f, 6.0f}, {0.2f, 9.0f}, {2.0f, 2.0f}},
         1.0f,
         9.0f - 7.0f * (0.8f / 1.8f),
         2},
    };
    for (const Case& c : cases) {
        UISceneView view;
        AddPath(view, c.keys);
        uint32_t index = 0;
        const KvVector3 at = UISceneView::EvaluatePositions(view.mPositionKeys, c.t, index);
        EXPECT_NEAR(at.x, c.x, 1e-5f) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
    }
}

// Keys widen the controller's range; a reversed path started now shows the pose at its end.
TEST(UISceneView, AReversedPathStartsAtItsEnd) {
    UISceneView view;
    AddPath(view, {{0.0f, 1.0f}, {2.0f, 5.0f}});
    EXPECT_FLOAT_EQ(view.minimum, 0.0f);
    EXPECT_FLOAT_EQ(view.maximum, 2.0f);
    KvWorldCamera camera;
    KvWorldScene scene;
    view.mCamera = &camera;
    view.mScene = &scene;
    view.Start(2.0f, true);
    view.Render();
    EXPECT_FLOAT_EQ(view.mPosition.x, 5.0f);
    EXPECT_TRUE(view.IsAnimating());
}

// Both presets: the field of view of their rectangle, the camera backed off along x.
TEST(UISceneView, ThePresetsSetTheFieldOfViewAndPosition) {
    UISceneView view;
    view.mOrientation = KvQuaternion(0.0f, 0.0f, 0.38268343f, 0.9238795f);
    view.SetCameraPreset();
    EXPECT_NEAR(view.mFieldOfView, (302.0f - 71.0f) * 0.7853982f / 640.0f, 1e-5f);
    EXPECT_FLOAT_EQ(view.mPosition.x, -4.8f);
    EXPECT_FLOAT_EQ(view.mPosition.z, 0.912f);
    view.mSmallView = 1;
    view.SetCameraPreset();
    EXPECT_NEAR(view.mFieldOfView, (205.0f - 37.0f) * 0.7853982f / 640.0f, 1e-5f);
    EXPECT_FLOAT_EQ(view.mPosition.x, -9.24f);
    EXPECT_FLOAT_EQ(view.mOrientation.z, 0.38268343f);
}

// The scene camera is only borrowed: what it was set to comes back after the draw, but for its
// rotation, which keeps the view's orientation.
TEST(UISceneView, RenderGivesTheCameraBackButItsRotation) {
    KvWorldCamera camera;
    camera.mViewport = KvRect{0.0f, 640.0f, 0.0f, 480.0f};
    camera.mFieldOfView = 1.2f;
    camera.mAspect = 1.3333334f;
    camera.mLocalPosition = KvVector3(3.0f, 4.0f, 5.0f);
    camera.mLocalForward = KvVector3(0.0f, 1.0f, 0.0f);
    KvWorldScene scene;
    UISceneView view;
    view.mCamera = &camera;
    view.mScene = &scene;
    view.mOrientation = KvQuaternion(0.0f, 0.0f, 0.38268343f, 0.9238795f);
    view.SetCameraPreset();
    view.Render();
    EXPECT_FLOAT_EQ(camera.mViewport.mLeft, 0.0f);
    EXPECT_FLOAT_EQ(camera.mViewport.mRight, 640.0f);
    EXPECT_FLOAT_EQ(camera.mViewport.mBottom, 480.0f);
    EXPECT_FLOAT_EQ(camera.mFieldOfView, 1.2f);
    EXPECT_FLOAT_EQ(camera.mAspect, 1.3333334f);
    EXPECT_FLOAT_EQ(camera.mLocalPosition.x, 3.0f);
    EXPECT_FLOAT_EQ(camera.mLocalPosition.z, 5.0f);
    EXPECT_FLOAT_EQ(camera.mLocalForward.y, 1.0f);
    EXPECT_EQ(camera.mScene, nullptr);
    KvMatrix33 expected;
    expected.SetFromQuaternion(view.mOrientation);
    expected.Transpose();
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(camera.mLocalRotation.m[i], expected.m[i]) << i;
    }
}

} // namespace
