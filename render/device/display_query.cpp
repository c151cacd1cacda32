/*
 * Answers which displays there are, their modes, and the formats a device can be made in, either
 * from fixed values for an off-screen frame or from live SDL calls. SDL's modes pass through
 * FromSDLMode, which turns its pixel formats into the numbers of KvDisplayFormat. No answer is
 * kept, so an index is checked against the displays present at the moment of the call. SDL's video
 * has to be initialised first: until then GetDisplayCount gives 0, and the queries that test the
 * index against it refuse.
 */
#include "render/device/display_query.h"

#include <SDL.h>

#include <string>

// The range test relies on the five back-buffer formats being numbered 21 to 25 without a gap.
// Unknown (0) and the depth formats (71 and up) fall outside it; a new back-buffer format numbered
// elsewhere would need its own test.
bool KvIsBackBufferFormat(uint32_t format) {
    return format >= kKvFormatA8R8G8B8 && format <= kKvFormatA1R5G5B5;
}

bool KvIs16BitFormat(uint32_t format) {
    return format == kKvFormatR5G6B5 || format == kKvFormatX1R5G5B5 || format == kKvFormatA1R5G5B5;
}

namespace {

bool IsDisplayDepthFormat(uint32_t format) {
    return format == kKvFormatD32 || format == kKvFormatD24S8 || format == kKvFormatD24X8 ||
           format == kKvFormatD24X4S4 || format == kKvFormatD16;
}

uint32_t FromSDLPixelFormat(uint32_t format) {
    switch (format) {
    case SDL_PIXELFORMAT_ARGB8888:
        return kKvFormatA8R8G8B8;
    case SDL_PIXELFORMAT_RGB888:
        return kKvFormatX8R8G8B8;
    case SDL_PIXELFORMAT_RGB565:
        return kKvFormatR5G6B5;
    case SDL_PIXELFORMAT_RGB555:
        return kKvFormatX1R5G5B5;
    case SDL_PIXELFORMAT_ARGB1555:
        return kKvFormatA1R5G5B5;
    // An 8-bit palette mode has too few bits and comes out as unknown, which GetDesktopMode then
    // reports as failure.
    default:
        // A 24- or 30-bit desktop still takes a 32-bit frame.
        return SDL_BITSPERPIXEL(format) >= 24 ? kKvFormatX8R8G8B8 : kKvFormatUnknown;
    }
}

KvDisplayModeDesc FromSDLMode(const SDL_DisplayMode& mode) {
    KvDisplayModeDesc desc;
    desc.mWidth = static_cast<uint32_t>(mode.w);
    desc.mHeight = static_cast<uint32_t>(mode.h);
    desc.mFormat = FromSDLPixelFormat(mode.format);
    desc.mRefresh = static_cast<uint32_t>(mode.refresh_rate);
    return desc;
}

} // namespace

// Display 0 is the one display there is; for another index the caller's mode is left untouched.
bool KvOffscreenDisplayQuery::GetDesktopMode(uint32_t display, KvDisplayModeDesc* mode) const {
    if (display != 0) {
        return false;
    }
    mode->mWidth = mWidth;
    mode->mHeight = mHeight;
    mode->mFormat = kKvFormatX8R8G8B8;
    mode->mRefresh = 60;
    return true;
}

bool KvOffscreenDisplayQuery::GetDisplayBounds(uint32_t display, KvDisplayBounds* bounds) const {
    if (display != 0) {
        return false;
    }
    *bounds = KvDisplayBounds{0, 0, mWidth, mHeight};
    return true;
}

std::vector<KvDisplayModeDesc> KvOffscreenDisplayQuery::GetModes(uint32_t display) const {
    std::vector<KvDisplayModeDesc> modes;
    if (display != 0) {
        return modes;
    }
    static constexpr uint32_t kSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    // Eight modes come out, the four sizes in 16 bits first and then the same four in 32 bits.
    for (uint32_t format : {kKvFormatR5G6B5, kKvFormatX8R8G8B8}) {
        for (const auto& size : kSizes) {
            modes.push_back({size[0], size[1], format, 60});
        }
    }
    return modes;
}

// Narrower than KvIsBackBufferFormat: X1R5G5B5 passes that test but is not usable here.
bool KvOffscreenDisplayQuery::IsFormatUsable(uint32_t display, uint32_t format) const {
    return display == 0 && (format == kKvFormatR5G6B5 || format == kKvFormatX8R8G8B8 ||
                            format == kKvFormatA8R8G8B8 || format == kKvFormatA1R5G5B5);
}

