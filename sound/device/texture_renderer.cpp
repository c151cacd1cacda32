#include "sound/device/texture_renderer.h"

#include <algorithm>

#include "foundation/diagnostics/log_stream.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "render/renderer/streaming_queue.h"
#include "render/surfaces/surface.h"

namespace {

// The surfaces a picture can be written into as it is: the three plain colour layouts.
bool TextureLayoutOf(const KvSurface& surface, PlatPixelLayout* layout) {
    switch (surface.EffectiveFormat()) {
    case kKvSurfaceFormat_R8G8B8:
        *layout = PlatPixelLayout::kBgr24;
        return true;
    case kKvSurfaceFormat_A8R8G8B8:
        *layout = PlatPixelLayout::kBgra32;
        return true;
    case kKvSurfaceFormat_R5G6B5:
        *layout = PlatPixelLayout::kRgb565;
        return true;
    default:
        return false;
    }
}

KvStreamingQueue* TextureQueue() {
    KvMaterialState* state = gKvRenderer ? gKvRenderer->GetMaterialState() : nullptr;
    return state ? state->GetStreamingQueue() : nullptr;
}

} // namespace

KvTextureRenderer::KvTextureRenderer(KvSurface* surface, int32_t* result) : mSurface(surface) {
    *result = kPlatMovieBadFile;
    // Compressed, paletted, cube and target surfaces have no texels a picture can be copied to.
    if (!mSurface || mSurface->mCubeMap || mSurface->mRenderTarget || !TextureLayoutOf(*mSurface, &mLayout)) {
        KvLog("Media Player:  Unable to Load Texture: ", PlatMovieResultName(*result));
        return;
    }
    if (!mSurface->mDeviceTexture && gKvRenderer && gKvRenderer->GetMaterialState()) {
        gKvRenderer->GetMaterialState()->QueueSurface(mSurface);
    }
    if (!mSurface->mStagingTexture) {
        mSurface->CreateStagingTexture();
    }
    const KvImage::Buffer* level = mSurface->GetStagingLevel(0);
    if (!level || level->size() < uint64_t{mSurface->mWidth} * mSurface->mHeight *
                                      PlatPictureConverter::BytesPerPixel(mLayout)) {
        *result = kPlatMovieOutOfMemory;
        KvLog("Media Player:  Unable to Load Texture: ", PlatMovieResultName(*result));
        return;
    }
    mWidth = mSurface->mWidth;
    mHeight = mSurface->mHeight;
    mBackground = *level;
    *result = kPlatMovieOk;
}

bool KvTextureRenderer::Convert(const PlatMoviePicture& picture, KvReadyPicture& ready) {
    ready.mTime = picture.GetTime();
    ready.mHandedOver = false;
    // A picture goes to the surface's top left corner as it is; one larger than the surface is
    // scaled down to it, never written past its rows.
    const uint32_t width = std::min(picture.GetWidth(), mWidth);
    const uint32_t height = std::min(picture.GetHeight(), mHeight);
    const uint32_t pitch = mWidth * PlatPictureConverter::BytesPerPixel(mLayout);
    // Memory the surface gave back keeps its background; only new memory is given it.
    if (ready.mTexels.size() != mBackground.size()) {
        ready.mTexels = mBackground;
    }
    if (ready.mTexels.empty() || width == 0 || height == 0 ||
        !mConverter.Convert(picture, mLayout, ready.mTexels.data(), width, height, pitch)) {
        ready.mWidth = 0;
        ready.mHeight = 0;
        return false;
    }
    ready.mWidth = width;
    ready.mHeight = height;
    return true;
}

bool KvTextureRenderer::Show(KvReadyPicture& ready) {
    KvImage::Buffer* level = mSurface->GetStagingLevel(0);
    // The surface may have lost its texels since (a reload of every texture), or have others.
    if (ready.mHandedOver || ready.mWidth == 0 || ready.mHeight == 0 || ready.mWidth > mSurface->mWidth ||
        ready.mHeight > mSurface->mHeight || mSurface->mWidth != mWidth || mSurface->mHeight != mHeight ||
        !level || level->size() != ready.mTexels.size()) {
        return false;
    }
    level->swap(ready.mTexels);
    ready.mHandedOver = true;
    mSurface->mNeedsUpload = 1;
    mSurface->mWrittenWidth = ready.mWidth;
    mSurface->mWrittenHeight = ready.mHeight;
    if (KvStreamingQueue* queue = TextureQueue()) {
        queue->Touch(mSurface);
    }
    return true;
}
