#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The game's windows and the queue of what happens to the game from outside. A window on the
// desktop is SDL's, made to be drawn into with OpenGL; a game that draws off-screen, and a test,
// open windows nobody sees, which are only the record of what was asked of them. A dedicated
// server opens none. Events come from the windows or from the operating system (a quit request)
// and are polled once a frame on the main thread.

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

// Where a window goes: the top left of its client area in desktop coordinates and the client
// area's size. A full-screen window has no frame and covers the display it is placed on.
struct PlatWindowPlace {
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    bool mFullScreen = false;
};

class PlatWindow {
public:
    // A window nobody sees.
    PlatWindow(const char* title, const PlatWindowPlace& place);
    explicit PlatWindow(const char* title) : PlatWindow(title, PlatWindowPlace()) {}
    virtual ~PlatWindow();
    PlatWindow(const PlatWindow&) = delete;
    PlatWindow& operator=(const PlatWindow&) = delete;

    // A hidden desktop window of SDL's, for OpenGL 3.3 core; null, with SDL's reason, when none
    // can be opened. Each holds SDL's video up while it exists.
    static std::unique_ptr<PlatWindow> OpenOnDesktop(const char* title, const PlatWindowPlace& place,
                                                     std::string* error);

    const std::string& GetTitle() const { return mTitle; }
    const PlatWindowPlace& GetPlace() const { return mPlace; }
    bool IsShown() const { return mShown; }
    bool IsInFront() const { return mInFront; }
    bool IsMinimised() const { return mMinimised; }
    // Puts the window on the desktop: it is opened hidden.
    void Show();
    // Above the others, with the keyboard's focus.
    void BringToFront();
    // Out of the way (a full-screen window at the end of the game).
    void Minimise();
    // SDL's window, for the OpenGL context that draws in it; null for a window nobody sees.
    void* GetNativeWindow() const { return mNative; }

private:
    std::string mTitle;
    PlatWindowPlace mPlace;
    bool mShown = false;
    bool mInFront = false;
    bool mMinimised = false;
    void* mNative = nullptr;
};

// Where the game's windows are opened: on the desktop, unseen, or (in tests) on displays a test
// describes.
class PlatWindowOpener {
public:
    virtual ~PlatWindowOpener() = default;
    // Null, with the reason in `error`, when the window cannot be opened.
    virtual std::unique_ptr<PlatWindow> Open(const char* title, const PlatWindowPlace& place,
                                             std::string* error) = 0;
};

// SDL's desktop.
PlatWindowOpener& PlatDesktopWindows();
// Windows nobody sees, for a game that draws off-screen.
PlatWindowOpener& PlatUnseenWindows();
// Holds SDL's video up, so the displays can be asked before a window is open; every start is
// given back by one stop. False, with SDL's reason, when there is no video.
bool PlatStartVideo(std::string* error);
void PlatStopVideo();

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
