#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "render/images/texture_properties.h"
#include "render/renderer/texture_mgr.h"

// A texture manager whose factory makes plain 32 x 32 A8R8G8B8 surfaces and records each call as
// a line ("file data\textures\wall.tga 1 1", "reload wall"). A name in mRefuse makes it fail; one
// in mProperties gives its surface those texture properties.
class TsFakeTextureMgr : public KvTextureMgr {
public:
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

    std::vector<std::string> mCalls;
    std::vector<std::string> mRefuse;
    std::map<std::string, KvTextureProperties> mProperties;

private:
    KvSurface* Make(const KvString& name, uint32_t performanceType);
};
