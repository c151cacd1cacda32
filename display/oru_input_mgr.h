#pragma once

#include <cstdint>

#include "framework/managers/input_mgr.h"

class PlatWindow;

// The input manager: keyboard and mouse through the key mapping. For now it only takes part in
// start-up, the frame and shut-down; the input subsystem grows it here.
class OruInputMgr : public KvInputMgr {
public:
    static constexpr uint16_t kClassId = 35;

    OruInputMgr();
    ~OruInputMgr() override;

    int32_t Initialize(PlatWindow* window);
    using KvInputMgr::Initialize;
    PlatWindow* GetWindow() const { return mWindow; }
    const char* GetClassName() const override { return "Input"; }
    uint16_t GetClassId() const override { return kClassId; }

private:
    PlatWindow* mWindow = nullptr;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruInputMgr* gOruInputMgr;
