#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/movie.h"

class KvSurface;

// A picture already in a surface's texels, laid out as the surface's top level holds them: the
// picture fills `mWidth` by `mHeight` texels from the top left corner and the rest is the
// surface's own. Of no size when the picture could not be converted; it keeps its time all the
// same.
struct KvReadyPicture {
    std::vector<uint8_t> mTexels;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    double mTime = 0.0;
    // Its texels went to the surface; what it holds now is only memory to convert into.
    bool mHandedOver = false;
};

// Puts a movie's pictures on a texture surface of the renderer, from its top left corner. The
// costly conversion into the surface's texels is done ahead by one thread (the decoder's), into
// memory laid out as the surface's, so that the thread that draws only trades that memory for
// the surface's and puts the picture on the device: no copy of its own.
class KvTextureRenderer {
public:
    // Takes the surface's texels, loading the surface through the renderer first when it has no
    // texture; `result` is kPlatMovieOk when the surface can show a movie.
    KvTextureRenderer(KvSurface* surface, int32_t* result);
    KvTextureRenderer(const KvTextureRenderer&) = delete;
    KvTextureRenderer& operator=(const KvTextureRenderer&) = delete;

    // On one thread only, any: fills `ready`, reusing its memory; false, with `ready` of no size
    // but timed, when the picture cannot be converted.
    bool Convert(const PlatMoviePicture& picture, KvReadyPicture& ready);
    // On the thread that draws: the surface takes the picture's texels and gives `ready` its old
    // ones to convert the next picture into. False, with nothing changed, when the picture is
    // empty, was shown already or no longer fits the surface's texels.
    bool Show(KvReadyPicture& ready);

    PlatPixelLayout GetLayout() const { return mLayout; }
    KvSurface* GetSurface() const { return mSurface; }

private:
    KvSurface* mSurface;
    PlatPixelLayout mLayout = PlatPixelLayout::kRgb565;
    // The surface's sides, kept for the converting thread, which never reads the surface.
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    // The surface's texels as they were, copied once: what a new ready picture holds outside the
    // movie's picture, as the surface did.
    std::vector<uint8_t> mBackground;
    PlatPictureConverter mConverter;
};
