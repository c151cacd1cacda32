/*
 * Creates surfaces and palettes for the OpenGL device and reloads surfaces from their files. A
 * surface from a file or six cube faces is loaded first, with one fallback file to turn to, and
 * then fitted, which cuts its detail and derives size, format, levels and memory size from the
 * first image. Surfaces without a file take these from the arguments. The makers return an object
 * the caller owns, or null where a step they depend on fails.
 */
#include "render/device/gl_texture_mgr.h"

#include <algorithm>
#include <memory>

#include "foundation/diagnostics/log_stream.h"
#include "render/device/gl_palette.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"

namespace {

// Rounds down: 5 goes 5, 2, 1 and gives 2. Both 0 and 1 give 0, so callers rule out a zero size
// themselves.
uint32_t Log2(uint32_t value) {
    uint32_t result = 0;
    while (value > 1) {
        value >>= 1;
        ++result;
    }
    return result;
}

// Folds only the letters A to Z, so the result does not depend on the locale. A name shorter than
// the four characters cannot match.
bool EndsWithTga(const KvString& name) {
    const std::string text = name.Chars();
    if (text.size() < 4) {
        return false;
    }
    std::string tail = text.substr(text.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return tail == ".tga";
}

bool StartsWithNoCase(const KvString& name, const char* prefix) {
    const char* text = name.Chars();
    for (; *prefix; ++prefix, ++text) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        // The end of the name is tested first, so a name shorter than the prefix fails there and
        // is not read past its terminator.
        if (*text == '\0' || lower(*text) != lower(*prefix)) {
            return false;
        }
    }
    return true;
}

// The file's name without its folder and extension.
KvString BaseName(const KvString& fileName) {
    const std::string text = fileName.Chars();
    const size_t slash = text.find_last_of("\\/");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = text.find_last_of('.');
    // A dot before the last slash belongs to a folder. In "a.b/wall" the dot is at 1 and the name
    // starts at 4, so the result is "wall"; "wall.old.tga" loses just its last part and gives
    // "wall.old".
    const size_t end = dot == std::string::npos || dot < start ? text.size() : dot;
    return KvString(text.substr(start, end - start).c_str());
}

// This only writes to the log; the callers go on and build the cube surface all the same.
void LogCubeSurface() {
    KvLog("Tryed to created a cubic surface, environment mapping is not supported.");
}

} // namespace

// Turns a type at or past the limit into 0, with a log line. FitSurfaceToImages looks up the
// detail record by this value, so it has to be in range before that.
uint32_t KvGLTextureMgr::SurfaceType(uint32_t performanceType, const KvString& name) {
    if (performanceType >= kPerformanceTypeNotSet) {
        KvLog("Peformance type not set for surface [", name.Chars(), "]");
        return 0;
    }
    return performanceType;
}

KvPalette* KvGLTextureMgr::MakePalette(const uint8_t* colors, uint32_t count, uint32_t colorFormat) {
    auto palette = std::make_unique<KvGLPalette>();
    // Without colours the count is forced to 0, so a null pointer is not paired with a length.
    palette->SetEntries(colors, colors ? count : 0, colorFormat);
    // The palette is registered before it is applied. If it is refused, the unique_ptr frees it
    // and the caller gets null.
    if (!AddPalette(palette.get())) {
        return nullptr;
    }
    palette->Apply();
    return palette.release();
}

