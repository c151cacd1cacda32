#pragma once

#include <cstdint>

class KvComponent;

// One exclusive choice among components, found by its index in the root's trackers. The root
// creates as many as its UI file asks for; handing a tracker from one component to another
// comes with the controls that share one.
class UIFocusTracker {
public:
    explicit UIFocusTracker(uint32_t index) : mIndex(index) {}
    virtual ~UIFocusTracker() = default;

    KvComponent* GetHolder() const { return mHolder; }
    uint32_t GetIndex() const { return mIndex; }

private:
    KvComponent* mHolder = nullptr;
    uint32_t mIndex;
};
