#pragma once

#include "framework/managers/manager.h"

// The framework part of the simulation data manager: it only takes part in the framework's
// life cycle. The engine's own manager derives from it.
class KvSimDataMgr : public KvManager {
public:
    KvSimDataMgr();
    ~KvSimDataMgr() override;

    KvManager* AsManager() { return this; }
    KvManager* GetManager() override { return this; }
    // The manager's own steps; the initialised flag follows their result.
    int32_t Initialize() override;
    uint16_t GetClassId() const override { return kClassId_KvSimDataMgr; }
    const char* GetClassName() const override { return "Sim Data Manager"; }
};

// The engine's manager fills it when it is made; null until then.
extern KvSimDataMgr* gKvSimDataMgr;
