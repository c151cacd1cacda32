#pragma once

#include "framework/managers/manager.h"

// The framework part of the AI manager: its children run with it every frame.
class KvAIMgr : public KvManager {
public:
    KvAIMgr();
    ~KvAIMgr() override;

    // Builds a plain KvAIMgr and fills gKvAIMgr when there is none; the engine's own manager fills it
    // first in the running game.
    static KvAIMgr* GetInstance();
    static void DestroyInstance();

    KvManager* AsManager() { return this; }
    KvManager* GetManager() override { return this; }
    uint16_t GetClassId() const override { return kClassId_KvAIMgr; }
    const char* GetClassName() const override { return "AI"; }
};

extern KvAIMgr* gKvAIMgr;
