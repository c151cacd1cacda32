#pragma once

#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/manager.h"

// The framework part of the effects manager, and a bare effects manager where the game has no
// engine one: it initialises as a manager and answers every effect call with nothing.
class KvEffectsMgr : public KvManager, public IKvEffectsMgr {
public:
    KvEffectsMgr();
    ~KvEffectsMgr() override;

    // The manager gKvEffectsMgr holds, after building a bare one when there is none; the engine's
    // own manager fills it first in the running game.
    static IKvEffectsMgr* GetInstance();
    static void DestroyInstance();

    KvManager* AsManager() override { return this; }
    KvManager* GetManager() override { return this; }
    int32_t Initialize() override { return KvManager::Initialize(); }
    uint16_t GetClassId() const override { return kClassId_KvEffectsMgr; }
    const char* GetClassName() const override { return "Effects"; }
    // The display manager drives the effects through the frame calls; the runnable's own step
    // does nothing.
    void Update() override {}
    void Update(KvCamera* camera) override { (void)camera; }
};

extern KvEffectsMgr* gKvEffectsMgr;
