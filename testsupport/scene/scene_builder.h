#pragma once

#include <initializer_list>

#include "foundation/maths/vector.h"
#include "render/images/color.h"
#include "scene/world/light_data.h"
#include "scene/world/occluder.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"

// Builds a world scene in code as the map loader would: rooms with a floor, portals between
// them, occluders and map lights. The scene is the builder's and goes with it.
class TsSceneBuilder {
public:
    TsSceneBuilder();
    ~TsSceneBuilder();
    TsSceneBuilder(const TsSceneBuilder&) = delete;
    TsSceneBuilder& operator=(const TsSceneBuilder&) = delete;

    KvWorldScene& Scene() { return *mScene; }
    // A room whose geometry (named after the room) is a floor quad of half size `half` around
    // `centre` in the plane z = centre.z, facing up, corners white.
    KvWorldRoom* Room(const char* name, const KvVector3& centre = {}, float half = 1.0f);
    // Corners in order; their plane's normal points from room A into room B.
    KvWorldPortal* Portal(KvWorldRoom* a, KvWorldRoom* b, std::initializer_list<KvVector3> corners,
                          const char* name = "portal");
    // The doorway of width 2 and height 2 in the plane x = x0, facing +x.
    KvWorldPortal* DoorwayAlongX(KvWorldRoom* a, KvWorldRoom* b, float x0 = 0.0f);
    LightData* Light(KvWorldRoom* room, uint32_t kind, const KvVector3& position, float range,
                     const KvColor& color = {1.0f, 1.0f, 1.0f, 1.0f});
    KvPolygonOccluder* Polygon(KvWorldRoom* room, uint16_t id, std::initializer_list<KvVector3> vertices);
    KvRectOccluder* Rectangle(KvWorldRoom* room, uint16_t id, const KvVector3& centre, const KvVector3& axis,
                              float height, float halfWidth);
    // What the map loader does once everything is read.
    void Finish();

private:
    KvWorldScene* mScene;
};
