#pragma once

#include "framework/managers/manager.h"

// The framework part of the UI data manager.
class KvUIDataMgr : public KvManager {
public:
    KvUIDataMgr();
    ~KvUIDataMgr() override;

    // Builds a plain KvUIDataMgr and fills gKvUIDataMgr when there is none; the engine's own manager fills it
    // first in the running game.
    static KvUIDataMgr* GetInstance();
    static void DestroyInstance();

    KvManager* AsManager() { return this; }
    KvManager* GetManager() override { return this; }
    uint16_t GetClassId() const override { return kClassId_KvUIDataMgr; }
    const char* GetClassName() const override { return "Sim Data Manager"; }
    void Update() override {}
    // UI data stays across resets.
    void Reset(uint8_t flag) override { (void)flag; }
};

extern KvUIDataMgr* gKvUIDataMgr;
