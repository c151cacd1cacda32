#include "simulation/map_scene_load.h"

#include "world/scene/sim_scene.h"

// Stand-in until the map loader and the scene build join here: the scene is the one the mission
// reset made, with the rooms the world has given it.
bool LoadMapScene(const KvString& path) {
    (void)path;
    KvSimScene::Create();
    return gKvSimScene != nullptr;
}
