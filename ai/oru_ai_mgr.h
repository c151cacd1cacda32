#pragma once

#include <cstdint>

#include "framework/managers/ai_mgr.h"

// The AI manager: companies, platoons, fire teams and soldiers under AI control.
// For now it only takes part in start-up, the frame and shut-down; its subsystem grows it here.
class OruAIMgr : public KvAIMgr {
public:
    OruAIMgr();
    ~OruAIMgr() override;

    const char* GetClassName() const override { return "AI"; }
    uint16_t GetClassId() const override { return 20; }
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruAIMgr* gOruAIMgr;
