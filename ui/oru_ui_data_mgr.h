#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

// The UI data manager: the data the screens show.
// For now it only takes part in start-up, the frame and shut-down; its subsystem grows it here.
class OruUIDataMgr : public KvManager {
public:
    // Makes the one instance when there is none and fills gOruUIDataMgr.
    static void Create();
    ~OruUIDataMgr() override;

    KvManager* AsManager() { return this; }
    const char* GetClassName() const override { return "Sim Data Manager"; }
    uint16_t GetClassId() const override { return 52; }
};

extern OruUIDataMgr* gOruUIDataMgr;