bool KvOffscreenDisplayQuery::SupportsDepthFormat(uint32_t display, uint32_t backFormat,
                                                  uint32_t depthFormat) const {
    return display == 0 && KvIsBackBufferFormat(backFormat) && IsDisplayDepthFormat(depthFormat) &&
           depthFormat != kKvFormatD24X4S4;
}

uint32_t KvSDLDisplayQuery::GetDisplayCount() const {
    // Asking SDL for displays before its video is up is an error, so the state is tested first.
    // SDL reports errors as a negative count, which becomes 0 as well, and then no index passes a
    // display < GetDisplayCount() test.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return 0;
    }
    const int count = SDL_GetNumVideoDisplays();
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

std::string KvSDLDisplayQuery::GetDisplayName(uint32_t display) const {
    const char* name = SDL_GetDisplayName(static_cast<int>(display));
    // SDL gives null for an index it does not know, and a std::string must not be built from null.
    return name ? name : "";
}

std::string KvSDLDisplayQuery::GetDisplayDevice(uint32_t display) const {
    const char* driver = SDL_GetCurrentVideoDriver();
    return std::string(driver ? driver : "no video") + " display " + std::to_string(display);
}

bool KvSDLDisplayQuery::GetDisplayBounds(uint32_t display, KvDisplayBounds* bounds) const {
    SDL_Rect rect{};
    // The index is tested before SDL is asked, and the size before the casts below, where a
    // negative width would turn into a huge unsigned one. On failure the caller's bounds stay as
    // they were.
    if (display >= GetDisplayCount() || SDL_GetDisplayBounds(static_cast<int>(display), &rect) != 0 ||
        rect.w <= 0 || rect.h <= 0) {
        return false;
    }
    *bounds = KvDisplayBounds{rect.x, rect.y, static_cast<uint32_t>(rect.w), static_cast<uint32_t>(rect.h)};
    return true;
}

bool KvSDLDisplayQuery::GetDesktopMode(uint32_t display, KvDisplayModeDesc* mode) const {
    SDL_DisplayMode sdlMode{};
    if (SDL_GetDesktopDisplayMode(static_cast<int>(display), &sdlMode) != 0) {
        return false;
    }
    *mode = FromSDLMode(sdlMode);
    // The mode is already written when this is tested, so after a false answer it may hold a size
    // with an unknown format.
    return mode->mFormat != kKvFormatUnknown;
}

std::vector<KvDisplayModeDesc> KvSDLDisplayQuery::GetModes(uint32_t display) const {
    std::vector<KvDisplayModeDesc> modes;
    const int count = SDL_GetNumDisplayModes(static_cast<int>(display));
    // SDL returns a negative count on error; the loop then does not run and the desktop's mode
    // below is the fallback.
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode sdlMode{};
        if (SDL_GetDisplayMode(static_cast<int>(display), i, &sdlMode) == 0 && sdlMode.w > 0 &&
            sdlMode.h > 0) {
            // Modes whose format came out as unknown are listed too, so a caller that needs a
            // format has to test mFormat.
            modes.push_back(FromSDLMode(sdlMode));
        }
    }
    // Some drivers list no real modes (SDL's off-screen one lists an empty one, and so do some
    // compositors): the display still shows its desktop's.
    KvDisplayModeDesc desktop;
    if (modes.empty() && GetDesktopMode(display, &desktop)) {
        modes.push_back(desktop);
    }
    return modes;
}

bool KvSDLDisplayQuery::IsFormatUsable(uint32_t display, uint32_t format) const {
    return display < GetDisplayCount() && KvIsBackBufferFormat(format);
}

bool KvSDLDisplayQuery::SupportsDepthFormat(uint32_t display, uint32_t backFormat,
                                            uint32_t depthFormat) const {
    return display < GetDisplayCount() && KvIsBackBufferFormat(backFormat) &&
           IsDisplayDepthFormat(depthFormat) && depthFormat != kKvFormatD24X4S4;
}

bool KvSDLDisplayQuery::SupportsGamma(uint32_t display) const {
    // The ramp is set through a window, so without a current GL window there is nothing to set it
    // on.
    return display < GetDisplayCount() && SDL_GL_GetCurrentWindow() != nullptr;
}

bool KvSDLDisplayQuery::SetGammaRamp(uint32_t display, const uint16_t* red, const uint16_t* green,
                                     const uint16_t* blue) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    // The index decides whether the call is made at all; the ramp itself goes to the window whose
    // GL context is current on this thread.
    return SupportsGamma(display) && window && SDL_SetWindowGammaRamp(window, red, green, blue) == 0;
}
