#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

// The script manager: runs each mission's compiled script.
// For now it only takes part in start-up, the frame and shut-down; its subsystem grows it here.
class OruScriptMgr : public KvManager {
public:
    // Makes the one instance when there is none and fills gOruScriptMgr.
    static void Create();
    ~OruScriptMgr() override;

    KvManager* AsManager() { return this; }
    const char* GetClassName() const override { return "Scripting"; }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }
};

extern OruScriptMgr* gOruScriptMgr;
