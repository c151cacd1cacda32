#include "render/device/gl_renderer.h"

#include <epoxy/gl.h>

#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "platform/graphics/gl_context.h"
#include "platform/window/window.h"
#include "render/device/gl_draw_device.h"
#include "render/device/gl_draw_queue.h"
#include "render/device/gl_palette.h"
#include "render/device/gl_streaming_queue.h"
#include "render/device/gl_texture_mgr.h"
#include "render/models/model_cache.h"
#include "render/renderer/material_state.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"

namespace {

uint32_t gTextureBudget = KvGLStreamingQueue::kDefaultBudget;

} // namespace

void KvGLRenderer::SetTextureBudget(uint32_t bytes) {
    gTextureBudget = bytes;
}

uint32_t KvGLRenderer::GetTextureBudget() {
    return gTextureBudget;
}

KvGLRenderer::KvGLRenderer(uint32_t width, uint32_t height, PlatGLContext* context)
    : mWidth(width), mHeight(height), mBorrowedContext(context) {}

KvGLRenderer::~KvGLRenderer() {
    Destroy();
}

bool KvGLRenderer::Create(PlatWindow* window, uint32_t deviceFlags) {
    Destroy();
    mOffscreen = (deviceFlags & kOffscreen) != 0;
    std::string error;
    if (mOffscreen && mBorrowedContext) {
        mContext = mBorrowedContext;
        mContext->MakeCurrent();
    } else {
        mOwnContext = mOffscreen ? PlatGLContext::CreateOffscreen(&error)
                                 : PlatGLContext::CreateWindowed(window ? window->GetTitle().c_str() : "",
                                                                 static_cast<int32_t>(mWidth),
                                                                 static_cast<int32_t>(mHeight), &error);
        mContext = mOwnContext.get();
    }
    if (!mContext) {
        KvLog("KvGLRenderer::Create: no OpenGL context: ", error);
        return false;
    }
    if (!MakeFrame()) {
        Destroy();
        return false;
    }
    KvLog("KvGLRenderer::Create: ", mContext->GetRendererName(), ", OpenGL ", mContext->GetVersionText());
    if (!MakeDeviceParts()) {
        Destroy();
        return false;
    }
    SetTextureMgr(std::make_unique<KvGLTextureMgr>());
    LogSurfaceFormats();
    return true;
}

bool KvGLRenderer::MakeFrame() {
    if (mOffscreen) {
        GLuint ids[2] = {};
        glGenFramebuffers(1, ids);
        mFramebuffer = ids[0];
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glGenRenderbuffers(2, ids);
        mColorBuffer = ids[0];
        mDepthBuffer = ids[1];
        const auto width = static_cast<GLsizei>(mWidth);
        const auto height = static_cast<GLsizei>(mHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, mColorBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColorBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, mDepthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mDepthBuffer);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            KvLog("KvGLRenderer::Create: the off-screen frame of ", mWidth, " x ", mHeight,
                  " is not complete");
            return false;
        }
    }
    glViewport(0, 0, static_cast<GLsizei>(mWidth), static_cast<GLsizei>(mHeight));
    return true;
}

std::unique_ptr<KvGLDrawDevice> KvGLRenderer::MakeDrawDevice(uint32_t frameHeight) {
    return std::make_unique<KvGLDrawDevice>(frameHeight);
}

bool KvGLRenderer::MakeDeviceParts() {
    mDrawDevice = MakeDrawDevice(mHeight);
    if (!mDrawDevice->IsReady()) {
        return false;
    }
    mDevice = std::make_unique<KvGLDevice>();
    gIKvTextureDevice = mDevice.get();
    auto drawQueue = std::make_unique<KvGLDrawQueue>(mDrawDevice.get(), GetViewState());
    drawQueue->SetStreamingQueue(std::make_unique<KvGLStreamingQueue>(gTextureBudget));
    SetDeviceParts(mDrawDevice.get(), std::make_unique<KvGLStateApplier>(mDrawDevice.get()),
                   std::move(drawQueue), std::make_unique<KvGLFogState>(mDrawDevice.get()));
    return true;
}

