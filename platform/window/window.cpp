#include "platform/window/window.h"

#include <deque>

#include "platform/signals/quit_signals.h"

namespace {

// Main thread only, like the frame loop that polls it.
struct PlatEventQueue {
    std::deque<PlatEvent> mEvents;
    PlatCursor mCursor = PlatCursor::SystemArrow;
    PlatEventSource mSource = nullptr;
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
