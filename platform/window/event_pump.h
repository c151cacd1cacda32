#pragma once

#include <cstdint>
#include <string>

// The game's one pump of SDL's events. It runs on SDL's event subsystem alone, so a game without a
// window (off-screen or headless) takes its key and mouse events like one with a window. Each
// pass takes every waiting SDL event: what happens to the window joins the event queue
// (window.h), keys and the mouse go to the input states (platform/input/input_devices.h), the
// rest is dropped. Keys with a code (key_codes.h) and typed text also join the queue, as key and
// character events, for the screens. Main thread only.

// Starts SDL's events; every start is given back by one stop. False, with SDL's reason, when they
// cannot start.
bool PlatStartEventPump(std::string* error);
void PlatStopEventPump();
// One pass; nothing while SDL's events are not running (no window, no input devices).
void PlatPumpEvents();

// Where the pointer was last seen over the game's window, in client coordinates: moved there or
// put there by the game. False while it was seen nowhere.
bool PlatGetPointerInWindow(int32_t& x, int32_t& y);
// The game put the pointer at (x, y); `moved` when SDL was asked to move it there, which SDL then
// reports as a movement that moves nothing of the game's.
void PlatNotePointerPut(int32_t x, int32_t y, bool moved);
