#pragma once

#include <cstdint>

#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/manager.h"

// The simulation manager: loads missions and runs the simulation every frame. For now it only
// takes part in start-up, the frame and shut-down, bringing up the game-object and simulation
// data managers that it drives; its subsystem grows it here.
class OruSimulationMgr : public KvManager, public OruDefaultSimulationMgr {
public:
    OruSimulationMgr();
    ~OruSimulationMgr() override;

    KvManager* AsManager() { return this; }
    // Initialises the game-object and simulation data managers, then itself.
    int32_t Initialize() override;
    // Kept for the first map load; there are no soldiers or vehicles yet.
    bool SetVoxelTest(float indoorStart, float indoorStep, float outdoorStart, float outdoorStep,
                      int32_t increments, int32_t lineChecks, bool writeCache) override;
    struct VoxelTest {
        float mIndoorStart = 0.0f;
        float mIndoorStep = 0.0f;
        float mOutdoorStart = 0.0f;
        float mOutdoorStep = 0.0f;
        int32_t mIncrements = 0;
        int32_t mLineChecks = 0;
        bool mWriteCache = false;
        bool mRequested = false;
    };
    const VoxelTest& GetVoxelTest() const { return mVoxelTest; }
    const char* GetClassName() const override { return "Simulation"; }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }

private:
    VoxelTest mVoxelTest;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruSimulationMgr* gOruSimulationMgr;
