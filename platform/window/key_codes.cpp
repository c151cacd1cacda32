#include "platform/window/key_codes.h"

#include <SDL2/SDL.h>

namespace {

// A run of `count` SDL keys from `sdlFirst` whose codes run from `first`.
struct PlatKeyRun {
    SDL_Keycode mSdlFirst;
    uint32_t mFirst;
    uint32_t mCount;
};

// The fixed table. SDL numbers the letters, digits, F keys and the keypad's digits 1-9 in runs,
// so each run is one row.
constexpr PlatKeyRun kPlatKeyRuns[] = {
    {SDLK_BACKSPACE, kPlatKeyBackspace, 1},
    {SDLK_TAB, kPlatKeyTab, 1},
    {SDLK_RETURN, kPlatKeyEnter, 1},
    {SDLK_KP_ENTER, kPlatKeyEnter, 1},
    {SDLK_PAUSE, 0x13, 1},
    {SDLK_CAPSLOCK, 0x14, 1},
    {SDLK_ESCAPE, kPlatKeyEscape, 1},
    {SDLK_SPACE, 0x20, 1},
    {SDLK_PAGEUP, 0x21, 1},
    {SDLK_PAGEDOWN, 0x22, 1},
    {SDLK_END, 0x23, 1},
    {SDLK_HOME, 0x24, 1},
    {SDLK_LEFT, 0x25, 1},
    {SDLK_UP, 0x26, 1},
    {SDLK_RIGHT, 0x27, 1},
    {SDLK_DOWN, 0x28, 1},
    {SDLK_PRINTSCREEN, 0x2C, 1},
    {SDLK_INSERT, 0x2D, 1},
    {SDLK_DELETE, 0x2E, 1},
    {SDLK_0, 0x30, 10},
    {SDLK_a, 0x41, 26},
    {SDLK_LGUI, 0x5B, 1},
    {SDLK_RGUI, 0x5C, 1},
    {SDLK_APPLICATION, 0x5D, 1},
    {SDLK_KP_0, 0x60, 1},
    {SDLK_KP_1, 0x61, 9},
    {SDLK_KP_MULTIPLY, 0x6A, 1},
    {SDLK_KP_PLUS, 0x6B, 1},
    {SDLK_KP_MINUS, 0x6D, 1},
    {SDLK_KP_PERIOD, 0x6E, 1},
    {SDLK_KP_DIVIDE, 0x6F, 1},
    {SDLK_F1, 0x70, 12},
    {SDLK_NUMLOCKCLEAR, 0x90, 1},
    {SDLK_SCROLLLOCK, 0x91, 1},
    {SDLK_LSHIFT, 0x10, 1},
    {SDLK_RSHIFT, 0x10, 1},
    {SDLK_LCTRL, 0x11, 1},
    {SDLK_RCTRL, 0x11, 1},
    {SDLK_LALT, 0x12, 1},
    {SDLK_RALT, 0x12, 1},
    {SDLK_SEMICOLON, 0xBA, 1},
    {SDLK_EQUALS, 0xBB, 1},
    {SDLK_COMMA, 0xBC, 1},
    {SDLK_MINUS, 0xBD, 1},
    {SDLK_PERIOD, 0xBE, 1},
    {SDLK_SLASH, 0xBF, 1},
    {SDLK_BACKQUOTE, 0xC0, 1},
    {SDLK_LEFTBRACKET, 0xDB, 1},
    {SDLK_BACKSLASH, 0xDC, 1},
    {SDLK_RIGHTBRACKET, 0xDD, 1},
    {SDLK_QUOTE, 0xDE, 1},
};

} // namespace

uint32_t PlatKeyCodeOfSdlKey(int32_t sdlKey) {
    for (const PlatKeyRun& run : kPlatKeyRuns) {
        // In 64 bits: SDL's key codes of keys without a character have bit 30 set.
        const int64_t offset = int64_t{sdlKey} - int64_t{run.mSdlFirst};
        if (offset >= 0 && offset < run.mCount) {
            return run.mFirst + static_cast<uint32_t>(offset);
        }
    }
    return 0;
}
