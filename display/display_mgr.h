#pragma once

#include <cstdint>
#include <memory>

#include "framework/managers/manager.h"
#include "platform/window/window.h"

// The display manager: the game window and, later, the renderer behind it. For now it opens a
// window named after the game and reports no size; the display subsystem grows it here.
class OruDisplayMgr : public KvManager {
public:
    explicit OruDisplayMgr(int32_t creationArgument) : mCreationArgument(creationArgument) {}
    ~OruDisplayMgr() override;

    KvManager* AsManager() { return this; }
    // Opens the game window titled `title`.
    using KvManager::Initialize;
    int32_t Initialize(const char* title);
    PlatWindow* GetWindowHandle() const { return mWindow.get(); }
    int32_t GetWidth() const { return 0; }
    int32_t GetHeight() const { return 0; }
    const char* GetClassName() const override { return "Display"; }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }

private:
    int32_t mCreationArgument;
    std::unique_ptr<PlatWindow> mWindow;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruDisplayMgr* gOruDisplayMgr;
