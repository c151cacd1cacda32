/*
 * Stands in for the factory of a texture manager: each surface method logs a line in mCalls and
 * then builds its surface through Make, which applies mRefuse and mProperties. The line is written
 * first, so a refused request still appears in the log. The reload methods only log, and
 * MakePalette logs nothing.
 */
#include "testsupport/render/fake_texture_mgr.h"

#include <algorithm>
#include <memory>

#include "render/surfaces/palette.h"
#include "render/surfaces/surface.h"

KvSurface* TsFakeTextureMgr::Make(const KvString& name, uint32_t performanceType) {
    // Names are compared exactly, including case and path, and a refused one yields null before
    // anything is allocated.
    if (std::find(mRefuse.begin(), mRefuse.end(), std::string(name.Chars())) != mRefuse.end()) {
        return nullptr;
    }
    auto* surface = new KvSurface();
    surface->mFileName = KvFileName(name);
    surface->mName = name;
    surface->mPerformanceType = performanceType;
    surface->mWidth = 32;
    surface->mHeight = 32;
    surface->mFormat = kKvSurfaceFormat_A8R8G8B8;
    // Four bytes a pixel gives 4096, whatever size the caller asked for.
    surface->mMemorySize = 32 * 32 * 4;
    // Relies on a new surface already having a first image to hold the properties.
    if (auto found = mProperties.find(name.Chars()); found != mProperties.end()) {
        surface->mImages.front().mProperties = found->second;
    }
    return surface;
}

KvPalette* TsFakeTextureMgr::MakePalette(const uint8_t* /*colors*/, uint32_t /*count*/,
                                         uint32_t /*colorFormat*/) {
    auto palette = std::make_unique<KvPalette>();
    // The unique_ptr keeps ownership until AddPalette accepts the palette; if it does not, the
    // palette is deleted here and the caller gets null.
    return AddPalette(palette.get()) ? palette.release() : nullptr;
}

KvSurface* TsFakeTextureMgr::MakeFileSurface(const KvString& fileName, uint32_t performanceType,
                                             uint32_t flags) {
    mCalls.push_back("file " + std::string(fileName.Chars()) + " " + std::to_string(performanceType) + " " +
                     std::to_string(flags));
    return Make(fileName, performanceType);
}

KvSurface* TsFakeTextureMgr::MakeCubeSurface(const KvString& key, const KvFileName faceNames[6],
                                             uint32_t performanceType, uint32_t /*flags*/) {
    // Of the six face names only the first goes into the line. The surface is named after the key,
    // so the key is what mRefuse and mProperties must contain.
    mCalls.push_back("cube " + std::string(key.Chars()) + " " + faceNames[0].Chars());
    KvSurface* surface = Make(key, performanceType);
    if (surface) {
        surface->mCubeMap = 1;
    }
    return surface;
}

KvSurface* TsFakeTextureMgr::MakeScratchSurface(uint32_t width, uint32_t height, uint32_t performanceType,
                                                uint32_t format) {
    // The requested size and format reach only the log: a 64 by 16 request logs those numbers but
    // still gets a 32 x 32 A8R8G8B8 surface.
    mCalls.push_back("scratch " + std::to_string(width) + " " + std::to_string(height) + " " +
                     std::to_string(format));
    KvSurface* surface = Make(KvString(""), performanceType);
    surface->mGenerated = 1;
    return surface;
}

KvSurface* TsFakeTextureMgr::MakeGeneratedSurface(const KvString& name, uint32_t size, uint8_t /*byteValue*/,
                                                  uint32_t /*wordValue*/, const uint32_t* /*words*/,
                                                  uint32_t performanceType, uint32_t /*format*/) {
    // Only the name and size are logged; the fill values and format are ignored, so a test cannot
    // check them here.
    mCalls.push_back("generated " + std::string(name.Chars()) + " " + std::to_string(size));
    KvSurface* surface = Make(name, performanceType);
    if (surface) {
        surface->mGenerated = 1;
    }
    return surface;
}

KvSurface* TsFakeTextureMgr::MakeRenderTarget(uint32_t width, uint32_t height, uint32_t performanceType) {
    // The performance type is missing from this line, but it can be read from the returned
    // surface.
    mCalls.push_back("target " + std::to_string(width) + " " + std::to_string(height));
    KvSurface* surface = Make(KvString(""), performanceType);
    surface->mRenderTarget = 1;
    return surface;
}

void TsFakeTextureMgr::ReloadSurface(KvSurface* surface) {
    mCalls.push_back("reload " + std::string(surface->mName.Chars()));
}

void TsFakeTextureMgr::ReloadCubeSurface(KvSurface* surface) {
    mCalls.push_back("reload cube " + std::string(surface->mName.Chars()));
}
