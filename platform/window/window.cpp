#include "platform/window/window.h"

#include <deque>

#include <SDL2/SDL.h>

#include "platform/signals/quit_signals.h"
#include "platform/window/event_pump.h"

namespace {

// Main thread only, like the frame loop that polls it.
struct PlatEventQueue {
    std::deque<PlatEvent> mEvents;
    PlatCursor mCursor = PlatCursor::SystemArrow;
    PlatEventSource mSource = nullptr;
    bool mCursorPut = false;
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
};

PlatEventQueue& Queue() {
    static PlatEventQueue queue;
    return queue;
}

} // namespace

void PlatSetCursor(PlatCursor cursor) {
    Queue().mCursor = cursor;
}

PlatCursor PlatGetCursor() {
    return Queue().mCursor;
}

void PlatPutCursorInWindow(int32_t x, int32_t y) {
    PlatEventQueue& queue = Queue();
    queue.mCursorPut = true;
    queue.mCursorX = x;
    queue.mCursorY = y;
    int32_t seenX = 0;
    int32_t seenY = 0;
    // Put every frame during a mission: a pointer already there is left alone.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 ||
        (PlatGetPointerInWindow(seenX, seenY) && seenX == x && seenY == y)) {
        PlatNotePointerPut(x, y, false);
        return;
    }
    SDL_Window* window = SDL_GetMouseFocus();
    if (!window) {
        window = SDL_GetKeyboardFocus();
    }
    if (window) {
        SDL_WarpMouseInWindow(window, x, y);
    }
    PlatNotePointerPut(x, y, window != nullptr);
}

bool PlatGetPutCursor(int32_t& x, int32_t& y) {
    const PlatEventQueue& queue = Queue();
    x = queue.mCursorX;
    y = queue.mCursorY;
    return queue.mCursorPut;
}

void PlatPushEvent(const PlatEvent& event) {
    Queue().mEvents.push_back(event);
}

void PlatSetEventSource(PlatEventSource source) {
    Queue().mSource = source;
}

PlatEventSource PlatGetEventSource() {
    return Queue().mSource;
}

bool PlatPollEvent(PlatEvent* event) {
    PlatEventQueue& queue = Queue();
    PlatPumpEvents();
    if (queue.mSource) {
        queue.mSource();
    }
    if (PlatTakeQuitSignal()) {
        queue.mEvents.push_back(PlatEvent{PlatEventKind::Quit, false, 0});
    }
    if (queue.mEvents.empty()) {
        return false;
    }
    if (event) {
        *event = queue.mEvents.front();
    }
    queue.mEvents.pop_front();
    return true;
}

int32_t PlatPendingEventCount() {
    return static_cast<int32_t>(Queue().mEvents.size());
}

void PlatClearEvents() {
    Queue().mEvents.clear();
}
