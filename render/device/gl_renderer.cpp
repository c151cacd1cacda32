/*
 * Draws the game into an off-screen framebuffer and shows it with a blit, to the window or to a
 * second framebuffer when the context has none. Create chooses a context and a display query,
 * lists the adapters, makes the frame and then the device parts; Destroy takes them down so that
 * users go before what they point to. Reset rebuilds frame and parts from the back-buffer and
 * depth fields, so SetMode and HandleWindowMessage write those fields first and restore them when
 * it fails. The GL calls act on the current context.
 */
#include "render/device/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "platform/graphics/gl_context.h"
#include "platform/window/window.h"
#include "render/camera/camera.h"
#include "render/device/gl_draw_device.h"
#include "render/device/gl_draw_queue.h"
#include "render/device/gl_palette.h"
#include "render/device/gl_streaming_queue.h"
#include "render/device/gl_texture_mgr.h"
#include "render/models/model_cache.h"
#include "render/objects/color_mesh.h"
#include "render/objects/device_binding.h"
#include "render/renderer/flat_draw_host.h"
#include "render/renderer/material_state.h"
#include "render/renderer/texture_mgr.h"
#include "render/renderer/view_state.h"
#include "render/surfaces/surface.h"

namespace {

// Shared by all renderers and read when MakeDeviceParts builds the streaming queue, so a new value
// takes effect at the next Create or reset.
uint32_t gTextureBudget = KvGLStreamingQueue::kDefaultBudget;

// Mode order: by format rank among the five back-buffer formats, then width, then height.
int32_t ModeFormatRank(uint32_t format) {
    switch (format) {
    case kKvFormatA1R5G5B5:
        return 0;
    case kKvFormatX1R5G5B5:
        return 1;
    case kKvFormatR5G6B5:
        return 2;
    case kKvFormatA8R8G8B8:
        return 3;
    case kKvFormatX8R8G8B8:
        return 4;
    default:
        return -1;
    }
}

bool ModeBefore(const KvDisplayModeDesc& a, const KvDisplayModeDesc& b) {
    if (a.mFormat != b.mFormat && ModeFormatRank(a.mFormat) >= 0 && ModeFormatRank(b.mFormat) >= 0) {
        return ModeFormatRank(a.mFormat) < ModeFormatRank(b.mFormat);
    }
    // Within one format 640 x 480 comes before 800 x 600, and 1280 x 720 before 1280 x 1024.
    if (a.mWidth != b.mWidth) {
        return a.mWidth < b.mWidth;
    }
    return a.mHeight < b.mHeight;
}

bool IsDeviceFormat32(uint32_t format) {
    return format == kKvFormatA8R8G8B8 || format == kKvFormatX8R8G8B8;
}

const char* BackBufferFormatName(uint32_t format) {
    switch (format) {
    case kKvFormatA8R8G8B8:
        return "A8R8G8B8";
    case kKvFormatX8R8G8B8:
        return "X8R8G8B8";
    case kKvFormatR5G6B5:
        return "R5G6B5";
    case kKvFormatX1R5G5B5:
        return "X1R5G5B5";
    case kKvFormatA1R5G5B5:
        return "A1R5G5B5";
    default:
        return "INVALID";
    }
}

// X1R5G5B5 shares the storage of A1R5G5B5, and a format not named here gets eight bits per
// channel.
GLenum BackBufferStorage(uint32_t format) {
    switch (format) {
    case kKvFormatR5G6B5:
        return GL_RGB565;
    case kKvFormatX1R5G5B5:
    case kKvFormatA1R5G5B5:
        return GL_RGB5_A1;
    default:
        return GL_RGBA8;
    }
}

// Storage and attachment point must agree: a format with stencil bits goes to the combined
// attachment, the others to depth alone. D24X4S4 gets eight stencil bits, and an unlisted format
// falls back to 16-bit depth.
GLenum DepthBufferStorage(uint32_t format, GLenum* attachment) {
    *attachment = GL_DEPTH_ATTACHMENT;
    switch (format) {
    case kKvFormatD32:
        return GL_DEPTH_COMPONENT32F;
    case kKvFormatD24S8:
    case kKvFormatD24X4S4:
        *attachment = GL_DEPTH_STENCIL_ATTACHMENT;
        return GL_DEPTH24_STENCIL8;
    case kKvFormatD24X8:
        return GL_DEPTH_COMPONENT24;
    default:
        return GL_DEPTH_COMPONENT16;
    }
}

// Capacity counts the terminator and must be at least 1. Text that does not fit is cut: with a
// capacity of 8 at most 7 units are kept, and the terminator is written in every case. A null
// addition leaves the text as it is.
void AppendDeviceText(char16_t* text, uint32_t capacity, const char* more) {
    uint32_t at = 0;
    while (at < capacity - 1 && text[at] != 0) {
        ++at;
    }
    for (; more && *more && at < capacity - 1; ++more, ++at) {
        // Going through unsigned char keeps a byte above 127 in the range 0x80 to 0xFF instead of
        // sign-extending it to 0xFF80 and up.
        text[at] = static_cast<char16_t>(static_cast<unsigned char>(*more));
    }
    text[at] = 0;
}

// Keeps the low byte of each unit, which gives back the bytes that AppendDeviceText widened. A
// null text gives an empty string.
std::string NarrowDeviceText(const char16_t* text, size_t maxBytes) {
    std::string out;
    for (; text && *text && out.size() < maxBytes; ++text) {
        out.push_back(static_cast<char>(*text & 0xFF));
    }
    return out;
}

} // namespace

