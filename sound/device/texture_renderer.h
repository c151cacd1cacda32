#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/movie.h"

class KvSurface;

// A picture already in a surface's texels, at the size it takes on the surface: rows of
// `mWidth` texels, top row first, with nothing between them. Empty when the picture could not
// be converted; it keeps its time all the same.
struct KvReadyPicture {
    std::vector<uint8_t> mTexels;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    double mTime = 0.0;
};

// Puts a movie's pictures on a texture surface of the renderer, from its top left corner. The
// costly conversion into the surface's texels is done ahead by one thread (the decoder's), so
// that the thread that draws only copies a ready picture to the surface and the device.
class KvTextureRenderer {
public:
    // Takes the surface's texels, loading the surface through the renderer first when it has no
    // texture; `result` is kPlatMovieOk when the surface can show a movie.
    KvTextureRenderer(KvSurface* surface, int32_t* result);
    KvTextureRenderer(const KvTextureRenderer&) = delete;
    KvTextureRenderer& operator=(const KvTextureRenderer&) = delete;

    // On one thread only, any: fills `ready`, reusing its memory; false, with `ready` emptied
    // but timed, when the picture cannot be converted.
    bool Convert(const PlatMoviePicture& picture, KvReadyPicture& ready);
    // On the thread that draws: false, with nothing changed, when the picture is empty or no
    // longer fits the surface's texels.
    bool Show(const KvReadyPicture& ready);

    PlatPixelLayout GetLayout() const { return mLayout; }
    KvSurface* GetSurface() const { return mSurface; }

private:
    KvSurface* mSurface;
    PlatPixelLayout mLayout = PlatPixelLayout::kRgb565;
    // The surface's sides, kept for the converting thread, which never reads the surface.
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    PlatPictureConverter mConverter;
};
