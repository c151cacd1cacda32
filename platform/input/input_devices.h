#pragma once

#include <cstdint>
#include <string>

// The keyboard and the mouse as the game polls them once a frame: the window's event pump
// (platform/window/event_pump.h) takes SDL's key and mouse events into the states kept here, so a
// game without a window, off-screen or headless, takes them the same way. Main thread only.

// Keys are numbered by their PC scan code (set 1, the extended keys with 0x80 added); key files
// and bindings are built on that numbering, so it is kept on every platform.
inline constexpr int32_t kPlatScanCodeCount = 256;
// The keys a keyboard reports, in the order of their scan codes.
inline constexpr int32_t kPlatKeyboardKeyCount = 127;
// The scan code of the key in that place of the order; 0 outside 0 to 126.
uint8_t PlatKeyboardScanCode(int32_t order);
// SDL's name of the key the current keyboard layout puts on the scan code (the US layout's while
// no window has set one up); empty when no key is there.
std::string PlatKeyName(uint8_t scanCode);

inline constexpr int32_t kPlatMouseButtonCount = 8;
// What the mouse did since the last read: movement and wheel in counts (the wheel in notches, up
// positive), then one byte per button, 0x80 while it is held: left, right, middle, X1, X2, and
// three more for mice that have them.
struct PlatMouseState {
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mWheel = 0;
    uint8_t mButtons[kPlatMouseButtonCount] = {};
};
static_assert(sizeof(PlatMouseState) == 20, "the mouse state is the 20 bytes the input layer compares");

// Starts SDL's events for the devices; every open is given back by one close. False, with SDL's
// reason, when the events cannot start.
bool PlatOpenInputDevices(std::string* error);
void PlatCloseInputDevices();
bool PlatInputDevicesOpen();
// One byte per scan code, 0x80 while the key is held. False while the devices are closed.
bool PlatReadKeyboard(uint8_t keys[kPlatScanCodeCount]);
// The movement and wheel since the last read, which are then zeroed, and the buttons held. False
// while the devices are closed.
bool PlatReadMouse(PlatMouseState* state);
// How many events named a key or button outside the states (an SDL scan code past its table, a
// ninth button or beyond) since the last call; they changed nothing.
int32_t PlatTakeRefusedInputCount();

// What the event pump hands over, in SDL's numbers: scan codes, buttons from 1 (left), wheel
// notches. A test stands in for the pump through these.
void PlatFeedKey(int32_t sdlScanCode, bool down);
void PlatFeedMouseMotion(int32_t dx, int32_t dy);
void PlatFeedMouseButton(int32_t sdlButton, bool down);
void PlatFeedMouseWheel(int32_t notches);
