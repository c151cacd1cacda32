#pragma once

#include <cstdint>

#include "foundation/maths/ray.h"
#include "world/render/world_object.h"

// What the simulation world asks of the render side's world. The world scene fills
// gKvWorldInterface when it exists; until then GetWorldInterface() answers as a world with no
// rooms, portals or objects.
class IKvWorldInterface {
public:
    virtual void DestroyWorldObject(IKvWorldObject* object) = 0;
    // The value the shot messages carry for a room.
    virtual uint32_t GetRoomValue(const KvRenderRoom* room) const = 0;
    // True when the ray meets the portal's plane at t >= 0 inside its opening.
    virtual bool PortalRayTest(const KvRenderPortal* portal, const KvRay& ray, KvVector3& point,
                               float& t) const = 0;
    // With `release` the room's renderer resource goes too.
    virtual void UnloadRoom(KvRenderRoom* room, uint8_t release) = 0;

protected:
    ~IKvWorldInterface() = default;
};

extern IKvWorldInterface* gKvWorldInterface;

IKvWorldInterface& GetWorldInterface();
