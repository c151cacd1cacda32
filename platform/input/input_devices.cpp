#include "platform/input/input_devices.h"

#include <cstring>

#include <SDL2/SDL.h>

#include "platform/window/event_pump.h"

namespace {

struct PlatKeyPlace {
    uint8_t mScanCode;
    SDL_Scancode mSdl;
};

// Every key a keyboard reports, by its PC scan code in ascending order, and the key SDL reports
// for it. The codes are those of the key files; a few keys of Japanese and NEC keyboards that SDL
// does not tell apart keep their place with no SDL key.
constexpr PlatKeyPlace kPlatKeys[kPlatKeyboardKeyCount] = {
    {0x01, SDL_SCANCODE_ESCAPE},
    {0x02, SDL_SCANCODE_1},
    {0x03, SDL_SCANCODE_2},
    {0x04, SDL_SCANCODE_3},
    {0x05, SDL_SCANCODE_4},
    {0x06, SDL_SCANCODE_5},
    {0x07, SDL_SCANCODE_6},
    {0x08, SDL_SCANCODE_7},
    {0x09, SDL_SCANCODE_8},
    {0x0A, SDL_SCANCODE_9},
    {0x0B, SDL_SCANCODE_0},
    {0x0C, SDL_SCANCODE_MINUS},
    {0x0D, SDL_SCANCODE_EQUALS},
    {0x0E, SDL_SCANCODE_BACKSPACE},
    {0x0F, SDL_SCANCODE_TAB},
    {0x10, SDL_SCANCODE_Q},
    {0x11, SDL_SCANCODE_W},
    {0x12, SDL_SCANCODE_E},
    {0x13, SDL_SCANCODE_R},
    {0x14, SDL_SCANCODE_T},
    {0x15, SDL_SCANCODE_Y},
    {0x16, SDL_SCANCODE_U},
    {0x17, SDL_SCANCODE_I},
    {0x18, SDL_SCANCODE_O},
    {0x19, SDL_SCANCODE_P},
    {0x1A, SDL_SCANCODE_LEFTBRACKET},
    {0x1B, SDL_SCANCODE_RIGHTBRACKET},
    {0x1C, SDL_SCANCODE_RETURN},
    {0x1D, SDL_SCANCODE_LCTRL},
    {0x1E, SDL_SCANCODE_A},
    {0x1F, SDL_SCANCODE_S},
    {0x20, SDL_SCANCODE_D},
    {0x21, SDL_SCANCODE_F},
    {0x22, SDL_SCANCODE_G},
    {0x23, SDL_SCANCODE_H},
    {0x24, SDL_SCANCODE_J},
    {0x25, SDL_SCANCODE_K},
    {0x26, SDL_SCANCODE_L},
    {0x27, SDL_SCANCODE_SEMICOLON},
    {0x28, SDL_SCANCODE_APOSTROPHE},
    {0x29, SDL_SCANCODE_GRAVE},
    {0x2A, SDL_SCANCODE_LSHIFT},
    {0x2B, SDL_SCANCODE_BACKSLASH},
    {0x2C, SDL_SCANCODE_Z},
    {0x2D, SDL_SCANCODE_X},
    {0x2E, SDL_SCANCODE_C},
    {0x2F, SDL_SCANCODE_V},
    {0x30, SDL_SCANCODE_B},
    {0x31, SDL_SCANCODE_N},
    {0x32, SDL_SCANCODE_M},
    {0x33, SDL_SCANCODE_COMMA},
    {0x34, SDL_SCANCODE_PERIOD},
    {0x35, SDL_SCANCODE_SLASH},
    {0x36, SDL_SCANCODE_RSHIFT},
    {0x37, SDL_SCANCODE_KP_MULTIPLY},
    {0x38, SDL_SCANCODE_LALT},
    {0x39, SDL_SCANCODE_SPACE},
    {0x3A, SDL_SCANCODE_CAPSLOCK},
    {0x3B, SDL_SCANCODE_F1},
    {0x3C, SDL_SCANCODE_F2},
    {0x3D, SDL_SCANCODE_F3},
    {0x3E, SDL_SCANCODE_F4},
    {0x3F, SDL_SCANCODE_F5},
    {0x40, SDL_SCANCODE_F6},
    {0x41, SDL_SCANCODE_F7},
    {0x42, SDL_SCANCODE_F8},
    {0x43, SDL_SCANCODE_F9},
    {0x44, SDL_SCANCODE_F10},
    {0x45, SDL_SCANCODE_NUMLOCKCLEAR},
    {0x46, SDL_SCANCODE_SCROLLLOCK},
    {0x47, SDL_SCANCODE_KP_7},
    {0x48, SDL_SCANCODE_KP_8},
    {0x49, SDL_SCANCODE_KP_9},
    {0x4A, SDL_SCANCODE_KP_MINUS},
    {0x4B, SDL_SCANCODE_KP_4},
    {0x4C, SDL_SCANCODE_KP_5},
    {0x4D, SDL_SCANCODE_KP_6},
    {0x4E, SDL_SCANCODE_KP_PLUS},
    {0x4F, SDL_SCANCODE_KP_1},
    {0x50, SDL_SCANCODE_KP_2},
    {0x51, SDL_SCANCODE_KP_3},
    {0x52, SDL_SCANCODE_KP_0},
    {0x53, SDL_SCANCODE_KP_PERIOD},
    {0x56, SDL_SCANCODE_NONUSBACKSLASH},
    {0x57, SDL_SCANCODE_F11},
    {0x58, SDL_SCANCODE_F12},
    {0x64, SDL_SCANCODE_F13},
    {0x65, SDL_SCANCODE_F14},
    {0x66, SDL_SCANCODE_F15},
    {0x70, SDL_SCANCODE_INTERNATIONAL2}, // kana
    {0x73, SDL_SCANCODE_INTERNATIONAL1}, // the Brazilian "/?"
    {0x79, SDL_SCANCODE_INTERNATIONAL4}, // convert
    {0x7B, SDL_SCANCODE_INTERNATIONAL5}, // no convert
    {0x7D, SDL_SCANCODE_INTERNATIONAL3}, // yen
    {0x7E, SDL_SCANCODE_KP_COMMA},       // the Brazilian keypad "."
    {0x90, SDL_SCANCODE_AUDIOPREV},
    {0x91, SDL_SCANCODE_UNKNOWN},
    {0x92, SDL_SCANCODE_UNKNOWN},
    {0x93, SDL_SCANCODE_UNKNOWN},
    {0x94, SDL_SCANCODE_UNKNOWN},
    {0x95, SDL_SCANCODE_STOP},
    {0x96, SDL_SCANCODE_UNKNOWN},
    {0x97, SDL_SCANCODE_UNKNOWN},
    {0x99, SDL_SCANCODE_AUDIONEXT},
    {0x9C, SDL_SCANCODE_KP_ENTER},
    {0x9D, SDL_SCANCODE_RCTRL},
    {0xA0, SDL_SCANCODE_AUDIOMUTE},
    {0xA1, SDL_SCANCODE_CALCULATOR},
    {0xA2, SDL_SCANCODE_AUDIOPLAY},
    {0xA4, SDL_SCANCODE_AUDIOSTOP},
    {0xAE, SDL_SCANCODE_VOLUMEDOWN},
    {0xB0, SDL_SCANCODE_VOLUMEUP},
    {0xB2, SDL_SCANCODE_AC_HOME},
    {0xB5, SDL_SCANCODE_KP_DIVIDE},
    {0xB7, SDL_SCANCODE_PRINTSCREEN},
    {0xB8, SDL_SCANCODE_RALT},
    {0xC5, SDL_SCANCODE_PAUSE},
    {0xC7, SDL_SCANCODE_HOME},
    {0xC8, SDL_SCANCODE_UP},
    {0xC9, SDL_SCANCODE_PAGEUP},
    {0xCB, SDL_SCANCODE_LEFT},
    {0xCD, SDL_SCANCODE_RIGHT},
    {0xCF, SDL_SCANCODE_END},
    {0xD0, SDL_SCANCODE_DOWN},
    {0xD1, SDL_SCANCODE_PAGEDOWN},
    {0xD2, SDL_SCANCODE_INSERT},
    {0xD3, SDL_SCANCODE_DELETE},
};

// Main thread only, like the pump that fills it.
struct PlatInputStates {
    int32_t mOpenCount = 0;
    uint8_t mKeys[kPlatScanCodeCount] = {};
    PlatMouseState mMouse;
    int32_t mRefused = 0;
    // SDL scan code to ours, 0 for a key outside the table.
    uint8_t mScanCodeOfSdl[SDL_NUM_SCANCODES] = {};
    SDL_Scancode mSdlOfScanCode[kPlatScanCodeCount] = {};

