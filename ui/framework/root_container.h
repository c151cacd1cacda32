#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/framework/container.h"

class UIColorPalette;
class UIFocusTracker;

// The top of the component tree (UI type 2): its children are the screens of one UI file, which
// it loads, and it updates and draws the whole tree once a frame. The game's root derives from
// it. Turning input into clicks, the open screens and the queue of screen changes come with its
// event handling.
class KvRootContainer : public KvContainer {
public:
    KvRootContainer();
    // The focus trackers and the program's colour palette go with it.
    ~KvRootContainer() override;

    int32_t Initialize() override;
    // Nothing before Initialize or while disabled; then the container's frame over the tree.
    void Update() override;
    void UpdateFrame() { Update(); }

    // Reads a UI file: its palette block appended to the program's palette, its focus trackers,
    // its root byte and, unless `skipTree`, the root record and through it every screen. Then,
    // whether or not the file opened, the tree is laid out and its graphics created. A file that
    // cannot be opened changes nothing and is not logged here.
    void LoadFromFile(const char* fileName, bool skipTree);
    // The file's bytes already in memory, into `palette`. False when they are damaged (logged
    // once, with the file and the offset): what was read whole stays.
    bool ReadFile(KvBinaryReader& in, bool skipTree, UIColorPalette& palette);

    void CreateFocusTrackers(uint32_t count);
    uint32_t GetFocusTrackerCount() const { return static_cast<uint32_t>(mFocusTrackers.size()); }
    // Null past the trackers.
    UIFocusTracker* GetFocusTracker(uint32_t index) const;
    bool IsInitialized() const { return mInitialized != 0; }
    void SetEnabled(bool on) { mEnabled = on ? 1 : 0; }
    bool IsEnabled() const { return mEnabled != 0; }

private:
    std::vector<std::unique_ptr<UIFocusTracker>> mFocusTrackers;
    uint8_t mInitialized = 0;
    uint8_t mEnabled = 1;
};