void KvGLRenderer::SetTextureBudget(uint32_t bytes) {
    gTextureBudget = bytes;
}

uint32_t KvGLRenderer::GetTextureBudget() {
    return gTextureBudget;
}

// Makes no GL call; the context is chosen in Create, and the borrowed one is used only when the
// off-screen flag is set.
KvGLRenderer::KvGLRenderer(uint32_t width, uint32_t height, PlatGLContext* context)
    : mWidth(width), mHeight(height), mBorrowedContext(context),
      mAdapters(std::make_unique<KvGLAdapterInfo[]>(kMaxAdapters)) {}

// Create runs Destroy too, and Destroy does not touch the text font, so the font is released here.
KvGLRenderer::~KvGLRenderer() {
    Destroy();
    mTextFont.reset();
}

// An injected query wins over the renderer's own. Without one the result is null before Create and
// after Destroy, which is why CheckDepthFormat and SupportsGamma test it.
IKvDisplayQuery* KvGLRenderer::Query() const {
    return mInjectedQuery ? mInjectedQuery : mOwnQuery.get();
}

bool KvGLRenderer::Create(PlatWindow* window, uint32_t deviceFlags) {
    // A second Create starts from nothing, so the steps below need not release an earlier device.
    Destroy();
    mCreateFlags = deviceFlags;
    mOffscreen = (deviceFlags & kOffscreen) != 0;
    // An off-screen renderer also counts as windowed unless the full-screen flag is given, so it
    // takes the size passed to the constructor.
    mWindowed = (deviceFlags & kFullScreen) ? 0 : 1;
    mOverdrawView = (deviceFlags & kOverdrawView) ? 1 : 0;
    std::string error;
    if (mOffscreen && mBorrowedContext) {
        mContext = mBorrowedContext;
        mContext->MakeCurrent();
    } else if (mOffscreen) {
        mOwnContext = PlatGLContext::CreateOffscreen(&error);
        mContext = mOwnContext.get();
    } else if (window) {
        mOwnContext = PlatGLContext::CreateInWindow(*window, &error);
        mContext = mOwnContext.get();
    } else {
        error = "there is no window to draw in";
    }
    if (!mContext) {
        KvLog("KvGLRenderer::Create: no OpenGL context: ", error);
        return false;
    }
    if (!mInjectedQuery) {
        // The temporary query only counts the displays. With none, or off-screen, a query made
        // from the renderer's own size stands in, so the adapter scan below works the same way.
        if (!mOffscreen && KvSDLDisplayQuery().GetDisplayCount() > 0) {
            mOwnQuery = std::make_unique<KvSDLDisplayQuery>();
        } else {
            mOwnQuery = std::make_unique<KvOffscreenDisplayQuery>(mWidth, mHeight);
        }
    }
    // The adapter list comes first because InitDevice reads the chosen adapter's modes. A failure
    // in either step can leave GL names and a context behind, which Destroy collects.
    if (!EnumerateAdapters() || !InitDevice()) {
        Destroy();
        return false;
    }
    KvLog("KvGLRenderer::Create: ", mContext->GetRendererName(), ", OpenGL ", mContext->GetVersionText());
    if (!MakeDeviceParts()) {
        Destroy();
        return false;
    }
    // The texture manager is made here and not in MakeDeviceParts, because a reset runs that
    // function again and must keep the manager with its surfaces.
    SetTextureMgr(std::make_unique<KvGLTextureMgr>());
    LogSurfaceFormats();
    BindDevice();
    mActive = 1;
    if (mContext->HasWindow()) {
        mContext->SetMinimumWindowSize(100, 100);
    }
    return true;
}

