#pragma once

#include "framework/managers/sim_data_mgr.h"

// The engine's simulation data manager: the static data of the loaded map. For now it only
// takes part in start-up, the frame and shut-down; its subsystem grows it here.
class OruSimDataMgr : public KvSimDataMgr {
public:
    OruSimDataMgr();
    ~OruSimDataMgr() override;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruSimDataMgr* gOruSimDataMgr;
