#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "render/device/display_query.h"

// Displays as a test describes them: each with its desktop, its modes, the back-buffer formats
// a device takes, the depth formats it accepts and whether it takes a gamma ramp. It records the
// last ramp sent.
class TsDisplayDouble : public IKvDisplayQuery {
public:
    struct Display {
        std::string mName = "test display";
        KvDisplayModeDesc mDesktop{1024, 768, kKvFormatX8R8G8B8, 60};
        std::vector<KvDisplayModeDesc> mModes;
        std::set<uint32_t> mUsableFormats{kKvFormatR5G6B5, kKvFormatX8R8G8B8, kKvFormatA8R8G8B8,
                                          kKvFormatX1R5G5B5, kKvFormatA1R5G5B5};
        std::set<uint32_t> mDepthFormats{kKvFormatD16, kKvFormatD24S8, kKvFormatD24X8, kKvFormatD32};
        bool mHardwareTransform = true;
        bool mCanRenderWindowed = true;
        bool mGamma = true;
    };

    TsDisplayDouble() : mDisplays(1) {}

    std::vector<Display> mDisplays;
    std::vector<uint16_t> mLastRamp;

    uint32_t GetDisplayCount() const override { return static_cast<uint32_t>(mDisplays.size()); }
    std::string GetDisplayName(uint32_t display) const override {
        return At(display) ? At(display)->mName : "";
    }
    bool GetDesktopMode(uint32_t display, KvDisplayModeDesc* mode) const override {
        if (!At(display)) {
            return false;
        }
        *mode = At(display)->mDesktop;
        return true;
    }
    std::vector<KvDisplayModeDesc> GetModes(uint32_t display) const override {
        return At(display) ? At(display)->mModes : std::vector<KvDisplayModeDesc>();
    }
    bool IsFormatUsable(uint32_t display, uint32_t format) const override {
        return At(display) && At(display)->mUsableFormats.count(format) != 0;
    }
    bool HasHardwareTransform(uint32_t display) const override {
        return At(display) && At(display)->mHardwareTransform;
    }
    bool CanRenderWindowed(uint32_t display) const override {
        return At(display) && At(display)->mCanRenderWindowed;
    }
    bool SupportsDepthFormat(uint32_t display, uint32_t /*backFormat*/, uint32_t depthFormat) const override {
        return At(display) && At(display)->mDepthFormats.count(depthFormat) != 0;
    }
    bool SupportsGamma(uint32_t display) const override { return At(display) && At(display)->mGamma; }
    bool SetGammaRamp(uint32_t display, const uint16_t* red, const uint16_t* /*green*/,
                      const uint16_t* /*blue*/) override {
        if (!SupportsGamma(display)) {
            return false;
        }
        mLastRamp.assign(red, red + 256);
        return true;
    }

private:
    const Display* At(uint32_t display) const {
        return display < mDisplays.size() ? &mDisplays[display] : nullptr;
    }
};