    PlatInputStates() {
        for (const PlatKeyPlace& place : kPlatKeys) {
            if (place.mSdl != SDL_SCANCODE_UNKNOWN) {
                mScanCodeOfSdl[place.mSdl] = place.mScanCode;
            }
            mSdlOfScanCode[place.mScanCode] = place.mSdl;
        }
    }
};

PlatInputStates& PlatInputStatesOf() {
    static PlatInputStates states;
    return states;
}

// The mouse's buttons in SDL's numbering (1 left, 2 middle, 3 right, 4 and 5 the side buttons);
// -1 for one past the state's eight.
int32_t PlatButtonOfSdl(int32_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return sdlButton > SDL_BUTTON_RIGHT && sdlButton <= kPlatMouseButtonCount ? sdlButton - 1 : -1;
    }
}

} // namespace

uint8_t PlatKeyboardScanCode(int32_t order) {
    return order >= 0 && order < kPlatKeyboardKeyCount ? kPlatKeys[order].mScanCode : 0;
}

std::string PlatKeyName(uint8_t scanCode) {
    const SDL_Scancode sdl = PlatInputStatesOf().mSdlOfScanCode[scanCode];
    if (sdl == SDL_SCANCODE_UNKNOWN) {
        return std::string();
    }
    // SDL learns the layout with its video; until then it knows no key on any scan code, and the
    // name of the scan code is the name of the key the US layout puts there.
    const SDL_Keycode key = SDL_GetKeyFromScancode(sdl);
    const char* name = key != SDLK_UNKNOWN ? SDL_GetKeyName(key) : SDL_GetScancodeName(sdl);
    return name ? std::string(name) : std::string();
}

