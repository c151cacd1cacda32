/*
 * Holds the game's one event queue, the cursor's last place and the windows, which are either
 * SDL's or mere records. The free functions share a single PlatEventQueue, and a poll gathers from
 * the pump, the event source and the quit signal before it takes one event. Desktop windows and
 * PlatStartVideo each take their own hold on SDL's video, which SDL counts, so every hold must be
 * given back once. The queue has no lock and belongs to the main thread.
 */
#include "platform/window/window.h"

#include <deque>

#include <SDL2/SDL.h>

#include "platform/signals/quit_signals.h"
#include "platform/window/event_pump.h"

namespace {

// Main thread only, like the frame loop that polls it.
struct PlatEventQueue {
    // The oldest event is at the front.
    std::deque<PlatEvent> mEvents;
    PlatCursor mCursor = PlatCursor::SystemArrow;
    PlatEventSource mSource = nullptr;
    // Tells a cursor put at (0, 0) from one never put; once set it stays set.
    bool mCursorPut = false;
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
};

// Built at the first call, so it can be used however early another file's start-up code needs it.
PlatEventQueue& Queue() {
    static PlatEventQueue queue;
    return queue;
}

// A full-screen window covers its display in the display's own mode, so the other displays keep
// theirs and the frame is scaled to it.
uint32_t PlatDesktopWindowFlags(const PlatWindowPlace& place) {
    // Hidden at first, so nothing appears on the desktop before Show.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (place.mFullScreen) {
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    return flags;
}

class PlatDesktopOpener final : public PlatWindowOpener {
public:
    std::unique_ptr<PlatWindow> Open(const char* title, const PlatWindowPlace& place,
                                     std::string* error) override {
        return PlatWindow::OpenOnDesktop(title, place, error);
    }
};

// Cannot fail for want of a display, so `error` is left untouched.
class PlatUnseenOpener final : public PlatWindowOpener {
public:
    std::unique_ptr<PlatWindow> Open(const char* title, const PlatWindowPlace& place,
                                     std::string* /*error*/) override {
        return std::make_unique<PlatWindow>(title, place);
    }
};

} // namespace

// Makes no SDL call: mNative stays null, and every later request changes only the flags. A null
// title becomes an empty one.
PlatWindow::PlatWindow(const char* title, const PlatWindowPlace& place)
    : mTitle(title ? title : ""), mPlace(place) {}

PlatWindow::~PlatWindow() {
    // Only a window from OpenOnDesktop has a native window and a hold on the video. The window
    // goes first, while the video it belongs to is still up.
    if (mNative) {
        SDL_DestroyWindow(static_cast<SDL_Window*>(mNative));
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

std::unique_ptr<PlatWindow> PlatWindow::OpenOnDesktop(const char* title, const PlatWindowPlace& place,
                                                      std::string* error) {
    // Reads SDL's last error when called, so it has to run before any other SDL call can replace
    // that error.
    auto fail = [error](const char* why) {
        if (error) {
            *error = std::string(why) + ": " + SDL_GetError();
        }
        return std::unique_ptr<PlatWindow>();
    };
    // A failed start leaves no hold, so this path gives none back.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return fail("no video for a window");
    }
    // The context's kind is chosen with the window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // The windows that cover the other displays would give way the moment the game window took
    // the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_Window* native = SDL_CreateWindow(title ? title : "", place.mX, place.mY, place.mWidth, place.mHeight,
                                          PlatDesktopWindowFlags(place));
    if (!native) {
        // The reason is taken before the video is given back. No PlatWindow exists yet whose
        // destructor would do that, so it is done here.
        std::unique_ptr<PlatWindow> none = fail("no window could be opened");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return none;
    }
    // Once mNative is set, the destructor answers for both the SDL window and the hold on the
    // video.
    auto window = std::make_unique<PlatWindow>(title, place);
    window->mNative = native;
    return window;
}

void PlatWindow::Show() {
    mShown = true;
    mMinimised = false;
    if (mNative) {
        SDL_ShowWindow(static_cast<SDL_Window*>(mNative));
    }
}

void PlatWindow::BringToFront() {
    mInFront = true;
    if (mNative) {
        SDL_RaiseWindow(static_cast<SDL_Window*>(mNative));
    }
}

// A minimised window cannot be in front, so both flags change together; Show clears mMinimised
// again, but does not set mInFront.
void PlatWindow::Minimise() {
    mMinimised = true;
    mInFront = false;
    if (mNative) {
        SDL_MinimizeWindow(static_cast<SDL_Window*>(mNative));
    }
}

PlatWindowOpener& PlatDesktopWindows() {
    static PlatDesktopOpener opener;
    return opener;
}

PlatWindowOpener& PlatUnseenWindows() {
    static PlatUnseenOpener opener;
    return opener;
}

bool PlatStartVideo(std::string* error) {
    // A hold apart from those of the windows: closing the last window leaves the video up until
    // PlatStopVideo.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) {
            *error = std::string("no video: ") + SDL_GetError();
        }
        return false;
    }
    return true;
}

void PlatStopVideo() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void PlatSetCursor(PlatCursor cursor) {
    Queue().mCursor = cursor;
}

PlatCursor PlatGetCursor() {
    return Queue().mCursor;
}

// The place is kept before anything is asked of SDL, so PlatGetPutCursor answers the same with or
// without a window.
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
        // No warp was asked for, so the pump must not expect a movement from SDL.
        PlatNotePointerPut(x, y, false);
        return;
    }
    // The window under the pointer comes first; when the pointer is over none of the game's
    // windows, the one with the keyboard takes it.
    SDL_Window* window = SDL_GetMouseFocus();
    if (!window) {
        window = SDL_GetKeyboardFocus();
    }
    if (window) {
        SDL_WarpMouseInWindow(window, x, y);
    }
    // With no window to warp in, the place is still noted, but as one SDL will not report.
    PlatNotePointerPut(x, y, window != nullptr);
}

// Writes x and y even when it returns false; they are then 0.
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

// The order decides what a frame sees: SDL's events, then the source's, then a quit, all behind
// what was already waiting. With FocusLost queued and a quit signal raised, this poll returns
// FocusLost and the next one Quit.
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
    // A null `event` still removes the oldest one.
    if (event) {
        *event = queue.mEvents.front();
    }
    queue.mEvents.pop_front();
    return true;
}

// Counts only what has been queued; it runs neither the pump nor the source.
int32_t PlatPendingEventCount() {
    return static_cast<int32_t>(Queue().mEvents.size());
}

// The source, the cursor and its place are kept.
void PlatClearEvents() {
    Queue().mEvents.clear();
}
