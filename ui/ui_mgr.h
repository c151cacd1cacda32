#pragma once

#include <cstdint>

#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/manager.h"

class PlatWindow;

// The UI manager: screens, fonts and the root container, and the first to see every window
// message. For now it brings up the display, effects, sound and UI data managers it drives and
// counts the window messages it is shown; it has no text tables and draws nothing yet, so it
// answers the UI interface as the default does. The UI subsystem grows it here.
class OruUIMgr : public KvManager, public OruDefaultUIMgr {
public:
    OruUIMgr();
    ~OruUIMgr() override;

    KvManager* AsManager() { return this; }
    // Initialises the display manager (which opens the game window), the effects, sound and UI
    // data managers, then itself; the first failing code is returned.
    int32_t Initialize(const char* title, void* instance, void* previousInstance, int32_t showCommand,
                       bool flag);
    using KvManager::Initialize;
    // Sees every window message while the game runs, before the game turns any into a game
    // message. The result is advisory.
    intptr_t HandleWindowMessage(int32_t a, int32_t b, PlatWindow* window, uint32_t message, uintptr_t w,
                                 intptr_t l);
    int32_t GetWindowMessageCount() const { return mWindowMessageCount; }
    const char* GetClassName() const override { return "UI"; }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }

private:
    int32_t mWindowMessageCount = 0;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruUIMgr* gOruUIMgr;
