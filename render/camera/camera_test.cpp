/*
 * Drives a camera against a recording renderer and compares its results with values worked out by
 * hand. The fixture installs the global renderer and material maker before a test builds its
 * camera, and Place then gives that camera a known frame, on which the plane, culling and
 * projection checks rest. The sorted queue is one global object, so tests that use it reset it
 * through the camera, queue drawables, flush, and read the order from a list the drawables write
 * to. The stream tests put a hand-built tail behind a placement written by the base class, which
 * keeps the placement's own layout out of them.
 */
#include "render/camera/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/light.h"
#include "render/lights/light_mgr.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "render/renderer/sorted_draw_queue.h"
#include "render/renderer/view_state.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Signed distance of a point from a plane, positive on the inner side because the normals point
// into the view volume. The culling test takes its sphere radii from this value, so a sphere
// touches the plane as exactly as float arithmetic allows.
float CameraPlaneDot(const KvPlane& plane, const KvVector3& p) {
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

// The renderer is a member and the cameras are locals of the test bodies, so a camera is destroyed
// before TearDown clears the globals and before the renderer goes.
class KvCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mRenderer.Create(nullptr, 0);
        gKvRenderer = &mRenderer;
    }
    void TearDown() override {
        gKvRenderer = nullptr;
        // The defaults are global and applying a camera goes through them, so they are reset here
        // to keep one test's state out of the next.
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }
    // At `at`, looking along world x with world z up.
    static void Place(KvCamera& camera, const KvVector3& at = KvVector3()) {
        // The default forward is x and the default up is y, so only up needs changing. Up and
        // position must be set before UpdateTransform, which derives the frame, matrices and
        // planes from them.
        camera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        camera.mLocalPosition = at;
        camera.UpdateTransform();
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
};

// The field of view is in radians: 0.7853982 is a quarter of pi, or 45 degrees. The volume slots
// exist from the start, so a slot can be assigned by index without growing the vector; how many
// are in use is counted separately.
TEST_F(KvCameraTest, ANewCameraDrawsBetweenTheMainCamerasClipDistances) {
    KvCamera camera;
    EXPECT_EQ(camera.mNearClip, 1.0f);
    EXPECT_EQ(camera.mFarClip, 1000.0f);
    EXPECT_FLOAT_EQ(camera.mFieldOfView, 0.7853982f);
    EXPECT_EQ(camera.mPlaneCount, 6);
    EXPECT_EQ(camera.mActivePlaneCount, 6);
    EXPECT_EQ(camera.mSortedQueue, &gKvSortedDrawQueue);
    EXPECT_EQ(camera.mCullVolumes.size(), KvCamera::kCullVolumeSlots);
}

TEST_F(KvCameraTest, ThePlanesPointIntoTheViewVolume) {
    KvCamera camera;
    Place(camera, KvVector3(5.0f, 5.0f, 2.0f));
    EXPECT_EQ(camera.mRightAxis, KvVector3(0.0f, -1.0f, 0.0f)) << "looking along x with z up";
    const struct {
        KvVector3 mOffset;
        // Index of the one plane the point lies behind, or -1 for a point inside the whole volume.
        int mOutsidePlane;
    } cases[] = {
        {{10.0f, 0.0f, 0.0f}, -1},  {{10.0f, -9.0f, 0.0f}, 0}, {{10.0f, 9.0f, 0.0f}, 1},
        {{10.0f, 0.0f, 9.0f}, 2},   {{10.0f, 0.0f, -9.0f}, 3}, {{0.5f, 0.0f, 0.0f}, 4},
        {{1001.0f, 0.0f, 0.0f}, 5},
    };
    for (const auto& c : cases) {
        const KvVector3 point = KvVector3(5.0f, 5.0f, 2.0f) + c.mOffset;
        for (int i = 0; i < 6; ++i) {
            // Compared for each of the six planes, so a point must be rejected by its own plane
            // and accepted by the other five. A flipped normal or two swapped planes would fail
            // here.
            EXPECT_EQ(CameraPlaneDot(camera.mPlanes[i], point) < 0.0f, i == c.mOutsidePlane)
                << "plane " << i << " at " << c.mOffset;
        }
    }
}

