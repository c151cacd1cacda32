#pragma once

#include <string>
#include <vector>

#include "testsupport/render/recording_renderer.h"

// The recording renderer whose layer setters also write one line per call into mSetterCalls,
// named after the setter with the values it was given ("ApplyBlend 1 5 6", "SetTexturePassC
// surface 0 1", "SetTextureList 2"), then do what the renderer does.
class TsRecordingSetterRenderer : public TsRecordingRenderer {
public:
    void ApplyBlend(const uint32_t* enable, const uint32_t* source, const uint32_t* destination) override;
    void ApplyAlphaTest(const uint32_t* enable, const uint32_t* function, const uint32_t* reference) override;
    void ApplyCullMode(const uint32_t* mode) override;
    void ApplyFillMode(const uint32_t* mode) override;
    void ApplyFog(const uint32_t* mode, float red, float green, float blue, float start, float end,
                  float density) override;
    void ApplyDepth(const uint32_t* enable, const uint32_t* function, const uint32_t* write,
                    const uint32_t* bias, uint32_t unused) override;
    void ApplyLightingMaterial(const KvMaterialColors* material) override;
    void SetTexturePassA(KvSurface* surface, const uint32_t* value1, const uint32_t* value2,
                         uint32_t value3) override;
    void SetTexturePassB(KvSurface* surface, const uint32_t* value1, const uint32_t* value2,
                         uint32_t value3) override;
    void SetTexturePassC(KvSurface* surface, uint32_t ignored, const uint32_t* value1,
                         const uint32_t* value2) override;
    void SetTexturePassD(KvSurface* surface, uint32_t ignored, const uint32_t* value1,
                         const uint32_t* value2) override;
    void SetTextureList(KvSurface* const* surfaces, const uint32_t* kinds, const uint32_t* value1,
                        const uint32_t* value2, const uint32_t* value3, uint32_t count) override;
    void SetLayerColor(const uint32_t* value, const KvColor* color, float factor) override;

    // The setter names alone, in call order.
    std::vector<std::string> SetterNames() const;

    std::vector<std::string> mSetterCalls;
};
