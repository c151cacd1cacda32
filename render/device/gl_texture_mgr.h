#pragma once

#include <cstdint>

#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"

// The device's surface factory: loads the images of file and cube surfaces, fits them to the
// detail setting and the device, and gives scratch, generated and render-target surfaces their
// staging copy at once. File and cube surfaces reach the device when they are queued.
class KvGLTextureMgr : public KvTextureMgr {
public:
    // Files under this folder keep their full detail (interface art is drawn pixel for pixel).
    static constexpr const char* kFullDetailPrefix = "data\\interface\\";
    // What the format code 11 asks for.
    static constexpr KvSurfaceFormat kDefaultFormat = kKvSurfaceFormat_A8R8G8B8;

    KvPalette* MakePalette(const uint8_t* colors, uint32_t count, uint32_t colorFormat) override;
    KvSurface* MakeFileSurface(const KvString& fileName, uint32_t performanceType, uint32_t flags) override;
    KvSurface* MakeCubeSurface(const KvString& key, const KvFileName faceNames[6], uint32_t performanceType,
                               uint32_t flags) override;
    KvSurface* MakeScratchSurface(uint32_t width, uint32_t height, uint32_t performanceType,
                                  uint32_t format) override;
    KvSurface* MakeGeneratedSurface(const KvString& name, uint32_t size, uint8_t byteValue,
                                    uint32_t wordValue, const uint32_t words[3], uint32_t performanceType,
                                    uint32_t format) override;
    KvSurface* MakeRenderTarget(uint32_t width, uint32_t height, uint32_t performanceType) override;
    void ReloadSurface(KvSurface* surface) override;
    void ReloadCubeSurface(KvSurface* surface) override;

    // Mip-maps every surface but effects and interface ones.
    bool mForceMipMaps = false;

private:
    // Types outside 0 to 4 count as not set; not set becomes 0.
    static uint32_t SurfaceType(uint32_t performanceType, const KvString& name);
    // Detail reduction of the images, then the surface's size, levels, flags and format from
    // the first.
    void FitSurfaceToImages(KvSurface& surface);
    bool LoadFileImage(KvSurface& surface, bool refresh);
    // The six faces, or the fallback picture on all six.
    bool LoadCubeImages(KvSurface& surface, const KvFileName faceNames[6], bool refresh);
    // An empty surface of the format with its staging copy; null when there can be none.
    static KvSurface* MakeEmpty(uint32_t width, uint32_t height, uint32_t performanceType, uint32_t format);
};
