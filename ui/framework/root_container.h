#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "ui/framework/container.h"

class UIColorPalette;
class UIFocusTracker;
struct PlatEvent;

// The top of the component tree (UI type 2): its children are the screens of one UI file, which
// it loads. It hears the interface's messages: it turns presses and releases of the mouse into
// clicks on the component under the cursor (and keeps clicking a held auto-repeat button), opens
// and closes screens by name and keeps the list of those open, hands keys and typed characters to
// the topmost screen, and runs a queue of messages for chained screen changes. Once a frame it
// updates and draws the whole tree. The game's root derives from it; there is one, reached
// through gKvRootContainer.
class KvRootContainer : public KvContainer {
public:
    // A press on an auto-repeat button clicks it again this long after, then every interval while
    // it is held.
    static constexpr uint32_t kRepeatDelayMs = 250;
    static constexpr uint32_t kRepeatIntervalMs = 50;

    KvRootContainer();
    // The queue, the focus trackers and the program's colour palette go with it, then the tree.
    ~KvRootContainer() override;

    // Registers the root for its messages; from now on it updates and draws.
    int32_t Initialize() override;
    // Nothing before Initialize or while disabled; then the auto-repeat, by the clock's real
    // frame time (it runs while the game is paused), and the container's frame over the tree.
    void Update() override;
    void UpdateFrame() { Update(); }
    void ProcessMessage(KvGameMessage* message) override;
    // The root's processor for 162-168, 177-184, 186, 188, 189, 193 and 194, with the message
    // manager, at priority 0 (and off again). 185 and 187 come only from the window.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    // Reads a UI file: its palette block appended to the program's palette, its focus trackers,
    // its root byte and, unless `skipTree`, the root record and through it every screen. Then,
    // whether or not the file opened, the tree is laid out and its graphics created. A file that
    // cannot be opened changes nothing and is not logged here.
    void LoadFromFile(const char* fileName, bool skipTree);
    // The file's bytes already in memory, into `palette`. False when they are damaged (logged
    // once, with the file and the offset): what was read whole stays. A file asking for more
    // focus trackers than a file may have is refused before anything of it is kept.
    bool ReadFile(KvBinaryReader& in, bool skipTree, UIColorPalette& palette);
    // The root whose file is being read, whose focus trackers its items join; otherwise
    // gKvRootContainer.
    static KvRootContainer* GetReadingRoot();
    // A key down or up becomes 185 or 186, a typed character 187, each with its code and true,
    // handed straight to the topmost visible screen; nothing without one. Other events mean
    // nothing here. Always 1.
    int32_t HandleWindowMessage(const PlatEvent& event);

    // The root keeps the caller's reference and releases it once the message has run.
    void QueueMessage(KvGameMessage* message);
    // Runs the oldest queued message through the root's own ProcessMessage, if there is one.
    void RunNextQueued();
    int32_t GetQueuedCount() const { return static_cast<int32_t>(mQueue.size()); }
    bool IsScreenOpen(const char16_t* name) const;
    // Every open screen hidden, in the order they opened, and none open.
    void CloseAllScreens();
    const std::vector<KvComponent*>& GetOpenScreens() const { return mOpenScreens; }
    // The component a mouse button went down on, until it comes up.
    KvComponent* GetPressedComponent() const { return mPressed; }

    void CreateFocusTrackers(uint32_t count);
    uint32_t GetFocusTrackerCount() const { return static_cast<uint32_t>(mFocusTrackers.size()); }
    // Null past the trackers (and for a negative index).
    UIFocusTracker* GetFocusTracker(int64_t index) const;
    bool IsInitialized() const { return mInitialized != 0; }
    void SetEnabled(bool on) { mEnabled = on ? 1 : 0; }
    bool IsEnabled() const { return mEnabled != 0; }
    int32_t GetLayoutWidth() const { return mLayoutWidth; }
    int32_t GetLayoutHeight() const { return mLayoutHeight; }

private:
    // The trackers whose holder is not in the tree let go of it.
    void ForgetDroppedHolders();
    // The cursor's x and y come read from the message: a message without them is nothing.
    void HandlePress(int32_t x, int32_t y);
    void HandleRelease(KvGameMessage* message, int32_t x, int32_t y);
    void HandleHover(int32_t x, int32_t y);
    void OpenScreenNamed(KvGameMessage* message);
    void CloseScreenNamed(KvGameMessage* message);
    void Activate();
    void StepRepeat(uint32_t elapsedMs);
    KvGameMessage* Unqueue();

    std::vector<KvComponent*> mOpenScreens;
    std::vector<std::unique_ptr<UIFocusTracker>> mFocusTrackers;
    std::deque<KvGameMessage*> mQueue;
    uint8_t mInitialized = 0;
    uint8_t mEnabled = 1;
    uint8_t mRegistered = 0;
    int32_t mLayoutWidth = 640;
    int32_t mLayoutHeight = 480;
    KvComponent* mPressed = nullptr;
    // Milliseconds keep the repeats to their times whatever the frame rate's rounding.
    uint8_t mRepeatPending = 0;
    uint32_t mPendingMs = 0;
    uint32_t mRepeatDelayMs = kRepeatDelayMs;
    uint8_t mRepeating = 0;
    uint32_t mRepeatMs = 0;
    uint32_t mRepeatIntervalMs = kRepeatIntervalMs;
};

// The game's one root; filled by the composition root's wiring (a test sets its own), null while
// there is none. Containers queue their screen changes in it and controls find their focus
// trackers there.
extern KvRootContainer* gKvRootContainer;
