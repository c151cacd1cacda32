/*
 * Supplies the texture device that surfaces ask about formats before a real one exists, and the
 * names device formats are logged by. The global pointer starts at the one shared default object,
 * so callers can ask at once.
 */
#include "render/device/texture_device.h"

// Instance() builds its object on this first call, so the pointer does not depend on the start-up
// order of another static.
IKvTextureDevice* gIKvTextureDevice = &KvDefaultTextureDevice::Instance();

const char* KvDeviceFormatName(KvDeviceFormat format) {
    // There is no default label, so a compiler can warn when a new format lacks a name. None and
    // values outside the enum reach the last return.
    switch (format) {
    case KvDeviceFormat::None:
        break;
    case KvDeviceFormat::R8G8B8:
        return "D3DFMT_R8G8B8";
    case KvDeviceFormat::A8R8G8B8:
        return "D3DFMT_A8R8G8B8";
    case KvDeviceFormat::X8R8G8B8:
        return "D3DFMT_X8R8G8B8";
    case KvDeviceFormat::R5G6B5:
        return "D3DFMT_R5G6B5";
    case KvDeviceFormat::A1R5G5B5:
        return "D3DFMT_A1R5G5B5";
    case KvDeviceFormat::A4R4G4B4:
        return "D3DFMT_A4R4G4B4";
    case KvDeviceFormat::P8:
        return "D3DFMT_P8";
    case KvDeviceFormat::DXT1:
        return "D3DFMT_DXT1";
    case KvDeviceFormat::DXT2:
        return "D3DFMT_DXT2";
    case KvDeviceFormat::DXT3:
        return "D3DFMT_DXT3";
    case KvDeviceFormat::DXT4:
        return "D3DFMT_DXT4";
    case KvDeviceFormat::DXT5:
        return "D3DFMT_DXT5";
    }
    return "D3DFMT_UNKNOWN";
}

KvDefaultTextureDevice& KvDefaultTextureDevice::Instance() {
    static KvDefaultTextureDevice instance;
    return instance;
}

bool KvDefaultTextureDevice::SupportsTextureFormat(KvDeviceFormat format) const {
    switch (format) {
    case KvDeviceFormat::R8G8B8:
    case KvDeviceFormat::A8R8G8B8:
    case KvDeviceFormat::X8R8G8B8:
    case KvDeviceFormat::R5G6B5:
    case KvDeviceFormat::A1R5G5B5:
    case KvDeviceFormat::A4R4G4B4:
        return true;
    // None, the palette format and the DXT formats are refused.
    default:
        return false;
    }
}