void KvGLRenderer::ReleaseFrame() {
    if (mContext && mFramebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const GLuint buffers[2] = {mColorBuffer, mDepthBuffer};
        glDeleteRenderbuffers(2, buffers);
        const GLuint framebuffer = mFramebuffer;
        glDeleteFramebuffers(1, &framebuffer);
    }
    mFramebuffer = 0;
    mColorBuffer = 0;
    mDepthBuffer = 0;
}

bool KvGLRenderer::ResetDevice() {
    if (!mContext || !GetMaterialState()) {
        return false;
    }
    mContext->MakeCurrent();
    // The surfaces keep their staging copies and the texture manager its names; only what lives in
    // the context goes.
    GetMaterialState()->ReleaseDeviceTextures();
    // The new material state takes over the bias the options gave the old one.
    const float mipLodBias = GetMaterialState()->mMipLodBias;
    ReleaseDeviceParts();
    mDrawDevice.reset();
    ReleaseFrame();
    std::string error;
    // A borrowed context is not ours to destroy: its objects are made again inside it.
    if (mOwnContext && !mOwnContext->Recreate(&error)) {
        KvLog("KvGLRenderer::ResetDevice: no new OpenGL context: ", error);
        Destroy();
        return false;
    }
    if (!MakeFrame() || !MakeDeviceParts()) {
        KvLog("KvGLRenderer::ResetDevice: the device could not be made again");
        Destroy();
        return false;
    }
    GetMaterialState()->SetMipLodBias(mipLodBias);
    KvGLPalette::ReapplyAll();
    return true;
}

void KvGLRenderer::Destroy() {
    if (mDevice && gIKvTextureDevice == mDevice.get()) {
        gIKvTextureDevice = &KvDefaultTextureDevice::Instance();
    }
    mDevice.reset();
    // The device parts give their GL objects back in the context that made them.
    if (mContext) {
        mContext->MakeCurrent();
    }
    // Models hold their materials' texture layers on the surfaces: they go before the surfaces.
    if (GetModelCache()) {
        GetModelCache()->DestroyAllModels();
    }
    // The device textures go back while their context is current.
    if (GetTextureMgr()) {
        GetTextureMgr()->DestroyAllSurfaces();
        SetTextureMgr(nullptr);
    }
    if (GetMaterialState()) {
        GetMaterialState()->RemoveAllSurfaces();
    }
    ReleaseDeviceParts();
    mDrawDevice.reset();
    ReleaseFrame();
    mContext = nullptr;
    mOwnContext.reset();
}

bool KvGLRenderer::Clear(uint32_t /*ignored*/) {
    if (!mContext) {
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    GLbitfield mask = GL_DEPTH_BUFFER_BIT;
    if (mClearColorTarget) {
        const auto channel = [this](int shift) {
            return static_cast<float>((mClearColor >> shift) & 0xFF) / 255.0f;
        };
        glClearColor(channel(16), channel(8), channel(0), channel(24));
        mask |= GL_COLOR_BUFFER_BIT;
    }
    glClear(mask);
    return true;
}

bool KvGLRenderer::EndFrame(KvCamera* camera, bool present) {
    KvRenderer::EndFrame(camera, present);
    if (mContext) {
        mContext->SwapBuffers();
    }
    return true;
}

uint32_t KvGLRenderer::ReadPixel(uint32_t x, uint32_t y) const {
    if (!mContext || !mFramebuffer || x >= mWidth || y >= mHeight) {
        return 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    uint8_t rgba[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom.
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(mHeight - 1 - y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba);
    return (uint32_t{rgba[3]} << 24) | (uint32_t{rgba[0]} << 16) | (uint32_t{rgba[1]} << 8) | rgba[2];
}