bool KvGLRenderer::EnumerateAdapters() {
    IKvDisplayQuery* query = Query();
    mAdapterCount = 0;
    const uint32_t displays = query->GetDisplayCount();
    for (uint32_t ordinal = 0; ordinal < displays && mAdapterCount < kMaxAdapters; ++ordinal) {
        // The slot is filled before the display is accepted. The count moves on only when a usable
        // mode was found, so the next display overwrites the slot of a refused one.
        KvGLAdapterInfo& adapter = mAdapters[mAdapterCount];
        adapter = KvGLAdapterInfo();
        adapter.mOrdinal = ordinal;
        adapter.mDescription = query->GetDisplayName(ordinal);
        KvDisplayModeDesc desktop;
        if (!query->GetDesktopMode(ordinal, &desktop)) {
            continue;
        }
        std::vector<KvDisplayModeDesc> scanned;
        for (KvDisplayModeDesc mode : query->GetModes(ordinal)) {
            if (mode.mWidth < 640 || mode.mHeight < 480) {
                continue;
            }
            // With the refresh rate dropped, modes that differ only in it become equal: 800 x 600
            // at 60 and at 75 Hz in one format is kept once.
            mode.mRefresh = 0;
            bool seen = false;
            for (const KvDisplayModeDesc& other : scanned) {
                seen = seen || (other.mWidth == mode.mWidth && other.mHeight == mode.mHeight &&
                                other.mFormat == mode.mFormat);
            }
            if (!seen) {
                scanned.push_back(mode);
            }
        }
        // Sorting comes before the copy because mode indices refer to this order, and because the
        // kMaxModes limit cuts off the end of it.
        std::sort(scanned.begin(), scanned.end(), ModeBefore);
        adapter.mHardwareTransform = query->HasHardwareTransform(ordinal);
        const uint32_t processing =
            adapter.mHardwareTransform ? kHardwareVertexProcessing : kSoftwareVertexProcessing;
        for (const KvDisplayModeDesc& mode : scanned) {
            if (adapter.mModeCount >= KvGLAdapterInfo::kMaxModes) {
                break;
            }
            if (query->IsFormatUsable(ordinal, mode.mFormat)) {
                adapter.mModes[adapter.mModeCount++] = {mode.mWidth, mode.mHeight, mode.mFormat, processing};
            }
        }
        for (uint32_t i = 0; i < adapter.mModeCount; ++i) {
            const KvGLModeInfo& mode = adapter.mModes[i];
            // A 16-bit 640 x 480 mode ends the search at once; otherwise the last 640 x 480 mode
            // in the list stays the default. With R5G6B5 and X8R8G8B8 both offered at that size,
            // R5G6B5 sorts first and wins.
            if (mode.mWidth == 640 && mode.mHeight == 480) {
                adapter.mDefaultMode = i;
                if (KvIs16BitFormat(mode.mFormat)) {
                    break;
                }
            }
        }
        // The desktop format is the one tested because a windowed back buffer takes that format in
        // InitDevice.
        adapter.mCanRenderWindowed =
            query->IsFormatUsable(ordinal, desktop.mFormat) && query->CanRenderWindowed(ordinal) ? 1 : 0;
        if (adapter.mModeCount > 0) {
            ++mAdapterCount;
        }
    }
    // The first adapter that can draw in a window is taken, and this holds for full screen as
    // well. Having modes alone is not enough.
    for (uint32_t i = 0; i < mAdapterCount; ++i) {
        if (mAdapters[i].mCanRenderWindowed) {
            mCurrentAdapter = i;
            return true;
        }
    }
    KvLog("KvGLRenderer::Create: no display can be drawn on (", mAdapterCount, " with usable modes)");
    return false;
}

bool KvGLRenderer::InitDevice() {
    const KvGLAdapterInfo& adapter = mAdapters[mCurrentAdapter];
    const KvGLModeInfo& defaultMode = adapter.mModes[adapter.mDefaultMode];
    if (!Query()->GetDesktopMode(adapter.mOrdinal, &mDesktopMode)) {
        KvLog("KvGLRenderer::Create: the display mode of display ", adapter.mOrdinal, " cannot be read");
        return false;
    }
    // A windowed frame has the constructor's size and the desktop's format. Full screen starts at
    // 640 x 480 in the default mode's format, whatever size was passed, until SetMode changes it.
    if (mWindowed) {
        mBackBufferWidth = mWidth;
        mBackBufferHeight = mHeight;
        mBackBufferFormat = mDesktopMode.mFormat;
        mVSync = false;
    } else {
        mBackBufferWidth = 640;
        mBackBufferHeight = 480;
        mBackBufferFormat = defaultMode.mFormat;
        mVSync = true;
    }
    mDepthFormat = mAutoDepthDefault ? mDefaultDepthFormat : kKvFormatD16;
    // The overdraw view is kept only on an X8R8G8B8 back buffer, where it forces a depth format
    // with eight stencil bits. Any other format switches it off, and it stays off for later modes.
    if (mBackBufferFormat == kKvFormatX8R8G8B8) {
        if (mOverdrawView) {
            mDepthFormat = kKvFormatD24S8;
        }
    } else {
        mOverdrawView = 0;
    }
    if (!MakeFrame()) {
        return false;
    }
    SetColorClassFromFormat();
    // The text is emptied first because the appends start at its terminator. The result reads like
    // "HAL (hw vp): " followed by the renderer name, cut at kDeviceTextUnits.
    mDeviceText[0] = 0;
    AppendDeviceText(mDeviceText, kDeviceTextUnits, "HAL");
    AppendDeviceText(mDeviceText, kDeviceTextUnits,
                     defaultMode.mVertexProcessing == kHardwareVertexProcessing ? " (hw vp)" : " (sw vp)");
    AppendDeviceText(mDeviceText, kDeviceTextUnits, ": ");
    AppendDeviceText(mDeviceText, kDeviceTextUnits, mContext->GetRendererName().c_str());
    KvLog(NarrowDeviceText(mDeviceText, 511), " ", BackBufferFormatName(mBackBufferFormat));
    return true;
}

// Class 1 is a 32-bit back buffer and class 2 a 16-bit one; a format that is neither leaves the
// class as it was.
void KvGLRenderer::SetColorClassFromFormat() {
    if (IsDeviceFormat32(mBackBufferFormat)) {
        mColorClass = 1;
    } else if (KvIs16BitFormat(mBackBufferFormat)) {
        mColorClass = 2;
    }
}

