#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

class PlatWindow;

// The input manager: keyboard and mouse through the key mapping. For now it only takes part in
// start-up, the frame and shut-down; the input subsystem grows it here.
class OruInputMgr : public KvManager {
public:
    static constexpr uint16_t kClassId = 35;

    // Makes the one instance when there is none and fills gOruInputMgr.
    static void Create();
    ~OruInputMgr() override;

    KvManager* AsManager() { return this; }
    int32_t Initialize(PlatWindow* window);
    using KvManager::Initialize;
    PlatWindow* GetWindow() const { return mWindow; }
    const char* GetClassName() const override { return "Input"; }
    uint16_t GetClassId() const override { return kClassId; }

private:
    PlatWindow* mWindow = nullptr;
};

extern OruInputMgr* gOruInputMgr;
