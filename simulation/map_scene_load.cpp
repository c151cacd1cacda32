#include "simulation/map_scene_load.h"

#include "world/scene/oru_map_loader.h"
#include "world/scene/sim_scene.h"

bool LoadMapScene(const KvString& path) {
    // The loader lives only for the load: the scene build is the last to read the map through it.
    OruMAPLoader loader;
    if (!loader.Load(path) || !gKvSimScene) {
        return false;
    }
    gKvSimScene->Build(loader, KvFileName(path), false);
    return true;
}