// Overwrites the stored GL names, so an earlier frame must have gone through ReleaseFrame. On
// failure the names stay in their fields, and the caller releases them through Destroy or
// ReleaseFrame.
bool KvGLRenderer::MakeFrame() {
    const auto width = static_cast<GLsizei>(mBackBufferWidth);
    const auto height = static_cast<GLsizei>(mBackBufferHeight);
    GLuint ids[2] = {};
    glGenFramebuffers(1, ids);
    mFramebuffer = ids[0];
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    // The array is used again here; the framebuffer's name is already in mFramebuffer.
    glGenRenderbuffers(2, ids);
    mColorBuffer = ids[0];
    mDepthBuffer = ids[1];
    glBindRenderbuffer(GL_RENDERBUFFER, mColorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, BackBufferStorage(mBackBufferFormat), width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColorBuffer);
    GLenum attachment = GL_DEPTH_ATTACHMENT;
    const GLenum depthStorage = DepthBufferStorage(mDepthFormat, &attachment);
    glBindRenderbuffer(GL_RENDERBUFFER, mDepthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, depthStorage, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, mDepthBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        KvLog("KvGLRenderer::Create: the off-screen frame of ", mBackBufferWidth, " x ", mBackBufferHeight,
              " is not complete");
        return false;
    }
    if (!mContext->HasWindow()) {
        // What a present shows, off-screen.
        glGenFramebuffers(1, ids);
        mFrontFramebuffer = ids[0];
        glBindFramebuffer(GL_FRAMEBUFFER, mFrontFramebuffer);
        glGenRenderbuffers(1, ids);
        mFrontColorBuffer = ids[0];
        glBindRenderbuffer(GL_RENDERBUFFER, mFrontColorBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mFrontColorBuffer);
        // Opaque black is what ReadPresentedPixel finds before the first present: 0xFF000000.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Making the front frame changed the binding; drawing has to go to the back frame again.
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    }
    glViewport(0, 0, width, height);
    return true;
}

// The device is given the frame's height at construction, so a frame of another height needs a new
// device. MakeDeviceParts sees to that on each reset.
std::unique_ptr<KvGLDrawDevice> KvGLRenderer::MakeDrawDevice(uint32_t frameHeight) {
    return std::make_unique<KvGLDrawDevice>(frameHeight);
}

// Shared by Create and ResetOnce, and run after MakeFrame. The parts keep plain pointers to the
// draw device, so wherever they are torn down ReleaseDeviceParts comes before the device's own
// release.
bool KvGLRenderer::MakeDeviceParts() {
    mDrawDevice = MakeDrawDevice(mBackBufferHeight);
    if (!mDrawDevice->IsReady()) {
        return false;
    }
    mDevice = std::make_unique<KvGLDevice>();
    // On a reset the assignment above destroyed the previous KvGLDevice, so the global pointer has
    // to move to the new one at once.
    gIKvTextureDevice = mDevice.get();
    auto drawQueue = std::make_unique<KvGLDrawQueue>(mDrawDevice.get(), GetViewState());
    drawQueue->SetStreamingQueue(std::make_unique<KvGLStreamingQueue>(gTextureBudget));
    SetDeviceParts(mDrawDevice.get(), std::make_unique<KvGLStateApplier>(mDrawDevice.get()),
                   std::move(drawQueue), std::make_unique<KvGLFogState>(mDrawDevice.get()));
    return true;
}

void KvGLRenderer::BindDevice() {
    KvDeviceBinding::BindAll(mDrawDevice.get());
    // The flat draw host refers to the renderer and not to the draw device, so one instance serves
    // across resets.
    if (!mFlatHost) {
        mFlatHost = std::make_unique<KvRendererFlatDrawHost>(this);
    }
    gIKvFlatDrawHost = mFlatHost.get();
}

// Needs the frame's context to be current. GL skips the name 0 when deleting, so a frame without a
// front buffer takes the same path. Clearing the names lets a second call do nothing and makes
// Clear and Present return early.
void KvGLRenderer::ReleaseFrame() {
    if (mContext && mFramebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const GLuint buffers[3] = {mColorBuffer, mDepthBuffer, mFrontColorBuffer};
        glDeleteRenderbuffers(3, buffers);
        const GLuint framebuffers[2] = {mFramebuffer, mFrontFramebuffer};
        glDeleteFramebuffers(2, framebuffers);
    }
    mFramebuffer = 0;
    mColorBuffer = 0;
    mDepthBuffer = 0;
    mFrontFramebuffer = 0;
    mFrontColorBuffer = 0;
}

// One attempt to tear down and rebuild everything that lives in the context, from the size and
// format fields as they stand. It can run again after its own failure, which Reset relies on.
// Binding the device and reapplying the palettes is left to the caller.
bool KvGLRenderer::ResetOnce() {
    if (!mContext) {
        return false;
    }
    mContext->MakeCurrent();
    // A failed attempt before this one has released the parts already.
    if (GetMaterialState()) {
        // The surfaces keep their staging copies and the texture manager its names; only what
        // lives in the context goes.
        GetMaterialState()->ReleaseDeviceTextures();
        // The new material state takes over the bias the options gave the old one.
        mSavedMipLodBias = GetMaterialState()->mMipLodBias;
    }
    // The models' buffers die with the context; names the new one hands out again must not pass
    // for them.
    if (KvModelCache* models = GetModelCache()) {
        models->ReleaseAllDeviceBuffers();
    }
    // Bound objects let go of the draw device before it is destroyed, and so do the parts, which
    // hold plain pointers to it.
    KvDeviceBinding::BindAll(nullptr);
    ReleaseDeviceParts();
    mDrawDevice.reset();
    // The frame's names belong to the old context, so they are deleted before Recreate replaces
    // it.
    ReleaseFrame();
    std::string error;
    // A borrowed context is not ours to destroy: its objects are made again inside it.
    if (mOwnContext && !mOwnContext->Recreate(&error)) {
        KvLog("KvGLRenderer::Reset: no new OpenGL context: ", error);
        return false;
    }
    if (!MakeFrame()) {
        // Leaves no half-made frame for the next attempt, which would otherwise overwrite the
        // names.
        ReleaseFrame();
        return false;
    }
    if (!MakeDeviceParts()) {
        return false;
    }
    // The parts were made anew, so the bias saved above is handed to the new material state; after
    // a failed first attempt it is still the value saved then.
    GetMaterialState()->SetMipLodBias(mSavedMipLodBias);
    return true;
}