// Pins both boundary cases of the sphere test. With s the signed distance and r the radius, s = -r
// already culls, and s = r already counts as wholly inside and retires the plane. The points lie
// one unit to either side of the far plane at 1000.
TEST_F(KvCameraTest, TouchingFromOutsideCullsAndFromInsideRetiresUntilRestored) {
    KvCamera camera;
    Place(camera);
    const KvVector3 beyond(1001.0f, 0.0f, 0.0f);
    const float s = CameraPlaneDot(camera.mPlanes[5], beyond);
    ASSERT_LT(s, 0.0f);
    // The same flags go through successive calls, as they would on the way down a subtree, so a
    // single restore brings back what those calls retired.
    uint8_t retired[16] = {};
    EXPECT_TRUE(camera.CullSphereRetiring(KvSphere(beyond, -s), retired)) << "s = -r";
    EXPECT_TRUE(camera.IsSphereCulled(KvSphere(beyond, -s)));

    const KvVector3 inside(999.0f, 0.0f, 0.0f);
    const float t = CameraPlaneDot(camera.mPlanes[5], inside);
    // The sphere at 999 has a radius of about 1, while the near plane is 998 away and the side
    // planes are hundreds of units off. Planes besides the far one are therefore retired too,
    // which is why the count below must drop under 5.
    EXPECT_FALSE(camera.CullSphereRetiring(KvSphere(inside, t), retired)) << "s = r";
    EXPECT_EQ(retired[5], 1);
    EXPECT_EQ(retired[4], 1) << "and the near plane, far behind it";
    EXPECT_EQ(camera.mPlaneActive[5], 0);
    const int32_t left = camera.mActivePlaneCount;
    EXPECT_LT(left, 5);
    // A retired plane is not tested again for the subtree: beyond it no longer culls.
    EXPECT_FALSE(camera.CullSphereRetiring(KvSphere(beyond, 0.1f), retired));
    camera.RestoreClipPlanes(retired);
    EXPECT_EQ(camera.mActivePlaneCount, 6);
    // Restoring also clears the caller's flags, so the array can be used for the next subtree
    // without being zeroed by hand.
    for (uint8_t flag : retired) {
        EXPECT_EQ(flag, 0);
    }
    // The sphere that passed while the far plane was retired is culled again, so the restored
    // plane is really tested and not just counted.
    EXPECT_TRUE(camera.CullSphereRetiring(KvSphere(beyond, 0.1f), retired));
}

// The far plane at 1000 decides the first two cases: a box from 1100 to 1200 has its eight corners
// beyond it, while one from 900 to 1200 has four corners on the inner side and must stay. The
// third box lies within the volume.
TEST_F(KvCameraTest, ABoxIsCulledOnlyWhenAllCornersLieOutsideOnePlane) {
    KvCamera camera;
    Place(camera);
    const auto box = [](float x0, float x1) {
        std::vector<KvVector3> corners;
        for (int k = 0; k < 8; ++k) {
            // The bits of k pick the corner: bit 0 chooses x, bit 1 y and bit 2 z. For example, k
            // = 5 gives (x1, -1, 1).
            corners.emplace_back(k & 1 ? x1 : x0, k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f);
        }
        return corners;
    };
    EXPECT_TRUE(camera.IsBoxCulled(box(1100.0f, 1200.0f).data()));
    EXPECT_FALSE(camera.IsBoxCulled(box(900.0f, 1200.0f).data()));
    EXPECT_FALSE(camera.IsBoxCulled(box(10.0f, 20.0f).data()));
}

