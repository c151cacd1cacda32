#pragma once

#include "framework/managers/manager.h"

// The framework part of the data manager.
class KvGameDataMgr : public KvManager {
public:
    KvGameDataMgr();
    ~KvGameDataMgr() override;

    // Builds a plain KvGameDataMgr and fills gKvGameDataMgr when there is none; the engine's own manager
    // fills it first in the running game.
    static KvGameDataMgr* GetInstance();
    static void DestroyInstance();

    KvManager* AsManager() { return this; }
    KvManager* GetManager() override { return this; }
    uint16_t GetClassId() const override { return kClassId_KvGameDataMgr; }
    const char* GetClassName() const override { return "Data Manager"; }
    // The data manager does its work on messages, never in the frame, and keeps its data
    // across resets.
    void Update() override {}
    void Reset(uint8_t flag) override { (void)flag; }
};

extern KvGameDataMgr* gKvGameDataMgr;
