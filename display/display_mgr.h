#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

class PlatWindow;

// The display manager: the game window and, later, the renderer behind it. For now it opens a
// window of the game's class and reports no size; the display subsystem grows it here.
class OruDisplayMgr : public KvManager {
public:
    explicit OruDisplayMgr(int32_t creationArgument) : mCreationArgument(creationArgument) {}
    ~OruDisplayMgr() override;

    KvManager* AsManager() { return this; }
    // Opens the game window of the class named `title`; 1 when the class is not registered.
    using KvManager::Initialize;
    int32_t Initialize(const char* title);
    PlatWindow* GetWindowHandle() const { return mWindow; }
    int32_t GetWidth() const { return 0; }
    int32_t GetHeight() const { return 0; }
    const char* GetClassName() const override { return "Display"; }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }

private:
    int32_t mCreationArgument;
    PlatWindow* mWindow = nullptr;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruDisplayMgr* gOruDisplayMgr;
