#pragma once

#include "framework/managers/manager.h"

// The framework part of the effects manager.
class KvEffectsMgr : public KvManager {
public:
    KvEffectsMgr();
    ~KvEffectsMgr() override;

    // Builds a plain KvEffectsMgr and fills gKvEffectsMgr when there is none; the engine's own manager fills
    // it first in the running game.
    static KvEffectsMgr* GetInstance();
    static void DestroyInstance();

    KvManager* AsManager() { return this; }
    KvManager* GetManager() override { return this; }
    uint16_t GetClassId() const override { return kClassId_KvEffectsMgr; }
    const char* GetClassName() const override { return "Effects"; }
    // The engine effects manager draws and updates from the UI manager, not in the frame.
    void Update() override {}
};

extern KvEffectsMgr* gKvEffectsMgr;
