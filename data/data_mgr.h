#pragma once

#include <cstdint>

#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/game_data_mgr.h"

// The data manager: loads and indexes the game's data files.
// For now it only takes part in start-up, the frame and shut-down and holds no records, so it
// answers as the default does; its subsystem grows it here.
class OruDataMgr : public KvGameDataMgr, public OruDefaultDataMgr {
public:
    OruDataMgr();
    ~OruDataMgr() override;

    const char* GetClassName() const override { return "Data Manager"; }
    uint16_t GetClassId() const override { return 26; }
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruDataMgr* gOruDataMgr;
