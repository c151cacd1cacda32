#pragma once

#include <cstdint>

#include "framework/objects/game_object_mgr.h"

// The engine's game-object manager. The simulation grows its typed views of the objects here.
class OruObjectMgr : public KvGameObjectMgr {
public:
    // Makes the one instance when there is none and fills gOruObjectMgr.
    static void Create();
    ~OruObjectMgr() override;

};

extern OruObjectMgr* gOruObjectMgr;
