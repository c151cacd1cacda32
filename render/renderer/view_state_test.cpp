/*
 * Checks how a camera's viewport becomes whole device pixels, and that setting a view reaches the
 * device and the fog and can be read back unchanged. The first test calls the static conversion
 * directly; the second goes through a recording renderer, which keeps the device calls for
 * inspection.
 */
#include <gtest/gtest.h>

#include "render/renderer/fog_state.h"
#include "render/renderer/view_state.h"
#include "testsupport/render/recording_renderer.h"

namespace {

TEST(KvViewState, TheDeviceViewportTruncatesEachValue) {
    struct Case {
        KvRect mViewport;
        uint32_t mX, mY, mWidth, mHeight;
    };
    // Width and height come from the difference of the float edges, not from truncated ones. In
    // the first row 480.7 - 10.2 = 470.5 gives 470. In the last row the left edge is raised from
    // -8 to 0, yet the width stays the full 16.
    const Case cases[] = {
        {{0.5f, 640.9f, 10.2f, 480.7f}, 0, 10, 640, 470},
        {{0.0f, 640.0f, 0.0f, 480.0f}, 0, 0, 640, 480},
        {{100.9f, 50.0f, 20.0f, 10.0f}, 100, 20, 0, 0}, // inside out: nothing to draw into
        {{-8.0f, 8.0f, -2.5f, 4.0f}, 0, 0, 16, 6},
    };
    for (const Case& c : cases) {
        const KvDeviceViewport device = KvViewState::DeviceViewport(c.mViewport);
        EXPECT_EQ(device.mX, c.mX);
        EXPECT_EQ(device.mY, c.mY);
        EXPECT_EQ(device.mWidth, c.mWidth);
        EXPECT_EQ(device.mHeight, c.mHeight);
        EXPECT_EQ(device.mMinZ, 0.0f);
        EXPECT_EQ(device.mMaxZ, 1.0f);
    }
}

TEST(KvViewState, SetViewKeepsTheCamerasFrameSetsTheDeviceAndTellsTheFog) {
    TsRecordingRenderer renderer;
    ASSERT_TRUE(renderer.Create(nullptr, 0));
    const KvVector3 position(1, 2, 3);
    const KvVector3 ahead(1, 2, 4);
    const KvVector3 direction(0, 0, 1);
    const KvVector3 up(0, 1, 0);
    renderer.SetView(&position, &ahead, &direction, &up, -1.0f, 1.0f, 0.75f, -0.75f, 0.5f, 900.0f,
                     KvRect(0.5f, 640.9f, 10.2f, 480.7f));
    EXPECT_EQ(renderer.mDevice.mCalls, std::vector<std::string>{"viewport"});
    EXPECT_EQ(renderer.mDevice.mViewport.mY, 10u);
    EXPECT_EQ(renderer.mDevice.mViewport.mHeight, 470u);
    EXPECT_EQ(renderer.GetFogState()->mNearClip, 0.5f);
    EXPECT_EQ(renderer.GetFogState()->mFarClip, 900.0f);

    const KvVector3* vectors[4] = {};
    float volume[6] = {};
    KvRect viewport;
    renderer.GetView(&vectors[0], &vectors[1], &vectors[2], &vectors[3], &volume[0], &volume[1], &volume[2],
                     &volume[3], &volume[4], &volume[5], &viewport);
    // Addresses are compared, not contents: the view keeps pointers to the camera's vectors, so
    // these must outlive their use by the view.
    EXPECT_EQ(vectors[0], &position);
    EXPECT_EQ(vectors[1], &ahead);
    EXPECT_EQ(vectors[2], &direction);
    EXPECT_EQ(vectors[3], &up);
    const float expected[6] = {-1.0f, 1.0f, 0.75f, -0.75f, 0.5f, 900.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(volume[i], expected[i]) << i;
    }
    // The viewport is read back as the floats passed in; truncation affects the device's copy
    // alone.
    EXPECT_EQ(viewport.mLeft, 0.5f);
    EXPECT_EQ(viewport.mRight, 640.9f);
    EXPECT_EQ(viewport.mTop, 10.2f);
    EXPECT_EQ(viewport.mBottom, 480.7f);
}

} // namespace
