#pragma once

#include <cstdint>

// The texture formats a surface may ask the device for. The names are those the start-up log
// lists the formats by.
enum class KvDeviceFormat : uint32_t {
    None,
    R8G8B8,
    A8R8G8B8,
    X8R8G8B8,
    R5G6B5,
    A1R5G5B5,
    A4R4G4B4,
    P8,
    DXT1,
    DXT2,
    DXT3,
    DXT4,
    DXT5,
};

// "D3DFMT_R8G8B8" and so on; "D3DFMT_UNKNOWN" for None.
const char* KvDeviceFormatName(KvDeviceFormat format);

// What a surface asks of the device it will live on: which texture formats it takes and how
// large a side it can hold.
class IKvTextureDevice {
public:
    virtual ~IKvTextureDevice() = default;
    virtual bool SupportsTextureFormat(KvDeviceFormat format) const = 0;
    virtual uint32_t GetMaxTextureWidth() const = 0;
    virtual uint32_t GetMaxTextureHeight() const = 0;
};

// Answers until a device is made, and for a game that never makes one: the formats every OpenGL
// 3.3 device takes, and the largest side the surfaces are made for.
class KvDefaultTextureDevice : public IKvTextureDevice {
public:
    static KvDefaultTextureDevice& Instance();
    bool SupportsTextureFormat(KvDeviceFormat format) const override;
    uint32_t GetMaxTextureWidth() const override { return kKvMaxTextureSide; }
    uint32_t GetMaxTextureHeight() const override { return kKvMaxTextureSide; }

    // The texture categories end at this side; a device that takes more is used up to it.
    static constexpr uint32_t kKvMaxTextureSide = 2048;
};

// The device the surfaces ask; never null. Set by whoever makes the device, reset to the default
// when it goes.
extern IKvTextureDevice* gIKvTextureDevice;
