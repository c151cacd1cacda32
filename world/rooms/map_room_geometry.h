#pragma once

#include "world/primitives/collision_face.h"

class KvRenderModel;

// A room of the map as the map loader hands it to the simulation: its name, its meshes, and the
// room model that carries its named helper nodes.
class KvMapRoomGeometry : public KvCollisionGeometry {
public:
    KvString mName;
    const KvRenderModel* mRoomModel = nullptr;
};
