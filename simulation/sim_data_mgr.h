#pragma once

#include <cstdint>

#include "framework/managers/sim_data_mgr.h"

// The engine's face of the simulation data manager, as the other engine managers have theirs.
class IOruSimDataMgr {
public:
    virtual int32_t Initialize() = 0;
    // The manager part; null when there is no manager behind the interface.
    virtual KvManager* AsManager() = 0;

protected:
    ~IOruSimDataMgr() = default;
};

// The engine's simulation data manager. It keeps no data of its own yet; the game manager owns
// it and the simulation manager's framework part initialises it after the game objects.
class OruSimDataMgr : public KvSimDataMgr, public IOruSimDataMgr {
public:
    OruSimDataMgr();
    ~OruSimDataMgr() override;

    // The framework part's code reaches the caller, who logs it, but the manager counts as
    // initialised whatever it was: the simulation's frame runs it either way.
    int32_t Initialize() override;
    KvManager* AsManager() override { return this; }
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruSimDataMgr* gOruSimDataMgr;
extern IOruSimDataMgr* gIOruSimDataMgr;
