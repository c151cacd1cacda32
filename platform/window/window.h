#pragma once

#include <cstdint>
#include <string>

// The game's window and the queue of what happens to the game from outside. There is no desktop
// here: a window is a record of its title and whether it was brought to the front, and a
// headless game opens none. Events come from the window or from the operating system (a quit
// request) and are polled once a frame on the main thread.

enum class PlatEventKind : uint8_t {
    Quit,
    FocusGained,
    FocusLost,
    // The application as a whole became active or inactive (mActive).
    AppActive,
    // A character was typed (mCharacter): one 16-bit unit of the text.
    Char,
    // The window's picture was lost and must be shown again.
    Exposed,
    // The window's client area is now mWidth x mHeight.
    Resized,
    // A key went down (again, while held) or up: mKey is its key code (key_codes.h). The input
    // devices see every key as well.
    KeyDown,
    KeyUp,
};

struct PlatEvent {
    PlatEventKind mKind = PlatEventKind::Quit;
    bool mActive = false;
    uint32_t mCharacter = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    uint32_t mKey = 0;
};

class PlatWindow {
public:
    explicit PlatWindow(const char* title) : mTitle(title ? title : "") {}
    const std::string& GetTitle() const { return mTitle; }
    bool IsInFront() const { return mInFront; }
    void BringToFront() { mInFront = true; }

private:
    std::string mTitle;
    bool mInFront = false;
};

// Which cursor the game shows over its window: the system arrow, or its own.
enum class PlatCursor : uint8_t { SystemArrow, Game };
void PlatSetCursor(PlatCursor cursor);
PlatCursor PlatGetCursor();

// Puts the mouse cursor at (x, y) of the game window's client area. Over a desktop window the
// pointer moves; in any case the place is kept, and a headless game only keeps it.
void PlatPutCursorInWindow(int32_t x, int32_t y);
// The last place the game put the cursor; false while it put it nowhere.
bool PlatGetPutCursor(int32_t& x, int32_t& y);

// Adds an event at the back of the queue; the window (and a test) reports through it.
void PlatPushEvent(const PlatEvent& event);
// Each poll first runs the event pump (event_pump.h), then `source`, which pushes what else has
// to be reported (a test's events); null for none.
using PlatEventSource = void (*)();
void PlatSetEventSource(PlatEventSource source);
PlatEventSource PlatGetEventSource();
// Takes the oldest event, if any. A quit request from the operating system (PlatTakeQuitSignal)
// joins the back of the queue first, so what happened before it is still seen.
bool PlatPollEvent(PlatEvent* event);
int32_t PlatPendingEventCount();
// Forgets every waiting event; for start-up, shut-down and tests.
void PlatClearEvents();
