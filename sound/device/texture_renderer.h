#pragma once

#include <cstdint>

#include "platform/media/movie.h"

class KvSurface;

// Puts a movie's pictures on a texture surface of the renderer: each picture is converted into
// the surface's own texels, from its top left corner, and goes to the device at once, on the
// thread that draws.
class KvTextureRenderer {
public:
    // Takes the surface's texels, loading the surface through the renderer first when it has no
    // texture; `result` is kPlatMovieOk when the surface can show a movie.
    KvTextureRenderer(KvSurface* surface, int32_t* result);
    KvTextureRenderer(const KvTextureRenderer&) = delete;
    KvTextureRenderer& operator=(const KvTextureRenderer&) = delete;

    // False, with nothing changed, when the picture cannot be converted.
    bool RenderPicture(const PlatMoviePicture& picture);

    PlatPixelLayout GetLayout() const { return mLayout; }
    KvSurface* GetSurface() const { return mSurface; }

private:
    KvSurface* mSurface;
    PlatPixelLayout mLayout = PlatPixelLayout::kRgb565;
    PlatPictureConverter mConverter;
};
