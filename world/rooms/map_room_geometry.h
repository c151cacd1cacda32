#pragma once

#include "world/primitives/collision_face.h"

// A room of the map as the map loader hands it to the simulation: its name and its meshes.
class KvMapRoomGeometry : public KvCollisionGeometry {
public:
    KvString mName;
};