bool PlatOpenInputDevices(std::string* error) {
    if (!PlatStartEventPump(error)) {
        return false;
    }
    PlatInputStates& states = PlatInputStatesOf();
    if (states.mOpenCount++ == 0) {
        std::memset(states.mKeys, 0, sizeof states.mKeys);
        states.mMouse = PlatMouseState();
        states.mRefused = 0;
    }
    return true;
}

void PlatCloseInputDevices() {
    PlatInputStates& states = PlatInputStatesOf();
    if (states.mOpenCount == 0) {
        return;
    }
    --states.mOpenCount;
    PlatStopEventPump();
}

bool PlatInputDevicesOpen() {
    return PlatInputStatesOf().mOpenCount > 0;
}

bool PlatReadKeyboard(uint8_t keys[kPlatScanCodeCount]) {
    const PlatInputStates& states = PlatInputStatesOf();
    if (states.mOpenCount == 0) {
        return false;
    }
    std::memcpy(keys, states.mKeys, sizeof states.mKeys);
    return true;
}

bool PlatReadMouse(PlatMouseState* state) {
    PlatInputStates& states = PlatInputStatesOf();
    if (states.mOpenCount == 0) {
        return false;
    }
    *state = states.mMouse;
    states.mMouse.mX = 0;
    states.mMouse.mY = 0;
    states.mMouse.mWheel = 0;
    return true;
}

int32_t PlatTakeRefusedInputCount() {
    const int32_t refused = PlatInputStatesOf().mRefused;
    PlatInputStatesOf().mRefused = 0;
    return refused;
}

void PlatFeedKey(int32_t sdlScanCode, bool down) {
    PlatInputStates& states = PlatInputStatesOf();
    if (sdlScanCode < 0 || sdlScanCode >= SDL_NUM_SCANCODES) {
        ++states.mRefused;
        return;
    }
    // A key the table does not hold (a media key of some keyboards) is no fault: the game has
    // no number for it.
    if (const uint8_t scanCode = states.mScanCodeOfSdl[sdlScanCode]) {
        states.mKeys[scanCode] = down ? 0x80 : 0;
    }
}

namespace {

// Counts saturate: a frame's movement is small, a flood of events must not wrap.
int32_t PlatAddCounts(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : sum));
}

} // namespace

void PlatFeedMouseMotion(int32_t dx, int32_t dy) {
    PlatMouseState& mouse = PlatInputStatesOf().mMouse;
    mouse.mX = PlatAddCounts(mouse.mX, dx);
    mouse.mY = PlatAddCounts(mouse.mY, dy);
}

void PlatFeedMouseButton(int32_t sdlButton, bool down) {
    PlatInputStates& states = PlatInputStatesOf();
    const int32_t button = PlatButtonOfSdl(sdlButton);
    if (button < 0) {
        ++states.mRefused;
        return;
    }
    states.mMouse.mButtons[button] = down ? 0x80 : 0;
}

void PlatFeedMouseWheel(int32_t notches) {
    PlatMouseState& mouse = PlatInputStatesOf().mMouse;
    mouse.mWheel = PlatAddCounts(mouse.mWheel, notches);
}
