#pragma once

#include <cstdint>

#include "framework/interfaces/script_mgr_interface.h"
#include "framework/managers/manager.h"

// The script manager: runs each mission's compiled script.
// For now it only takes part in start-up, the frame and shut-down, and has no script to run at
// the end of time; its subsystem grows it here.
class OruScriptMgr : public KvManager, public OruDefaultScriptMgr {
public:
    OruScriptMgr();
    ~OruScriptMgr() override;

    KvManager* AsManager() { return this; }
    const char* GetClassName() const override { return "Scripting"; }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruScriptMgr* gOruScriptMgr;
