#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/window.h"
#include "render/device/display_query.h"

// Displays as a test describes them: each with its place on the desktop, its desktop mode, its
// modes, the back-buffer formats a device takes, the depth formats it accepts and whether it
// takes a gamma ramp. It records the last ramp sent. It opens windows nobody sees on them, and
// refuses them from the one the test names.
class TsDisplayDouble : public IKvDisplayQuery, public PlatWindowOpener {
public:
    struct Display {
        std::string mName = "test display";
        std::string mDevice = "test device";
        KvDisplayBounds mBounds{0, 0, 1024, 768};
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
    // Each window opened, as "<title> <x>,<y> <width>x<height>" and " full screen" for one.
    std::vector<std::string> mOpened;
    // The windows still open.
    int32_t mOpenWindows = 0;
    // The first window refused, counted from 0; -1 refuses none.
    int32_t mRefuseFrom = -1;

    std::unique_ptr<PlatWindow> Open(const char* title, const PlatWindowPlace& place,
                                     std::string* error) override {
        if (mRefuseFrom >= 0 && static_cast<int32_t>(mOpened.size()) >= mRefuseFrom) {
            if (error) {
                *error = "the test refuses the window";
            }
            return nullptr;
        }
        mOpened.push_back(std::string(title ? title : "") + " " + std::to_string(place.mX) + "," +
                          std::to_string(place.mY) + " " + std::to_string(place.mWidth) + "x" +
                          std::to_string(place.mHeight) + (place.mFullScreen ? " full screen" : ""));
        return std::make_unique<Window>(title, place, &mOpenWindows);
    }

    uint32_t GetDisplayCount() const override { return static_cast<uint32_t>(mDisplays.size()); }
    std::string GetDisplayName(uint32_t display) const override {
        return At(display) ? At(display)->mName : "";
    }
    std::string GetDisplayDevice(uint32_t display) const override {
        return At(display) ? At(display)->mDevice : "";
    }
    bool GetDisplayBounds(uint32_t display, KvDisplayBounds* bounds) const override {
        if (!At(display)) {
            return false;
        }
        *bounds = At(display)->mBounds;
        return true;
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
    // Counts itself among the open windows while it exists.
    class Window final : public PlatWindow {
    public:
        Window(const char* title, const PlatWindowPlace& place, int32_t* open)
            : PlatWindow(title, place), mOpen(open) {
            ++*mOpen;
        }
        ~Window() override { --*mOpen; }

    private:
        int32_t* mOpen;
    };

    const Display* At(uint32_t display) const {
        return display < mDisplays.size() ? &mDisplays[display] : nullptr;
    }
};
