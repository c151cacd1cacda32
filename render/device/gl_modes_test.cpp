/*
 * Checks how KvGLRenderer chooses a display mode, resets its frame and presents it, with a
 * scripted list of displays in place of real ones. The tests edit that list before the Create or
 * SetMode that is to see the change. A renderer subclass refuses frames on demand, which drives
 * the retry with another depth format and the return to the old mode. Results are read from the
 * getters, the captured log, the sizes of the frame's attachments, and pixels of either the frame
 * being drawn or the picture last presented.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/gl_context.h"
#include "platform/window/window.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/objects/device_binding.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/display_double.h"

namespace {

// A renderer whose frame refuses the depth formats or the width a test names, as a driver may.
class TsRefusingGLRenderer : public KvGLRenderer {
public:
    using KvGLRenderer::KvGLRenderer;
    // Stays in force until a test empties it, so a format is refused on the retry too if the
    // renderer asks for it again.
    std::set<uint32_t> mRefusedDepth;
    // 0 refuses nothing, since no frame here is made with that width.
    uint32_t mRefusedWidth = 0;

protected:
    bool MakeFrame() override {
        // Looks at the format and size the renderer has already stored for the attempt, and
        // refuses before the base class makes anything.
        if (mRefusedDepth.count(GetDepthFormat()) != 0 || GetWidth() == mRefusedWidth) {
            return false;
        }
        return KvGLRenderer::MakeFrame();
    }
};

class KvGLModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        mContext = TsSharedGLContext(&error);
        ASSERT_NE(mContext, nullptr) << "no off-screen OpenGL context: " << error;
        TsDisplayDouble::Display& display = mDisplays.mDisplays[0];
        // Twelve modes that lead to seven. Three are too small: 320 x 240, 639 x 480 and 640 x
        // 479, the last two by one pixel. Two differ from another mode in refresh rate alone, at
        // 640 x 480 and at 800 x 600. They are out of order so that the sorting shows.
        display.mModes = {
            {320, 240, kKvFormatR5G6B5, 60},   {640, 480, kKvFormatX8R8G8B8, 60},
            {640, 480, kKvFormatX8R8G8B8, 75}, {800, 600, kKvFormatR5G6B5, 60},
            {640, 480, kKvFormatR5G6B5, 60},   {640, 480, kKvFormatA1R5G5B5, 60},
            {639, 480, kKvFormatX8R8G8B8, 60}, {640, 479, kKvFormatX8R8G8B8, 60},
            {640, 480, kKvFormatX1R5G5B5, 60}, {1024, 768, kKvFormatX8R8G8B8, 60},
            {800, 600, kKvFormatX8R8G8B8, 85}, {800, 600, kKvFormatX8R8G8B8, 60},
        };
    }
    std::unique_ptr<TsRefusingGLRenderer> Make(uint32_t flags, uint32_t width = 64, uint32_t height = 48) {
        auto renderer = std::make_unique<TsRefusingGLRenderer>(width, height, mContext);
        // The displays have to be known before Create, which reads them to build its mode tables.
        renderer->SetDisplayQuery(&mDisplays);
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(renderer->Create(nullptr, flags | KvGLRenderer::kOffscreen)) << mLog.Text();
        return renderer;
    }
    // The bits of one attachment of the frame being drawn.
    static GLint AttachmentBits(GLenum attachment, GLenum what) {
        GLint bits = 0;
        // Asks about the framebuffer bound at that moment, so the tests call Clear on the renderer
        // first. If GL rejects the question the result stays 0.
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, what, &bits);
        return bits;
    }

    // Shared between tests and not owned here.
    PlatGLContext* mContext = nullptr;
    // The renderers keep using this object through a pointer. They are locals of the tests and so
    // are gone before the fixture is.
    TsDisplayDouble mDisplays;
    TsLogCapture mLog;
};

TEST_F(KvGLModesTest, ModesAreFilteredCollapsedSortedAndFullScreenStartsAt640x480In16Bits) {
    auto renderer = Make(KvGLRenderer::kFullScreen | KvGLRenderer::kOverdrawView);
    const KvGLModeInfo* modes = nullptr;
    uint32_t count = 0;
    // Hands out a pointer into the renderer's own table; there is nothing to free.
    renderer->GetModes(&modes, &count);
    struct Expected {
        uint32_t mWidth;
        uint32_t mHeight;
        uint32_t mFormat;
    };
    // The 16-bit formats come before the 32-bit one, and within a format the sizes grow.
    const Expected expected[] = {
        {640, 480, kKvFormatA1R5G5B5},  {640, 480, kKvFormatX1R5G5B5}, {640, 480, kKvFormatR5G6B5},
        {800, 600, kKvFormatR5G6B5},    {640, 480, kKvFormatX8R8G8B8}, {800, 600, kKvFormatX8R8G8B8},
        {1024, 768, kKvFormatX8R8G8B8},
    };
    // Fatal on a mismatch, because the loop below uses count to index expected.
    ASSERT_EQ(count, std::size(expected)) << "below 640 x 480 dropped, refresh-only duplicates once";
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(modes[i].mWidth, expected[i].mWidth) << "mode " << i;
        EXPECT_EQ(modes[i].mHeight, expected[i].mHeight) << "mode " << i;
        EXPECT_EQ(modes[i].mFormat, expected[i].mFormat) << "mode " << i;
        EXPECT_EQ(modes[i].mVertexProcessing, KvGLRenderer::kHardwareVertexProcessing);
    }
    EXPECT_EQ(renderer->GetAdapter(0).mDefaultMode, 0u) << "the first 16-bit 640 x 480 mode";

    // Full screen on a 1024 x 768 desktop still starts at 640 x 480, in the default mode's format.
    EXPECT_FALSE(renderer->IsWindowed());
    // Make asked for 64 x 48, which full screen ignores.
    EXPECT_EQ(renderer->GetWidth(), 640u);
    EXPECT_EQ(renderer->GetHeight(), 480u);
    EXPECT_EQ(renderer->GetBackBufferFormat(), static_cast<uint32_t>(kKvFormatA1R5G5B5));
    EXPECT_EQ(renderer->GetColorBits(), 16u);
    // Class 2 goes with the 16-bit back buffer here; the 32-bit mode at the end of the test gives
    // class 1.
    EXPECT_EQ(renderer->GetColorClass(), 2u);
    EXPECT_TRUE(renderer->IsVSync());
    EXPECT_FALSE(renderer->IsOverdrawViewOn()) << "no overdraw view on a 16-bit back buffer";
    ASSERT_TRUE(renderer->Clear(0));
    // Asks GL what it really allocated: A1R5G5B5 has 5 bits of green. After the change to R5G6B5
    // further down the answer is 6, so the two 16-bit formats can be told apart.
    EXPECT_EQ(AttachmentBits(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE), 5);

    // 24 colour bits in full screen change only the stored size: the device is not reset.
    const KvGLDrawDevice* device = renderer->GetGLDrawDevice();
    EXPECT_TRUE(renderer->SetMode(800, 600, 24, 16, true));
    EXPECT_EQ(renderer->GetWidth(), 800u);
    EXPECT_EQ(renderer->GetGLDrawDevice(), device);

    // 32 depth bits without D32 give D24S8, which counts as 32 bits and formats as 24.
    mDisplays.mDisplays[0].mDepthFormats = {kKvFormatD16, kKvFormatD24S8};
    EXPECT_TRUE(renderer->SetMode(800, 600, 16, 32, true));
    EXPECT_EQ(renderer->GetBackBufferFormat(), static_cast<uint32_t>(kKvFormatR5G6B5));
    EXPECT_EQ(renderer->GetDepthFormat(), static_cast<uint32_t>(kKvFormatD24S8));
    EXPECT_EQ(renderer->GetDepthBits(), 32u);
    EXPECT_EQ(KvGLRenderer::FormatDepthBits(renderer->GetDepthFormat()), 24u);
    // The depth format now has a stencil, but the back buffer is still 16-bit, and that alone
    // keeps the view off.
    EXPECT_FALSE(renderer->IsOverdrawViewOn());
    ASSERT_TRUE(renderer->Clear(0));
    EXPECT_EQ(AttachmentBits(GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE), 8);
    EXPECT_EQ(AttachmentBits(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE), 6);

    // 32 colour bits pick the 32-bit mode of the size.
    EXPECT_TRUE(renderer->SetMode(1024, 768, 32, 16, false));
    EXPECT_EQ(renderer->GetBackBufferFormat(), static_cast<uint32_t>(kKvFormatX8R8G8B8));
    EXPECT_EQ(renderer->GetColorClass(), 1u);
    EXPECT_FALSE(renderer->IsVSync());
    EXPECT_EQ(renderer->GetDepthBits(), 16u);
}

TEST_F(KvGLModesTest, TheDeviceLineNamesTheGLRendererAndTheOverdrawViewTakesAStencilOn32Bits) {
    auto renderer = Make(KvGLRenderer::kOverdrawView);
    EXPECT_TRUE(renderer->IsWindowed());
    EXPECT_EQ(renderer->GetWidth(), 64u) << "windowed, the back buffer is the client area";
    EXPECT_EQ(renderer->GetBackBufferFormat(), static_cast<uint32_t>(kKvFormatX8R8G8B8));
    EXPECT_FALSE(renderer->IsVSync());
    EXPECT_TRUE(renderer->IsOverdrawViewOn());
    // Requested with the same flag as in the full-screen test, but on a 32-bit back buffer, where
    // the view is allowed and brings a depth format with a stencil.
    EXPECT_EQ(renderer->GetDepthFormat(), static_cast<uint32_t>(kKvFormatD24S8));
    const std::string line = "HAL (hw vp): " + mContext->GetRendererName() + " X8R8G8B8\n";
    EXPECT_TRUE(mLog.Contains(line)) << mLog.Text();

    // Changed before the second renderer is created. The log still holds the first one's line, so
    // the check looks for the part that only software processing writes.
    mDisplays.mDisplays[0].mHardwareTransform = false;
    auto software = Make(0);
    EXPECT_TRUE(mLog.Contains("HAL (sw vp): ")) << mLog.Text();
}

TEST_F(KvGLModesTest, WithoutADisplayThatCanDrawWindowedCreateFails) {
    mDisplays.mDisplays[0].mCanRenderWindowed = false;
    // Built by hand, because Make expects Create to succeed.
    KvGLRenderer renderer(64, 48, mContext);
    renderer.SetDisplayQuery(&mDisplays);
    EXPECT_FALSE(renderer.Create(nullptr, KvGLRenderer::kOffscreen));
    EXPECT_FALSE(renderer.IsCreated());
    // The count of 1 tells that the display did have usable modes and was turned down for windowed
    // drawing alone.
    EXPECT_TRUE(mLog.Contains("KvGLRenderer::Create: no display can be drawn on (1 with usable modes)"));
}

TEST_F(KvGLModesTest, MoreDisplaysAndModesThanTheTablesHoldStayWithinThem) {
    // A copy and not a reference, since assign below replaces the vector that the original lives
    // in.
    TsDisplayDouble::Display display = mDisplays.mDisplays[0];
    display.mModes.clear();
    for (uint32_t i = 0; i < 400; ++i) {
        // Widths from 640 to 1039, all different and large enough, so neither the size filter nor
        // the removal of duplicates thins them out before the table's limit applies.
        display.mModes.push_back({640 + i, 480, kKvFormatX8R8G8B8, 60});
    }
    // Far longer than the device text may become, so the text has to be cut.
    display.mName = std::string(200, 'x');
    mDisplays.mDisplays.assign(14, display);
    auto renderer = Make(0);
    EXPECT_EQ(renderer->GetAdapterCount(), KvGLRenderer::kMaxAdapters);
    const KvGLModeInfo* modes = nullptr;
    uint32_t count = 0;
    renderer->GetModes(&modes, &count);
    EXPECT_EQ(count, KvGLAdapterInfo::kMaxModes);
    // The last mode kept continues the row from 640 without a gap, so the first modes stay and the
    // surplus at the end is dropped.
    EXPECT_EQ(modes[count - 1].mWidth, 640u + KvGLAdapterInfo::kMaxModes - 1);
    std::u16string text(renderer->GetDeviceText());
    EXPECT_LE(text.size(), 89u);
}

TEST_F(KvGLModesTest, GammaRampsFollowTheGammaValue) {
    auto renderer = Make(0);
    EXPECT_EQ(renderer->GetGamma(), 0.5f);
    // Three entries fix the straight line: entry 0 is the offset alone, 128 adds half the scale
    // and 255 is the end. Gamma 0.3 gives x = 0.6, and entry 128 is 0.5 x 0.6 x 65535 = 19660.5,
    // stored as 19660.
    struct Case {
        float mGamma;
        uint16_t mAt0;
        uint16_t mAt128;
        uint16_t mAt255;
    };
    // (i / 256 x scale + offset) x 65535, truncated.
    const Case cases[] = {
        {0.5f, 0, 32767, 65279},      // linear: scale 1, offset 0
        {0.05f, 0, 6553, 13055},      // x = 0.1 is held at scale 0.2
        {0.95f, 52427, 58981, 65483}, // x = 1.9 is held at 1.8: offset 0.8 (in float just under), scale 0.2
        {0.3f, 0, 19660, 39167},      // x = 0.6: scale 0.6
    };
    for (const Case& c : cases) {
        renderer->SetGamma(c.mGamma);
        // Fatal, as the lines below index up to 255.
        ASSERT_EQ(mDisplays.mLastRamp.size(), 256u);
        EXPECT_EQ(mDisplays.mLastRamp[0], c.mAt0) << c.mGamma;
        EXPECT_EQ(mDisplays.mLastRamp[128], c.mAt128) << c.mGamma;
        EXPECT_EQ(mDisplays.mLastRamp[255], c.mAt255) << c.mGamma;
    }
    mDisplays.mDisplays[0].mGamma = false;
    // Emptied so that a ramp sent in spite of the missing support would be seen.
    mDisplays.mLastRamp.clear();
    renderer->SetGamma(0.7f);
    EXPECT_FALSE(renderer->SupportsGamma());
    EXPECT_EQ(renderer->GetGamma(), 0.7f) << "kept without gamma support";
    EXPECT_TRUE(mDisplays.mLastRamp.empty());
}

TEST_F(KvGLModesTest, AResetRefusedIsRetriedWithD16AndASecondRefusalKeepsTheOldMode) {
    auto renderer = Make(0);
    // Created and reset, every class-wide binding points at the live device.
    const auto expectBound = [&](const char* when) {
        // The loop alone would pass with no bindings at all. Collecting the class names lets the
        // second loop prove that the eight expected ones are registered, once each or more.
        std::set<std::string> names;
        for (const KvDeviceBinding* binding : KvDeviceBinding::All()) {
            names.insert(binding->GetClassName());
            EXPECT_EQ(binding->Get(), renderer->GetDrawDevice()) << binding->GetClassName() << " " << when;
        }
        for (const char* name : {"KvGeometryObject", "KvSubMesh", "KvPointList", "KvColorMesh", "KvLineList",
                                 "KvEffectMesh", "KvRenderBatch", "KvTriangleBatch"}) {
            EXPECT_EQ(names.count(name), 1u) << name << " " << when;
        }
    };
    expectBound("after creation");

    // D24S8 is what 32 depth bits give here; the frame refuses it once, so D16 is taken.
    mDisplays.mDisplays[0].mDepthFormats = {kKvFormatD16, kKvFormatD24S8};
    // The retry asks for D16, which is not in the set, so the second attempt goes through.
    renderer->mRefusedDepth = {kKvFormatD24S8};
    EXPECT_TRUE(renderer->SetMode(80, 60, 32, 32, true));
    // The line break is part of the check: without it the message that ends in Again would match
    // too.
    EXPECT_TRUE(mLog.Contains("Failed to Reset Device\n"));
    EXPECT_FALSE(mLog.Contains("Failed to Reset Device Again"));
    EXPECT_EQ(renderer->GetDepthBits(), 16u) << "the retry's D16";
    EXPECT_EQ(renderer->GetWidth(), 80u);
    expectBound("after a reset");

    // A size the driver refuses in every format: both lines, false, and the old size still draws.
    renderer->mRefusedDepth.clear();
    // A width is refused whatever the depth format is, so the retry with D16 fails as well.
    renderer->mRefusedWidth = 100;
    // The first half of the test logged the same message, which would satisfy the check below.
    mLog.Clear();
    EXPECT_FALSE(renderer->SetMode(100, 70, 32, 32, true));
    EXPECT_TRUE(mLog.Contains("Failed to Reset Device\n"));
    EXPECT_TRUE(mLog.Contains("Failed to Reset Device Again\n"));
    EXPECT_EQ(renderer->GetWidth(), 80u);
    EXPECT_EQ(renderer->GetHeight(), 60u);
    // A colour not used before, read at the last pixel of 80 x 60, proves that the whole old frame
    // exists again and can be drawn to.
    renderer->mClearColor = 0xFF123456u;
    ASSERT_TRUE(renderer->Clear(0));
    EXPECT_EQ(renderer->ReadPixel(79, 59), 0xFF123456u);
    expectBound("after the old mode came back");
}

TEST_F(KvGLModesTest, PresentingTheViewportAloneCopiesOnlyItsRectangle) {
    auto renderer = Make(0);
    KvCamera camera;
    // Left, right, top, bottom: columns 10 to 29 and rows 5 to 24, since the right and bottom
    // edges are not part of it.
    camera.mViewport = KvRect(10.0f, 30.0f, 5.0f, 25.0f);
    renderer->mShowFrameRate = 0;
    renderer->mClearColor = 0xFFFF0000u;
    ASSERT_TRUE(renderer->Clear(0));
    // Presents the whole frame in red, the ground against which the partial copy shows.
    ASSERT_TRUE(renderer->EndFrame(&camera, false));
    renderer->mClearColor = 0xFF00FF00u;
    ASSERT_TRUE(renderer->Clear(0));
    // The frame is now green all over, but just the camera's rectangle may reach the presented
    // picture.
    ASSERT_TRUE(renderer->EndFrame(&camera, true));
    // The first two probes are opposite corners of the rectangle. The next four are their
    // neighbours one pixel outside, on the left, right, top and bottom, and the last is the
    // frame's corner.
    struct Probe {
        uint32_t mX;
        uint32_t mY;
        uint32_t mColor;
    };
    const Probe probes[] = {{10, 5, 0xFF00FF00u},  {29, 24, 0xFF00FF00u}, {9, 5, 0xFFFF0000u},
                            {30, 24, 0xFFFF0000u}, {10, 4, 0xFFFF0000u},  {29, 25, 0xFFFF0000u},
                            {0, 0, 0xFFFF0000u}};
    for (const Probe& probe : probes) {
        EXPECT_EQ(renderer->ReadPresentedPixel(probe.mX, probe.mY), probe.mColor)
            << probe.mX << ", " << probe.mY;
    }
}

// The order in which the resize path calls its hooks and the reset between them.
std::vector<std::string> sResizeCalls;
// The hooks capture nothing and reach the renderer through this pointer. It is good only while the
// test's local renderer exists, so the test sets it back to null at its end.
TsRefusingGLRenderer* sResized = nullptr;

TEST_F(KvGLModesTest, AResizedWindowResetsTheFrameToItsNewSizeBetweenTheHooks) {
    auto renderer = Make(0);
    sResized = renderer.get();
    sResizeCalls.clear();
    renderer->mBeforeResetHook = [] {
        // Records that the new width is already stored when the hook runs, and that the renderer
        // counts as inactive during the reset.
        sResizeCalls.push_back("before " + std::to_string(sResized->GetWidth()) + " active " +
                               std::to_string(sResized->IsActive()));
    };
    renderer->mAfterResetHook = [] {
        sResizeCalls.push_back("after " + std::to_string(sResized->GetWidth()));
    };
    struct Case {
        const char* mName;
        PlatEvent mEvent;
        uint32_t mWidth;
        uint32_t mHeight;
        std::vector<std::string> mCalls;
    };
    // The order matters: the first case takes the frame to 96 x 72, which the later ones count on.
    // The refused size is stored when the first hook runs, hence "before 50", and is taken back
    // before the second, hence "after 96". Cases with an empty list must not reset anything.
    const Case cases[] = {
        {"a new client size",
         {PlatEventKind::Resized, false, 0, 96, 72},
         96,
         72,
         {"before 96 active 0", "after 96"}},
        {"the same size again", {PlatEventKind::Resized, false, 0, 96, 72}, 96, 72, {}},
        {"minimised", {PlatEventKind::Resized, false, 0, 0, 0}, 96, 72, {}},
        {"a size the frame refuses",
         {PlatEventKind::Resized, false, 0, 50, 40},
         96,
         72,
         {"before 50 active 0", "after 96"}},
        {"another event", {PlatEventKind::FocusLost, false, 0}, 96, 72, {}},
    };
    renderer->mRefusedWidth = 50;
    for (const Case& c : cases) {
        sResizeCalls.clear();
        // Starts as true so that the check below proves the handler wrote false, even for events
        // it acted on.
        bool handled = true;
        int32_t result = 0;
        EXPECT_TRUE(renderer->HandleWindowMessage(&handled, &result, c.mEvent)) << c.mName;
        EXPECT_FALSE(handled) << c.mName;
        EXPECT_EQ(sResizeCalls, c.mCalls) << c.mName;
        EXPECT_EQ(renderer->GetWidth(), c.mWidth) << c.mName;
        EXPECT_EQ(renderer->GetHeight(), c.mHeight) << c.mName;
        EXPECT_TRUE(renderer->IsActive()) << c.mName;
        renderer->mClearColor = 0xFF204060u;
        ASSERT_TRUE(renderer->Clear(0)) << c.mName;
        // The last pixel, (95, 71), exists only if the frame really has the size that the getters
        // report.
        EXPECT_EQ(renderer->ReadPixel(c.mWidth - 1, c.mHeight - 1), 0xFF204060u)
            << c.mName << ": the whole frame";
    }
    EXPECT_TRUE(mLog.Contains("the frame stays 96 x 72 for a window of 50 x 40")) << mLog.Text();

    // Shown again while inactive, the window gets the last frame again; while active it waits for
    // the next one.
    renderer->mShowFrameRate = 0;
    renderer->mClearColor = 0xFF0000FFu;
    ASSERT_TRUE(renderer->Clear(0));
    ASSERT_TRUE(renderer->EndFrame(nullptr, false));
    // Yellow is drawn into the frame but not presented, so the presented picture is still blue.
    // What the next reads return tells whether the event copied the frame again.
    renderer->mClearColor = 0xFFFFFF00u;
    ASSERT_TRUE(renderer->Clear(0));
    bool handled = true;
    renderer->HandleWindowMessage(&handled, nullptr, {PlatEventKind::Exposed, false, 0});
    EXPECT_EQ(renderer->ReadPresentedPixel(3, 3), 0xFF0000FFu) << "active: nothing presented";
    // Makes the renderer inactive, the one difference between the two Exposed events.
    renderer->SetSuspended(true);
    renderer->HandleWindowMessage(&handled, nullptr, {PlatEventKind::Exposed, false, 0});
    EXPECT_EQ(renderer->ReadPresentedPixel(3, 3), 0xFFFFFF00u) << "inactive: presented again";
    sResized = nullptr;
}

} // namespace
