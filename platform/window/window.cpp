#include "platform/window/window.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/signals/quit_signals.h"

class PlatWindow {
public:
    std::string mClassName;
    std::string mTitle;
    PlatWindowProc mProc = nullptr;
};

namespace {

struct PlatWindowSystem {
    std::unordered_map<std::string, PlatWindowClass> mClasses;
    std::unordered_map<std::string, std::string> mClassNames; // owns the class name text
    std::vector<std::unique_ptr<PlatWindow>> mWindows;
    std::deque<PlatWindowMessage> mQueue;
    bool mQuitPending = false;
    int32_t mQuitCode = 0;
    PlatWindow* mForeground = nullptr;
    PlatCursorRef mCursor;
};

// Main thread only, like the window system it stands for.
PlatWindowSystem& WindowSystem() {
    static PlatWindowSystem system;
    return system;
}

bool WindowExists(const PlatWindow* window) {
    if (!window) {
        return false;
    }
    for (const auto& owned : WindowSystem().mWindows) {
        if (owned.get() == window) {
            return true;
        }
    }
    return false;
}

} // namespace

bool PlatRegisterWindowClass(const PlatWindowClass& windowClass) {
    if (!windowClass.mName || !windowClass.mName[0] || !windowClass.mProc) {
        return false;
    }
    PlatWindowSystem& system = WindowSystem();
    std::string name(windowClass.mName);
    if (system.mClasses.count(name)) {
        return false;
    }
    PlatWindowClass stored = windowClass;
    stored.mName = nullptr; // the caller's text may not outlive the class
    stored.mIconName = nullptr;
    system.mClasses.emplace(name, stored);
    return true;
}

bool PlatUnregisterWindowClass(const char* name) {
    return name && WindowSystem().mClasses.erase(name) > 0;
}

bool PlatIsWindowClassRegistered(const char* name) {
    return name && WindowSystem().mClasses.count(name) > 0;
}

PlatWindow* PlatCreateWindow(const char* className, const char* title) {
    PlatWindowSystem& system = WindowSystem();
    if (!className) {
        return nullptr;
    }
    auto found = system.mClasses.find(className);
    if (found == system.mClasses.end()) {
        return nullptr;
    }
    auto window = std::make_unique<PlatWindow>();
    window->mClassName = className;
    window->mTitle = title ? title : "";
    window->mProc = found->second.mProc;
    system.mWindows.push_back(std::move(window));
    return system.mWindows.back().get();
}

void PlatDestroyWindow(PlatWindow* window) {
    if (!WindowExists(window)) {
        return;
    }
    window->mProc(window, kPlatMsg_Destroy, 0, 0);
    PlatWindowSystem& system = WindowSystem();
    if (system.mForeground == window) {
        system.mForeground = nullptr;
    }
    // Messages still queued for the window are dispatched to nobody.
    for (PlatWindowMessage& queued : system.mQueue) {
        if (queued.mWindow == window) {
            queued.mWindow = nullptr;
        }
    }
    for (auto it = system.mWindows.begin(); it != system.mWindows.end(); ++it) {
        if (it->get() == window) {
            system.mWindows.erase(it);
            break;
        }
    }
}

bool PlatIsWindow(const PlatWindow* window) {
    return WindowExists(window);
}

const char* PlatGetWindowTitle(const PlatWindow* window) {
    return WindowExists(window) ? window->mTitle.c_str() : "";
}

bool PlatSetForegroundWindow(PlatWindow* window) {
    if (!WindowExists(window)) {
        return false;
    }
    WindowSystem().mForeground = window;
    return true;
}

PlatWindow* PlatGetForegroundWindow() {
    return WindowSystem().mForeground;
}

void PlatSetCursor(const PlatCursorRef& cursor) {
    WindowSystem().mCursor = cursor;
}

PlatCursorRef PlatGetCursor() {
    return WindowSystem().mCursor;
}

intptr_t PlatSendMessage(PlatWindow* window, uint32_t message, uintptr_t w, intptr_t l) {
    if (!WindowExists(window)) {
        return 0;
    }
    return window->mProc(window, message, w, l);
}

intptr_t PlatDefWindowProc(PlatWindow* window, uint32_t message, uintptr_t w, intptr_t l) {
    (void)window;
    (void)message;
    (void)w;
    (void)l;
    return 0;
}

bool PlatPostMessage(PlatWindow* window, uint32_t message, uintptr_t w, intptr_t l) {
    if (window && !WindowExists(window)) {
        return false;
    }
    WindowSystem().mQueue.push_back(PlatWindowMessage{window, message, w, l});
    return true;
}

void PlatPostQuitMessage(int32_t exitCode) {
    PlatWindowSystem& system = WindowSystem();
    system.mQuitPending = true;
    system.mQuitCode = exitCode;
}

bool PlatPeekMessage(PlatWindowMessage* message) {
    PlatWindowSystem& system = WindowSystem();
    if (PlatTakeQuitSignal()) {
        PlatPostQuitMessage(0);
    }
    if (!system.mQueue.empty()) {
        if (message) {
            *message = system.mQueue.front();
        }
        system.mQueue.pop_front();
        return true;
    }
    if (system.mQuitPending) {
        system.mQuitPending = false;
        if (message) {
            *message = PlatWindowMessage{nullptr, kPlatMsg_Quit, static_cast<uintptr_t>(system.mQuitCode), 0};
        }
        return true;
    }
    return false;
}

intptr_t PlatDispatchMessage(const PlatWindowMessage& message) {
    if (!message.mWindow) {
        return 0;
    }
    return PlatSendMessage(message.mWindow, message.mMessage, message.mW, message.mL);
}

int32_t PlatPendingMessageCount() {
    const PlatWindowSystem& system = WindowSystem();
    return static_cast<int32_t>(system.mQueue.size()) + (system.mQuitPending ? 1 : 0);
}

void PlatClearMessageQueue() {
    PlatWindowSystem& system = WindowSystem();
    system.mQueue.clear();
    system.mQuitPending = false;
    system.mQuitCode = 0;
}