// The volume rejects whatever it is asked about, and the sphere 10 ahead with radius 1 clears the
// six planes. A culled answer can therefore come only from the volume.
TEST_F(KvCameraTest, ExtraCullVolumesCullAfterThePlanes) {
    struct Everything : KvCullVolume {
        bool IsSphereOutside(const KvSphere&) const override { return true; }
        bool AreCornersOutside(const KvVector3*) const override { return true; }
    } everything;
    KvCamera camera;
    Place(camera);
    // Filling a slot does not put it in use; mCullVolumeCount does. The first check runs with the
    // slot filled and the count still 0.
    camera.mCullVolumes[0] = &everything;
    uint8_t retired[16] = {};
    const KvSphere ahead(KvVector3(10.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_FALSE(camera.IsSphereCulled(ahead)) << "no volume in use yet";
    camera.mCullVolumeCount = 1;
    EXPECT_TRUE(camera.IsSphereCulled(ahead));
    EXPECT_TRUE(camera.CullSphereRetiring(ahead, retired));
    // The sphere lies inside the planes, so some may have been retired before the volume culled
    // it. The restore is due even when the answer was "outside".
    camera.RestoreClipPlanes(retired);
}

// The default viewport is 640 by 480, so a point straight ahead must land on (320, 240). The later
// points move 10 units off the axis, one at a time, to pin the screen directions.
TEST_F(KvCameraTest, TheViewingAxisProjectsToTheViewportsCentre) {
    KvCamera camera;
    Place(camera, KvVector3(3.0f, 4.0f, 5.0f));
    float out[4] = {};
    camera.ProjectToScreen(KvVector3(53.0f, 4.0f, 5.0f), out);
    EXPECT_NEAR(out[0], 320.0f, 1e-3f);
    EXPECT_NEAR(out[1], 240.0f, 1e-3f);
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_GE(out[2], 0.0f);
    EXPECT_LE(out[2], 1.0f);
    // Up in the world is up on the screen, right is right.
    camera.ProjectToScreen(KvVector3(53.0f, 4.0f, 15.0f), out);
    // Screen y grows downwards, so a point 10 units higher in the world gets a smaller y.
    EXPECT_LT(out[1], 240.0f);
    camera.ProjectToScreen(KvVector3(53.0f, -6.0f, 5.0f), out);
    // Right is world -y in this frame, so going from y = 4 to y = -6 moves the point to the right.
    EXPECT_GT(out[0], 320.0f);
}

// In this mode the field of view is a width in world units, not an angle. A width of 100 gives
// extents of 50 to each side, and the aspect of 2 makes the height 50, or 25 up and down.
TEST_F(KvCameraTest, OrthographicExtentsAreHalfTheFieldOfView) {
    KvCamera camera;
    // The mode, field of view and aspect go in before Place, because the extents and planes are
    // computed during the transform update.
    camera.mProjectionMode = 1;
    camera.mFieldOfView = 100.0f;
    camera.mAspect = 2.0f;
    Place(camera);
    EXPECT_EQ(camera.mRightExtent, 50.0f);
    EXPECT_EQ(camera.mLeftExtent, -50.0f);
    EXPECT_EQ(camera.mTopExtent, 25.0f);
    EXPECT_EQ(camera.mBottomExtent, -25.0f);
    // Radius 0.5 brings this sphere to 49.5 sideways and 24.5 up, inside both limits. The next two
    // start at 25.5 up and 50.5 sideways, just past them.
    EXPECT_FALSE(camera.IsSphereCulled(KvSphere(KvVector3(500.0f, -49.0f, 24.0f), 0.5f)));
    EXPECT_TRUE(camera.IsSphereCulled(KvSphere(KvVector3(500.0f, 0.0f, 26.0f), 0.5f)));
    EXPECT_TRUE(camera.IsSphereCulled(KvSphere(KvVector3(500.0f, 51.0f, 0.0f), 0.5f)));
}

// The third case has no zero vector at all: forward is parallel to up, so no part of up is left
// across the viewing direction and no right axis can be formed. It must be treated like the zero
// vectors.
TEST_F(KvCameraTest, AZeroViewingDirectionOrUpKeepsThePreviousFrame) {
    KvCamera camera;
    Place(camera, KvVector3(1.0f, 2.0f, 3.0f));
    const KvMatrix44 view = camera.mViewMatrix;
    const KvMatrix44 projection = camera.mProjectionMatrix;
    const struct {
        KvVector3 mForward;
        KvVector3 mUp;
    } cases[] = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
                 {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
                 {{0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 1.0f}}};
    // One camera goes through the cases in turn without a good update between them, so the first
    // frame has to survive repeated failures.
    for (const auto& c : cases) {
        camera.mLocalForward = c.mForward;
        camera.mLocalUp = c.mUp;
        camera.UpdateTransform();
        for (int i = 0; i < 16; ++i) {
            // Compared exactly and not within a tolerance, because the previous matrices must be
            // left untouched, not computed again.
            EXPECT_EQ(camera.mViewMatrix.m[i], view.m[i]) << i;
            EXPECT_EQ(camera.mProjectionMatrix.m[i], projection.m[i]) << i;
        }
        EXPECT_TRUE(std::isfinite(camera.mPlanes[0].a));
    }
    EXPECT_TRUE(mLog.Contains("KvCamera::UpdateWorld: camera \"\" has no viewing direction or up vector"));
}

// The view state takes the position and the point ahead by address, so it follows the camera's own
// members and is valid no longer than the camera itself. The clip distance and extents are
// compared by value.
TEST_F(KvCameraTest, ApplyingHandsTheFrameAndVolumeToTheRenderer) {
    KvCamera camera;
    Place(camera, KvVector3(1.0f, 2.0f, 3.0f));
    // Drops what was recorded before this point, so index 0 below is the first call made by
    // ApplyToRenderer.
    mRenderer.mDevice.mCalls.clear();
    camera.ApplyToRenderer();
    const KvViewState& view = *mRenderer.GetViewState();
    EXPECT_EQ(view.mPosition, &camera.mWorldPosition);
    EXPECT_EQ(view.mAhead, &camera.mAheadPoint);
    EXPECT_EQ(view.mFarClip, 1000.0f);
    EXPECT_EQ(view.mRight, camera.mRightExtent);
    EXPECT_EQ(view.mDeviceViewport.mWidth, 640u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(view.mCameraMatrix.m[i], camera.mCameraMatrix.m[i]);
    }
    const std::vector<std::string>& calls = mRenderer.mDevice.mCalls;
    // Only the first three calls are pinned, the two transforms and then the viewport. Applying
    // the render state defaults comes afterwards and may add calls of its own.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "transform 1");
    EXPECT_EQ(calls[1], "transform 2");
    EXPECT_EQ(calls[2], "viewport");
}

// Records each draw as a line of name, x translation and number of lights enabled at that moment.
// The centre and the translation start out equal but are separate, so a test can move one and see
// which of them the queue sorts by.
class QueuedForTest : public KvSortedDrawable {
public:
    QueuedForTest(uint32_t kind, float x, std::vector<std::string>* drawn, const char* name)
        : mDrawn(drawn), mName(name), mCentre(x, 0.0f, 0.0f) {
        mKind = kind;
        mTransform.m[12] = x;
    }
    KvVector3 GetWorldCentre() const override { return mCentre; }
    void DrawSorted(KvCamera& /*camera*/, const KvMatrix44& transform, uint32_t drawMode) override {
        // Element 12 holds the x translation. The light count is read during the draw, so it shows
        // what the queue switched on for this entry and not what was on when it was queued.
        mDrawn->push_back(mName + " " + std::to_string(static_cast<int>(transform.m[12])) + " lights " +
                          std::to_string(gKvRenderer->GetLightMgr()->GetEnabledCount()));
        mDrawMode = drawMode;
    }

    std::vector<std::string>* mDrawn;
    // No test queues with 99, so a drawable that was never drawn cannot pass a draw mode check.
    uint32_t mDrawMode = 99;
    std::string mName;
    KvVector3 mCentre;
};

// The camera is at the origin, so the distances are 5, 50 and 20, queued in an order that is not
// the drawing order. Kinds 0 and 1 are accepted and kind 2 is refused with 0, as is a null
// drawable.
TEST_F(KvCameraTest, TheSortedQueueDrawsFarthestFirstWithTheLightsOfItsTime) {
    std::vector<std::string> drawn;
    QueuedForTest nearOne(0, 5.0f, &drawn, "near");
    QueuedForTest farOne(1, 50.0f, &drawn, "far");
    QueuedForTest middle(0, 20.0f, &drawn, "middle");
    QueuedForTest other(2, 30.0f, &drawn, "other");
    KvCamera camera;
    Place(camera);
    camera.ResetSortedQueue();
    KvLight lamp;
    lamp.mKind = KvLight::kPoint;
    EXPECT_EQ(camera.QueueSorted(0, &nearOne, 2), 1u);
    // The lamp is on only while the far entry is queued and is popped long before the flush. The
    // entry must still draw with one light and the others with none, so the queue has to remember
    // the lights for each entry.
    camera.PushLight(&lamp);
    EXPECT_EQ(camera.QueueSorted(0, &farOne, 0), 1u);
    camera.PopLight();
    EXPECT_EQ(camera.QueueSorted(0, &middle, 0), 1u);
    EXPECT_EQ(camera.QueueSorted(0, &other, 0), 0u) << "kind 2 is not queued";
    EXPECT_EQ(camera.QueueSorted(0, nullptr, 0), 0u);
    camera.FlushSortedQueue();
    EXPECT_EQ(drawn, (std::vector<std::string>{"far 50 lights 1", "middle 20 lights 0", "near 5 lights 0"}));
    EXPECT_EQ(nearOne.mDrawMode, 2u) << "drawn in the draw mode it was queued with";
    EXPECT_EQ(farOne.mDrawMode, 0u);
    EXPECT_EQ(gKvSortedDrawQueue.GetCount(), 0u);
    // Without a queue the camera answers 0 even for a drawable it accepted before.
    camera.mSortedQueue = nullptr;
    EXPECT_EQ(camera.QueueSorted(0, &nearOne, 0), 0u);
}

// The queue starts each frame's sort from the last frame's order: frames after one another, of
// as many entries and of other counts, each still go farthest first, equal distances in the order
// they were queued in, however far the order moved.
TEST_F(KvCameraTest, EachFrameOfTheSortedQueueGoesFarthestFirstWhateverTheFrameBefore) {
    KvCamera camera;
    Place(camera);
    // Runs one whole frame and returns the queued indices in drawing order, such as "2,0,1,3,".
    // The drawables die when the lambda returns, which is sound only because the flush before that
    // empties the queue.
    const auto frame = [&](const std::vector<float>& distances) {
        std::vector<std::string> drawn;
        std::vector<std::unique_ptr<QueuedForTest>> queued;
        camera.ResetSortedQueue();
        for (size_t i = 0; i < distances.size(); ++i) {
            queued.push_back(std::make_unique<QueuedForTest>(0, distances[i], &drawn, ""));
            queued.back()->mName = std::to_string(i);
            camera.QueueSorted(0, queued.back().get(), 0);
        }
        camera.FlushSortedQueue();
        std::string order;
        for (const std::string& line : drawn) {
            // A recorded line looks like "3 1 lights 0"; the part before the first space is the
            // index the drawable was queued at.
            order += line.substr(0, line.find(' ')) + ",";
        }
        return order;
    };
    std::vector<float> shuffled;
    std::string farFirst;
    for (int i = 0; i < 40; ++i) {
        // 17 and 40 share no factor, so this visits each distance from 1 to 40 once: 1, 18, 35, 12
        // and so on. Without ties the expected order is unique.
        shuffled.push_back(static_cast<float>((i * 17) % 40 + 1));
    }
    for (int d = 40; d >= 1; --d) {
        // Small whole numbers are exact as floats, so the search finds its match by equality.
        // Distance 40 sits at index 7, since 7 * 17 = 119 leaves 39, so the expected text starts
        // with "7,".
        const int i = static_cast<int>(std::find(shuffled.begin(), shuffled.end(), static_cast<float>(d)) -
                                       shuffled.begin());
        farFirst += std::to_string(i) + ",";
    }
    // The order of these calls matters, since each frame starts from what the one before left
    // behind: a full reversal, ties, one entry fewer, a jump to 40 entries, the same count in
    // another order, and at last an empty frame.
    EXPECT_EQ(frame({1.0f, 2.0f, 3.0f, 4.0f}), "3,2,1,0,");
    EXPECT_EQ(frame({4.0f, 3.0f, 2.0f, 1.0f}), "0,1,2,3,") << "the order before reversed";
    EXPECT_EQ(frame({5.0f, 5.0f, 9.0f, 5.0f}), "2,0,1,3,") << "equal distances as queued";
    EXPECT_EQ(frame({5.0f, 5.0f, 5.0f}), "0,1,2,");
    EXPECT_EQ(frame(shuffled), farFirst);
    // Reversing the list moves distance 40 from index 7 to index 32. The count stays at 40, so the
    // order kept from the last frame fits in size but is wrong nearly throughout.
    std::reverse(shuffled.begin(), shuffled.end());
    std::string reversed;
    for (int d = 40; d >= 1; --d) {
        const int i = static_cast<int>(std::find(shuffled.begin(), shuffled.end(), static_cast<float>(d)) -
                                       shuffled.begin());
        reversed += std::to_string(i) + ",";
    }
    EXPECT_EQ(frame(shuffled), reversed) << "an order that moved far";
    EXPECT_EQ(frame({}), "");
}

// A drawable whose corners are in world space (a tracer) is placed by no translation: the queue
// measures it from the middle of what it draws.
TEST_F(KvCameraTest, TheSortedQueueMeasuresEachDrawableFromItsWorldCentre) {
    std::vector<std::string> drawn;
    QueuedForTest streak(0, 0.0f, &drawn, "streak");
    // Only the centre moves; the matrix keeps x at 0. Measured by translation the streak would be
    // nearest and drawn last, but by its centre it is 40 away and goes before the one at 20.
    streak.mCentre = KvVector3(40.0f, 0.0f, 0.0f);
    QueuedForTest middle(0, 20.0f, &drawn, "middle");
    KvCamera camera;
    Place(camera);
    camera.ResetSortedQueue();
    camera.QueueSorted(0, &middle, 0);
    camera.QueueSorted(0, &streak, 0);
    camera.FlushSortedQueue();
    EXPECT_EQ(drawn, (std::vector<std::string>{"streak 0 lights 0", "middle 20 lights 0"}));
}

// A projector lights what the queue draws as a point light, and is a projector again once it is
// on; an entry queued by position and rotation draws with the matrix they make.
TEST_F(KvCameraTest, TheSortedQueueLightsWithProjectorsAsPointsAndPlacesPlacedEntries) {
    std::vector<std::string> drawn;
    QueuedForTest lit(0, 10.0f, &drawn, "lit");
    QueuedForTest placed(0, 30.0f, &drawn, "placed");
    KvCamera camera;
    Place(camera);
    camera.ResetSortedQueue();
    // Flushed directly on the queue, with nothing added since the reset, to cover the empty case.
    gKvSortedDrawQueue.Flush(camera);
    EXPECT_TRUE(drawn.empty()) << "an empty queue draws nothing";
    KvProjectorLight projector;
    projector.mKind = KvLight::kProjector;
    camera.PushLight(&projector);
    EXPECT_EQ(gKvSortedDrawQueue.AddMatrix(camera, &lit, lit.mTransform, 2), 1u);
    camera.PopLight();
    // A quarter turn about z. Its two off-diagonal terms have opposite signs, so a matrix copied
    // without the needed transposition is caught by the check on element 1.
    KvMatrix33 quarter(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(gKvSortedDrawQueue.AddPlaced(camera, &placed, KvVector3(30.0f, 7.0f, 0.0f), quarter, 5, 4), 1u);
    // Before the flush the items stand in the order they were added, so index 1 is the placed
    // entry. Its two last arguments must not be swapped: 5 is the placed value and 4 the draw
    // mode.
    const KvSortedDrawQueue::Item& item = gKvSortedDrawQueue.GetItem(1);
    EXPECT_EQ(item.mForm, 0u);
    EXPECT_EQ(item.mPlacedValue, 5u);
    EXPECT_EQ(item.mTransform.m[13], 7.0f);
    EXPECT_EQ(item.mTransform.m[1], quarter(1, 0)) << "the rotation's first column, as a world matrix";
    EXPECT_EQ(gKvSortedDrawQueue.GetItem(0).mDrawMode, 2u);
    const int32_t changes = projector.mChangeCounter;
    camera.FlushSortedQueue();
    EXPECT_EQ(drawn, (std::vector<std::string>{"placed 30 lights 0", "lit 10 lights 1"}));
    EXPECT_EQ(projector.mKind, KvLight::kProjector);
    // Two changes: one when the light becomes a point for the draw and one when it becomes a
    // projector again. Without a count for each switch, a reader that watches the counter would
    // miss a change of kind.
    EXPECT_EQ(projector.mChangeCounter, changes + 2);
    // The flush switches off the lights it turned on for its entries, so none leaks into what is
    // drawn next.
    EXPECT_EQ(mRenderer.GetLightMgr()->GetEnabledCount(), 0u);
    EXPECT_EQ(lit.mDrawMode, 2u);
    EXPECT_EQ(placed.mDrawMode, 4u);
}

// Lights come off in the reverse order they were pushed. The outer one takes slot 0 and the inner
// slot 1, and popping the inner must free slot 1 while slot 0 stays in use. The camera holds plain
// pointers, so a light has to live until it is popped.
TEST_F(KvCameraTest, PushedLightsNestAndSwitchOnAndOff) {
    KvCamera camera;
    KvLight outer;
    KvLight inner;
    outer.mKind = KvLight::kPoint;
    inner.mKind = KvLight::kDirectional;
    KvLightMgr& lights = *mRenderer.GetLightMgr();
    camera.PushLight(&outer);
    camera.PushLight(&inner);
    EXPECT_EQ(camera.mActiveLights, (std::vector<KvLight*>{&outer, &inner}));
    EXPECT_EQ(lights.GetEnabledCount(), 2u);
    EXPECT_EQ(camera.PopLight(), &inner);
    EXPECT_TRUE(lights.IsSlotUsed(0));
    EXPECT_FALSE(lights.IsSlotUsed(1));
    EXPECT_EQ(camera.PopLight(), &outer);
    EXPECT_EQ(camera.PopLight(), nullptr);
    EXPECT_EQ(lights.GetEnabledCount(), 0u);
}

// The bytes behind the placement, in stream order: flag, mode, up, forward, field of view, aspect,
// near, far, then the viewport as left, right, top, bottom, and the user value. From the mode on,
// each field differs from a new camera's, so one that is skipped or read out of order shows up.
TsBytes CameraTail() {
    return TsBytes()
        .U8(1)
        .U32(1)
        .F32(0.0f)
        .F32(0.0f)
        .F32(1.0f)
        .F32(0.0f)
        .F32(1.0f)
        .F32(0.0f)
        .F32(2.0f)
        .F32(1.5f)
        .F32(0.5f)
        .F32(250.0f)
        .F32(10.0f)
        .F32(330.0f)
        .F32(20.0f)
        .F32(260.0f)
        .U32(0xC0FFEEu);
}

// Checks the layout in both directions: the bytes are read into a camera and field by field
// compared, then written again and compared as a whole. The size check ties the hand-built tail to
// the constant, 1 + 4 + 24 + 16 + 16 + 4 = 65 bytes.
TEST_F(KvCameraTest, TheBinaryFormIsPinnedAndRoundTrips) {
    KvTransformObject placement;
    placement.mName = KvString("eye");
    // The flag byte is streamed twice, the second copy winning: both say 1 here.
    placement.mSorted = 1;
    placement.mLocalPosition = KvVector3(1.0f, 2.0f, 3.0f);
    KvBinaryWriter head;
    // The base class writes the head, so this test pins the camera's own part and leaves the
    // placement's layout to its class.
    placement.Write(head);
    const TsBytes bytes = CameraTail();
    std::vector<uint8_t> whole(head.Bytes());
    whole.insert(whole.end(), bytes.Bytes().begin(), bytes.Bytes().end());

    KvCamera camera;
    KvBinaryReader in(whole.data(), whole.size(), "camera.bin");
    ASSERT_TRUE(camera.Read(in));
    // The reader must stop exactly at the end; a camera that read too little would throw off
    // whatever follows it in a longer stream.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(camera.mName, KvString("eye"));
    EXPECT_EQ(camera.mLocalPosition, KvVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(camera.mSorted, 1);
    EXPECT_EQ(camera.mProjectionMode, 1u);
    EXPECT_EQ(camera.mLocalUp, KvVector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(camera.mLocalForward, KvVector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(camera.mFieldOfView, 2.0f);
    EXPECT_EQ(camera.mAspect, 1.5f);
    EXPECT_EQ(camera.mNearClip, 0.5f);
    EXPECT_EQ(camera.mFarClip, 250.0f);
    EXPECT_EQ(camera.mViewport.mRight, 330.0f);
    EXPECT_EQ(camera.mViewport.mBottom, 260.0f);
    EXPECT_EQ(camera.mUserValue, 0xC0FFEEu);
    KvBinaryWriter out;
    ASSERT_TRUE(camera.Write(out));
    EXPECT_EQ(out.Bytes(), whole);
    EXPECT_EQ(CameraTail().Size(), KvCamera::kStreamBytesAfterPlacement);
}

// The four values are judged as two pairs. A field of view of 0 also discards the good aspect of
// 1.5, yet near 0.5 and far 250 are still taken; a bad far clip discards near with it but leaves
// the view pair alone. The last case is a good stream and must log nothing.
TEST_F(KvCameraTest, StreamedValuesThatDivideByZeroKeepThePreviousOnes) {
    KvTransformObject placement;
    KvBinaryWriter head;
    placement.Write(head);
    const struct {
        float mFov;
        float mAspect;
        float mNear;
        float mFar;
        bool mKeepsView;
        bool mKeepsClip;
    } cases[] = {
        {0.0f, 1.5f, 0.5f, 250.0f, true, false},  {2.0f, 0.0f, 0.5f, 250.0f, true, false},
        {2.0f, 1.5f, 4.0f, 4.0f, false, true},    {2.0f, 1.5f, 0.5f, 1.0f, false, true},
        {2.0f, 1.5f, 0.5f, 250.0f, false, false},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a line logged by an earlier one cannot satisfy the check at
        // the end.
        mLog.Clear();
        // The 24 zero bytes are the two vectors; the 20 added below are the viewport's 16 and the
        // user value's 4.
        TsBytes tail = TsBytes().U8(0).U32(0).Zeros(24).F32(c.mFov).F32(c.mAspect).F32(c.mNear).F32(c.mFar);
        tail.Zeros(20);
        std::vector<uint8_t> whole(head.Bytes());
        whole.insert(whole.end(), tail.Bytes().begin(), tail.Bytes().end());
        KvCamera camera;
        KvBinaryReader in(whole.data(), whole.size(), "bad.cam");
        // Unusable values are not a damaged stream: the read still succeeds and the camera falls
        // back to what it had.
        EXPECT_TRUE(camera.Read(in));
        EXPECT_EQ(camera.mFieldOfView, c.mKeepsView ? 0.7853982f : 2.0f) << c.mFov << " " << c.mAspect;
        EXPECT_EQ(camera.mAspect, c.mKeepsView ? 1.3333334f : 1.5f);
        EXPECT_EQ(camera.mNearClip, c.mKeepsClip ? 1.0f : c.mNear) << c.mNear << " " << c.mFar;
        EXPECT_EQ(camera.mFarClip, c.mKeepsClip ? 1000.0f : c.mFar);
        EXPECT_EQ(mLog.Contains("cannot be used, the camera keeps"), c.mKeepsView || c.mKeepsClip);
    }
}

TEST_F(KvCameraTest, ACutStreamFailsWithALogLine) {
    KvTransformObject placement;
    KvBinaryWriter head;
    placement.Write(head);
    std::vector<uint8_t> whole(head.Bytes());
    const TsBytes tail = CameraTail();
    // The missing byte belongs to the user value, the last field. The far clip of 250 is fully
    // there, yet the camera keeps 1000, so the tail must be read whole before any of it is stored.
    whole.insert(whole.end(), tail.Bytes().begin(), tail.Bytes().end() - 1);
    KvCamera camera;
    KvBinaryReader in(whole.data(), whole.size(), "cut.cam");
    EXPECT_FALSE(camera.Read(in));
    EXPECT_TRUE(mLog.Contains("KvCamera::Read: damaged camera in cut.cam at offset "));
    EXPECT_EQ(camera.mFarClip, 1000.0f) << "nothing of the cut part is taken";
}

} // namespace
