#pragma once

#include "framework/managers/manager.h"

// The framework part of the sound manager.
class KvAudioMgr : public KvManager {
public:
    KvAudioMgr();
    ~KvAudioMgr() override;

    // Builds a plain KvAudioMgr and fills gKvAudioMgr when there is none; the engine's own manager fills it
    // first in the running game.
    static KvAudioMgr* GetInstance();
    static void DestroyInstance();

    KvManager* AsManager() { return this; }
    KvManager* GetManager() override { return this; }
    uint16_t GetClassId() const override { return kClassId_KvAudioMgr; }
    const char* GetClassName() const override { return "Sound"; }
    // The sound manager is driven by the UI manager, not in the frame, and hears no base messages.
    void Update() override {}
    int32_t RegisterBaseHandlers() override { return 0; }
};

extern KvAudioMgr* gKvAudioMgr;