// Tries the wanted depth format and then once more with 16-bit depth. If the second try succeeds,
// mDepthFormat stays at D16, so GetDepthBits reports what was really made.
bool KvGLRenderer::Reset() {
    if (!mContext || !mDrawDevice) {
        return false;
    }
    if (!ResetOnce()) {
        KvLog("Failed to Reset Device");
        mDepthFormat = kKvFormatD16;
        if (!ResetOnce()) {
            KvLog("Failed to Reset Device Again");
            return false;
        }
    }
    // The new draw device is bound before the palettes are sent again, so the palettes come last.
    SetColorClassFromFormat();
    BindDevice();
    KvGLPalette::ReapplyAll();
    return true;
}

bool KvGLRenderer::SetMode(uint32_t width, uint32_t height, uint32_t colorBits, uint32_t depthBits,
                           bool vsync) {
    if (!mContext) {
        return false;
    }
    // Everything the code below may change is saved, since Reset reads these fields and a refused
    // mode has to be undone completely.
    const uint32_t oldWidth = mBackBufferWidth;
    const uint32_t oldHeight = mBackBufferHeight;
    const uint32_t oldFormat = mBackBufferFormat;
    const uint32_t oldDepth = mDepthFormat;
    const uint8_t oldOverdraw = mOverdrawView;
    const bool oldVSync = mVSync;
    KvGLAdapterInfo& adapter = mAdapters[mCurrentAdapter];
    const uint32_t oldDefault = adapter.mDefaultMode;
    if (mWindowed) {
        // The window is resized before the frame. A Resized event reporting this same size is then
        // ignored by HandleWindowMessage, because the back-buffer fields already hold it.
        mContext->ResizeWindow(static_cast<int32_t>(width), static_cast<int32_t>(height));
    }
    mBackBufferWidth = width;
    mBackBufferHeight = height;
    if (mWindowed) {
        mBackBufferFormat = mDesktopMode.mFormat;
    } else {
        if (colorBits != 16 && colorBits != 32) {
            return true;
        }
        for (uint32_t i = 0; i < adapter.mModeCount; ++i) {
            const KvGLModeInfo& mode = adapter.mModes[i];
            // Every mode of the right size is noted, and the search stops at one with the wanted
            // colour depth. If the size exists only in the other depth, the last such mode is
            // used; if the size does not exist, the earlier default mode supplies the format.
            if (mode.mWidth == width && mode.mHeight == height) {
                adapter.mDefaultMode = i;
                if (colorBits == 16 ? KvIs16BitFormat(mode.mFormat) : IsDeviceFormat32(mode.mFormat)) {
                    break;
                }
            }
        }
        mBackBufferFormat = adapter.mModes[adapter.mDefaultMode].mFormat;
        mColorClass = colorBits == 16 ? 2 : 1;
    }
    // Asks about the depth format together with the new back-buffer format, so it may be used only
    // after that format is set.
    const auto accepted = [&](uint32_t candidate) {
        return Query()->SupportsDepthFormat(adapter.mOrdinal, mBackBufferFormat, candidate);
    };
    if (depthBits == 32 || depthBits == 24) {
        mDepthFormat = kKvFormatD16;
        const uint32_t candidates[] = {kKvFormatD32, kKvFormatD24S8, kKvFormatD24X8, kKvFormatD24X4S4};
        // A request for 32 bits tries D32 first, and one for 24 starts at D24S8. If no candidate
        // is accepted, D16 from above remains. Depths other than 16, 24 and 32 keep the current
        // format.
        for (uint32_t i = depthBits == 32 ? 0 : 1; i < 4; ++i) {
            if (accepted(candidates[i])) {
                mDepthFormat = candidates[i];
                break;
            }
        }
    } else if (depthBits == 16) {
        mDepthFormat = kKvFormatD16;
    }
    if (mBackBufferFormat == kKvFormatX8R8G8B8) {
        // This overrides the depth format just chosen, since the overdraw view takes its stencil
        // format whatever was asked for.
        if (mOverdrawView) {
            mDepthFormat = kKvFormatD24S8;
        }
    } else {
        mOverdrawView = 0;
    }
    mVSync = vsync;
    if (Reset()) {
        return true;
    }
    // The old mode comes back, so the game goes on in the size it has.
    mBackBufferWidth = oldWidth;
    mBackBufferHeight = oldHeight;
    mBackBufferFormat = oldFormat;
    mDepthFormat = oldDepth;
    mOverdrawView = oldOverdraw;
    mVSync = oldVSync;
    adapter.mDefaultMode = oldDefault;
    if (mWindowed) {
        mContext->ResizeWindow(static_cast<int32_t>(oldWidth), static_cast<int32_t>(oldHeight));
    }
    RecoverFromFailedReset();
    return false;
}

