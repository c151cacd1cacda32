#pragma once

#include <cstdint>

#include "framework/managers/effects_mgr.h"

// The effects manager: muzzle flashes, decals, weather and particles.
// For now it only takes part in start-up, the frame and shut-down; its subsystem grows it here.
class OruEffectsMgr : public KvEffectsMgr {
public:
    OruEffectsMgr();
    ~OruEffectsMgr() override;

    const char* GetClassName() const override { return "Effects"; }
    uint16_t GetClassId() const override { return 34; }
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruEffectsMgr* gOruEffectsMgr;
