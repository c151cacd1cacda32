#pragma once

#include <memory>

#include "world/primitives/collision_face.h"

class KvRenderModel;

// A room of the map as the map loader hands it to the simulation: its name, its meshes, and the
// room model that carries its named helper nodes.
class KvMapRoomGeometry : public KvCollisionGeometry {
public:
    KvString mName;
    const KvRenderModel* mRoomModel = nullptr;
    // The same meshes as the polygon model that objects showing the model are tested against,
    // made by the simulation when an object first asks for it; a copy of the record has none.
    std::unique_ptr<KvCollisionGeometry> mObjectModel;
};