// Expects the caller to have put the old size and formats back, because ResetOnce builds from
// those fields. There is one attempt, without the D16 fallback, and its failure is not reported.
void KvGLRenderer::RecoverFromFailedReset() {
    if (!mDrawDevice && ResetOnce()) {
        // SetMode may have set the class for the mode that failed, so it is worked out again from
        // the restored format.
        SetColorClassFromFormat();
        BindDevice();
        KvGLPalette::ReapplyAll();
    }
}

// Never claims a message: handled is set to false and the result is true on every path. Exposed
// repaints, Resized rebuilds the frame at the window's size, and other kinds pass through.
bool KvGLRenderer::HandleWindowMessage(bool* handled, int32_t* /*result*/, const PlatEvent& event) {
    if (handled) {
        *handled = false;
    }
    if (event.mKind == PlatEventKind::Exposed) {
        // An active renderer shows its next frame soon enough; only an inactive window needs the
        // last frame shown again.
        if (mDrawDevice && !mActive && mWindowed) {
            Present(nullptr, false);
        }
        return true;
    }
    if (event.mKind != PlatEventKind::Resized || !mDrawDevice || !mWindowed) {
        return true;
    }
    // A minimised window has no client area to draw into; it keeps the frame it had.
    if (event.mWidth <= 0 || event.mHeight <= 0) {
        return true;
    }
    const auto width = static_cast<uint32_t>(event.mWidth);
    const auto height = static_cast<uint32_t>(event.mHeight);
    // Events that bring no new size would otherwise cost a complete reset each time.
    if (width == mBackBufferWidth && height == mBackBufferHeight) {
        return true;
    }
    const uint32_t oldWidth = mBackBufferWidth;
    const uint32_t oldHeight = mBackBufferHeight;
    mBackBufferWidth = width;
    mBackBufferHeight = height;
    // The renderer counts as inactive from before the first hook until after the second, so code
    // run by the hooks or the reset can see that no frame should be drawn.
    mActive = 0;
    if (mBeforeResetHook) {
        mBeforeResetHook();
    }
    if (!Reset()) {
        KvLog("KvGLRenderer::HandleWindowMessage: the frame stays ", oldWidth, " x ", oldHeight,
              " for a window of ", width, " x ", height);
        // The old size goes back into the fields first, because the recovery makes its frame from
        // them.
        mBackBufferWidth = oldWidth;
        mBackBufferHeight = oldHeight;
        RecoverFromFailedReset();
    }
    // Runs after a failed reset too, so whatever the first hook stopped is matched by a call here.
    if (mAfterResetHook) {
        mAfterResetHook();
    }
    mActive = 1;
    return true;
}

// Reports only 16 or 32: a D24S8 buffer, which FormatDepthBits counts as 24, is given as 32.
uint32_t KvGLRenderer::GetDepthBits() const {
    return FormatDepthBits(mDepthFormat) == 16 ? 16u : 32u;
}

// Any format other than the two 32-bit ones counts as 16 bits, unknown ones included.
uint32_t KvGLRenderer::FormatColorBits(uint32_t format) {
    return IsDeviceFormat32(format) ? 32u : 16u;
}

// Counts depth bits only, so D24S8 gives 24 without its stencil bits; an unlisted format gives 16,
// in line with DepthBufferStorage.
uint32_t KvGLRenderer::FormatDepthBits(uint32_t format) {
    if (format == kKvFormatD32) {
        return 32;
    }
    if (format == kKvFormatD24S8 || format == kKvFormatD24X8 || format == kKvFormatD24X4S4) {
        return 24;
    }
    return 16;
}

// Only flips the two flags, which are opposites here; device and frame are kept.
bool KvGLRenderer::SetSuspended(bool suspended) {
    mSuspended = suspended ? 1 : 0;
    mActive = suspended ? 0 : 1;
    return true;
}

// Hands out the renderer's own array, not a copy. The next Create fills it again, so callers
// should not keep the pointer across one.
void KvGLRenderer::GetModes(const KvGLModeInfo** modes, uint32_t* count) const {
    const KvGLAdapterInfo& adapter = mAdapters[mCurrentAdapter];
    *modes = adapter.mModes;
    *count = adapter.mModeCount;
}

// 16 bits is accepted without asking, even before there is a query. 24 bits is accepted when any
// one of the three 24-bit formats is, and sizes other than 16, 24 and 32 are refused.
bool KvGLRenderer::CheckDepthFormat(uint32_t adapterFormat, uint32_t bits) const {
    IKvDisplayQuery* query = Query();
    if (!query || bits == 16) {
        return bits == 16;
    }
    const uint32_t ordinal = mAdapters[mCurrentAdapter].mOrdinal;
    if (bits == 24) {
        return query->SupportsDepthFormat(ordinal, adapterFormat, kKvFormatD24S8) ||
               query->SupportsDepthFormat(ordinal, adapterFormat, kKvFormatD24X8) ||
               query->SupportsDepthFormat(ordinal, adapterFormat, kKvFormatD24X4S4);
    }
    return bits == 32 && query->SupportsDepthFormat(ordinal, adapterFormat, kKvFormatD32);
}

bool KvGLRenderer::SupportsGamma() const {
    IKvDisplayQuery* query = Query();
    return mContext && query && query->SupportsGamma(mAdapters[mCurrentAdapter].mOrdinal);
}

