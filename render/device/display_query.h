#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Back-buffer and depth formats, under the numbers stored settings and the device log use.
enum KvDisplayFormat : uint32_t {
    kKvFormatUnknown = 0,
    kKvFormatA8R8G8B8 = 21,
    kKvFormatX8R8G8B8 = 22,
    kKvFormatR5G6B5 = 23,
    kKvFormatX1R5G5B5 = 24,
    kKvFormatA1R5G5B5 = 25,
    kKvFormatD32 = 71,
    kKvFormatD24S8 = 75,
    kKvFormatD24X8 = 77,
    kKvFormatD24X4S4 = 79,
    kKvFormatD16 = 80,
};

struct KvDisplayModeDesc {
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mFormat = kKvFormatUnknown;
    uint32_t mRefresh = 0;
};

// Where a display sits on the desktop, and its size in pixels.
struct KvDisplayBounds {
    int32_t mX = 0;
    int32_t mY = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
};

// What the game asks of the displays it may run on: where they are, their modes, which formats a
// device can be made in, and the gamma ramp. SDL answers for the desktop; an off-screen frame
// has one display of its own; tests give a double.
class IKvDisplayQuery {
public:
    virtual ~IKvDisplayQuery() = default;
    virtual uint32_t GetDisplayCount() const = 0;
    // The monitor's name.
    virtual std::string GetDisplayName(uint32_t display) const = 0;
    // What the display is attached to, for the log.
    virtual std::string GetDisplayDevice(uint32_t display) const = 0;
    // False for a display that is not there.
    virtual bool GetDisplayBounds(uint32_t display, KvDisplayBounds* bounds) const = 0;
    virtual bool GetDesktopMode(uint32_t display, KvDisplayModeDesc* mode) const = 0;
    virtual std::vector<KvDisplayModeDesc> GetModes(uint32_t display) const = 0;
    // A full-screen device can be made with this back-buffer format.
    virtual bool IsFormatUsable(uint32_t display, uint32_t format) const = 0;
    virtual bool HasHardwareTransform(uint32_t display) const = 0;
    virtual bool CanRenderWindowed(uint32_t display) const = 0;
    virtual bool SupportsDepthFormat(uint32_t display, uint32_t backFormat, uint32_t depthFormat) const = 0;
    virtual bool SupportsGamma(uint32_t display) const = 0;
    // Red, green and blue, 256 entries each; false when the display takes none.
    virtual bool SetGammaRamp(uint32_t display, const uint16_t* red, const uint16_t* green,
                              const uint16_t* blue) = 0;
};

// The one display of an off-screen frame: its desktop is the frame, in X8R8G8B8, and it offers
// the common modes of both colour depths and every depth format a framebuffer can carry. It has
// no gamma ramp.
class KvOffscreenDisplayQuery : public IKvDisplayQuery {
public:
    KvOffscreenDisplayQuery(uint32_t width, uint32_t height) : mWidth(width), mHeight(height) {}
    uint32_t GetDisplayCount() const override { return 1; }
    std::string GetDisplayName(uint32_t /*display*/) const override { return "off-screen frame"; }
    std::string GetDisplayDevice(uint32_t /*display*/) const override { return "EGL"; }
    // At the desktop's origin, the frame's size.
    bool GetDisplayBounds(uint32_t display, KvDisplayBounds* bounds) const override;
    bool GetDesktopMode(uint32_t display, KvDisplayModeDesc* mode) const override;
    std::vector<KvDisplayModeDesc> GetModes(uint32_t display) const override;
    bool IsFormatUsable(uint32_t display, uint32_t format) const override;
    bool HasHardwareTransform(uint32_t /*display*/) const override { return true; }
    bool CanRenderWindowed(uint32_t display) const override { return display == 0; }
    bool SupportsDepthFormat(uint32_t display, uint32_t backFormat, uint32_t depthFormat) const override;
    bool SupportsGamma(uint32_t /*display*/) const override { return false; }
    bool SetGammaRamp(uint32_t /*display*/, const uint16_t* /*red*/, const uint16_t* /*green*/,
                      const uint16_t* /*blue*/) override {
        return false;
    }

private:
    uint32_t mWidth;
    uint32_t mHeight;
};

// The desktop's displays as SDL reports them; the game window takes the gamma ramp. Null when
// SDL's video has no display.
class KvSDLDisplayQuery : public IKvDisplayQuery {
public:
    uint32_t GetDisplayCount() const override;
    std::string GetDisplayName(uint32_t display) const override;
    // SDL's video driver and the display's number: "x11 display 0".
    std::string GetDisplayDevice(uint32_t display) const override;
    bool GetDisplayBounds(uint32_t display, KvDisplayBounds* bounds) const override;
    bool GetDesktopMode(uint32_t display, KvDisplayModeDesc* mode) const override;
    std::vector<KvDisplayModeDesc> GetModes(uint32_t display) const override;
    bool IsFormatUsable(uint32_t display, uint32_t format) const override;
    bool HasHardwareTransform(uint32_t /*display*/) const override { return true; }
    bool CanRenderWindowed(uint32_t display) const override { return display < GetDisplayCount(); }
    bool SupportsDepthFormat(uint32_t display, uint32_t backFormat, uint32_t depthFormat) const override;
    bool SupportsGamma(uint32_t display) const override;
    bool SetGammaRamp(uint32_t display, const uint16_t* red, const uint16_t* green,
                      const uint16_t* blue) override;
};

bool KvIsBackBufferFormat(uint32_t format);
bool KvIs16BitFormat(uint32_t format);
