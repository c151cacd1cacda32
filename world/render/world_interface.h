#pragma once

#include <cstdint>

#include "foundation/maths/plane.h"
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
    // True when a sphere of the radius moving from start to end passes through the portal's
    // opening; t is the fraction of the path at the crossing. `parameter` is the caller's sweep
    // parameter, passed on.
    virtual bool PortalSweepTest(const KvRenderPortal* portal, const KvVector3& start, const KvVector3& end,
                                 float radius, float parameter, KvVector3& point, float& t) const = 0;
    // With `release` the room's renderer resource goes too.
    virtual void UnloadRoom(KvRenderRoom* room, uint8_t release) = 0;
    // The world scene's far distance, in metres. Empty until the world scene is built.
    virtual void SetFarDistance(float distance) { (void)distance; }
    // The world scene of the map goes with the simulation's scene.
    virtual void DestroyWorldScene() {}

    // The render models' geometry, by model handle, as collision models borrow it. The render
    // world keeps it; without a world no model has any, and every query answers false or 0.
    virtual uint32_t GetModelMeshSurface(uint32_t model, int32_t mesh) const {
        (void)model;
        (void)mesh;
        return 0;
    }
    virtual int32_t GetModelTriangleCount(uint32_t model, int32_t mesh) const {
        (void)model;
        (void)mesh;
        return 0;
    }
    virtual bool GetModelTriangle(uint32_t model, int32_t mesh, int32_t triangle, uint16_t corners[3]) const {
        (void)model;
        (void)mesh;
        (void)triangle;
        (void)corners;
        return false;
    }
    virtual bool GetModelPlane(uint32_t model, int32_t mesh, int32_t plane, KvPlane& out) const {
        (void)model;
        (void)mesh;
        (void)plane;
        (void)out;
        return false;
    }
    virtual bool GetModelVertex(uint32_t model, int32_t index, KvVector3& out) const {
        (void)model;
        (void)index;
        (void)out;
        return false;
    }
    // False when the model is unknown: nothing can be rejected by its sphere.
    virtual bool GetModelBoundingSphere(uint32_t model, KvVector3& centre, float& radius) const {
        (void)model;
        (void)centre;
        (void)radius;
        return false;
    }
    virtual bool GetModelMeshBoundingSphere(uint32_t model, int32_t mesh, KvVector3& centre,
                                            float& radius) const {
        (void)model;
        (void)mesh;
        (void)centre;
        (void)radius;
        return false;
    }

protected:
    ~IKvWorldInterface() = default;
};

extern IKvWorldInterface* gKvWorldInterface;

IKvWorldInterface& GetWorldInterface();
