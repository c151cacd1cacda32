#pragma once

#include <cstdint>

#include "render/images/color.h"
#include "render/objects/scene_object.h"

// The drawables that own their vertex lists and fill them at run time.
class KvPrimitiveObject : public KvTransformObject {
public:
    KvPrimitiveObject() = default;
    ~KvPrimitiveObject() override = default;

    bool IsDrawable() const override { return true; }
    // The transform part, the texture-coordinate sets and the draw distance.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // The draw distance stays the copy's own.
    void CopyFrom(const KvPrimitiveObject& source);
    // The material's snapshot of its layers over the current ones, which the draw applies.
    void RefreshMaterialState() override;

    virtual KvColor* GetColor(uint32_t i) = 0;
    virtual void SetColorAll(const KvColor& color) = 0;
    virtual void SetColor(uint32_t i, const KvColor& color) = 0;
    virtual float* GetTexCoord(uint32_t i, uint32_t set) = 0;
    virtual void SetTexCoord(uint32_t i, float u, float v, uint32_t set) = 0;
    virtual void SetTexCoordFrom(uint32_t i, const float* pair, uint32_t set) = 0;
    virtual KvVector3* GetNormal(uint32_t i) = 0;
    virtual void SetNormal(uint32_t i, const KvVector3& normal) = 0;

    uint32_t mTexCoordSets = 0;
};
