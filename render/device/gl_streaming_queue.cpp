/*
 * Carries surfaces from a staging copy to a GL texture and keeps those textures inside a fixed
 * memory budget. For each surface the order is LoadStaging, AllocateDeviceTexture, then
 * UploadToDevice, and the later two refuse when the earlier results are absent. A render target is
 * staged as a texture and framebuffer made here and listed in mTargets, while other surfaces stage
 * their own texels. The helpers pick GL formats and read a texture's present state back from GL,
 * so that existing storage can be refilled instead of made again.
 */
#include "render/device/gl_streaming_queue.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "render/device/gl_draw_device.h"
#include "render/device/gl_draw_queue.h"
#include "render/renderer/renderer.h"
#include "render/surfaces/palette.h"
#include "render/surfaces/surface.h"

namespace {

// The queue binds textures to fill them on a unit of its own: the draws remember what their
// units hold, and a surface filled in the middle of a frame (a movie's next picture) would
// otherwise leave them drawing with nothing.
class KvGLUploadUnit {
public:
    // The first unit past the kMaxStages units that begin at kCubeUnit0.
    static constexpr GLenum kUnit = GL_TEXTURE0 + KvGLDrawDevice::kCubeUnit0 + KvGLDrawQueue::kMaxStages;

    KvGLUploadUnit() {
        // GL reports the active unit as its GL_TEXTURE enum, not as an index, so the destructor
        // can hand the value straight back.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &mPrevious);
        glActiveTexture(kUnit);
    }
    ~KvGLUploadUnit() { glActiveTexture(static_cast<GLenum>(mPrevious)); }
    // A copy would restore the unit a second time, at the end of its own scope.
    KvGLUploadUnit(const KvGLUploadUnit&) = delete;
    KvGLUploadUnit& operator=(const KvGLUploadUnit&) = delete;

private:
    GLint mPrevious = GL_TEXTURE0;
};

struct KvGLUpload {
    GLint mInternalFormat;
    GLenum mFormat;
    GLenum mType;
};

// The block formats as GL names them; 0 for a format that is not one GL has.
GLenum CompressedFormat(KvSurfaceFormat format) {
    switch (format) {
    case kKvSurfaceFormat_DXT1:
        // The RGB form of DXT1 samples with alpha 1 throughout, even for blocks that use the
        // transparent code.
        return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    case kKvSurfaceFormat_DXT3:
        return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case kKvSurfaceFormat_DXT5:
        return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    default:
        return 0;
    }
}

// The staging layouts as GL reads them; false for those GL has no form of (palettes).
bool UploadFormat(KvSurfaceFormat format, KvGLUpload* out) {
    switch (format) {
    case kKvSurfaceFormat_R8G8B8:
        *out = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        return true;
    case kKvSurfaceFormat_A8R8G8B8:
        *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        return true;
    case kKvSurfaceFormat_R5G6B5:
        *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        return true;
    case kKvSurfaceFormat_A1R5G5B5:
        *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case kKvSurfaceFormat_A4R4G4B4:
        *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        return true;
    // GL has no palettes: the indices go up expanded through the surface's palette.
    case kKvSurfaceFormat_P8:
        *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        return true;
    default:
        return false;
    }
}

// Whether the texture's sampler swaps red and blue back: it keeps a surface's bytes as they lie.
bool KeepsBytesAsTheyLie(GLenum target) {
    // Asked of the texture itself, since a texture may be refilled in either order. A new texture
    // starts with GL_RED here and so answers false.
    GLint red = GL_RED;
    glGetTexParameteriv(target, GL_TEXTURE_SWIZZLE_R, &red);
    return red == GL_BLUE;
}

// Example: a texel lying as bytes 10 20 30 FF is blue 10 and red 30. Sent as GL_RGBA it is stored
// with 10 in red and 30 in blue, and the swizzle makes the shader's red read the stored blue,
// which gives 30 again.
void SetBytesAsTheyLie(GLenum target, bool asTheyLie) {
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, asTheyLie ? GL_BLUE : GL_RED);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, asTheyLie ? GL_RED : GL_BLUE);
}

