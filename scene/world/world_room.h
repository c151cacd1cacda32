#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/containers/list.h"
#include "render/images/color.h"
#include "scene/objects/node.h"
#include "scene/world/map_light_table.h"
#include "world/render/world_object.h"

class KvCamera;
class KvGeometryObject;
class KvLight;
class KvOccluder;
class KvWorldObject;
class KvWorldPortal;
class KvWorldScene;
class LightData;

// A room of the map: its static geometry and other scene objects, the portals that touch it,
// the occluders it owns, the map and renderer lights that shine into it and the world objects
// currently in it.
class KvWorldRoom : public KvRenderRoom {
public:
    KvWorldRoom();
    virtual ~KvWorldRoom();
    KvWorldRoom(const KvWorldRoom&) = delete;
    KvWorldRoom& operator=(const KvWorldRoom&) = delete;

    virtual void AddObject(KvWorldObject* object);
    virtual void RemoveObject(KvWorldObject* object);
    virtual void AddPortal(KvWorldPortal* portal);
    // The room owns the occluder from here; when the list cannot grow it is deleted, logged.
    virtual void AddOccluder(KvOccluder* occluder);
    virtual void AddRendererLight(KvLight* light);
    virtual void RemoveRendererLight(KvLight* light);
    virtual void AddExtraLight(KvLight* light);
    virtual void RemoveExtraLight(KvLight* light);
    virtual void Draw(KvCamera* camera);

    void AddMapLight(LightData* light, bool setOwner);
    // Where the map lights reach, brought up to date with them first.
    const KvMapLightTable& GetMapLightTable();
    KvOccluder* FindOccluder(uint16_t id) const;
    bool WasSeenThisFrame() const;
    // Inverts the lights-on byte and the lights on the room's switch, swaps the textures to
    // their lit or unlit form and asks for a relight.
    void ToggleLights();
    void SetLightsOn(uint8_t on);
    void ReleaseGeometry(bool release);

    // Rebuilds the vertex colours from the base colour and the lights; mode 1 also the room's
    // own geometry.
    void UpdateLighting(const KvColor& base, uint32_t mode);
    void LightObject(KvWorldObject& object, const KvColor& base);
    // Map lights of the kind in the room.
    int32_t CountMapLights(uint32_t kind) const;
    // The name of the room's geometry, its map name; empty without geometry.
    KvString GetName() const;

    KvList<KvWorldObject*> mObjects;
    KvArray<KvWorldPortal*> mPortals{1};
    KvArray<KvOccluder*> mOccluders{1};
    // From the model cache, given back there.
    KvGeometryObject* mGeometry = nullptr;
    KvNode mNode;
    KvWorldScene* mScene = nullptr;
    // The index of the room's record in the view list being built; -1 for none.
    int32_t mViewRecord = -1;
    uint8_t mLightsOn = 1;
    uint8_t mRelight = 0;
    KvArray<LightData*> mMapLights{1};
    KvArray<KvLight*> mRendererLights{1};
    KvArray<KvLight*> mExtraLights{1};
    int32_t mPortalStamp = -1;
    int32_t mIndex = -1;
    void* mUserData = nullptr;

private:
    KvMapLightTable mMapLightTable;
};
