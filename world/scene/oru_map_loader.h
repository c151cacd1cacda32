#pragma once

#include "world/scene/sim_map_loader.h"

// The game's map loader, made by the map-load step and kept until the scene is built.
class OruMAPLoader : public KvSimMAPLoader {
public:
    OruMAPLoader() = default;

    // True when the map at the full path loaded.
    bool Load(const KvString& fullPath) { return LoadMap(KvFileName(fullPath)); }
};
