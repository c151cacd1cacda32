#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

// The effects manager: muzzle flashes, decals, weather and particles.
// For now it only takes part in start-up, the frame and shut-down; its subsystem grows it here.
class OruEffectsMgr : public KvManager {
public:
    // Makes the one instance when there is none and fills gOruEffectsMgr.
    static void Create();
    ~OruEffectsMgr() override;

    KvManager* AsManager() { return this; }
    const char* GetClassName() const override { return "Effects"; }
    uint16_t GetClassId() const override { return 34; }
};

extern OruEffectsMgr* gOruEffectsMgr;
