#pragma once

#include <cstdint>

// The game's window and its message queue. There is no desktop here: a window is a record that
// remembers its class, title and whether it was brought to the front, and the queue is the
// main thread's list of posted messages. Messages reach a window's procedure when they are
// dispatched, or at once when they are sent.

// Message numbers the game's window procedure tells apart; the values are the ones the game's
// handlers were written against.
inline constexpr uint32_t kPlatMsg_Destroy = 2;
inline constexpr uint32_t kPlatMsg_SetFocus = 7;
inline constexpr uint32_t kPlatMsg_KillFocus = 8;
inline constexpr uint32_t kPlatMsg_Quit = 18;
inline constexpr uint32_t kPlatMsg_ActivateApp = 28;
inline constexpr uint32_t kPlatMsg_Char = 258;

class PlatWindow;

using PlatWindowProc = intptr_t (*)(PlatWindow* window, uint32_t message, uintptr_t w, intptr_t l);

struct PlatWindowMessage {
    PlatWindow* mWindow = nullptr;
    uint32_t mMessage = 0;
    uintptr_t mW = 0;
    intptr_t mL = 0;
};

// Which cursor a class shows: the system arrow, or one of the executable's own by number.
struct PlatCursorRef {
    bool mSystemArrow = true;
    uint32_t mResourceId = 0;
};

struct PlatWindowClass {
    const char* mName = nullptr;
    PlatWindowProc mProc = nullptr;
    bool mRedrawOnResize = true;
    PlatCursorRef mCursor;
    // Named icon; the name only matters to a desktop, which this build has none of.
    const char* mIconName = nullptr;
};

// False when the name is missing or empty, the procedure is missing, or a class of that name
// exists already.
bool PlatRegisterWindowClass(const PlatWindowClass& windowClass);
bool PlatUnregisterWindowClass(const char* name);
bool PlatIsWindowClassRegistered(const char* name);

// Null when no class of that name is registered.
PlatWindow* PlatCreateWindow(const char* className, const char* title);
// Sends the destroy message to the window's procedure, then frees the window.
void PlatDestroyWindow(PlatWindow* window);
bool PlatIsWindow(const PlatWindow* window);
const char* PlatGetWindowTitle(const PlatWindow* window);
// The window that was brought to the front last; null when none was or it is gone.
bool PlatSetForegroundWindow(PlatWindow* window);
PlatWindow* PlatGetForegroundWindow();
void PlatSetCursor(const PlatCursorRef& cursor);
PlatCursorRef PlatGetCursor();

// Calls the window's procedure now; 0 for a window that does not exist.
intptr_t PlatSendMessage(PlatWindow* window, uint32_t message, uintptr_t w, intptr_t l);
// What a procedure returns for a message it does not handle itself.
intptr_t PlatDefWindowProc(PlatWindow* window, uint32_t message, uintptr_t w, intptr_t l);

// Appends to the queue; false for a window that does not exist (a null window posts to the
// thread, whose messages are dispatched to nobody).
bool PlatPostMessage(PlatWindow* window, uint32_t message, uintptr_t w, intptr_t l);
// The quit message comes out of the queue once every message posted before it has.
void PlatPostQuitMessage(int32_t exitCode);
// Takes the next message, if any. Before answering it looks for a quit request from the
// operating system (PlatTakeQuitSignal) and turns it into the quit message.
bool PlatPeekMessage(PlatWindowMessage* message);
// Hands a taken message to its window's procedure; 0 for thread messages and lost windows.
intptr_t PlatDispatchMessage(const PlatWindowMessage& message);
// Messages waiting, the pending quit included.
int32_t PlatPendingMessageCount();
// Empties the queue and forgets a pending quit; for start-up and tests.
void PlatClearMessageQueue();
