/*
 * Checks what draws leave behind on a renderer whose device writes its calls down as strings: the
 * texture passes gathered, the buffers bound, the primitives sent, the frame statistics, and the
 * fill and fog states in force. State given to the renderer stays until something replaces it, so
 * the steps within a test build on each other and their order matters. The fixture is built anew
 * for each test, so nothing carries over from one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/objects/drawables.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/material_state.h"
#include "render/renderer/primitive_drawer.h"
#include "render/surfaces/surface.h"
#include "testsupport/render/recording_renderer.h"

namespace {

using Calls = std::vector<std::string>;

class KvRendererDrawTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, which matters because the material
    // state is null until Create and State() dereferences it unchecked.
    void SetUp() override { ASSERT_TRUE(mRenderer.Create(nullptr, 0)); }
    KvMaterialState& State() { return *mRenderer.GetMaterialState(); }
    const KvTexturePassList& Passes() { return State().mPasses; }
    // Swapping leaves the device's list empty, so each comparison covers just the calls made since
    // the previous one.
    Calls TakeCalls() {
        Calls calls;
        calls.swap(mRenderer.mDevice.mCalls);
        return calls;
    }

    // Declared before the renderer and so destroyed after it: the passes hold plain pointers to
    // these surfaces.
    KvSurface mDefault;
    KvSurface mA;
    KvSurface mB;
    KvSurface mC;
    KvSurface mD;
    TsRecordingRenderer mRenderer;
};

TEST_F(KvRendererDrawTest, WithoutPassesCAndDTheDefaultTextureIsPassC) {
    State().mDefaultTexture = &mDefault;
    const uint32_t v1 = 2;
    const uint32_t v2 = 3;
    mRenderer.SetTexturePassA(&mA, &v1, &v2, 7);
    // The 99 and the null colour fill the two unused arguments; the draw itself has lighting mode
    // 0 and category 2.
    mRenderer.PrepareDrawState(99, nullptr, 0, 2);
    EXPECT_EQ(mRenderer.mCurrentCategory, 2);
    ASSERT_EQ(Passes().GetCount(), 2u);
    EXPECT_EQ(Passes()[0].mSurface, &mA);
    EXPECT_EQ(Passes()[0].mOperation, 8u) << "pass A's kind 0 with a third value";
    // The default texture comes after pass A, so it takes texture coordinate set 1, and it has the
    // same operation 4 that an ordinary pass C gets in the next test.
    const KvTexturePass& c = Passes()[1];
    EXPECT_EQ(c.mSurface, &mDefault);
    EXPECT_EQ(c.mOperation, 4u);
    EXPECT_EQ(c.mValue1, 0u);
    EXPECT_EQ(c.mValue2, 1u);
    EXPECT_EQ(c.mValue3, KvTexturePass::kNoValue3);
    EXPECT_EQ(c.mTexCoordIndex, 1);
    EXPECT_EQ(c.mFlag2, 1);
    // The default is also stored in the state's own pass C and enabled there, so it outlasts the
    // draw. The second half therefore has to reset pass C before it can show a draw without the
    // default.
    EXPECT_EQ(State().mPassC.mSurface, &mDefault);
    EXPECT_EQ(State().mPassC.mEnabled, 1);
    EXPECT_EQ(State().mPassCounts[KvMaterialState::kPassCountC], 1u);

    // A pass D that is enabled, even suppressed, keeps the default out.
    State().mPassC = {};
    // The reset replaced the whole pass, its kind included, so the kind is set again.
    State().mPassC.mKind = 4;
    mRenderer.SetTexturePassD(&mD, 0, &v1, &v2);
    // A suppressed pass D stays out of the pass list but still counts as enabled, which leaves
    // pass A alone.
    State().mPassD.mSuppressed = 1;
    mRenderer.PrepareDrawState(0, nullptr, 0, 0);
    ASSERT_EQ(Passes().GetCount(), 1u) << "pass A only";
    EXPECT_EQ(Passes()[0].mSurface, &mA);
}

TEST_F(KvRendererDrawTest, PassesGoInTheirOrderWithTheNextTextureCoordinateSet) {
    // The cube map takes no texture coordinate set: its pass is expected with index -1, not the 5
    // that would come next.
    mD.mCubeMap = 1;
    const uint32_t zero = 0;
    const uint32_t one = 1;
    mRenderer.SetTexturePassA(&mA, &zero, &one, KvTexturePass::kNoValue3);
    mRenderer.SetTexturePassB(&mB, &one, &zero, KvTexturePass::kNoValue3);
    mRenderer.SetTexturePassC(&mC, 77, &zero, &zero);
    KvSurface* list[] = {&mDefault, &mC};
    // A third value adds 8 to the kind: the first entry has none and keeps operation 5, while the
    // second has one and becomes 6 + 8 = 14. Pass A's kind 0 turns into 8 the same way in the test
    // above.
    const uint32_t kinds[] = {5, 6};
    const uint32_t value1[] = {3, 2};
    const uint32_t value2[] = {5, 4};
    const uint32_t value3[] = {KvTexturePass::kNoValue3, 1};
    mRenderer.SetTextureList(list, kinds, value1, value2, value3, 2);
    mRenderer.SetTexturePassD(&mD, 0, &one, &one);
    // The second round draws with unchanged state; passes appended to the old list would make 12
    // instead of 6.
    for (int draw = 0; draw < 2; ++draw) {
        mRenderer.PrepareDrawState(0, nullptr, 3, 1);
        struct Expected {
            KvSurface* mSurface;
            uint32_t mOperation;
            int32_t mTexCoord;
        };
        const Expected expected[] = {{&mA, 0, 0},       {&mB, 2, 1},  {&mC, 4, 2},
                                     {&mDefault, 5, 3}, {&mC, 14, 4}, {&mD, 3, -1}};
        ASSERT_EQ(Passes().GetCount(), 6u) << "the list is emptied before every draw";
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(Passes()[i].mSurface, expected[i].mSurface) << i;
            EXPECT_EQ(Passes()[i].mOperation, expected[i].mOperation) << i;
            EXPECT_EQ(Passes()[i].mTexCoordIndex, expected[i].mTexCoord) << i;
        }
        // These add up to the six passes in both rounds, so the counts start afresh with each draw
        // as the list does.
        const uint32_t counts[] = {1, 1, 1, 3, 0, 0};
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(State().mPassCounts[i], counts[i]) << i;
        }
    }
    EXPECT_EQ(State().mLighting, 1) << "mode 3 lights";
    // A null surface disables pass A and a null array switches the list off, while B, C and D keep
    // what they were given. B then moves up to coordinate set 0, since the sets are numbered over
    // the passes present.
    mRenderer.SetTexturePassA(nullptr, &zero, &zero, 0);
    mRenderer.SetTextureList(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    mRenderer.PrepareDrawState(0, nullptr, 1, 1);
    EXPECT_EQ(Passes().GetCount(), 3u) << "B, C and D";
    EXPECT_EQ(Passes()[0].mTexCoordIndex, 0);
    EXPECT_EQ(State().mLighting, 0);
}

struct Frame {
    KvSubMesh mSubMesh;
    KvColorMesh mColorMesh;
    KvPointList mPoints;
    KvEffectMesh mEffect;
    KvLineList mLines;
};

TEST_F(KvRendererDrawTest, EachDrawableIsBoundDrawnAndCountedInItsCategory) {
    Frame f;
    // The sub-mesh draws from the model's buffers, so it shares vertex kind 4 with the model and
    // is given no buffer of its own.
    KvGeometryObject model;
    model.mVertexKind = 4;
    model.mVertexBuffer = 11;
    model.mIndexBuffer = 12;
    f.mSubMesh.mVertexKind = 4;
    f.mSubMesh.mVertexCount = 30;
    f.mSubMesh.mTriangleCount = 10;
    f.mSubMesh.mMinIndex = 2;
    f.mSubMesh.mStartIndex = 6;
    f.mColorMesh.mVertexKind = 1;
    f.mColorMesh.mVertexBuffer = 21;
    f.mColorMesh.mIndexBuffer = 22;
    f.mColorMesh.mVertexCount = 4;
    f.mColorMesh.mTriangleCount = 2;
    f.mColorMesh.mVerticesInUse = 4;
    f.mColorMesh.mPrimitiveCount = 2;
    f.mPoints.SetPointCount(8);
    f.mPoints.SetLiveCount(8);
    f.mPoints.mVertexBuffer = 31;
    f.mEffect.SetTriangleCount(5);
    f.mEffect.SetLiveCount(5);
    f.mEffect.mVertexBuffer = 41;
    f.mLines.mVertexBuffer = 51;
    f.mLines.mVertexCount = 6;
    f.mLines.mLineCount = 3;

    // DrawSubMesh binds nothing itself, so the model's buffers must be bound first. One binding
    // then serves both sub-mesh draws, whereas the other drawables bind their own buffers as they
    // are drawn.
    mRenderer.GetPrimitiveDrawer()->BindGeometry(model);
    mRenderer.DrawSubMesh(f.mSubMesh, 0);
    mRenderer.DrawSubMesh(f.mSubMesh, 0);
    mRenderer.DrawColorMesh(f.mColorMesh, 3);
    mRenderer.DrawPointList(f.mPoints, 2);
    mRenderer.DrawEffectMesh(f.mEffect, 2);
    mRenderer.DrawLineList(f.mLines, 3);
    // An indexed draw reads as lowest index, vertex count, start index and triangle count, hence 2
    // 30 6 10. Point lists, effect meshes and line lists have no indices: they bind index buffer
    // 0, and the 8 points go out as 8 triangles.
    const Calls expected = {
        "bind 4 11",
        "indices 12",
        "indexed tri 2 30 6 10",
        "indexed tri 2 30 6 10",
        "bind 1 21",
        "indices 22",
        "indexed tri 0 4 0 2",
        "bind 0 31",
        "indices 0",
        "draw tri 0 8",
        "bind 0 41",
        "indices 0",
        "draw tri 0 5",
        "bind 0 51",
        "indices 0",
        "draw line 0 3",
    };
    EXPECT_EQ(TakeCalls(), expected);

    struct Row {
        KvRenderer::Counter mCounter;
        uint32_t mTotal;
        uint32_t mByCategory[4];
    };
    // Category 0 holds the two sub-mesh draws, 2 x 10 triangles and 2 x 30 vertices. Category 2
    // holds 8 points and 5 effect triangles, each adding one vertex, so 13. Category 3 holds 4 + 6
    // vertices, and its triangles and lines go to the screen counters instead of the ordinary
    // ones. The points are not counted as triangles although they are drawn as such.
    const Row rows[] = {
        {KvRenderer::kTrianglesDrawn, 25, {20, 0, 5, 0}},
        {KvRenderer::kVerticesDrawn, 83, {60, 0, 13, 10}},
        {KvRenderer::kPointsDrawn, 8, {0, 0, 8, 0}},
        {KvRenderer::kScreenTrianglesDrawn, 2, {0, 0, 0, 2}},
        {KvRenderer::kScreenLinesDrawn, 3, {0, 0, 0, 3}},
        {KvRenderer::kPrimitivesDrawn, 6, {2, 0, 2, 2}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(mRenderer.mFrameTotals[row.mCounter], row.mTotal) << row.mCounter;
        for (uint32_t category = 0; category < 4; ++category) {
            EXPECT_EQ(mRenderer.mFrameCategoryCounters[row.mCounter][category], row.mByCategory[category])
                << row.mCounter << " category " << category;
        }
    }
    // The category stays that of the last draw, the line list.
    EXPECT_EQ(mRenderer.mCurrentCategory, 3);
}

TEST_F(KvRendererDrawTest, ADrawableWhoseKindHasNoLayoutDrawsNothing) {
    KvSubMesh good;
    good.mVertexKind = 0;
    good.mVertexBuffer = 5;
    good.mTriangleCount = 1;
    KvSubMesh odd;
    odd.mVertexKind = 2;
    odd.mVertexBuffer = 6;
    odd.mTriangleCount = 1;
    KvPrimitiveDrawer& drawer = *mRenderer.GetPrimitiveDrawer();

    drawer.BindSubMesh(good);
    // Kind 2 has no layout, so buffer 0 is bound in place of the odd mesh's own buffer 6, and no
    // index buffer follows.
    drawer.BindSubMesh(odd);
    mRenderer.DrawSubMesh(good, 0);
    mRenderer.DrawSubMesh(odd, 0);
    EXPECT_EQ(TakeCalls(), (Calls{"bind 0 5", "indices 0", "bind 2 0"}))
        << "the odd binding unbinds the good one, and neither draws";

    // A sub-mesh drawn after another kind was bound: not with the other's stride.
    KvSubMesh wide;
    wide.mVertexKind = 5;
    wide.mVertexBuffer = 7;
    wide.mTriangleCount = 1;
    drawer.BindSubMesh(wide);
    // Kind 5 is bound and this mesh is kind 0, so nothing is sent until its own buffer is bound
    // again below.
    mRenderer.DrawSubMesh(good, 0);
    drawer.BindSubMesh(good);
    mRenderer.DrawSubMesh(good, 0);
    EXPECT_EQ(TakeCalls(), (Calls{"bind 5 7", "indices 0", "bind 0 5", "indices 0", "indexed tri 0 0 0 1"}));

    KvColorMesh mesh;
    // Kind 4 draws as a sub-mesh in the test above, but a colour mesh has no layout for it, so not
    // even a bind is recorded.
    mesh.mVertexKind = 4;
    mesh.mVertexBuffer = 8;
    mesh.mTriangleCount = 2;
    mRenderer.DrawColorMesh(mesh, 3);
    KvLineList unbuilt;
    unbuilt.mLineCount = 4;
    mRenderer.DrawLineList(unbuilt, 3);
    EXPECT_EQ(TakeCalls(), (Calls{"bind 0 0"})) << "a line list without a buffer draws nothing";
    // Primitives count what reached the device, the one successful draw. Triangles also include
    // the two draws of the good mesh that were dropped for want of its buffer, so 1 + 1 + 1 = 3,
    // while the odd mesh adds nothing.
    EXPECT_EQ(mRenderer.mFrameTotals[KvRenderer::kPrimitivesDrawn], 1u);
    EXPECT_EQ(mRenderer.mFrameTotals[KvRenderer::kScreenTrianglesDrawn], 0u);
    EXPECT_EQ(mRenderer.mFrameTotals[KvRenderer::kTrianglesDrawn], 3u)
        << "the routine counts what it hands on";
}

TEST_F(KvRendererDrawTest, OverridesHoldAgainstTheLayersStates) {
    const uint32_t solid = 3;
    const uint32_t wire = 2;
    const uint32_t linear = 3;
    mRenderer.ApplyFillMode(&solid);
    mRenderer.OverrideFillMode(&wire);
    mRenderer.ApplyFillMode(&solid);
    // An override does not block a later override: four calls give three device calls, and the one
    // missing is the layer's.
    mRenderer.OverrideFillMode(&solid);
    EXPECT_EQ(TakeCalls(), (Calls{"fill 3", "fill 2", "fill 3"})) << "layer fill ignored after the override";

    uint32_t mode = 0;
    float fog[6] = {};
    mRenderer.ApplyFog(&linear, 0.1f, 0.2f, 0.3f, 10.0f, 100.0f, 1.0f);
    mRenderer.OverrideFog(&linear, 0.5f, 0.5f, 0.5f, 1.0f, 2.0f, 0.5f);
    mRenderer.ApplyFog(&linear, 0.9f, 0.9f, 0.9f, 5.0f, 6.0f, 1.0f);
    mRenderer.GetFog(&mode, &fog[0], &fog[1], &fog[2], &fog[3], &fog[4], &fog[5]);
    EXPECT_EQ(mode, 3u);
    EXPECT_EQ(fog[0], 0.5f) << "layer fog ignored while the override holds";
    EXPECT_EQ(fog[4], 2.0f);
    // Writing the field sends nothing by itself; it lets the next ApplyFog through.
    mRenderer.mFogOverride = 0;
    const uint32_t range = 4;
    mRenderer.ApplyFog(&range, 0.9f, 0.9f, 0.9f, 5.0f, 6.0f, 1.0f);
    mRenderer.GetFog(&mode, &fog[0], &fog[1], &fog[2], &fog[3], &fog[4], &fog[5]);
    EXPECT_EQ(fog[0], 0.9f);
    EXPECT_EQ(mode, 3u) << "range fog falls back to depth fog where the device has none";
    EXPECT_FALSE(mRenderer.SupportsRangeFog());
}

// Linear fog is set aside only where everything drawn lies short of its start, and comes back
// exactly as it was.
TEST_F(KvRendererDrawTest, TheFogIsSetAsideOnlyWhereItCouldChangeNoPixel) {
    const float inf = std::numeric_limits<float>::infinity();
    // Fog is set aside when the reach is within 0.99 of the nearer of start and end. With a start
    // of 400 the limit is 396, so 398 is refused; with an end of 200 it is 198, so 150 passes and
    // 300 does not. Comparisons with NaN are false, so the check must be one that has to succeed
    // before the fog is dropped.
    const struct {
        const char* what;
        bool override;
        uint32_t mode;
        float start;
        float end;
        float reach;
        bool spared;
    } cases[] = {
        {"inside the start", true, 3, 400.0f, 1200.0f, 100.0f, true},
        {"within the margin below the start", true, 3, 400.0f, 1200.0f, 398.0f, false},
        {"past the start", true, 3, 400.0f, 1200.0f, 500.0f, false},
        {"a start past the end fogs from the end", true, 3, 400.0f, 200.0f, 300.0f, false},
        {"short of both", true, 3, 400.0f, 200.0f, 150.0f, true},
        {"exponential fog fogs everything", true, 1, 400.0f, 1200.0f, 1.0f, false},
        {"squared exponential too", true, 2, 400.0f, 1200.0f, 1.0f, false},
        {"no fog in force", true, 0, 400.0f, 1200.0f, 1.0f, false},
        {"the layers' own fog is theirs", false, 3, 400.0f, 1200.0f, 1.0f, false},
        {"an unbounded reach", true, 3, 400.0f, 1200.0f, inf, false},
        {"a reach that is no number", true, 3, 400.0f, 1200.0f, std::nanf(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, an override left by an earlier case would make ApplyFog below do nothing.
        mRenderer.mFogOverride = 0;
        if (c.override) {
            mRenderer.OverrideFog(&c.mode, 0.25f, 0.5f, 0.75f, c.start, c.end, 0.5f);
        } else {
            mRenderer.ApplyFog(&c.mode, 0.25f, 0.5f, 0.75f, c.start, c.end, 0.5f);
        }
        uint32_t mode = 0;
        float fog[6] = {};
        {
            // Named, so that it lives to the end of the block; a temporary would put the fog back
            // before GetFog could see it gone.
            const KvFogSparedWithin spared(&mRenderer, c.reach);
            EXPECT_EQ(spared.IsSpared(), c.spared);
            mRenderer.GetFog(&mode, &fog[0], &fog[1], &fog[2], &fog[3], &fog[4], &fog[5]);
            EXPECT_EQ(mode, c.spared ? 0u : c.mode);
            // The override flag stays up even while the fog is set aside, so a layer applied
            // meanwhile cannot bring in its own fog.
            EXPECT_EQ(mRenderer.mFogOverride, c.override ? 1 : 0);
        }
        mRenderer.GetFog(&mode, &fog[0], &fog[1], &fog[2], &fog[3], &fog[4], &fog[5]);
        EXPECT_EQ(mode, c.mode);
        // Compared exactly, because the saved values have to come back unchanged and not merely
        // close.
        EXPECT_EQ(std::vector<float>(fog, fog + 6),
                  (std::vector<float>{0.25f, 0.5f, 0.75f, c.start, c.end, 0.5f}));
        EXPECT_EQ(mRenderer.mFogOverride, c.override ? 1 : 0);
    }
    // A null renderer is accepted and simply spares nothing.
    EXPECT_FALSE(KvFogSparedWithin(nullptr, 1.0f).IsSpared());
}

} // namespace
