#include "sound/device/texture_renderer.h"

#include <algorithm>
#include <cstring>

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
    *result = kPlatMovieOk;
}

bool KvTextureRenderer::Convert(const PlatMoviePicture& picture, KvReadyPicture& ready) {
    ready.mTime = picture.GetTime();
    // A picture goes to the surface's top left corner as it is; one larger than the surface is
    // scaled down to it, never written past its rows.
    const uint32_t width = std::min(picture.GetWidth(), mWidth);
    const uint32_t height = std::min(picture.GetHeight(), mHeight);
    const uint32_t pitch = width * PlatPictureConverter::BytesPerPixel(mLayout);
    ready.mTexels.resize(size_t{pitch} * height);
    if (ready.mTexels.empty() ||
        !mConverter.Convert(picture, mLayout, ready.mTexels.data(), width, height, pitch)) {
        ready.mTexels.clear();
        ready.mWidth = 0;
        ready.mHeight = 0;
        return false;
    }
    ready.mWidth = width;
    ready.mHeight = height;
    return true;
}

bool KvTextureRenderer::Show(const KvReadyPicture& ready) {
    KvImage::Buffer* level = mSurface->GetStagingLevel(0);
    const uint32_t bytesPerPixel = PlatPictureConverter::BytesPerPixel(mLayout);
    const size_t pitch = size_t{mSurface->mWidth} * bytesPerPixel;
    const size_t row = size_t{ready.mWidth} * bytesPerPixel;
    // The surface may have lost its texels since (a reload of every texture).
    if (ready.mTexels.empty() || ready.mTexels.size() < row * ready.mHeight ||
        ready.mWidth > mSurface->mWidth || ready.mHeight > mSurface->mHeight || !level ||
        level->size() < pitch * mSurface->mHeight) {
        return false;
    }
    for (uint32_t y = 0; y < ready.mHeight; ++y) {
        std::memcpy(level->data() + y * pitch, ready.mTexels.data() + y * row, row);
    }
    mSurface->mNeedsUpload = 1;
    mSurface->mWrittenWidth = ready.mWidth;
    mSurface->mWrittenHeight = ready.mHeight;
    if (KvStreamingQueue* queue = TextureQueue()) {
        queue->Touch(mSurface);
    }
    return true;
}