void KvGLRenderer::SetGamma(float gamma) {
    // The setting is remembered even when the display cannot take a ramp.
    mGamma = gamma;
    if (!SupportsGamma()) {
        return;
    }
    // A gamma of 0.5 gives x = 1, the plain ramp. Below that the ramp is scaled down, but never
    // under 0.2. Above it the ramp is lifted: 0.75 gives x = 1.5, so offset and scale are both
    // 0.5, entry 0 becomes 32767 and entry 128 becomes 49151. The cap at 1.8 keeps some contrast
    // in the brightest setting.
    float x = 2.0f * gamma;
    float scale = 1.0f;
    float offset = 0.0f;
    if (x < 0.2f) {
        scale = 0.2f;
    } else if (x <= 1.0f) {
        scale = x;
    } else {
        x = std::min(x, 1.8f);
        offset = x - 1.0f;
        scale = 1.0f - offset;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        // Scale and offset add up to at most 1 and i / 256 stays below 1, so the value fits 16
        // bits. The plain ramp ends at 65279 for entry 255.
        const float value = (static_cast<float>(i) / 256.0f * scale + offset) * 65535.0f;
        mGammaRamp[i] = static_cast<uint16_t>(value);
    }
    Query()->SetGammaRamp(mAdapters[mCurrentAdapter].mOrdinal, mGammaRamp, mGammaRamp, mGammaRamp);
}

// A null colour keeps the present one. Without a draw device the colour is only remembered in
// mAmbient.
void KvGLRenderer::SetAmbient(const KvColor* color) {
    if (!color) {
        return;
    }
    mAmbient = *color;
    if (GetDrawDevice()) {
        GetDrawDevice()->SetAmbient(KvPackColor(*color));
    }
}

// Can run before Create, twice in a row or after a half-finished Create, since the steps test what
// exists. The order matters: users of surfaces go before the surfaces, and all GL objects go
// before the context.
void KvGLRenderer::Destroy() {
    mActive = 0;
    // The global is given up only if it still points to this renderer's host; another renderer may
    // have installed its own.
    if (gIKvFlatDrawHost == mFlatHost.get()) {
        gIKvFlatDrawHost = &KvNullFlatDrawHost::Instance();
    }
    // GL deletes names in whichever context is current, so this one is made current before
    // anything is released.
    if (mContext) {
        mContext->MakeCurrent();
    }
    mDangerMesh.reset();
    mOverdrawMesh.reset();
    // The surface goes back through the manager that is destroyed further down, so this has to
    // happen while the manager exists.
    if (mDangerSurface && GetTextureMgr()) {
        GetTextureMgr()->ReleaseSurface(mDangerSurface);
    }
    mDangerSurface = nullptr;
    KvDeviceBinding::BindAll(nullptr);
    // The same test as for the draw host: a texture device set by someone else stays in place.
    if (mDevice && gIKvTextureDevice == mDevice.get()) {
        gIKvTextureDevice = &KvDefaultTextureDevice::Instance();
    }
    mDevice.reset();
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
    // ReleaseFrame does its deleting only while mContext is set, so the pointer is cleared
    // afterwards. A borrowed context is merely forgotten, while an owned one is destroyed on the
    // next line.
    ReleaseFrame();
    mContext = nullptr;
    mOwnContext.reset();
    mOwnQuery.reset();
}

bool KvGLRenderer::BeginFrame() {
    gIKvFontMgr->BeginFrame();
    return KvRenderer::BeginFrame();
}

