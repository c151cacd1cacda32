#include "platform/window/event_pump.h"

#include <SDL2/SDL.h>

#include "platform/input/input_devices.h"
#include "platform/window/window.h"

namespace {

// Main thread only, like the frame loop that pumps.
struct PlatPumpState {
    int32_t mStarts = 0;
    bool mPointerSeen = false;
    int32_t mPointerX = 0;
    int32_t mPointerY = 0;
    bool mPutPending = false;
    int32_t mPutX = 0;
    int32_t mPutY = 0;
};

PlatPumpState& PlatPumpStateOf() {
    static PlatPumpState pump;
    return pump;
}

void PlatTakeWindowEvent(const SDL_WindowEvent& window) {
    switch (window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        PlatPushEvent({PlatEventKind::FocusGained, true, 0});
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        PlatPushEvent({PlatEventKind::FocusLost, false, 0});
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        PlatPushEvent({PlatEventKind::Exposed, false, 0});
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        PlatPushEvent({PlatEventKind::Resized, false, 0, window.data1, window.data2});
        break;
    default:
        break;
    }
}

void PlatTakeMotion(const SDL_MouseMotionEvent& motion) {
    PlatPumpState& pump = PlatPumpStateOf();
    pump.mPointerSeen = true;
    pump.mPointerX = motion.x;
    pump.mPointerY = motion.y;
    // The game holds the pointer in the middle of the window during a mission by putting it there
    // each frame; counted, each put would turn the view back.
    if (pump.mPutPending && motion.x == pump.mPutX && motion.y == pump.mPutY) {
        pump.mPutPending = false;
        return;
    }
    PlatFeedMouseMotion(motion.xrel, motion.yrel);
}

} // namespace

bool PlatStartEventPump(std::string* error) {
    // The game answers SIGINT and SIGTERM itself (platform/signals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        if (error) {
            *error = SDL_GetError();
        }
        return false;
    }
    ++PlatPumpStateOf().mStarts;
    return true;
}

void PlatStopEventPump() {
    PlatPumpState& pump = PlatPumpStateOf();
    if (pump.mStarts == 0) {
        return;
    }
    --pump.mStarts;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void PlatPumpEvents() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            PlatPushEvent({PlatEventKind::Quit, false, 0});
            break;
        case SDL_WINDOWEVENT:
            PlatTakeWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            PlatFeedKey(event.key.keysym.scancode, event.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEMOTION:
            PlatTakeMotion(event.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            PlatFeedMouseButton(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL: {
            const int32_t notches =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            PlatFeedMouseWheel(notches);
            break;
        }
        default:
            break;
        }
    }
}

bool PlatGetPointerInWindow(int32_t& x, int32_t& y) {
    const PlatPumpState& pump = PlatPumpStateOf();
    x = pump.mPointerX;
    y = pump.mPointerY;
    return pump.mPointerSeen;
}

void PlatNotePointerPut(int32_t x, int32_t y, bool moved) {
    PlatPumpState& pump = PlatPumpStateOf();
    pump.mPointerSeen = true;
    pump.mPointerX = x;
    pump.mPointerY = y;
    pump.mPutPending = moved;
    pump.mPutX = x;
    pump.mPutY = y;
}
