#pragma once

#include <cstdint>

struct KvMaterialColors;

// Sets the device's render states. The values are the device's codes: blend factors 1 zero,
// 2 one, 3 source colour, 4 its inverse, 5 source alpha, 6 its inverse, 7 destination alpha,
// 8 its inverse, 9 destination colour, 10 its inverse, 11 saturated source alpha; compare
// functions 1 never to 8 always (less, equal, less-equal, greater, not-equal, greater-equal);
// fill 1 points, 2 wireframe, 3 solid; cull 1 none, 2 clockwise, 3 counter-clockwise faces;
// blend, alpha test, depth test and depth write 0 off, 1 on. A code outside these sends nothing.
class KvRenderStateApplier {
public:
    virtual ~KvRenderStateApplier() = default;
    virtual void ApplyBlend(const uint32_t& enable, const uint32_t& source, const uint32_t& destination) = 0;
    virtual void ApplyAlphaTest(const uint32_t& enable, const uint32_t& function,
                                const uint32_t& reference) = 0;
    virtual void ApplyFillMode(const uint32_t& mode) = 0;
    virtual void ApplyCullMode(const uint32_t& mode) = 0;
    virtual void ApplyDepth(const uint32_t& enable, const uint32_t& function, const uint32_t& write,
                            const uint32_t& bias) = 0;
    virtual void ApplyMaterial(const KvMaterialColors& material) = 0;
};
