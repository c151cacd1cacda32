#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

// The AI manager: companies, platoons, fire teams and soldiers under AI control.
// For now it only takes part in start-up, the frame and shut-down; its subsystem grows it here.
class OruAIMgr : public KvManager {
public:
    // Makes the one instance when there is none and fills gOruAIMgr.
    static void Create();
    ~OruAIMgr() override;

    KvManager* AsManager() { return this; }
    const char* GetClassName() const override { return "AI"; }
    uint16_t GetClassId() const override { return 20; }
};

extern OruAIMgr* gOruAIMgr;
