#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>

#include "render/device/texture_device.h"

// A device that takes the formats it is told and holds textures up to a given side. While it
// lives it is the device the surfaces ask.
class TsFakeTextureDevice : public IKvTextureDevice {
public:
    TsFakeTextureDevice(std::initializer_list<KvDeviceFormat> formats, uint32_t maxSide = 2048);
    ~TsFakeTextureDevice() override;
    TsFakeTextureDevice(const TsFakeTextureDevice&) = delete;
    TsFakeTextureDevice& operator=(const TsFakeTextureDevice&) = delete;

    bool SupportsTextureFormat(KvDeviceFormat format) const override { return mFormats.count(format) != 0; }
    uint32_t GetMaxTextureWidth() const override { return mMaxSide; }
    uint32_t GetMaxTextureHeight() const override { return mMaxSide; }

private:
    std::set<KvDeviceFormat> mFormats;
    uint32_t mMaxSide;
    IKvTextureDevice* mPrevious;
};
