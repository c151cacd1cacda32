#pragma once

// A renderer that hands out render layers and plain surfaces named after their files, for the
// targets whose readers build materials: nothing is drawn and no file is opened.
#include <memory>

#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"

class FzPlainTextures : public KvTextureMgr {
public:
    KvPalette* MakePalette(const uint8_t*, uint32_t, uint32_t) override { return nullptr; }
    KvSurface* MakeFileSurface(const KvString& fileName, uint32_t, uint32_t) override {
        return Make(fileName);
    }
    KvSurface* MakeCubeSurface(const KvString& key, const KvFileName*, uint32_t, uint32_t) override {
        return Make(key);
    }
    KvSurface* MakeScratchSurface(uint32_t, uint32_t, uint32_t, uint32_t) override { return nullptr; }
    KvSurface* MakeGeneratedSurface(const KvString& name, uint32_t, uint8_t, uint32_t, const uint32_t*,
                                    uint32_t, uint32_t) override {
        return Make(name);
    }
    KvSurface* MakeRenderTarget(uint32_t, uint32_t, uint32_t) override { return nullptr; }
    void ReloadSurface(KvSurface*) override {}
    void ReloadCubeSurface(KvSurface*) override {}

private:
    static KvSurface* Make(const KvString& name) {
        auto* surface = new KvSurface();
        surface->mName = name;
        surface->mFileName.SetPath(name);
        return surface;
    }
};

class FzLayerRenderer : public KvRenderer {
public:
    FzLayerRenderer() { SetTextureMgr(std::make_unique<FzPlainTextures>()); }
    bool Create(PlatWindow*, uint32_t) override { return true; }
    void Destroy() override {}
    uint32_t GetWidth() const override { return 64; }
    uint32_t GetHeight() const override { return 64; }
    bool Clear(uint32_t) override { return true; }
};

// A cube of 0.2 m in the renderer's model cache under the file name, for the readers that load
// their models by name (debris in a saved game).
inline void FzAddCubeModel(KvRenderer& renderer, const char* fileName) {
    KvGeometryObject* cube = renderer.GetModelCache()->CreateGeometry();
    cube->mName = fileName;
    cube->BuildBox(0.1f, 0.1f, 0.1f);
    renderer.GetModelCache()->RegisterModel(cube);
}