// Looks at the texture bound to the active unit. A level that was never specified reads back with
// width 0, so a fresh texture fails the comparison and gets its storage made.
bool SameLevelShape(GLenum faceTarget, GLint level, GLsizei width, GLsizei height, GLint internalFormat) {
    GLint w = 0;
    GLint h = 0;
    GLint format = 0;
    glGetTexLevelParameteriv(faceTarget, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(faceTarget, level, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(faceTarget, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
    return w == width && h == height && format == internalFormat;
}

} // namespace

KvGLStreamingQueue::KvGLStreamingQueue(uint32_t budget) {
    mTotalMemory = budget;
    mFreeMemory = budget;
}

KvGLStreamingQueue::~KvGLStreamingQueue() {
    // ReleaseTargetStaging erases the surface from mTargets, which is what ends this loop. It also
    // writes to the surface, so a surface still listed must be alive here, and the GL context
    // current.
    while (!mTargets.empty()) {
        ReleaseTargetStaging(mTargets.back());
    }
}

bool KvGLStreamingQueue::MakeTargetStaging(KvSurface* surface) {
    const KvGLUploadUnit unit;
    GLuint texture = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // There is only level 0, and without this limit a mipmapped filter would find the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(surface->mWidth),
                 static_cast<GLsizei>(surface->mHeight), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    surface->mTargetTexture = texture;
    surface->mTargetFramebuffer = framebuffer;
    // Only a mark that staging exists, as LoadStaging and AllocateDeviceTexture test it for
    // nonzero. The pixels are in mTargetTexture.
    surface->mStagingTexture = 1;
    // Listed before the completeness result is acted on, so that a failure is undone by the same
    // release as any other target.
    mTargets.push_back(surface);
    if (!complete) {
        ReleaseTargetStaging(surface);
        return false;
    }
    return true;
}

void KvGLStreamingQueue::ReleaseTargetStaging(KvSurface* surface) {
    const GLuint framebuffer = surface->mTargetFramebuffer;
    const GLuint texture = surface->mTargetTexture;
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    surface->mTargetFramebuffer = 0;
    surface->mTargetTexture = 0;
    surface->mStagingTexture = 0;
    std::erase(mTargets, surface);
}

bool KvGLStreamingQueue::GetMemory(uint32_t* total, uint32_t* free) const {
    *total = mTotalMemory;
    *free = mFreeMemory;
    return true;
}

bool KvGLStreamingQueue::LoadStaging(KvSurface* surface) {
    // A target that is already staged falls through to the next test and returns false, just as
    // any other staged surface does.
    if (surface && surface->mRenderTarget && !surface->mStagingTexture) {
        return MakeTargetStaging(surface);
    }
    if (!surface || surface->mStagingTexture || !surface->CreateStagingTexture()) {
        return false;
    }
    surface->UploadImages();
    if (gKvRenderer && gKvRenderer->mCompressTextures) {
        surface->Compress();
    }
    return true;
}

bool KvGLStreamingQueue::AllocateDeviceTexture(KvSurface* surface) {
    // Nothing is evicted here: the caller has to make room first. An exact fit passes, so 1000
    // free takes a surface of 1000, and 999 does not.
    if (!surface->mStagingTexture || surface->mDeviceTexture || mFreeMemory < surface->mMemorySize) {
        return false;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) {
        return false;
    }
    const KvGLUploadUnit unit;
    const GLenum target = surface->mCubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    // The first bind fixes whether the name is a 2D or a cube texture. No level gets storage until
    // UploadToDevice.
    glBindTexture(target, texture);
    // Only the levels the staging copy has: a mip filter never meets a missing one.
    const uint32_t levels = surface->mRenderTarget ? 1u : surface->GetStagingLevelCount();
    // The limit is an index, not a count: 4 staged levels give 3.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
    glBindTexture(target, 0);
    surface->mDeviceTexture = texture;
    // ReleaseDeviceTexture refunds by the same two fields, so they must not change while the
    // surface holds its texture, or the budget drifts.
    ChargeMemory(surface->mMemorySize, surface->mPerformanceType);
    return true;
}

bool KvGLStreamingQueue::UploadToDevice(KvSurface* surface) {
    const KvGLUploadUnit unit;
    if (surface->mRenderTarget) {
        if (!surface->mDeviceTexture || !surface->mTargetFramebuffer) {
            return false;
        }
        // What was drawn into the target becomes level 0 of the texture the draws sample.
        GLint bound = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, surface->mTargetFramebuffer);
        glBindTexture(GL_TEXTURE_2D, surface->mDeviceTexture);
        // The copy arrives in true channel order, so a swizzle left from earlier contents has to
        // go.
        SetBytesAsTheyLie(GL_TEXTURE_2D, false);
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, static_cast<GLsizei>(surface->mWidth),
                         static_cast<GLsizei>(surface->mHeight), 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
        return true;
    }
    KvGLUpload upload{};
    // Nonzero also serves as the flag for the compressed path, where upload is left unfilled.
    const GLenum compressed = CompressedFormat(surface->mFormat);
    if (!surface->mDeviceTexture || !surface->mStagingTexture ||
        (!compressed && !UploadFormat(surface->mFormat, &upload)) ||
        (surface->mFormat == kKvSurfaceFormat_P8 && !surface->mPalette)) {
        return false;
    }
    KvImage::Buffer expanded;
    const GLenum target = surface->mCubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const uint32_t faces = surface->mCubeMap ? 6 : 1;
    glBindTexture(target, surface->mDeviceTexture);
    // Staged rows are packed without padding. Under GL's default alignment of 4, a 3 texel R8G8B8
    // row of 9 bytes would be read as 12 and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A surface rewritten every frame goes up as its bytes lie, which the device takes without
    // reordering them, and once the texture keeps them so, only the part written goes again.
    const bool written = surface->mWrittenWidth && surface->mWrittenHeight && !surface->mCubeMap &&
                         surface->mWrittenWidth <= surface->mWidth &&
                         surface->mWrittenHeight <= surface->mHeight;
    const bool asTheyLie = written && surface->mFormat == kKvSurfaceFormat_A8R8G8B8;
    if (asTheyLie) {
        upload.mFormat = GL_RGBA;
    }
    const KvImage::Buffer* level0 = surface->GetStagingLevel(0);
    // Both orders use the same internal format, so the shape alone cannot tell them apart and the
    // swizzle is compared too. The first upload into a new texture fails the shape test and takes
    // the full path below; later ones can come here.
    if (written && level0 && !compressed && surface->mFormat != kKvSurfaceFormat_P8 &&
        KeepsBytesAsTheyLie(target) == asTheyLie &&
        SameLevelShape(GL_TEXTURE_2D, 0, static_cast<GLsizei>(surface->mWidth),
                       static_cast<GLsizei>(surface->mHeight), upload.mInternalFormat)) {
        // The staged rows are mWidth texels long although fewer are sent: with 256 staged and 200
        // written, GL skips 56 at the end of each row.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(surface->mWidth));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(surface->mWrittenWidth),
                        static_cast<GLsizei>(surface->mWrittenHeight), upload.mFormat, upload.mType,
                        level0->data());
        // Row length is global GL state and would skew the next upload of another width.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(target, 0);
        return true;
    }
    // Set both ways, because a reused texture may hold the other order.
    SetBytesAsTheyLie(target, asTheyLie);
    for (uint32_t face = 0; face < faces; ++face) {
        // The six face targets are consecutive enums, beginning at positive X.
        const GLenum faceTarget = surface->mCubeMap ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        for (uint32_t level = 0; level < surface->GetStagingLevelCount(); ++level) {
            // The shorter side reaches zero first: a 64x16 surface at level 5 shifts to 2x0 and is
            // sent as 2x1.
            const auto width = static_cast<GLsizei>(std::max<uint32_t>(1, surface->mWidth >> level));
            const auto height = static_cast<GLsizei>(std::max<uint32_t>(1, surface->mHeight >> level));
            const KvImage::Buffer& staged = *surface->GetStagingLevel(level, face);
            const auto glLevel = static_cast<GLint>(level);
            // A texture taken over from a surface of the same class already has this level's
            // storage: only its texels are written.
            const bool shaped =
                SameLevelShape(faceTarget, glLevel, width, height,
                               compressed ? static_cast<GLint>(compressed) : upload.mInternalFormat);
            if (compressed) {
                const auto size = static_cast<GLsizei>(staged.size());
                if (shaped) {
                    glCompressedTexSubImage2D(faceTarget, glLevel, 0, 0, width, height, compressed, size,
                                              staged.data());
                } else {
                    glCompressedTexImage2D(faceTarget, glLevel, compressed, width, height, 0, size,
                                           staged.data());
                }
                continue;
            }
            const uint8_t* texels = staged.data();
            if (surface->mFormat == kKvSurfaceFormat_P8) {
                // Four bytes for each index: index number 3 fills bytes 12 to 15.
                expanded.resize(staged.size() * 4);
                for (size_t i = 0; i < staged.size(); ++i) {
                    uint8_t* rgba = &expanded[i * 4];
                    surface->mPalette->GetEntry(staged[i], rgba[0], rgba[1], rgba[2], rgba[3]);
                }
                texels = expanded.data();
            }
            if (shaped) {
                glTexSubImage2D(faceTarget, glLevel, 0, 0, width, height, upload.mFormat, upload.mType,
                                texels);
            } else {
                glTexImage2D(faceTarget, glLevel, upload.mInternalFormat, width, height, 0, upload.mFormat,
                             upload.mType, texels);
            }
        }
    }
    glBindTexture(target, 0);
    return true;
}

