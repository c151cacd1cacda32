#pragma once

// Header-only, like the room grids that use it.

#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

// The upright opening in the shared wall of grid rooms (i, j) and (ni, nj), squares of `side`,
// spanning `low` to `high` along the wall from its start and 0 to `top` in height. The scene owns
// the portal; both rooms list it.
inline KvSimPortal* TsAddGridDoorway(KvSimScene& scene, KvSimRoom* a, KvSimRoom* b, const char* name, int i,
                                     int j, int ni, int nj, float side, float low, float high, float top) {
    auto* portal = new KvSimPortal();
    portal->mName = name;
    portal->mRoomA = a;
    portal->mRoomB = b;
    KvVector3 corners[4];
    if (ni != i) {
        const float x = static_cast<float>(ni) * side;
        const float y = static_cast<float>(j) * side;
        corners[0] = {x, y + high, 0};
        corners[1] = {x, y + low, 0};
        corners[2] = {x, y + low, top};
        corners[3] = {x, y + high, top};
    } else {
        const float x = static_cast<float>(i) * side;
        const float y = static_cast<float>(nj) * side;
        corners[0] = {x + low, y, 0};
        corners[1] = {x + high, y, 0};
        corners[2] = {x + high, y, top};
        corners[3] = {x + low, y, top};
    }
    portal->Setup(corners, (corners[0] + corners[2]) * 0.5f);
    a->AddPortal(portal);
    b->AddPortal(portal);
    scene.AddPortal(portal);
    return portal;
}
