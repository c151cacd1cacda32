/*
 * Runs the catalogue's update on streaks and checks the ribbon that comes out, the shared batch
 * count, the pool's live count and the saved bytes. Across makes the streak used throughout, and
 * Along turns a corner's position back into a fraction of the way from A to B, so that expected
 * values are plain fractions. The first update starts a streak's clock and later ones move it on,
 * with times given in absolute milliseconds. A second fixture renders to a small offscreen view
 * and reads pixels instead of geometry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/catalogue/effect_manager.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/batches/render_batch.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/geometry_drawer.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/offscreen_view.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// A streak across the view's camera, from world +y (screen left) to -y, one pass a second.
StreakInstance* Across(EffectManager& catalogue, uint8_t hold) {
    StreakInstance* streak = catalogue.GetPool<StreakInstance>().Create();
    streak->mFixedA = KvVector3(3.0f, 0.8f, 0.0f);
    streak->mFixedB = KvVector3(3.0f, -0.8f, 0.0f);
    streak->mDuration = 1000.0f;
    streak->mHold = hold;
    streak->mHalfWidthA = streak->mHalfWidthB = 0.2f;
    return streak;
}

// How far from A to B a point lies along the streak.
float Along(const StreakInstance& streak, const KvVector3& point) {
    // Works on y alone because the two end points differ in nothing else: with A at 0.8 and B at
    // -0.8, y = 0 gives 0.8 / 1.6 = 0.5.
    return (streak.mFixedA.y - point.y) / (streak.mFixedA.y - streak.mFixedB.y);
}

class StreakTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mRenderer.Create(nullptr, 0);
        gKvRenderer = &mRenderer;
        KvGeometryDrawer::Install();
        mCamera.UpdateTransform();
    }
    void TearDown() override {
        // Cleared before mRenderer is destroyed, so nothing later reaches a dead renderer through
        // the global.
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    KvCamera mCamera;
};

// With the default split at 0.5, the far end runs from A to B in the first half of a pass and the
// near end follows in the second. At 250 ms the far end is at 0.25 / 0.5 = 0.5; at 875 ms the near
// end is at (0.875 - 0.5) / 0.5 = 0.75. 1250 ms is a quarter into the second pass, which hold
// allows, so it matches 250 ms.
TEST_F(StreakTest, TheRibbonGrowsFromAAndShrinksIntoBOverEachPass) {
    const struct {
        float at;
        float nearEnd;
        float farEnd;
    } cases[] = {
        {250.0f, 0.0f, 0.5f},  {100.0f, 0.0f, 0.2f},  {500.0f, 0.0f, 1.0f},
        {875.0f, 0.75f, 1.0f}, {1250.0f, 0.0f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // The catalogue dies with the loop body and takes its ribbon out of the shared batches, so
        // the count of 1 below is not a sum over the cases.
        EffectManager catalogue;
        StreakInstance* streak = Across(catalogue, 1);
        catalogue.Update(2000.0f, &mCamera);
        EXPECT_EQ(streak->GetGeometry(), nullptr) << "nothing before its delay has passed";
        catalogue.Update(2000.0f + c.at, &mCamera);
        ASSERT_NE(streak->GetGeometry(), nullptr);
        const std::vector<KvVector3>& corners = streak->GetGeometry()->mPositions;
        ASSERT_EQ(corners.size(), 5u);
        EXPECT_NEAR(Along(*streak, corners[4]), c.nearEnd, 1e-4f);
        // Corners 1 and 2 are the two sides of the far end, so their average is its middle.
        EXPECT_NEAR(Along(*streak, (corners[1] + corners[2]) * 0.5f), c.farEnd, 1e-4f);
        // Facing the camera at the origin: the ribbon spreads along world z.
        EXPECT_NEAR(std::fabs(corners[0].z - corners[3].z), 0.4f, 1e-4f);
        EXPECT_NEAR(streak->mLength, 1.6f, 1e-3f);
        // The repeats follow the full distance between the points, not the part grown so far: 1.6
        // * 40 = 64 in every case.
        EXPECT_NEAR(streak->GetGeometry()->mSubMeshes[0]->GetTexCoord(0, 0)[0], 1.6f * 40.0f, 0.05f);
        EXPECT_EQ(StreakInstance::GetBatches().GetCount(), 1u);
    }
    EXPECT_EQ(StreakInstance::GetBatches().GetCount(), 0u) << "the last ribbon took its batch";
}

// Delay and pass add up to 300 + 1000 = 1300 ms from the first update. The end is strict: at 1300
// ms the streak is still live, and one millisecond later it is released and its ribbon has left
// the batches.
TEST_F(StreakTest, WithoutHoldTheStreakEndsAfterItsDelayAndOnePass) {
    EffectManager catalogue;
    StreakInstance* streak = Across(catalogue, 0);
    streak->mDelay = 300.0f;
    catalogue.Update(0.0f, &mCamera);
    catalogue.Update(1300.0f, &mCamera);
    EXPECT_EQ(catalogue.GetPool<StreakInstance>().GetLiveCount(), 1);
    catalogue.Update(1301.0f, &mCamera);
    EXPECT_EQ(catalogue.GetPool<StreakInstance>().GetLiveCount(), 0);
    EXPECT_EQ(StreakInstance::GetBatches().GetCount(), 0u);
}

TEST_F(StreakTest, TheSavedStreakIsPinnedAndItsRibbonReadsBackIntoTheBatch) {
    TsBytes expected;
    {
        EffectManager catalogue;
        StreakInstance* streak = Across(catalogue, 1);
        streak->mObjectIds[0] = 7;
        streak->mDelay = 50.0f;
        // Written before any update, so there is no ribbon, the length is still 0 and the start
        // time still -1.
        KvBinaryWriter out;
        catalogue.WriteInstances(out);
        expected.Zeros(4 * 4);
        expected.U32(1).U32(3).U32(0).U8(0).U8(1).U32(streak->mSerial);
        expected.U8(0).F32(1.0f);
        expected.Zeros(2 * 12).Zeros(2 * 12);
        expected.F32(3.0f).F32(0.8f).F32(0.0f).F32(3.0f).F32(-0.8f).F32(0.0f);
        expected.U32(7).U32(kNoEffectOwner).U32(kNoEffectOwner).U32(kNoEffectOwner);
        expected.F32(0.2f).F32(0.2f).F32(0.0f).F32(1000.0f).F32(0.5f).F32(0.5f);
        expected.F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1);
        expected.F32(50.0f).U8(1).F32(1000.0f).F32(0).F32(0).F32(-1.0f).U32(1).F32(1.0f);
        expected.Zeros(6 * 4);
        ASSERT_EQ(out.Bytes(), expected.Bytes());
        // The 11 words outside the record are the four zeros before it, the 1 that follows them
        // and the six zeros at the end.
        EXPECT_EQ(expected.Bytes().size(),
                  11 * 4 + EffectInstance::kHeaderSize + StreakInstance::kFieldBytes);
    }

    // With its ribbon: read back, the ribbon is batched again and the record written the same.
    EffectManager catalogue;
    StreakInstance* streak = Across(catalogue, 1);
    KvNode owner;
    streak->mObjects[0] = &owner;
    streak->mObjectIds[0] = 7;
    // The followed object stands exactly on the fixed point A, so the ribbon starts in the same
    // place after loading, when the fixed point is what remains.
    owner.mWorldPosition = KvVector3(3.0f, 0.8f, 0.0f);
    catalogue.Update(0.0f, &mCamera);
    catalogue.Update(250.0f, &mCamera);
    KvBinaryWriter out;
    catalogue.WriteInstances(out);
    catalogue.ReleaseAllInstances(false);
    ASSERT_EQ(StreakInstance::GetBatches().GetCount(), 0u);

    KvBinaryReader in(out.Data(), out.Size(), "save");
    ASSERT_TRUE(catalogue.ReadInstances(in)) << mLog.Text();
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_EQ(catalogue.GetPool<StreakInstance>().GetLiveCount(), 1);
    auto* read = static_cast<StreakInstance*>(catalogue.GetPool<StreakInstance>().GetLive().Begin());
    EXPECT_EQ(read->mObjects[0], nullptr) << "no restorer finds the followed object";
    ASSERT_NE(read->GetGeometry(), nullptr);
    EXPECT_EQ(StreakInstance::GetBatches().GetCount(), 1u);
    KvBinaryWriter again;
    catalogue.WriteInstances(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
    // Its fixed point stands in for the object it followed.
    catalogue.Update(500.0f, &mCamera);
    EXPECT_NEAR(Along(*read, read->GetGeometry()->mPositions[4]), 0.0f, 1e-4f);

    // A ribbon cut short fails the load and leaves nothing behind.
    catalogue.ReleaseAllInstances(false);
    KvBinaryReader cut(out.Data(), out.Size() - 6 * 4 - 120, "cut save");
    EXPECT_FALSE(catalogue.ReadInstances(cut));
    EXPECT_EQ(catalogue.GetPool<StreakInstance>().GetLiveCount(), 0);
    EXPECT_EQ(StreakInstance::GetBatches().GetCount(), 0u);
    EXPECT_NE(mLog.Text().find("record 0 of instance type 3 in [cut save]"), std::string::npos)
        << mLog.Text();
}

constexpr uint32_t kStreakSide = 64;

class StreakDrawTest : public TsOffscreenViewTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(OpenView(kStreakSide, 0xFF000000u, &error)) << error << mLog.Text();
        KvGeometryDrawer::Install();
    }
    void TearDown() override { CloseView(); }

    TsLogCapture mLog;
};

TEST_F(StreakDrawTest, AQuarterIntoThePassTheRibbonCoversHalfTheSegmentFromA) {
    EffectManager catalogue;
    Across(catalogue, 1);
    // This update starts the clock at 0, so the next is a quarter into the pass and the far end is
    // halfway, at the middle column of the screen.
    catalogue.Update(0.0f, mCamera.get());
    catalogue.Update(250.0f, mCamera.get());
    ASSERT_TRUE(mRenderer->BeginFrame());
    ASSERT_TRUE(mRenderer->Clear(0));
    mCamera->ApplyToRenderer();
    catalogue.DrawAll(mCamera.get());
    const std::vector<uint32_t> pixels = ReadFrame("streak_quarter");
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[y * kStreakSide + x]; };
    const uint32_t middle = kStreakSide / 2;
    // A is at screen left: the left half of the segment shows, the right half does not yet.
    EXPECT_EQ(at(middle - 12, middle), 0xFFFFFFFFu);
    EXPECT_EQ(at(middle - 3, middle), 0xFFFFFFFFu);
    EXPECT_EQ(at(middle + 3, middle), 0xFF000000u);
    EXPECT_EQ(at(middle + 12, middle), 0xFF000000u);
    EXPECT_EQ(at(middle - 12, middle - 12), 0xFF000000u) << "no wider than its half widths";
}

} // namespace