bool KvGLStreamingQueue::ReleaseStaging(KvSurface* surface) {
    // A target's framebuffer and texture belong to this queue, so they go before the surface drops
    // its own staging.
    if (surface->mTargetFramebuffer) {
        ReleaseTargetStaging(surface);
    }
    return surface->ReleaseStagingTexture();
}

bool KvGLStreamingQueue::ReleaseDeviceTexture(KvSurface* surface) {
    // A surface outside the queue counts as released already, so nothing is refunded for it.
    if (!surface->mQueued) {
        return true;
    }
    Unlink(surface);
    const GLuint texture = surface->mDeviceTexture;
    glDeleteTextures(1, &texture);
    surface->mDeviceTexture = 0;
    RefundMemory(surface->mMemorySize, surface->mPerformanceType);
    return true;
}

// Starts at the least recently used surface of the category, so the stalest match is the one
// offered. It stays linked and keeps its texture. Size is not compared here: UploadToDevice makes
// new storage for a level whose shape differs.
KvSurface* KvGLStreamingQueue::FindReusable(KvSurface* surface) {
    for (KvSurface* other = GetLeastRecent(surface->mCategory); other; other = other->mPrevious) {
        if (other->EffectiveFormat() == surface->EffectiveFormat() && other->mCubeMap == surface->mCubeMap) {
            return other;
        }
    }
    return nullptr;
}
