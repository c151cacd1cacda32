#pragma once

#include <cstdint>

// SDL's events as a keyboard and a mouse send them, in SDL's numbers (scan codes, buttons from 1
// for the left one), queued for the game's one event pump to take at its next pass. SDL's events
// must be running (the input devices open them).
void TsPushSdlKey(int32_t sdlScanCode, bool down);
// A key with the SDL key code the layout gives it (`repeat` for SDL's repeats of a held key).
void TsPushSdlKeyOfLayout(int32_t sdlScanCode, int32_t sdlKey, bool down, bool repeat = false);
// Typed text, UTF-8, as SDL's text input sends it (at most 31 bytes).
void TsPushSdlText(const char* utf8);
void TsPushSdlButton(int32_t sdlButton, bool down);
// Notches, up positive.
void TsPushSdlWheel(int32_t notches);
void TsPushSdlMotion(int32_t dx, int32_t dy);

// SDL's video on its dummy driver for the test's lifetime: no display, but a keyboard layout, as a
// game with a window has. Restores SDL's own choice of driver when it goes.
class TsSdlDummyVideo {
public:
    TsSdlDummyVideo();
    ~TsSdlDummyVideo();
    TsSdlDummyVideo(const TsSdlDummyVideo&) = delete;
    TsSdlDummyVideo& operator=(const TsSdlDummyVideo&) = delete;
    bool IsUp() const { return mUp; }

private:
    bool mUp = false;
};
