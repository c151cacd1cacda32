#pragma once

#include <cstdint>

class KvComponent;

// One exclusive choice among components, found by its index in the root's trackers: at most one
// component holds it, and handing it on tells the old holder it lost it and the new one it gained
// it (message 184, code 3, straight to each). The root creates as many as its UI file asks for.
class UIFocusTracker {
public:
    explicit UIFocusTracker(uint32_t index) : mIndex(index) {}
    virtual ~UIFocusTracker() = default;
    UIFocusTracker(const UIFocusTracker&) = delete;
    UIFocusTracker& operator=(const UIFocusTracker&) = delete;

    // The holder hears it lost the tracker, even when it is the one given it again, then the
    // component (when there is one) hears it gained it.
    void SetFocus(KvComponent* component);
    // The holder, if any, hears it lost the tracker.
    void ClearFocus();

    // A holder that left the tree lets go without a notice, as there is no one left to hear it.
    void Forget() { mHolder = nullptr; }

    KvComponent* GetHolder() const { return mHolder; }
    uint32_t GetIndex() const { return mIndex; }

private:
    KvComponent* mHolder = nullptr;
    uint32_t mIndex;
};