// Needs loaded images and a valid performance type. The detail is reduced first, because the
// surface's own fields are then read from the reduced first image.
void KvGLTextureMgr::FitSurfaceToImages(KvSurface& surface) {
    const DetailRecord& detail = GetDetailRecord(surface.mPerformanceType);
    const bool fullDetail = StartsWithNoCase(surface.mFileName, kFullDetailPrefix);
    for (KvImage& image : surface.mImages) {
        const uint32_t detailClass = image.mProperties.mDetailClass;
        // Detail class 3 exempts a single image, while the file name prefix exempts every image of
        // the surface.
        if (detailClass == 3 || fullDetail) {
            continue;
        }
        // With a threshold of 1, class 1 takes mHalvingsAtOrBelow and class 2 takes
        // mHalvingsAbove. The class is widened to 64 bits so that a large unsigned value does not
        // turn negative.
        const int32_t halvings = static_cast<int64_t>(detailClass) <= detail.mThreshold
                                     ? detail.mHalvingsAtOrBelow
                                     : detail.mHalvingsAbove;
        if (halvings > 0) {
            // Dark maps hold lighting, which a filter would smear across their texels.
            const bool darkMap = !surface.mCubeMap && StartsWithNoCase(BaseName(image.mFileName), "darkmap");
            image.ReduceDetail(static_cast<uint32_t>(halvings), !darkMap);
        }
    }
    // For a cube map the first face speaks for all six.
    const KvImage& first = surface.mImages[0];
    surface.mWidth = first.mWidth;
    surface.mHeight = first.mHeight;
    surface.mMipMapped = first.mProperties.mMipMapped;
    // The mip count leaves out the base level, hence the extra one.
    surface.mLevelCount = first.mProperties.mMipCount + 1;
    surface.mAlphaBlend = first.mProperties.mAlphaBlend;
    surface.mAlphaTest = first.mProperties.mAlphaTest;
    surface.mFormat = KvSurfaceFormatOfImage(first.mFormat, surface.mFormat);
    // A TGA that says nothing about its alpha is drawn blended.
    if (EndsWithTga(surface.mFileName) && !surface.mAlphaBlend && !surface.mAlphaTest) {
        surface.mAlphaBlend = 1;
    }
    // Performance types 2 and 3 are left out of the forced mip maps. A zero side is left out too,
    // as it has no levels to count.
    if (mForceMipMaps && surface.mPerformanceType != 2 && surface.mPerformanceType != 3 && surface.mWidth &&
        surface.mHeight) {
        surface.mMipMapped = 1;
        // The shorter side sets the count: 256 x 64 gives Log2(64) + 1 = 7 levels, the last of
        // them 4 x 1.
        surface.mLevelCount = Log2(std::min(surface.mWidth, surface.mHeight)) + 1;
    }
    // Without it a loaded surface took nothing of the texture budget.
    surface.ComputeMemorySize();
}

bool KvGLTextureMgr::LoadFileImage(KvSurface& surface, bool refresh) {
    if (surface.LoadImage(surface.mFileName, refresh)) {
        return true;
    }
    // The fallback is read with refresh on, whatever the caller asked for. With no fallback name
    // set, the failure goes back to the caller.
    return !mFallbackFileName.IsEmpty() && surface.LoadImage(mFallbackFileName, true);
}

bool KvGLTextureMgr::LoadCubeImages(KvSurface& surface, const KvFileName faceNames[6], bool refresh) {
    if (surface.LoadCubeImages(faceNames, refresh)) {
        return true;
    }
    if (mFallbackFileName.IsEmpty()) {
        return false;
    }
    const KvFileName fallback[6] = {mFallbackFileName, mFallbackFileName, mFallbackFileName,
                                    mFallbackFileName, mFallbackFileName, mFallbackFileName};
    return surface.LoadCubeImages(fallback, true);
}

KvSurface* KvGLTextureMgr::MakeFileSurface(const KvString& fileName, uint32_t performanceType,
                                           uint32_t flags) {
    auto surface = std::make_unique<KvSurface>();
    surface->mFileName = KvFileName(fileName);
    surface->mName = BaseName(fileName);
    // The type is set before the fitting below, which uses it to choose the detail record.
    surface->mPerformanceType = SurfaceType(performanceType, fileName);
    // Bit 0 of the flags asks for a fresh read. On failure the unique_ptr frees the half-made
    // surface.
    if (!LoadFileImage(*surface, (flags & 1) != 0)) {
        return nullptr;
    }
    FitSurfaceToImages(*surface);
    return surface.release();
}

KvSurface* KvGLTextureMgr::MakeCubeSurface(const KvString& key, const KvFileName faceNames[6],
                                           uint32_t performanceType, uint32_t flags) {
    LogCubeSurface();
    auto surface = std::make_unique<KvSurface>();
    surface->mFileName = KvFileName(key);
    surface->mName = key;
    // Set before the fitting, where it keeps the dark map rule from applying to cube faces.
    surface->mCubeMap = 1;
    surface->mPerformanceType = SurfaceType(performanceType, key);
    if (!LoadCubeImages(*surface, faceNames, (flags & 1) != 0)) {
        return nullptr;
    }
    FitSurfaceToImages(*surface);
    return surface.release();
}

// Does not check the performance type, so callers must pass one that is already in range. The
// staging copy is made at once, and failing to make it fails the whole call.
KvSurface* KvGLTextureMgr::MakeEmpty(uint32_t width, uint32_t height, uint32_t performanceType,
                                     uint32_t format) {
    auto surface = std::make_unique<KvSurface>();
    surface->mWidth = width;
    surface->mHeight = height;
    surface->mPerformanceType = performanceType;
    surface->mFormat = format == kKvSurfaceFormat_None ? kDefaultFormat : KvSurface::ResolveFormat(format);
    if (!surface->CreateStagingTexture()) {
        return nullptr;
    }
    surface->ComputeMemorySize();
    return surface.release();
}

