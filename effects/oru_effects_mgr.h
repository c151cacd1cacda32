#pragma once

#include <cstdint>

#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/effects_mgr.h"

// The effects manager: muzzle flashes, decals, weather and particles.
// For now it counts the maps it was set up for and takes part in start-up, the frame and
// shut-down; its subsystem grows it here.
class OruEffectsMgr : public KvEffectsMgr, public OruDefaultEffectsMgr {
public:
    OruEffectsMgr();
    ~OruEffectsMgr() override;

    const char* GetClassName() const override { return "Effects"; }
    uint16_t GetClassId() const override { return 34; }

    void InitMapEffects() override { ++mMapSetups; }
    int32_t GetMapSetupCount() const { return mMapSetups; }

private:
    int32_t mMapSetups = 0;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruEffectsMgr* gOruEffectsMgr;
