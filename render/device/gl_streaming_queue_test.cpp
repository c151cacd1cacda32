/*
 * Checks the OpenGL streaming queue against a real off-screen context by comparing texels read
 * back from GL with the bytes the surfaces started from. A test fills a small surface, sends it
 * through the material state or straight to a queue, and then looks at the texture, the staging
 * copy, the memory counters and the GL bindings. The renderer under test is reached through the
 * global gKvRenderer as well as directly, so a test that builds a second renderer points the
 * global at it, then points it back and makes the shared context current again.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/gl_context.h"
#include "render/device/gl_palette.h"
#include "render/device/gl_renderer.h"
#include "render/device/gl_streaming_queue.h"
#include "render/renderer/material_state.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/palette.h"
#include "render/surfaces/surface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"

namespace {

using TextureBytes = std::vector<uint8_t>;

// Members are destroyed in reverse order of declaration, so the renderer goes first, while the
// surface it may still have queued and the log capture exist.
class KvGLStreamingQueueTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the bodies can use mRenderer
    // without a check of their own.
    void SetUp() override {
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        ASSERT_NE(context, nullptr) << "no off-screen OpenGL context: " << error;
        mRenderer = std::make_unique<KvGLRenderer>(16, 16, context);
        ASSERT_TRUE(mRenderer->Create(nullptr, KvGLRenderer::kOffscreen)) << mLog.Text();
        gKvRenderer = mRenderer.get();
    }
    // The global is cleared before the fixture's members go, so it does not point at a destroyed
    // renderer between tests.
    void TearDown() override { gKvRenderer = nullptr; }
    // A 2 x 2 surface of 32-bit pixels given as bytes alpha, red, green, blue.
    void FillSurface(KvSurface& surface, TextureBytes argb) {
        // The first image is used without a resize, so the surface must already have one.
        KvImage& image = surface.mImages[0];
        image.mWidth = 2;
        image.mHeight = 2;
        image.SetPixelFormat(8, 8, 8, 8);
        image.mPixels = std::move(argb);
        surface.mWidth = 2;
        surface.mHeight = 2;
        surface.mFormat = kKvSurfaceFormat_A8R8G8B8;
        // Two by two pixels of 4 bytes make 16, the amount the tests expect to find under
        // performance type 1 in the renderer's counter.
        surface.mMemorySize = 16;
        surface.mPerformanceType = 1;
    }
    // A 2 x 2 surface of 8-bit indices into a palette of 2-byte (A1R5G5B5) or 4-byte (alpha, red,
    // green, blue) entries.
    static void FillIndexedSurface(KvSurface& surface, uint32_t entryBytes, TextureBytes palette,
                                   TextureBytes indices) {
        KvImage& image = surface.mImages[0];
        image.mWidth = 2;
        image.mHeight = 2;
        image.mPalettised = 1;
        image.mIndexBits = 8;
        if (entryBytes == 2) {
            image.SetPixelFormat(5, 5, 5, 1);
        } else {
            image.SetPixelFormat(8, 8, 8, 8);
        }
        image.mBytesPerPaletteEntry = entryBytes;
        // The count is taken before the palette is moved away below. Six bytes of 2-byte entries
        // give 3, eight bytes of 4-byte entries give 2.
        image.mPaletteEntries = static_cast<uint32_t>(palette.size() / entryBytes);
        image.mPalette = std::move(palette);
        image.mPixels = std::move(indices);
        surface.mWidth = 2;
        surface.mHeight = 2;
        surface.mFormat = kKvSurfaceFormat_P8;
        // The size is that of the indices, one byte for each of the 4 pixels, without the palette.
        surface.mMemorySize = 4;
        surface.mPerformanceType = 1;
    }
    // Reads level 0 as GL stores it, in the order blue, green, red, alpha. The buffer is fixed at
    // 16 bytes, so the texture must be 2 x 2. glGetTexImage takes no notice of the swizzle, and
    // the active unit ends with no 2D texture bound.
    static TextureBytes DeviceBytes(const KvSurface& surface) {
        TextureBytes bytes(16, 0);
        glBindTexture(GL_TEXTURE_2D, surface.mDeviceTexture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return bytes;
    }
    // The 2 x 2 texels as the draws sample them, blue, green, red, alpha: what the texture holds
    // through its sampler's choice of channels.
    static TextureBytes SampledBytes(const KvSurface& surface) {
        TextureBytes rgba(16, 0);
        // The array is overwritten by the swizzle read from the texture. It is in the order red,
        // green, blue, alpha, so channels[0] names the stored channel that a shader sees as red.
        GLint channels[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        glBindTexture(GL_TEXTURE_2D, surface.mDeviceTexture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, channels);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Does in software what the sampler does. If channels[0] is GL_BLUE, the sampled red of
        // texel 1 is rgba[6]. GL_ONE reads as 0xFF, and what is left, GL_ZERO, as 0.
        const auto channel = [&](size_t texel, GLint name) -> uint8_t {
            switch (name) {
            case GL_RED:
                return rgba[texel * 4];
            case GL_GREEN:
                return rgba[texel * 4 + 1];
            case GL_BLUE:
                return rgba[texel * 4 + 2];
            case GL_ALPHA:
                return rgba[texel * 4 + 3];
            case GL_ONE:
                return 0xFF;
            default:
                return 0;
            }
        };
        TextureBytes bgra(16, 0);
        for (size_t texel = 0; texel < 4; ++texel) {
            // Output starts with blue, so the swizzle entries for red and blue, 0 and 2, are taken
            // in swapped places.
            bgra[texel * 4] = channel(texel, channels[2]);
            bgra[texel * 4 + 1] = channel(texel, channels[1]);
            bgra[texel * 4 + 2] = channel(texel, channels[0]);
            bgra[texel * 4 + 3] = channel(texel, channels[3]);
        }
        return bgra;
    }

    TsLogCapture mLog;
    KvSurface mSurface;
    std::unique_ptr<KvGLRenderer> mRenderer;
};

// Follows one surface through its whole life: queued, device texture released, queued again,
// removed. The staging copy is what lets the second upload work.
TEST_F(KvGLStreamingQueueTest, AQueuedSurfaceIsAGLTextureOfItsStagingBytesAndComesBackAfterARelease) {
    FillSurface(mSurface, {0xFF, 0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60, 0x00, 0x70, 0x80, 0x90, 0x01, 0xA0,
                           0xB0, 0xC0});
    KvMaterialState& state = *mRenderer->GetMaterialState();
    ASSERT_NE(state.GetStreamingQueue(), nullptr);
    uint32_t total = 0;
    uint32_t free = 0;
    ASSERT_TRUE(state.GetTextureMemory(&total, &free));
    EXPECT_EQ(total, KvGLStreamingQueue::kDefaultBudget);

    ASSERT_TRUE(state.QueueSurface(&mSurface));
    ASSERT_NE(mSurface.mDeviceTexture, 0u);
    EXPECT_EQ(mSurface.mQueued, 1);
    // Each pixel is turned round from the input order: FF 10 20 30 as alpha, red, green, blue
    // becomes 30 20 10 FF.
    const TextureBytes expected = {0x30, 0x20, 0x10, 0xFF, 0x60, 0x50, 0x40, 0x80,
                                   0x90, 0x80, 0x70, 0x00, 0xC0, 0xB0, 0xA0, 0x01};
    EXPECT_EQ(*mSurface.GetStagingLevel(0), expected) << "blue, green, red, alpha";
    EXPECT_EQ(DeviceBytes(mSurface), expected);
    // The image has given up its pixels by now, so the later upload can take them from nowhere but
    // the staging copy.
    EXPECT_TRUE(mSurface.mImages[0].mPixels.empty());
    EXPECT_EQ(mRenderer->GetTextureMemory(1), 16u);

    // As before a device reset: the textures go, the staging copies stay, and a touch brings
    // the same bytes back.
    ASSERT_TRUE(state.ReleaseDeviceTextures());
    EXPECT_EQ(mSurface.mDeviceTexture, 0u);
    EXPECT_EQ(mRenderer->GetTextureMemory(1), 0u);
    ASSERT_TRUE(state.QueueSurface(&mSurface));
    EXPECT_EQ(DeviceBytes(mSurface), expected);

    // Removal goes further than the release above: the staging texture is gone as well as the
    // device texture.
    ASSERT_TRUE(state.RemoveSurface(&mSurface));
    EXPECT_EQ(mSurface.mDeviceTexture, 0u);
    EXPECT_EQ(mSurface.mStagingTexture, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Uploads have to bind the texture they fill, and a draw that follows relies on its own bindings.
// A texture is bound on two units beforehand so that a change to either of them shows.
TEST_F(KvGLStreamingQueueTest, FillingATextureLeavesTheTexturesTheDrawsBoundWhereTheyWere) {
    FillSurface(mSurface, TextureBytes(16, 0x40));
    KvMaterialState& state = *mRenderer->GetMaterialState();
    GLuint drawn = 0;
    glGenTextures(1, &drawn);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, drawn);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, drawn);
    // Reading a binding means switching to its unit. The helper goes back to unit 0 each time, so
    // the active unit has to be checked before the first call to it.
    const auto bound = [](GLenum unit) {
        glActiveTexture(unit);
        GLint texture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glActiveTexture(GL_TEXTURE0);
        return static_cast<GLuint>(texture);
    };
    // Made and filled, then filled again as a movie's next picture is, between two draws.
    ASSERT_TRUE(state.QueueSurface(&mSurface));
    // The staging bytes are changed in place, which the queue cannot notice by itself.
    // mNeedsUpload tells the next Touch to send them.
    mSurface.GetStagingLevel(0)->assign(16, 0x80);
    mSurface.mNeedsUpload = 1;
    ASSERT_TRUE(state.GetStreamingQueue()->Touch(&mSurface));
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(bound(GL_TEXTURE0), drawn) << "the first stage's texture stays bound";
    EXPECT_EQ(bound(GL_TEXTURE1), drawn);
    // This check comes after the binding checks because DeviceBytes itself leaves nothing bound on
    // unit 0.
    EXPECT_EQ(DeviceBytes(mSurface), TextureBytes(16, 0x80));
    // The context outlives this renderer's test, so both units are emptied and unit 0 is left
    // active before the name is deleted.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &drawn);
    state.RemoveSurface(&mSurface);
}

// The cases build on each other: a partial write is expected to keep the texels left by the case
// before it, so their order cannot change.
TEST_F(KvGLStreamingQueueTest, ASurfaceRewrittenInPartsIsSampledAsItsStagingBytesAfterEachPart) {
    FillSurface(mSurface, TextureBytes(16, 0x10));
    KvMaterialState& state = *mRenderer->GetMaterialState();
    ASSERT_TRUE(state.QueueSurface(&mSurface));
    struct Case {
        const char* mWhat;
        uint32_t mWrittenWidth;
        uint32_t mWrittenHeight;
        TextureBytes mStaged;
        TextureBytes mSampled;
    };
    // All 16 bytes differ, so a swapped channel or a misplaced texel cannot go unseen.
    const TextureBytes distinct = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                   0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    // Every staged byte is changed, 0x01 to 0x81 and so on, although just one texel is declared
    // written. An upload that went past the corner would therefore show.
    TextureBytes corner = distinct;
    for (uint8_t& byte : corner) {
        byte = static_cast<uint8_t>(byte + 0x80);
    }
    TextureBytes cornerSampled = distinct;
    // Four bytes are one texel, so the sampled result is 81 82 83 84 followed by the old bytes
    // from 05 on.
    std::copy_n(corner.begin(), 4, cornerSampled.begin());
    // The top row anew over what the corner case left in the bottom one.
    TextureBytes topRowSampled = cornerSampled;
    // Eight bytes are the two texels of the top row. The bottom row keeps 09 to 10, which it has
    // had since the first case.
    std::fill_n(topRowSampled.begin(), 8, uint8_t{0x22});
    // A written size of 0 by 0 stands for the whole surface, not for nothing, as the last case
    // shows.
    const Case cases[] = {
        {"the whole surface written", 2, 2, distinct, distinct},
        {"only the top left texel written: the rest stays as it went", 1, 1, corner, cornerSampled},
        {"the top row written", 2, 1, TextureBytes(16, 0x22), topRowSampled},
        {"filled again by other means: the whole surface", 0, 0, TextureBytes(16, 0x33),
         TextureBytes(16, 0x33)},
    };
    for (const Case& c : cases) {
        *mSurface.GetStagingLevel(0) = c.mStaged;
        mSurface.mNeedsUpload = 1;
        mSurface.mWrittenWidth = c.mWrittenWidth;
        mSurface.mWrittenHeight = c.mWrittenHeight;
        ASSERT_TRUE(state.GetStreamingQueue()->Touch(&mSurface)) << c.mWhat;
        // The comparison goes through the swizzle, so it holds in whichever channel order the
        // texture keeps its bytes.
        EXPECT_EQ(SampledBytes(mSurface), c.mSampled) << c.mWhat;
        EXPECT_EQ(mSurface.mWrittenWidth, 0u) << c.mWhat << ": the part is forgotten once up";
    }
    // Read without the swizzle this time: after a whole-surface fill the stored bytes themselves
    // are in blue, green, red, alpha order. Equal bytes would hide a channel swap, so this rests
    // on the value having arrived.
    EXPECT_EQ(DeviceBytes(mSurface), TextureBytes(16, 0x33)) << "kept in the surface's layout again";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    state.RemoveSurface(&mSurface);
}

// Compares the compressed blocks GL holds with the staging copy byte for byte, which shows that
// the blocks went up as they were and were not compressed again by the driver.
TEST_F(KvGLStreamingQueueTest, ACompressedSurfaceGoesToGLAsItsBlocks) {
    if (!epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")) {
        GTEST_SKIP() << "the driver has no DXT textures";
    }
    TextureBytes argb;
    for (int i = 0; i < 4; ++i) {
        argb.insert(argb.end(), {0x80, 0x00, 0xFF, 0x00});
    }
    FillSurface(mSurface, argb);
    // The image asks for compression, and the alpha blend flag asks for a format with more than
    // one bit of alpha.
    mSurface.mImages[0].mProperties.mCompress = 1;
    mSurface.mAlphaBlend = 1;
    ASSERT_TRUE(mRenderer->GetMaterialState()->QueueSurface(&mSurface));
    EXPECT_EQ(mSurface.mFormat, kKvSurfaceFormat_DXT3) << "GL has no DXT2 or DXT4";
    EXPECT_EQ(mSurface.mMemorySize, 4u) << "a byte a pixel, recomputed for the block format";
    // DXT3 stores blocks of 4 x 4 texels in 16 bytes. A 2 x 2 level still fills one whole block,
    // so the read needs 16 bytes although mMemorySize counts 4.
    TextureBytes blocks(16, 0);
    glBindTexture(GL_TEXTURE_2D, mSurface.mDeviceTexture);
    glGetCompressedTexImage(GL_TEXTURE_2D, 0, blocks.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(blocks, *mSurface.GetStagingLevel(0));
    // With the renderer's switch off, the same request from an image is passed over and the
    // surface keeps its 32-bit format.
    mRenderer->mCompressTextures = 0;
    KvSurface plain;
    FillSurface(plain, argb);
    plain.mImages[0].mProperties.mCompress = 1;
    ASSERT_TRUE(mRenderer->GetMaterialState()->QueueSurface(&plain));
    EXPECT_EQ(plain.mFormat, kKvSurfaceFormat_A8R8G8B8) << "the switch is off";
    // The local surface is taken out of the queue before it goes out of scope, as the queue's
    // lists refer to surfaces by pointer.
    mRenderer->GetMaterialState()->RemoveSurface(&plain);
}

// A surface of indices without palette entries has no colours to expand to. Queueing has to fail
// without leaving a texture, a queued mark or a charge against the budget.
TEST_F(KvGLStreamingQueueTest, ASurfaceGLCannotHoldIsNotMadeResident) {
    KvImage& image = mSurface.mImages[0];
    image.mWidth = 2;
    image.mHeight = 2;
    image.mPalettised = 1;
    image.mIndexBits = 8;
    // The format describes palette entries, but no entries are given, and that is the condition
    // being tested.
    image.SetPixelFormat(8, 8, 8, 8);
    image.mPixels = {1, 2, 3, 4};
    mSurface.mWidth = 2;
    mSurface.mHeight = 2;
    mSurface.mFormat = kKvSurfaceFormat_P8;
    KvMaterialState& state = *mRenderer->GetMaterialState();
    EXPECT_FALSE(state.QueueSurface(&mSurface)) << "palettes come with the texture manager";
    EXPECT_EQ(mSurface.mDeviceTexture, 0u);
    EXPECT_EQ(mSurface.mQueued, 0);
    uint32_t total = 0;
    uint32_t free = 0;
    state.GetTextureMemory(&total, &free);
    // Free equal to total means that the failed attempt took nothing.
    EXPECT_EQ(free, total);
}

} // namespace

namespace {

// GL gets expanded 32-bit texels, not indices. The test checks the expansion, the later reading of
// a colour through the palette, and the return of the palette on removal.
TEST_F(KvGLStreamingQueueTest, IndicesGoUpThroughTheSurfacesOwnPalette) {
    // A1R5G5B5 words: opaque red, opaque green, transparent blue.
    FillIndexedSurface(mSurface, 2, {0x00, 0xFC, 0xE0, 0x83, 0x1F, 0x00}, {0, 1, 2, 0});
    KvMaterialState& state = *mRenderer->GetMaterialState();
    ASSERT_TRUE(state.QueueSurface(&mSurface)) << mLog.Text();
    ASSERT_NE(mSurface.mPalette, nullptr);
    EXPECT_EQ(mSurface.mPalette->mOwner, mRenderer->GetTextureMgr());
    // Bytes blue, green, red, alpha.
    EXPECT_EQ(DeviceBytes(mSurface),
              (TextureBytes{0, 0, 248, 255, 0, 248, 0, 255, 248, 0, 0, 0, 0, 0, 248, 255}));
    KvColor color;
    // Pixel (1, 0) has index 1, the green entry. Five bits of 31 become 31 * 8 = 248 and not 255,
    // in the texels as well as here.
    mSurface.GetPixelColor(1, 0, color);
    EXPECT_FLOAT_EQ(color.g, 248.0f * kKvByteToFloat)
        << "read through the device palette once the image is freed";
    state.RemoveSurface(&mSurface);
    EXPECT_EQ(mSurface.mPalette, nullptr);
    EXPECT_EQ(mRenderer->GetTextureMgr()->GetPaletteCount(), 0u) << "given back with the staging copy";
}

} // namespace

namespace {

// Covers the harder loss, where the context itself is destroyed and not just the textures. Both a
// plain and a palettised surface have to come back with the bytes they had.
TEST_F(KvGLStreamingQueueTest, AfterAResetInANewContextTheStagingCopyUploadsTheSameBytesAgain) {
    // A renderer with a context of its own, which a reset may destroy.
    KvGLRenderer own(16, 16);
    ASSERT_TRUE(own.Create(nullptr, KvGLRenderer::kOffscreen)) << mLog.Text();
    gKvRenderer = &own;
    FillSurface(mSurface, {0xFF, 0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60, 0x00, 0x70, 0x80, 0x90, 0x01, 0xA0,
                           0xB0, 0xC0});
    ASSERT_TRUE(own.GetMaterialState()->QueueSurface(&mSurface));
    const TextureBytes before = DeviceBytes(mSurface);
    GLuint stray = 0;
    glGenTextures(1, &stray);
    // A generated name becomes a texture only when it is first bound, so without this bind
    // glIsTexture would be false even before the reset.
    glBindTexture(GL_TEXTURE_2D, stray);
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(glIsTexture(stray));

    // A palettised surface beside it: its palette is sent again and its next upload expands it.
    KvSurface indexed;
    FillIndexedSurface(indexed, 4, {0xFF, 0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60}, {0, 1, 1, 0});
    ASSERT_TRUE(own.GetMaterialState()->QueueSurface(&indexed)) << mLog.Text();
    const TextureBytes indexedBefore = DeviceBytes(indexed);
    auto* palette = dynamic_cast<KvGLPalette*>(indexed.mPalette);
    ASSERT_NE(palette, nullptr);
    // Taken after the first upload, so that what the reset sends shows as exactly one more.
    const uint32_t sent = palette->mApplyCount;

    ASSERT_TRUE(own.ResetDevice()) << mLog.Text();
    EXPECT_EQ(palette->mApplyCount, sent + 1) << "the live palettes go to the new device";
    ASSERT_TRUE(own.GetMaterialState()->QueueSurface(&indexed));
    EXPECT_EQ(DeviceBytes(indexed), indexedBefore);
    EXPECT_EQ(indexedBefore, (TextureBytes{0x30, 0x20, 0x10, 0xFF, 0x60, 0x50, 0x40, 0x80, 0x60, 0x50, 0x40,
                                           0x80, 0x30, 0x20, 0x10, 0xFF}));
    own.GetMaterialState()->RemoveSurface(&indexed);
    // Asked before mSurface is queued again, because a new context numbers its textures afresh and
    // could give the same number out once more.
    EXPECT_FALSE(glIsTexture(stray)) << "the old context went with everything in it";
    EXPECT_EQ(mSurface.mDeviceTexture, 0u);
    EXPECT_EQ(mSurface.mQueued, 0);
    // The reset clears the device texture and the queued mark but not the staging bytes, so
    // queueing again needs no file or image.
    ASSERT_NE(mSurface.GetStagingLevel(0), nullptr) << "the staging copy outlives the context";
    ASSERT_TRUE(own.GetMaterialState()->QueueSurface(&mSurface));
    EXPECT_EQ(DeviceBytes(mSurface), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The surface leaves the queue while its renderer still lives. After that the global goes back
    // to the fixture's renderer and the shared context is made current, since the fixture's own
    // clean-up runs in it.
    own.GetMaterialState()->RemoveSurface(&mSurface);
    own.Destroy();
    gKvRenderer = mRenderer.get();
    std::string error;
    TsSharedGLContext(&error)->MakeCurrent();
}

} // namespace

namespace {

// A render target has two textures, one behind the framebuffer that is drawn into and one that
// draws sample. Touch copies the first to the second when mNeedsUpload is set.
TEST_F(KvGLStreamingQueueTest, ARenderTargetIsDrawnIntoOnTheDeviceAndCopiedToTheTextureTheDrawsSample) {
    KvTextureMgr& textures = *mRenderer->GetTextureMgr();
    KvSurface* target = textures.MakeRenderTarget(2, 2, 1);
    ASSERT_NE(target, nullptr);
    KvMaterialState& state = *mRenderer->GetMaterialState();
    ASSERT_TRUE(state.QueueSurface(target)) << mLog.Text();
    ASSERT_NE(target->mTargetFramebuffer, 0u);
    ASSERT_NE(target->mDeviceTexture, 0u);
    EXPECT_NE(target->mTargetTexture, target->mDeviceTexture);

    // Clears the target to one colour in place of a real draw and puts the previous framebuffer
    // back before the copy. The assertion inside returns from the lambda alone, not from the test.
    const auto drawInto = [&](float red, float green, float blue, float alpha) {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_FRAMEBUFFER, target->mTargetFramebuffer);
        glClearColor(red, green, blue, alpha);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
        // As a draw that samples it touches it.
        target->mNeedsUpload = 1;
        ASSERT_TRUE(state.GetStreamingQueue()->Touch(target));
    };
    drawInto(1.0f, 0.0f, 0.0f, 1.0f);
    TextureBytes red;
    for (int i = 0; i < 4; ++i) {
        red.insert(red.end(), {0x00, 0x00, 0xFF, 0xFF});
    }
    EXPECT_EQ(DeviceBytes(*target), red) << "blue, green, red, alpha";
    // The second colour differs from red in red, blue and alpha, so a copy left over from the
    // first draw cannot pass.
    drawInto(0.0f, 0.0f, 1.0f, 0.0f);
    TextureBytes blue;
    for (int i = 0; i < 4; ++i) {
        blue.insert(blue.end(), {0xFF, 0x00, 0x00, 0x00});
    }
    EXPECT_EQ(DeviceBytes(*target), blue) << "each draw is copied again";

    // A reset takes the target's device-side staging with the context; queueing makes it again.
    KvGLRenderer own(16, 16);
    ASSERT_TRUE(own.Create(nullptr, KvGLRenderer::kOffscreen));
    gKvRenderer = &own;
    KvSurface* ownTarget = own.GetTextureMgr()->MakeRenderTarget(2, 2, 1);
    ASSERT_TRUE(own.GetMaterialState()->QueueSurface(ownTarget));
    ASSERT_TRUE(own.ResetDevice());
    // Framebuffer and staging texture both read 0 after the reset, so no name from the old context
    // is left for the new one to misuse.
    EXPECT_EQ(ownTarget->mTargetFramebuffer, 0u);
    EXPECT_EQ(ownTarget->mStagingTexture, 0u);
    ASSERT_TRUE(own.GetMaterialState()->QueueSurface(ownTarget));
    EXPECT_NE(ownTarget->mTargetFramebuffer, 0u);
    // The name is asked of the new context, which knows it only if the framebuffer was made there.
    EXPECT_TRUE(glIsFramebuffer(ownTarget->mTargetFramebuffer));
    own.GetMaterialState()->RemoveSurface(ownTarget);
    // MakeRenderTarget hands the surface to its caller, so the test deletes it, after it has left
    // the queue and while its renderer still exists.
    delete ownTarget;
    own.Destroy();
    gKvRenderer = mRenderer.get();
    std::string error;
    TsSharedGLContext(&error)->MakeCurrent();

    state.RemoveSurface(target);
    EXPECT_EQ(target->mTargetFramebuffer, 0u);
    EXPECT_EQ(target->mStagingTexture, 0u);
    delete target;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace

namespace {

// The GL queue's own steps, each on its edge, against a budget of 65535 bytes: a step that fails
// leaves the budget, the renderer's counter and the lists as they were.
TEST_F(KvGLStreamingQueueTest, EachResidencyStepFailsOnItsEdgeAndChangesNothing) {
    // This queue is separate from the material state's own, so its steps can be called one at a
    // time. Its budget is one byte short of the big surface, 128 * 128 * 4 = 65536.
    KvGLStreamingQueue queue(65535);
    // Sizes and byte counts are set by hand and no pixels are given. A cube gets six images, one
    // for each face.
    auto surface = [](uint32_t side, uint32_t bytes, bool cube) {
        auto made = std::make_unique<KvSurface>();
        made->mWidth = side;
        made->mHeight = side;
        made->mFormat = kKvSurfaceFormat_A8R8G8B8;
        made->mMemorySize = bytes;
        made->mPerformanceType = 1;
        made->mCubeMap = cube ? 1 : 0;
        if (cube) {
            made->mImages.resize(6);
        }
        return made;
    };
    auto big = surface(128, 65536, false);
    auto flat = surface(2, 16, false);
    auto cube = surface(2, 16, true);
    auto asking = surface(2, 16, true);
    for (KvSurface* s : {big.get(), flat.get(), cube.get(), asking.get()}) {
        ASSERT_TRUE(queue.LoadStaging(s));
        // The steps are called directly here, so the category that picks a surface's list is
        // filled in by the test.
        s->mCategory = s->GetTextureCategory();
    }
    ASSERT_TRUE(queue.Touch(flat.get()));
    // Both figures are taken once flat is resident, so its own cost is already in them and any
    // later difference comes from a step under test.
    const uint32_t freeBefore = queue.mFreeMemory;
    const uint32_t counterBefore = mRenderer->GetTextureMemory(1);

    struct Case {
        const char* mWhat;
        std::function<bool()> mStep;
        bool mResult;
    };
    // Releasing a surface that has no device texture counts as success. The other three steps must
    // refuse, and flat, the sole resident surface, is no donor for a cube.
    const Case cases[] = {
        {"65536 bytes with 65535 free", [&] { return queue.AllocateDeviceTexture(big.get()); }, false},
        {"evicting a surface that is not resident", [&] { return queue.ReleaseDeviceTexture(big.get()); },
         true},
        {"a second staging copy", [&] { return queue.LoadStaging(flat.get()); }, false},
        {"a donor with another cube flag", [&] { return queue.FindReusable(asking.get()) != nullptr; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        EXPECT_EQ(c.mStep(), c.mResult);
        EXPECT_EQ(queue.mFreeMemory, freeBefore);
        EXPECT_EQ(mRenderer->GetTextureMemory(1), counterBefore);
        EXPECT_EQ(queue.GetMostRecent(flat->mCategory), flat.get());
        EXPECT_EQ(big->mDeviceTexture, 0u);
    }
    // A resident cube of the same class is a donor.
    ASSERT_TRUE(queue.Touch(cube.get()));
    EXPECT_EQ(queue.FindReusable(asking.get()), cube.get());
    // The queue is declared before the surfaces and so outlives them; they are removed while the
    // pointers it holds are still good.
    for (KvSurface* s : {big.get(), flat.get(), cube.get(), asking.get()}) {
        queue.Remove(s);
    }
}

} // namespace