bool KvGLRenderer::Clear(uint32_t /*ignored*/) {
    if (!mContext || !mFramebuffer) {
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    // glClear obeys the write masks. If the last draw had turned depth writes off, the depth
    // buffer would keep its old contents, so depth and stencil masks are opened first.
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glStencilMask(0xFFFFFFFFu);
    glClearStencil(0);
    GLbitfield mask = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    if (mClearColorTarget) {
        const auto channel = [this](int shift) {
            return static_cast<float>((mClearColor >> shift) & 0xFF) / 255.0f;
        };
        // The clear colour is packed as alpha, red, green, blue from the top byte down: 0xFF804000
        // gives red 128 / 255, green 64 / 255, blue 0 and alpha 1.
        glClearColor(channel(16), channel(8), channel(0), channel(24));
        mask |= GL_COLOR_BUFFER_BIT;
    }
    glClear(mask);
    return true;
}

// Leaves colour and stencil alone, so what is drawn next lies over the picture so far.
bool KvGLRenderer::ClearDepth(uint32_t /*ignored*/) {
    if (!mContext || !mFramebuffer) {
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    return true;
}

bool KvGLRenderer::EndFrame(KvCamera* camera, bool presentViewportOnly) {
    if (mShowFrameRate) {
        UpdateFrameRate();
    }
    if (mShowPerfCounters) {
        mDangerFlag = 0;
        // The figures are drawn before they are reset, or they would show zero.
        DrawStatistics();
        ResetFrameStatistics();
        DrawDangerSign(camera);
    }
    // The frame's last text lies over everything drawn before it.
    gIKvFontMgr->FlushText();
    Present(camera, presentViewportOnly);
    return true;
}

// Copies the back frame to the window, or to the front framebuffer off-screen, and swaps. With
// viewportOnly and a camera only the camera's viewport is copied; otherwise the whole frame is.
void KvGLRenderer::Present(KvCamera* camera, bool viewportOnly) {
    if (!mContext || !mFramebuffer) {
        return;
    }
    const auto width = static_cast<GLint>(mBackBufferWidth);
    const auto height = static_cast<GLint>(mBackBufferHeight);
    GLint left = 0;
    GLint top = 0;
    GLint right = width;
    GLint bottom = height;
    if (viewportOnly && camera) {
        const KvRect& viewport = camera->mViewport;
        left = RoundFloatToInt(viewport.mLeft);
        top = RoundFloatToInt(viewport.mTop);
        right = RoundFloatToInt(viewport.mRight);
        bottom = RoundFloatToInt(viewport.mBottom);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mContext->HasWindow() ? 0 : mFrontFramebuffer);
    // A full-screen window shows the frame scaled to its display.
    int32_t shownWidth = width;
    int32_t shownHeight = height;
    // A size that cannot be read, or an empty one, falls back to the frame's own size, which gives
    // an unscaled copy.
    if (!mContext->GetDrawableSize(shownWidth, shownHeight) || shownWidth <= 0 || shownHeight <= 0) {
        shownWidth = width;
        shownHeight = height;
    }
    // On a 1920 x 1080 display x = 320 of a 640-wide frame lands at 960. The product is formed in
    // 64 bits so that it cannot overflow. Rows are turned over before scaling: in a 480-row frame
    // a viewport from 0 to 100 becomes GL rows 380 to 480.
    const auto scaleX = [&](GLint x) { return static_cast<GLint>(int64_t{x} * shownWidth / width); };
    const auto scaleY = [&](GLint y) { return static_cast<GLint>(int64_t{y} * shownHeight / height); };
    // GL counts rows from the bottom.
    glBlitFramebuffer(left, height - bottom, right, height - top, scaleX(left), scaleY(height - bottom),
                      scaleX(right), scaleY(height - top), GL_COLOR_BUFFER_BIT,
                      shownWidth == width && shownHeight == height ? GL_NEAREST : GL_LINEAR);
    // Later drawing expects the back frame to be bound for both reading and drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    mContext->SwapBuffers();
}

// Coordinates count from the top left, so y = 0 reads GL row height - 1. The result is packed as
// alpha, red, green, blue; 0 comes back for a point outside the frame and cannot be told from a
// transparent black pixel.
uint32_t KvGLRenderer::ReadPixel(uint32_t x, uint32_t y) const {
    if (!mContext || !mFramebuffer || x >= mBackBufferWidth || y >= mBackBufferHeight) {
        return 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    uint8_t rgba[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(mBackBufferHeight - 1 - y), 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba);
    return (uint32_t{rgba[3]} << 24) | (uint32_t{rgba[0]} << 16) | (uint32_t{rgba[1]} << 8) | rgba[2];
}

bool KvGLRenderer::CopyFrame(bool presented, bool sixteenBit, KvFramePixels& frame,
                             std::string* error) const {
    // Emptying the result first means a failed copy never leaves an earlier picture in it.
    frame = KvFramePixels();
    // With a window there is no front framebuffer, so a request for the presented picture reads
    // the back frame instead.
    const GLuint source = presented && mFrontFramebuffer ? mFrontFramebuffer : mFramebuffer;
    if (!mContext || !source) {
        if (error) {
            *error = "there is no frame to copy";
        }
        return false;
    }
    frame.mWidth = mBackBufferWidth;
    frame.mHeight = mBackBufferHeight;
    frame.mPitch = mBackBufferWidth * (sixteenBit ? 2u : 4u);
    frame.mPixels.assign(size_t{frame.mPitch} * frame.mHeight, 0);
    std::vector<uint8_t> rows(frame.mPixels.size());
    // Only this read's failure counts.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glBindFramebuffer(GL_FRAMEBUFFER, source);
    // Rows must follow each other without padding. A 641-wide 16-bit row is 1282 bytes, which GL's
    // default alignment of 4 would stretch to 1284, past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The 32-bit copy stores blue, green, red, alpha bytes; the 16-bit copy packs red into the top
    // five bits of each word.
    glReadPixels(0, 0, static_cast<GLsizei>(frame.mWidth), static_cast<GLsizei>(frame.mHeight),
                 sixteenBit ? GL_RGB : GL_BGRA, sixteenBit ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE,
                 rows.data());
    // The error is fetched before the next GL call, so that it belongs to the read.
    const GLenum failure = glGetError();
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    if (failure != GL_NO_ERROR) {
        if (error) {
            *error = "OpenGL error " + std::to_string(failure) + " reading the frame";
        }
        frame = KvFramePixels();
        return false;
    }
    // GL counts rows from the bottom.
    for (uint32_t y = 0; y < frame.mHeight; ++y) {
        // Rows are copied in reverse, so the first row of the result is the top one: with 480
        // rows, y = 0 takes GL row 479.
        std::copy_n(rows.data() + size_t{frame.mHeight - 1 - y} * frame.mPitch, frame.mPitch,
                    frame.mPixels.data() + size_t{y} * frame.mPitch);
    }
    return true;
}

// Reads what Present last copied, which exists only when the context has no window. With a window
// the result is 0, unlike CopyFrame, which falls back to the back frame.
uint32_t KvGLRenderer::ReadPresentedPixel(uint32_t x, uint32_t y) const {
    if (!mContext || !mFrontFramebuffer || x >= mBackBufferWidth || y >= mBackBufferHeight) {
        return 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mFrontFramebuffer);
    uint8_t rgba[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(mBackBufferHeight - 1 - y), 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba);
    // Puts the back frame's binding back, since the read bound the front one.
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    return (uint32_t{rgba[3]} << 24) | (uint32_t{rgba[0]} << 16) | (uint32_t{rgba[1]} << 8) | rgba[2];
}
