#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

// The data manager: loads and indexes the game's data files.
// For now it only takes part in start-up, the frame and shut-down; its subsystem grows it here.
class OruDataMgr : public KvManager {
public:
    // Makes the one instance when there is none and fills gOruDataMgr.
    static void Create();
    ~OruDataMgr() override;

    KvManager* AsManager() { return this; }
    const char* GetClassName() const override { return "Data Manager"; }
    uint16_t GetClassId() const override { return 26; }
};

extern OruDataMgr* gOruDataMgr;
