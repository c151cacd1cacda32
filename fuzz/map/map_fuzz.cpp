// A whole map file through both sides: the render side's map reader fills the world scene, then
// the simulation reads its room and transition-line lists from where the render side stopped,
// with the simulation's collision reader taking every geometry's extension. There is no writer of
// a loaded scene, so the target checks what the load promises: a failed load leaves no scene on
// either side; a loaded one joins every simulation room to a room of the world scene, every
// portal to two of its rooms, and every world object to a room.
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "fuzz/fuzz_layer_renderer.h"
#include "fuzz/fuzz_support.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "scene/world/world_interface.h"
#include "scene/world/world_object.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/mission/map_scene_load.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

bool HoldsRoom(const KvWorldScene& scene, const KvWorldRoom* room) {
    for (const KvWorldRoom* held : scene.mRooms) {
        if (held == room) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvSimMAPLoader::SetModelExtensionReader(&ReadMapModelExtension);
    {
        FzLayerRenderer renderer;
        gKvRenderer = &renderer;
        KvWorldInterface world;
        gKvWorldInterface = &world;
        {
            KvSimMAPLoader loader;
            const bool loaded = loader.LoadMapBytes(KvFileName("fuzz.map"), data, size);
            FzCheck(loaded == (gKvSimScene != nullptr), "the simulation's scene stays only with a load");
            FzCheck(loaded == (gKvWorldScene != nullptr), "the world scene stays only with a load");
            if (loaded) {
                loader.LoadRoomsAndTransitionLines();
                const KvWorldScene& scene = *gKvWorldScene;
                for (const KvSimRoom* room : gKvSimScene->mRooms) {
                    FzCheck(HoldsRoom(scene, static_cast<const KvWorldRoom*>(room->mRenderRoom)),
                            "a simulation room is joined to a room of the world scene");
                }
                for (const KvWorldPortal* portal : scene.mPortals) {
                    FzCheck(HoldsRoom(scene, portal->mRoomA) && HoldsRoom(scene, portal->mRoomB),
                            "a portal joins two rooms of the scene");
                }
                for (const KvWorldObject* object : scene.mObjects) {
                    FzCheck(HoldsRoom(scene, object->GetRoom()), "a placed object stands in a room");
                }
            }
            KvSimScene::Destroy();
            delete gKvWorldScene;
        }
        renderer.GetModelCache()->DestroyAllModels();
        gKvWorldInterface = nullptr;
        gKvRenderer = nullptr;
    }
    KvGeometryObject::SetExtension(KvGeometryExtension{});
    KvSimMAPLoader::SetModelExtensionReader(nullptr);
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = nullptr;
    return 0;
}
