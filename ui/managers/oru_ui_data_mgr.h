#pragma once

#include <cstdint>

#include "animation/motion/motion_table.h"
#include "framework/managers/ui_data_mgr.h"

// The UI data manager: the data the screens show.
// For now it only takes part in start-up, the frame and shut-down; its subsystem grows it here.
class OruUIDataMgr : public KvUIDataMgr {
public:
    OruUIDataMgr();
    ~OruUIDataMgr() override;

    const char* GetClassName() const override { return "Sim Data Manager"; }
    uint16_t GetClassId() const override { return 52; }

    // The motions of the whole program: each is loaded once and every character plays it.
    MotionTable& GetMotionTable() { return mMotionTable; }

private:
    MotionTable mMotionTable;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruUIDataMgr* gOruUIDataMgr;
