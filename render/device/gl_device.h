#pragma once

#include <cstdint>

#include "render/device/texture_device.h"

// The texture side of the OpenGL device: what the context current at construction takes. Each
// uncompressed format is tried once with a 1 x 1 texture of its layout, so the answers are the
// driver's own; the block-compressed ones need the S3TC extension, and the two with
// premultiplied alpha have no GL form at all.
class KvGLDevice : public IKvTextureDevice {
public:
    KvGLDevice();

    bool SupportsTextureFormat(KvDeviceFormat format) const override;
    uint32_t GetMaxTextureWidth() const override { return mMaxSide; }
    uint32_t GetMaxTextureHeight() const override { return mMaxSide; }
    // GL_MAX_TEXTURE_SIZE as the driver reports it, before the cap.
    int32_t GetDriverMaxTextureSize() const { return mDriverMaxSide; }

private:
    static constexpr uint32_t kFormatCount = static_cast<uint32_t>(KvDeviceFormat::DXT5) + 1;
    bool mSupported[kFormatCount] = {};
    uint32_t mMaxSide = 0;
    int32_t mDriverMaxSide = 0;
};
