/*
 * Draws flat panels, line lists and the renderer's overlays into a small off-screen OpenGL frame
 * and checks the result by reading pixels back. The fixture's Make creates the renderer and
 * camera, BeginFrame clears the frame and applies the camera, and only then do the tests draw.
 * Overlays are reached either directly or through EndFrame, and text is checked through a font
 * manager that records it. The renderer is also published in a global, which TearDown clears along
 * with the other global state so that one test does not affect the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/gl_context.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/color_mesh.h"
#include "render/objects/line_list.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/display_double.h"
#include "testsupport/render/recording_font_mgr.h"

namespace {

// One pixel is 1/64 of the unit square, so panel edges at multiples of 0.25 fall exactly on pixel
// borders: 0.25 is 16 and 0.75 is 48.
constexpr uint32_t kFlatSide = 64;
// Opaque black in ARGB order. Make uses it as the clear colour, so it also marks pixels that
// nothing has drawn.
constexpr uint32_t kFlatBlack = 0xFF000000u;

// A 64 x 64 off-screen frame seen through a camera at the origin looking along x with z up: the
// flat drawables' unit square is the frame.
class KvGLFlatDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before a test creates any drawable, since the tests add layers to a drawable's
        // material without making one themselves.
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        std::string error;
        mContext = TsSharedGLContext(&error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // context.
        ASSERT_NE(mContext, nullptr) << "no off-screen OpenGL context: " << error;
    }
    // Drawables local to a test body are already destroyed when this runs, so they go while the
    // renderer still exists. The global is cleared after the renderer is gone so that it does not
    // dangle.
    void TearDown() override {
        mCamera.reset();
        mRenderer.reset();
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }
    // Can be called again within a test to replace the renderer and camera, for example with other
    // displays. The off-screen flag is always added to the flags passed in.
    void Make(uint32_t flags, TsDisplayDouble* displays = nullptr) {
        mRenderer = std::make_unique<KvGLRenderer>(kFlatSide, kFlatSide, mContext);
        if (displays) {
            mRenderer->SetDisplayQuery(displays);
        }
        ASSERT_TRUE(mRenderer->Create(nullptr, flags | KvGLRenderer::kOffscreen)) << mLog.Text();
        gKvRenderer = mRenderer.get();
        mRenderer->mClearColor = kFlatBlack;
        // Keeps the frame-rate lines out of the pixel tests; the test that needs them switches
        // them on.
        mRenderer->mShowFrameRate = 0;
        mCamera = std::make_unique<KvCamera>();
        mCamera->mViewport = KvRect(0.0f, 64.0f, 0.0f, 64.0f);
        mCamera->mAspect = 1.0f;
        mCamera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        // Comes last, after the orientation and view fields it works from have been set.
        mCamera->UpdateTransform();
    }
    void BeginFrame() {
        ASSERT_TRUE(mRenderer->BeginFrame());
        ASSERT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
    }
    // A panel over the unit-square rectangle, in one packed colour.
    static std::unique_ptr<KvColorMesh> Panel(float left, float top, float right, float bottom,
                                              uint32_t argb) {
        auto mesh = std::make_unique<KvColorMesh>();
        mesh->SetVertexCount(4);
        // Laid out as the renderer's own overlays are, so the triangles face the camera.
        const KvVector3 corners[4] = {
            {left, bottom, 0.0f}, {right, bottom, 0.0f}, {right, top, 0.0f}, {left, top, 0.0f}};
        for (uint32_t i = 0; i < 4; ++i) {
            mesh->mVertices[i].mPosition = corners[i];
        }
        mesh->SetPackedColorAll(argb);
        mesh->SetTriangleCount(2);
        // The same split as in BuildFlatQuad: both triangles share the diagonal from corner 0 to
        // corner 2 and turn the same way.
        mesh->SetTriangle(0, 0, 2, 3, KvVector3(0.0f, 0.0f, 1.0f), 0.0f);
        mesh->SetTriangle(1, 0, 1, 2, KvVector3(0.0f, 0.0f, 1.0f), 0.0f);
        mesh->mPrimitiveCount = 2;
        mesh->UpdateTransform();
        return mesh;
    }
    // Every pixel of the frame inside [x0, x1) x [y0, y1) is `inside`, every other `outside`.
    void ExpectRectangle(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t inside,
                         uint32_t outside, const char* what) {
        int32_t wrong = 0;
        for (uint32_t y = 0; y < kFlatSide; ++y) {
            for (uint32_t x = 0; x < kFlatSide; ++x) {
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                const uint32_t pixel = mRenderer->ReadPixel(x, y);
                // The counter moves only on a mismatch, because the left side of the && is tested
                // first. At most five pixels are reported, which keeps a wholly wrong frame from
                // producing 4096 messages.
                if (pixel != (in ? inside : outside) && wrong++ < 5) {
                    ADD_FAILURE() << what << ": pixel " << x << ", " << y << " is " << std::hex << pixel;
                }
            }
        }
    }

    PlatGLContext* mContext = nullptr;
    TsLogCapture mLog;
    std::unique_ptr<KvGLRenderer> mRenderer;
    std::unique_ptr<KvCamera> mCamera;
};

TEST_F(KvGLFlatDrawTest, APanelCoversExactlyItsPixelsAndIsDrawnAgainAfterItsBuffersAreReleased) {
    Make(0);
    auto panel = Panel(0.25f, 0.25f, 0.75f, 0.75f, 0xFF20C040u);
    BeginFrame();
    panel->Draw(mCamera.get(), 3);
    ExpectRectangle(16, 16, 48, 48, 0xFF20C040u, kFlatBlack, "first draw");
    EXPECT_NE(panel->mVertexBuffer, 0u);
    EXPECT_EQ(panel->mCategory, 3u);
    // Two triangles make up the panel, and they are counted under the category passed to Draw.
    EXPECT_EQ(mRenderer->mFrameCategoryCounters[KvRenderer::kScreenTrianglesDrawn][3], 2u);
    ASSERT_EQ(KvColorMesh::GetDynamicRegistry().size(), 1u);
    // Kept as the reference for the loop below: if making the buffers again were counted again,
    // the figure would grow with each round.
    const uint32_t counted = mRenderer->GetCategoryCount(3);
    EXPECT_GT(counted, 0u);

    // Before a reset the dynamic buffers go; the copies stay, and the next draw makes them again.
    for (int reset = 0; reset < 2; ++reset) {
        // The second round releases buffers that were themselves made again, not just those of the
        // first draw.
        KvColorMesh::ReleaseAllDynamicBuffers();
        EXPECT_EQ(panel->mVertexBuffer, 0u);
        EXPECT_EQ(panel->mIndexBuffer, 0u);
        EXPECT_FALSE(panel->GetDeviceVertices().empty());
        ASSERT_TRUE(mRenderer->Reset());
        BeginFrame();
        panel->Draw(mCamera.get(), 3);
        EXPECT_NE(panel->mVertexBuffer, 0u);
        ExpectRectangle(16, 16, 48, 48, 0xFF20C040u, kFlatBlack, "after the reset");
        EXPECT_EQ(mRenderer->GetCategoryCount(3), counted) << "counted once, whatever the resets";
    }

    // A moved vertex is drawn where it went once the geometry is marked dirty.
    for (KvColorVertex& v : panel->mVertices) {
        // A quarter of the unit square is 16 pixels, so columns 16 to 48 become 0 to 32.
        v.mPosition.x -= 0.25f;
    }
    panel->mGeometryDirty = 1;
    BeginFrame();
    panel->Draw(mCamera.get(), 3);
    ExpectRectangle(0, 16, 32, 48, 0xFF20C040u, kFlatBlack, "moved left");
    // Destroying the panel must also take it out of the registry, or ReleaseAllDynamicBuffers
    // would later reach a dead mesh.
    panel.reset();
    EXPECT_TRUE(KvColorMesh::GetDynamicRegistry().empty());
}

TEST_F(KvGLFlatDrawTest, SortedPanelsWaitInTheCamerasQueueAndAreDrawnWhenItFlushes) {
    Make(0);
    auto panel = Panel(0.25f, 0.25f, 0.75f, 0.75f, 0xFF20C040u);
    KvLineList lines;
    lines.SetVertexCount(2);
    // The extra half pixel keeps the line off a row border: 0.1 * 64 + 0.5 is 6.9, which lies in
    // row 6. That is above the panel, whose rows start at 16, so both can be read separately.
    lines.mVertices[0].mPosition = KvVector3(0.0f, 0.1f + 0.5f / 64.0f, 0.0f);
    lines.mVertices[1].mPosition = KvVector3(1.0f, 0.1f + 0.5f / 64.0f, 0.0f);
    lines.SetSegmentCount(1);
    lines.SetSegment(0, 0, 1);
    lines.UpdateTransform();
    panel->mSorted = 1;
    lines.mSorted = 1;
    // Queueing takes the drawable's switch and the camera's together; the end of this test turns
    // off only the camera's.
    mCamera->mSorted = 1;
    BeginFrame();
    mCamera->ResetSortedQueue();
    panel->Draw(mCamera.get(), 3);
    lines.Draw(mCamera.get(), 3);
    EXPECT_EQ(mCamera->mSortedQueue->GetCount(), 2u);
    // An empty rectangle puts the whole frame on the outside, so every pixel has to be black and
    // the inside colour is not used.
    ExpectRectangle(0, 0, 0, 0, 0, kFlatBlack, "nothing before the flush");
    mCamera->FlushSortedQueue();
    EXPECT_EQ(mRenderer->ReadPixel(32, 32), 0xFF20C040u);
    EXPECT_EQ(mRenderer->ReadPixel(20, 6), 0xFFFFFFFFu) << "the line";
    // The flush takes no category, so the 3 given to Draw has to survive the wait in the queue.
    // The line adds nothing to the triangle count.
    EXPECT_EQ(mRenderer->mFrameCategoryCounters[KvRenderer::kScreenTrianglesDrawn][3], 2u)
        << "counted in the category it was drawn for";
    // Without the camera's switch the panel draws at once.
    mCamera->mSorted = 0;
    BeginFrame();
    panel->Draw(mCamera.get(), 3);
    // The panel's own switch is still set, so an empty queue shows that the camera's switch
    // decides.
    EXPECT_EQ(mCamera->mSortedQueue->GetCount(), 0u);
    EXPECT_EQ(mRenderer->ReadPixel(32, 32), 0xFF20C040u);
}

TEST_F(KvGLFlatDrawTest, ALineListWithoutAColourLayerDrawsOpaqueWhiteAndWithOneItsColour) {
    Make(0);
    KvLineList lines;
    lines.SetVertexCount(2);
    // 0.5 * 64 + 0.5 is 32.5, the centre of pixel row 32.
    lines.mVertices[0].mPosition = KvVector3(0.0f, 0.5f + 0.5f / 64.0f, 0.0f);
    lines.mVertices[1].mPosition = KvVector3(1.0f, 0.5f + 0.5f / 64.0f, 0.0f);
    lines.SetSegmentCount(1);
    lines.SetSegment(0, 0, 1);
    lines.SetColorAll(KvColor(0.5f, 0.5f, 0.5f, 0.5f));
    lines.UpdateTransform();
    // The half-grey set above has no effect while the material lacks a colour layer.
    EXPECT_EQ(lines.mVertices[0].mPackedColor, 0xFFFFFFFFu);
    BeginFrame();
    lines.Draw(mCamera.get(), 3);
    EXPECT_EQ(mRenderer->ReadPixel(20, 32), 0xFFFFFFFFu);
    EXPECT_EQ(mRenderer->ReadPixel(20, 30), kFlatBlack);

    struct Case {
        uint32_t mSwitch;
        uint32_t mExpected;
    };
    // Switch 0: the layer's colour alone; switch 1: times each vertex's colour, alpha the vertex's.
    const Case cases[] = {{0, 0xFFCC6600u}, {1, 0x80663300u}};
    for (const Case& c : cases) {
        KvLineList tinted;
        tinted.SetVertexCount(2);
        tinted.SetColorAll(KvColor(0.5f, 0.5f, 1.0f, 0.5f));
        tinted.GetMaterial()->AddLayer(
            mRenderer->GetColorLayer(c.mSwitch, KvColor(1.0f, 0.5f, 0.0f, 1.0f), 0.8f));
        // Works the packed colours out anew from the layer just added; nothing needs to be drawn
        // to check them.
        tinted.RefreshMaterialState();
        EXPECT_EQ(tinted.mVertices[1].mPackedColor, c.mExpected) << "switch " << c.mSwitch;
    }
}

TEST_F(KvGLFlatDrawTest, TheOverdrawViewPaintsEachPixelByTheHighestBitOfItsCount) {
    Make(KvGLRenderer::kOverdrawView);
    ASSERT_TRUE(mRenderer->IsOverdrawViewOn());
    // The panels cover pixels 0 to 16 and 32 to 48 on both axes, so (8, 8) and (40, 40) lie well
    // inside them and (24, 40) lies in neither.
    auto five = Panel(0.0f, 0.0f, 0.25f, 0.25f, 0xFF808080u);
    auto many = Panel(0.5f, 0.5f, 0.75f, 0.75f, 0xFF808080u);
    BeginFrame();
    mRenderer->BeginOverdrawCount();
    for (int i = 0; i < 5; ++i) {
        five->Draw(mCamera.get(), 0);
    }
    // GL_INCR stops at the largest stencil value instead of wrapping. With 8 bits, 300 draws leave
    // 255 and so set bit 7; wrapping would leave 44, whose highest bit is 5.
    for (int i = 0; i < 300; ++i) {
        many->Draw(mCamera.get(), 0);
    }
    mRenderer->DrawOverdrawView(mCamera.get());
    EXPECT_EQ(mRenderer->ReadPixel(8, 8), 0xFF00FFDFu) << "five draws: band 2";
    EXPECT_EQ(mRenderer->ReadPixel(40, 40), 0xFFFF0000u) << "255 or more: band 7";
    EXPECT_EQ(mRenderer->ReadPixel(24, 40), kFlatBlack) << "never drawn";

    // On a 16-bit back buffer neither operation does anything.
    TsDisplayDouble displays;
    displays.mDisplays[0].mDesktop = {kFlatSide, kFlatSide, kKvFormatR5G6B5, 60};
    displays.mDisplays[0].mModes = {{640, 480, kKvFormatR5G6B5, 60}};
    // The old panels are destroyed before Make replaces the renderer they were drawn with.
    five.reset();
    many.reset();
    Make(KvGLRenderer::kOverdrawView, &displays);
    EXPECT_FALSE(mRenderer->IsOverdrawViewOn());
    auto panel = Panel(0.0f, 0.0f, 0.25f, 0.25f, 0xFFFFFFFFu);
    BeginFrame();
    mRenderer->BeginOverdrawCount();
    panel->Draw(mCamera.get(), 0);
    mRenderer->DrawOverdrawView(mCamera.get());
    // The panel keeps its own white and the rest its clear colour, so the view neither cleared the
    // frame nor painted bands.
    EXPECT_EQ(mRenderer->ReadPixel(8, 8), 0xFFFFFFFFu);
    EXPECT_EQ(mRenderer->ReadPixel(40, 40), kFlatBlack);
}

TEST_F(KvGLFlatDrawTest, TheDangerSignBlinksAtTheTopRightWhileAFigureIsOverBudget) {
    Make(0);
    TsRecordingFontMgr fonts;
    mRenderer->mShowPerfCounters = 1;
    BeginFrame();
    mRenderer->EndFrame(mCamera.get(), false);
    EXPECT_EQ(mRenderer->ReadPixel(62, 2), kFlatBlack) << "nothing over budget";
    // No sign is visible in this frame, yet its mesh is built on the first call, and that is when
    // the texture is requested.
    EXPECT_TRUE(mLog.Contains("danger_sign01.kvb")) << "the sign's texture is asked for";

    BeginFrame();
    mRenderer->Count(KvRenderer::kPrimitivesDrawn, 0, 251);
    // Phase 0 + 0: inside the first half of the blink.
    mRenderer->EndFrame(mCamera.get(), false);
    EXPECT_EQ(mRenderer->mDangerFlag, 1);
    // The sign's left edge is 0.9 * 64 = 57.6 and its lower edge 0.133 * 64 = 8.5. Pixel (62, 2)
    // is therefore inside, while column 56 and row 10 are just outside.
    EXPECT_EQ(mRenderer->ReadPixel(62, 2), 0xFFFFFFFFu) << mLog.Text();
    EXPECT_EQ(mRenderer->ReadPixel(56, 2), kFlatBlack) << "left of the sign";
    EXPECT_EQ(mRenderer->ReadPixel(62, 10), kFlatBlack) << "below the sign";

    // In the second half of the blink it is not drawn.
    mRenderer->mBlinkPhase = 30.0f;
    BeginFrame();
    mRenderer->Count(KvRenderer::kPrimitivesDrawn, 0, 251);
    mRenderer->EndFrame(mCamera.get(), false);
    EXPECT_EQ(mRenderer->ReadPixel(62, 2), kFlatBlack);
}

TEST_F(KvGLFlatDrawTest, TheFrameRateLineIsRecomputedAfterMoreThanASecondAndColouredByRate) {
    TsFakeTimeSource clock(5000000000ull);
    Make(0);
    TsRecordingFontMgr fonts;
    mRenderer->mShowFrameRate = 1;
    const std::string device = "HAL (hw vp): " + mContext->GetRendererName();
    // The first call measures one frame over the whole up-time.
    mRenderer->UpdateFrameRate();
    ASSERT_EQ(fonts.mTexts.size(), 2u);
    EXPECT_EQ(fonts.mTexts[0], (TsRecordingFontMgr::Text{"0 fps (64x64x32)", 4.0f, 0.0f, 0xFFFF0000u}));
    EXPECT_EQ(fonts.mTexts[1].mText, device.substr(0, 89));
    EXPECT_EQ(fonts.mTexts[1].mX, 220.0f);
    ASSERT_EQ(fonts.mRegistered.size(), 1u);
    EXPECT_EQ(fonts.mRegistered[0]->mName, KvString("0")) << "the glyph file's font";
    EXPECT_EQ(fonts.mRegistered[0]->mSpacing, 1);
    EXPECT_EQ(fonts.mRegistered[0]->mSpaceWidth, 2);

    const auto run = [&](uint32_t frames, uint64_t stepUs) {
        for (uint32_t i = 0; i < frames; ++i) {
            clock.AdvanceNs(stepUs * 1000);
            // Clearing before each call leaves just the last frame's lines, so entry 0 is the
            // current rate text.
            fonts.mTexts.clear();
            mRenderer->UpdateFrameRate();
        }
    };
    // 59 steps of 16.684 ms come to 0.984 s, short of the second needed.
    run(59, 16684);
    EXPECT_EQ(fonts.mTexts[0].mText, "0 fps (64x64x32)") << "not a second yet: the text stays";
    EXPECT_EQ(fonts.mTexts[0].mArgb, 0xFFFF0000u);
    run(2, 16684);
    // 60 frames in 1.001 s: 59.9, shown rounded, and below 60 yellow.
    EXPECT_EQ(fonts.mTexts[0], (TsRecordingFontMgr::Text{"60 fps (64x64x32)", 4.0f, 0.0f, 0xFFFFFF00u}));
    // One frame is carried over from the run before. The window closes after 61 more, at 62 frames
    // in about 1.011 s, or 61.3, which is green.
    run(62, 16300);
    EXPECT_EQ(fonts.mTexts[0], (TsRecordingFontMgr::Text{"61 fps (64x64x32)", 4.0f, 0.0f, 0xFF00FF00u}));
    // Again with one frame carried over: 31 frames in about 1.018 s are 30.4, and red applies only
    // below 30.
    run(31, 33400);
    EXPECT_EQ(fonts.mTexts[0], (TsRecordingFontMgr::Text{"30 fps (64x64x32)", 4.0f, 0.0f, 0xFFFFFF00u}));
    // 30 frames in about 1.034 s are 29.0, just under the limit for red.
    run(29, 34500);
    EXPECT_EQ(fonts.mTexts[0].mText, "29 fps (64x64x32)");
    EXPECT_EQ(fonts.mTexts[0].mArgb, 0xFFFF0000u);
}

TEST_F(KvGLFlatDrawTest, StatisticsAreClearedOnlyInFramesThatDrawThem) {
    Make(0);
    TsRecordingFontMgr fonts;
    mRenderer->ToggleShowLevelStats();
    for (int frame = 0; frame < 3; ++frame) {
        BeginFrame();
        mRenderer->Count(KvRenderer::kPrimitivesDrawn, 0, 7);
        mRenderer->EndFrame(mCamera.get(), false);
    }
    EXPECT_TRUE(fonts.mTexts.empty()) << "the overlay is off";
    // Three frames of 7 add up, as no statistics were drawn to clear them.
    EXPECT_EQ(mRenderer->mFrameTotals[KvRenderer::kPrimitivesDrawn], 21u);

    mRenderer->mShowPerfCounters = 1;
    const auto primitivesLine = [&fonts]() {
        for (const TsRecordingFontMgr::Text& text : fonts.mTexts) {
            // Matches on the start of the text, so the line's place among the recorded texts does
            // not matter. If no line matches, the empty string makes the comparison fail.
            if (text.mText.rfind("Primitives Drawn: ", 0) == 0) {
                return text.mText;
            }
        }
        return std::string();
    };
    BeginFrame();
    mRenderer->Count(KvRenderer::kPrimitivesDrawn, 0, 7);
    mRenderer->EndFrame(mCamera.get(), false);
    // The 21 held over plus this frame's 7.
    EXPECT_EQ(primitivesLine(), "Primitives Drawn: 28")
        << "everything counted since the last statistics frame";
    EXPECT_EQ(mRenderer->mFrameTotals[KvRenderer::kPrimitivesDrawn], 0u);
    fonts.mTexts.clear();
    BeginFrame();
    mRenderer->Count(KvRenderer::kPrimitivesDrawn, 0, 7);
    mRenderer->EndFrame(mCamera.get(), false);
    EXPECT_EQ(primitivesLine(), "Primitives Drawn: 7");
}

} // namespace
