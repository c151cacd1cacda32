#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

// The simulation data manager: the static data of the loaded map.
// For now it only takes part in start-up, the frame and shut-down; its subsystem grows it here.
class OruSimDataMgr : public KvManager {
public:
    OruSimDataMgr();
    ~OruSimDataMgr() override;

    KvManager* AsManager() { return this; }
    const char* GetClassName() const override { return "Sim Data Manager"; }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruSimDataMgr* gOruSimDataMgr;
