#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

// The simulation manager: loads missions and runs the simulation every frame. For now it only
// takes part in start-up, the frame and shut-down, bringing up the game-object and simulation
// data managers that it drives; its subsystem grows it here.
class OruSimulationMgr : public KvManager {
public:
    // Makes the one instance when there is none and fills gOruSimulationMgr.
    static void Create();
    ~OruSimulationMgr() override;

    KvManager* AsManager() { return this; }
    // Initialises the game-object and simulation data managers, then itself.
    int32_t Initialize() override;
    const char* GetClassName() const override { return "Simulation"; }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }
};

extern OruSimulationMgr* gOruSimulationMgr;