KvSurface* KvGLTextureMgr::MakeScratchSurface(uint32_t width, uint32_t height, uint32_t performanceType,
                                              uint32_t format) {
    if (performanceType >= kPerformanceTypeNotSet) {
        KvLog("Peformance type not set for scratch surface");
        performanceType = 0;
    }
    KvSurface* surface = MakeEmpty(width, height, performanceType, format);
    if (surface) {
        // Marks the surface as one that did not come from a file; a failed creation passes through
        // as null.
        surface->mGenerated = 1;
    }
    return surface;
}

KvSurface* KvGLTextureMgr::MakeGeneratedSurface(const KvString& name, uint32_t size, uint8_t byteValue,
                                                uint32_t wordValue, const uint32_t words[3],
                                                uint32_t performanceType, uint32_t format) {
    LogCubeSurface();
    auto surface = std::make_unique<KvSurface>();
    surface->mFileName = KvFileName(name);
    surface->mName = name;
    surface->mPerformanceType = SurfaceType(performanceType, name);
    surface->mCubeMap = 1;
    // Six empty images stand for the faces, since there is no file to load them from.
    surface->mImages.resize(6);
    surface->mGenerated = 1;
    surface->mProcedural = 1;
    surface->mGenByte = byteValue;
    surface->mGenValue = wordValue;
    for (int i = 0; i < 3; ++i) {
        // A null words pointer is allowed and stores three zeros.
        surface->mGenWords[i] = words ? words[i] : 0;
    }
    surface->mWidth = size;
    surface->mHeight = size;
    surface->mFormat = format == kKvSurfaceFormat_None ? kDefaultFormat : KvSurface::ResolveFormat(format);
    if (mForceMipMaps && surface->mPerformanceType != 2 && surface->mPerformanceType != 3 && size) {
        surface->mMipMapped = 1;
        // The faces are square, so one side is enough: a size of 128 gives 7 + 1 = 8 levels.
        surface->mLevelCount = Log2(size) + 1;
    }
    surface->ComputeMemorySize();
    // Returned even without its staging copy: it then simply draws nothing.
    surface->CreateStagingTexture();
    return surface.release();
}

// An out-of-range type is logged and becomes 0, but a zero side is refused with null. The memory
// size is worked out here, before any texture exists.
KvSurface* KvGLTextureMgr::MakeRenderTarget(uint32_t width, uint32_t height, uint32_t performanceType) {
    if (performanceType >= kPerformanceTypeNotSet) {
        KvLog("Peformance type not set for render target surface");
        performanceType = 0;
    }
    if (width == 0 || height == 0) {
        return nullptr;
    }
    // Its staging copy is made on the device when it is first queued.
    auto surface = std::make_unique<KvSurface>();
    surface->mWidth = width;
    surface->mHeight = height;
    surface->mPerformanceType = performanceType;
    surface->mFormat = kDefaultFormat;
    surface->mRenderTarget = 1;
    surface->ComputeMemorySize();
    return surface.release();
}

// The surface leaves the queue before its images change and is queued again even if the read
// fails. Without a material state just the loading is done.
void KvGLTextureMgr::ReloadSurface(KvSurface* surface) {
    if (!surface) {
        return;
    }
    KvMaterialState* state = GetMaterialState();
    if (state) {
        state->RemoveSurface(surface);
    }
    // The images gave their pixels to the staging copy, so the file is read again.
    if (LoadFileImage(*surface, true)) {
        FitSurfaceToImages(*surface);
    }
    if (state) {
        state->QueueSurface(surface);
    }
}

void KvGLTextureMgr::ReloadCubeSurface(KvSurface* surface) {
    if (!surface) {
        return;
    }
    KvMaterialState* state = GetMaterialState();
    if (state) {
        state->RemoveSurface(surface);
    }
    KvFileName faces[6];
    // The names are copied out first, because the load below is given the same surface and
    // rewrites its images. If there are fewer than six images, the remaining names stay empty.
    for (size_t face = 0; face < 6 && face < surface->mImages.size(); ++face) {
        faces[face] = surface->mImages[face].mFileName;
    }
    if (LoadCubeImages(*surface, faces, true)) {
        FitSurfaceToImages(*surface);
    }
    // Queued again whether or not the faces could be read, as in ReloadSurface, so a failed reload
    // does not by itself leave the surface out of the queue.
    if (state) {
        state->QueueSurface(surface);
    }
}
