#pragma once

#include <cstdint>

#include "framework/objects/game_object_mgr.h"

// The engine's game-object manager. The simulation grows its typed views of the objects here.
class OruObjectMgr : public KvGameObjectMgr {
public:
    OruObjectMgr();
    ~OruObjectMgr() override;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruObjectMgr* gOruObjectMgr;
