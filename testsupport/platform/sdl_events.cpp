/*
 * Builds SDL events by hand and queues them, and can bring up SDL's video without a display. Each
 * event starts zeroed, so the fields a function does not set read as 0. SDL_PushEvent copies the
 * event, which is why a local one is enough.
 */
#include "testsupport/platform/sdl_events.h"

#include <SDL2/SDL.h>

void TsPushSdlKey(int32_t sdlScanCode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(sdlScanCode);
    SDL_PushEvent(&event);
}

void TsPushSdlKeyOfLayout(int32_t sdlScanCode, int32_t sdlKey, bool down, bool repeat) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(sdlScanCode);
    // TsPushSdlKey leaves this key code at 0; code that reads the layout's key needs this
    // function.
    event.key.keysym.sym = sdlKey;
    SDL_PushEvent(&event);
}

void TsPushSdlText(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Cuts longer text to fit the 32-byte field, terminating zero included.
    SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
    SDL_PushEvent(&event);
}

void TsPushSdlButton(int32_t sdlButton, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.button = static_cast<uint8_t>(sdlButton);
    SDL_PushEvent(&event);
}

void TsPushSdlWheel(int32_t notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

void TsPushSdlMotion(int32_t dx, int32_t dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    // Only the relative movement is filled in; the absolute position stays 0.
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    SDL_PushEvent(&event);
}

TsSdlDummyVideo::TsSdlDummyVideo() {
    // Override priority beats an SDL_VIDEODRIVER set in the environment.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    mUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

TsSdlDummyVideo::~TsSdlDummyVideo() {
    // SDL counts subsystem starts, so a failed start must not be matched by a quit.
    if (mUp) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}
