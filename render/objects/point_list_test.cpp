/*
 * Exercises a point list from its records to the device: points are filled in, expanded into
 * triangles, drawn through a recording renderer, streamed and measured. The fixture first installs
 * the material maker, the renderer and the draw host as globals, since scene objects take a
 * material when constructed and draws go through the other two, and it takes them down again
 * afterwards. Expected values are worked out by hand from three layouts: 24 bytes for a vertex, 72
 * for a point's triangle and 80 for a point record. Tests that run several cases reset the shared
 * device state between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/materials/layered_material.h"
#include "render/objects/point_list.h"
#include "render/renderer/flat_draw_host.h"
#include "render/renderer/view_state.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// One device vertex in decoded form: 12 bytes of position, 4 of colour and 4 for each texture
// coordinate, 24 in all.
struct PointListVertex {
    KvVector3 mPosition;
    uint32_t mColor = 0;
    float mU = 0.0f;
    float mV = 0.0f;
};

// Index counts vertices, not points, so corner k of point i is at i * 3 + k; index 3 starts at
// byte 72, the first corner of the second point. The fields are copied out because a byte buffer
// promises no alignment for floats. Nothing checks the index against the size, so callers
// establish the size first.
PointListVertex PointListVertexAt(const std::vector<uint8_t>& bytes, size_t index) {
    PointListVertex v;
    float f[3];
    std::memcpy(f, &bytes[index * 24], 12);
    v.mPosition = KvVector3(f[0], f[1], f[2]);
    std::memcpy(&v.mColor, &bytes[index * 24 + 12], 4);
    std::memcpy(&v.mU, &bytes[index * 24 + 16], 4);
    std::memcpy(&v.mV, &bytes[index * 24 + 20], 4);
    return v;
}

// The renderer the drawables reach, recording what its device is asked; the view looks down +x
// with +y up unless a test turns it.
class KvPointListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before a test body builds its lists, because an object constructed without a maker
        // has no material.
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        // A fatal failure here makes the framework skip the test body but still run TearDown.
        ASSERT_TRUE(mRenderer.Create(nullptr, 0));
        gKvRenderer = &mRenderer;
        gIKvFlatDrawHost = &mHost;
        // The view state holds the addresses of the fixture's vectors, so a test can turn the view
        // by changing them.
        mRenderer.GetViewState()->mDirection = &mDirection;
        mRenderer.GetViewState()->mUp = &mUp;
    }
    void TearDown() override {
        // No global may keep pointing into the fixture once its members are destroyed. The host
        // goes back to the null instance, not to a null pointer.
        gIKvFlatDrawHost = &KvNullFlatDrawHost::Instance();
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }
    // Swapping with an empty list also clears the record, so the next call returns only what was
    // asked of the device since this one.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls;
        calls.swap(mRenderer.mDevice.mCalls);
        return calls;
    }

    TsRecordingRenderer mRenderer;
    // Declared after the renderer, so it is destroyed first, while the renderer it points to still
    // exists.
    KvRendererFlatDrawHost mHost{&mRenderer};
    KvVector3 mDirection{1.0f, 0.0f, 0.0f};
    KvVector3 mUp{0.0f, 1.0f, 0.0f};
};

// The index must be below the list's point count. Colour goes through the list's own setter, the
// rest straight into the record.
void SetListPoint(KvPointList& points, uint32_t i, const KvVector3& at, float size, float cosine, float sine,
                  uint32_t argb) {
    KvPointRecord& p = points.mPoints[i];
    p.mVertex.mPosition = at;
    p.mSize = size;
    p.mCosine = cosine;
    p.mSine = sine;
    points.SetPackedColor(i, argb);
}

// With the view along +x the corners keep the point's x and lie in the y-z plane. Each is twice
// the size from the point: for size 0.5 that is 1, as sqrt(h * h + h * h) is for the two upper
// corners.
TEST_F(KvPointListTest, EachLivePointIsOneTriangleFacingTheCameraAroundItsTextureSquare) {
    const float h = 0.70710678f;
    struct Case {
        const char* mName;
        float mSize;
        float mCosine;
        float mSine;
        // Offsets of the three corners from the point, and their texture coordinates.
        KvVector3 mOffsets[3];
        float mUV[3][2];
    };
    // A turn leaves the positions alone and rotates the texture coordinates about (0.5, 0.5). For
    // the quarter turn the first corner's offset from that centre, (0, -1), becomes (cosine * 0 +
    // sine * 1, sine * 0 - cosine * 1) = (1, 0), which gives (1.5, 0.5).
    const Case cases[] = {
        {"unturned, size 0.5",
         0.5f,
         1.0f,
         0.0f,
         {KvVector3(0.0f, -1.0f, 0.0f), KvVector3(0.0f, h, -h), KvVector3(0.0f, h, h)},
         {{0.5f, -0.5f}, {-0.5f, 1.5f}, {1.5f, 1.5f}}},
        {"a quarter turn",
         0.5f,
         0.0f,
         1.0f,
         {KvVector3(0.0f, -1.0f, 0.0f), KvVector3(0.0f, h, -h), KvVector3(0.0f, h, h)},
         {{1.5f, 0.5f}, {-0.5f, -0.5f}, {-0.5f, 1.5f}}},
        {"size 0: degenerate at the point",
         0.0f,
         1.0f,
         0.0f,
         {KvVector3(), KvVector3(), KvVector3()},
         {{0.5f, -0.5f}, {-0.5f, 1.5f}, {1.5f, 1.5f}}},
    };
    for (const Case& c : cases) {
        KvPointList points;
        points.SetPointCount(2);
        SetListPoint(points, 0, KvVector3(1.0f, 2.0f, 3.0f), c.mSize, c.mCosine, c.mSine, 0x80112233u);
        points.SetLiveCount(1);
        points.BuildVertices();
        const std::vector<uint8_t>& bytes = points.GetDeviceVertices();
        // The buffer is sized by the point count, not the live count: 2 points of 3 corners at 24
        // bytes are 144. The check is fatal because the reads below index these bytes directly.
        ASSERT_EQ(bytes.size(), 2u * 72u) << c.mName;
        for (size_t k = 0; k < 3; ++k) {
            const PointListVertex v = PointListVertexAt(bytes, k);
            const KvVector3 expected = KvVector3(1.0f, 2.0f, 3.0f) + c.mOffsets[k];
            EXPECT_NEAR(v.mPosition.x, expected.x, 2e-3f) << c.mName << " corner " << k;
            EXPECT_NEAR(v.mPosition.y, expected.y, 2e-3f) << c.mName << " corner " << k;
            EXPECT_NEAR(v.mPosition.z, expected.z, 2e-3f) << c.mName << " corner " << k;
            EXPECT_EQ(v.mColor, 0x80112233u) << c.mName;
            EXPECT_FLOAT_EQ(v.mU, c.mUV[k][0]) << c.mName << " corner " << k;
            EXPECT_FLOAT_EQ(v.mV, c.mUV[k][1]) << c.mName << " corner " << k;
        }
        // The point that is not live is not built.
        EXPECT_EQ(PointListVertexAt(bytes, 3).mColor, 0u) << c.mName;
    }
}

// All three points have room in the buffer, 3 * 72 = 216 bytes, but a refill covers only live
// ones: 2 * 72 = 144. With none live the buffer is still made, yet nothing is uploaded or drawn,
// even after a change.
TEST_F(KvPointListTest, TheLiveCountBoundsWhatIsUploadedAndDrawn) {
    struct Case {
        const char* mName;
        uint32_t mLive;
        std::vector<std::string> mCalls;
    };
    // The second draw follows a change of the points, so the buffer is refilled.
    const Case cases[] = {
        {"none live", 0, {"dynamic vertices 216"}},
        {"two live", 2, {"dynamic vertices 216", "draw tri 0 2", "update 1 0 144", "draw tri 0 2"}},
        {"more than there are: cut to three",
         7,
         {"dynamic vertices 216", "draw tri 0 3", "update 1 0 216", "draw tri 0 3"}},
    };
    for (const Case& c : cases) {
        // Each case builds a new list on the same device, so the next buffer handle goes back to
        // 1, the number the expected updates name.
        mRenderer.mDevice.mNextBuffer = 1;
        KvPointList points;
        // Culling is on by default, and these draws pass no camera.
        points.mCulling = 0;
        points.SetPointCount(3);
        points.SetLiveCount(c.mLive);
        // Drops whatever setting up the list recorded, so that the comparison starts at the first
        // draw.
        TakeCalls();
        points.Draw(nullptr, 2);
        points.mGeometryDirty = 1;
        points.Draw(nullptr, 2);
        std::vector<std::string> seen;
        for (const std::string& call : TakeCalls()) {
            // Finding the prefix at position 0 keeps buffer creation, updates and draws; any other
            // recorded call is left out of the comparison.
            if (call.rfind("dynamic", 0) == 0 || call.rfind("update", 0) == 0 || call.rfind("draw", 0) == 0) {
                seen.push_back(call);
            }
        }
        EXPECT_EQ(seen, c.mCalls) << c.mName;
        // The counter adds up points over both draws, under the category given to Draw: a live
        // count of 7 is cut to 3 and counts 6.
        EXPECT_EQ(mRenderer.mFrameCategoryCounters[KvRenderer::kPointsDrawn][2], 2 * std::min(c.mLive, 3u))
            << c.mName;
        // The renderer outlives the case, so its counters would otherwise run on into the next
        // one.
        std::memset(mRenderer.mFrameCategoryCounters, 0, sizeof mRenderer.mFrameCategoryCounters);
    }
}

TEST_F(KvPointListTest, ResetReleasesThroughTheRegistryAndTheNextDrawMakesTheBufferAgain) {
    KvPointList points;
    points.mCulling = 0;
    points.SetPointCount(1);
    points.SetLiveCount(1);
    points.Draw(nullptr, 2);
    const uint32_t first = points.mVertexBuffer;
    // Handle 0 means no buffer, which would make the release checks below meaningless.
    ASSERT_NE(first, 0u);
    ASSERT_EQ(points.mCategory, 2u);
    EXPECT_EQ(mRenderer.GetCategoryCount(2), 80u) << "one point record";
    // A static call that is not told about the list, so it can only reach it through the registry.
    KvPointList::ReleaseAllDynamicBuffers();
    EXPECT_EQ(points.mVertexBuffer, 0u);
    EXPECT_EQ(mRenderer.mDevice.mReleased.back(), first);
    EXPECT_EQ(mRenderer.GetCategoryCount(2), 0u);
    points.Draw(nullptr, 2);
    EXPECT_NE(points.mVertexBuffer, 0u);
    EXPECT_EQ(mRenderer.GetCategoryCount(2), 80u) << "counted once again, not twice";
    // No buffer outlives a reset on this device: a static list is in the registry too.
    KvPointList fixed;
    fixed.mDynamic = 0;
    fixed.mCulling = 0;
    fixed.SetPointCount(1);
    fixed.Draw(nullptr, 2);
    // The first list has been drawn twice and released in between, yet it must stand in the
    // registry once.
    const std::vector<KvPointList*>& registry = KvPointList::GetDynamicRegistry();
    EXPECT_EQ(std::count(registry.begin(), registry.end(), &points), 1);
    EXPECT_EQ(std::count(registry.begin(), registry.end(), &fixed), 1);
}

TEST_F(KvPointListTest, SortedDrawingQueuesTheListAndCullingDropsItOutsideTheView) {
    KvCamera camera;
    camera.mSorted = 1;
    camera.UpdateTransform();
    KvPointList ahead;
    ahead.SetPointCount(1);
    ahead.SetLiveCount(1);
    ahead.mPoints[0].mVertex.mPosition = KvVector3(10.0f, 0.0f, 0.0f);
    // Culling is left on for both lists and works from their bounds, so these have to be brought
    // up to date after the point is moved and before Draw.
    ahead.UpdateBounds();
    ahead.mSorted = 1;
    KvPointList behind;
    behind.SetPointCount(1);
    behind.SetLiveCount(1);
    behind.mPoints[0].mVertex.mPosition = KvVector3(-10.0f, 0.0f, 0.0f);
    behind.UpdateBounds();
    behind.mSorted = 1;
    camera.ResetSortedQueue();
    ahead.Draw(&camera, 2);
    behind.Draw(&camera, 2);
    ASSERT_EQ(camera.mSortedQueue->GetCount(), 1u) << "the one behind the camera is culled";
    EXPECT_EQ(camera.mSortedQueue->GetItem(0).mDrawable, &ahead);
    // Element 12 is the x translation. The list itself was never moved, so the 10 comes from its
    // point.
    EXPECT_FLOAT_EQ(camera.mSortedQueue->GetItem(0).mTransform.m[12], 10.0f)
        << "sorted by where the points are";
    // Clears the record before the flush, so the draw found below is known to come from the queue.
    TakeCalls();
    camera.FlushSortedQueue();
    const std::vector<std::string> calls = TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "draw tri 0 1"), calls.end());
    // Queued in another draw mode, it draws in that one, not in the one it was first drawn in.
    std::memset(mRenderer.mFrameCategoryCounters, 0, sizeof mRenderer.mFrameCategoryCounters);
    camera.ResetSortedQueue();
    ahead.Draw(&camera, 3);
    ASSERT_EQ(camera.mSortedQueue->GetCount(), 1u);
    EXPECT_EQ(camera.mSortedQueue->GetItem(0).mDrawMode, 3u);
    camera.FlushSortedQueue();
    EXPECT_GT(mRenderer.mFrameCategoryCounters[KvRenderer::kPointsDrawn][3], 0u);
    EXPECT_EQ(mRenderer.mFrameCategoryCounters[KvRenderer::kPointsDrawn][2], 0u);
    // Queue items point at lists local to this test, which are destroyed before the camera.
    camera.mSortedQueue->Reset();
}

TEST_F(KvPointListTest, StreamFormIsPinnedAndReadsBack) {
    KvPointList points;
    points.SetPointCount(1);
    SetListPoint(points, 0, KvVector3(1.0f, 2.0f, 3.0f), 0.25f, 0.5f, -0.5f, 0xFF00FF00u);
    points.mPoints[0].mSpare = 7.0f;
    points.mPoints[0].mVertex.mTexCoords[1][0] = 0.75f;
    points.SetLiveCount(1);
    points.mRadiusMargin = 1.5f;
    KvBinaryWriter out;
    ASSERT_TRUE(points.Write(out));
    KvBinaryWriter base;
    // The qualified call writes only the inherited part, whose size then marks where the list's
    // own bytes begin.
    points.KvPrimitiveObject::Write(base);
    // After the count comes one 80-byte record: two texture-coordinate pairs, seven floats this
    // test leaves at their defaults, colour, a zero word, position, size, spare, cosine and sine.
    // Live count and margin follow, 92 bytes in all.
    const TsBytes expected = TsBytes()
                                 .U32(1)
                                 .F32(0.0f)
                                 .F32(0.0f)
                                 .F32(0.75f)
                                 .F32(0.0f)
                                 .F32(1.0f)
                                 .F32(1.0f)
                                 .F32(1.0f)
                                 .F32(1.0f)
                                 .F32(1.0f)
                                 .F32(1.0f)
                                 .F32(1.0f)
                                 .U32(0xFF00FF00u)
                                 .U32(0)
                                 .F32(1.0f)
                                 .F32(2.0f)
                                 .F32(3.0f)
                                 .F32(0.25f)
                                 .F32(7.0f)
                                 .F32(0.5f)
                                 .F32(-0.5f)
                                 .U32(1)
                                 .F32(1.5f);
    // The iterator arithmetic below needs the full stream to be the longer one.
    ASSERT_GT(out.Size(), base.Size());
    EXPECT_TRUE(std::equal(base.Bytes().begin(), base.Bytes().end(), out.Bytes().begin()));
    EXPECT_EQ(std::vector<uint8_t>(out.Bytes().begin() + static_cast<std::ptrdiff_t>(base.Size()),
                                   out.Bytes().end()),
              expected.Bytes());

    KvBinaryReader in(out.Data(), out.Size(), "rain.bin");
    KvPointList read;
    ASSERT_TRUE(read.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.GetLiveCount(), 1u);
    EXPECT_FLOAT_EQ(read.mRadiusMargin, 1.5f);
    EXPECT_FLOAT_EQ(read.mPoints[0].mSine, -0.5f);
    // Writing the read list again also covers the fields that have no check of their own above.
    KvBinaryWriter again;
    read.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    const std::unique_ptr<KvPointList> copy = points.Clone();
    EXPECT_EQ(copy->mPointCount, 1u);
    EXPECT_EQ(copy->GetLiveCount(), 1u);
    EXPECT_FLOAT_EQ(copy->mRadiusMargin, 1.5f);
    EXPECT_EQ(copy->GetPackedColor(0), 0xFF00FF00u);

    // A live count past the points is cut to them; a point count past the bytes fails.
    struct Damage {
        const char* mName;
        size_t mOffset;
        uint32_t mValue;
        bool mReads;
        const char* mLog;
    };
    const size_t countAt = base.Size();
    // Skips the 4-byte point count and the single 80-byte record.
    const size_t liveAt = countAt + 4 + 80;
    // A count of 5 asks for 400 bytes of records where only 88 bytes follow the count, so the read
    // has to fail; an excessive live count can be repaired, so that read succeeds with a log
    // entry.
    const Damage damages[] = {
        {"live count 9", liveAt, 9, true, "live count 9 at offset"},
        {"point count 5", countAt, 5, false, "point count 5"},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = out.Bytes();
        std::memcpy(&bytes[d.mOffset], &d.mValue, 4);
        TsLogCapture log;
        KvBinaryReader damaged(bytes.data(), bytes.size(), "rain.bin");
        KvPointList bad;
        EXPECT_EQ(bad.Read(damaged), d.mReads) << d.mName;
        EXPECT_TRUE(log.Contains(d.mLog)) << d.mName << ": " << log.Text();
        EXPECT_TRUE(log.Contains("rain.bin")) << d.mName;
        // Holds after a failed read as well: the live count may not exceed the point count.
        EXPECT_LE(bad.GetLiveCount(), bad.mPointCount) << d.mName;
    }
}

TEST_F(KvPointListTest, BoundsCoverThePointsWithTheMargin) {
    KvPointList points;
    points.SetPointCount(1);
    points.mPoints[0].mVertex.mPosition = KvVector3(4.0f, -2.0f, 1.0f);
    points.mRadiusMargin = 0.75f;
    // A single point has no extent, so the sphere is centred on it and its radius is the margin
    // alone.
    points.UpdateBounds();
    EXPECT_FLOAT_EQ(points.mLocalSphere.mCenter.x, 4.0f);
    EXPECT_FLOAT_EQ(points.mLocalSphere.mCenter.y, -2.0f);
    EXPECT_FLOAT_EQ(points.mLocalSphere.mCenter.z, 1.0f);
    EXPECT_FLOAT_EQ(points.mLocalSphere.mRadius, 0.75f);
    points.SetPointCount(2);
    points.mPoints[1].mVertex.mPosition = KvVector3(0.0f, 1.0f, 1.0f);
    KvBoundingBox box;
    points.GetBoundingBox(box);
    KvVector3 lo;
    KvVector3 hi;
    box.GetMinMax(lo, hi);
    // The box spans the points themselves without the margin: x runs from 0 to 4, not from -0.75
    // to 4.75.
    EXPECT_FLOAT_EQ(lo.x, 0.0f);
    EXPECT_FLOAT_EQ(hi.x, 4.0f);
    EXPECT_FLOAT_EQ(lo.y, -2.0f);
    EXPECT_FLOAT_EQ(hi.y, 1.0f);
    EXPECT_FLOAT_EQ(points.mPoints[0].mVertex.mPosition.x, 4.0f) << "growing keeps the old points";
}

} // namespace
