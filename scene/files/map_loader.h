#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"
#include "render/models/rob_loader.h"
#include "scene/files/pob_loader.h"
#include "world/render/world_interface.h"

class KvWorldObject;
class KvWorldPortal;
class KvWorldRoom;
class KvWorldScene;
class LightData;

// The render side's reader of map files: the shader list, the geometry of every room and model,
// the portals, occluders, lights, fog volumes and placed objects, into the one world scene; the
// simulation's sections after them are left to the simulation. Rooms, portals and objects are
// reported through the callbacks as they are made.
class MAPLoader : public ROBLoader {
public:
    static constexpr uint32_t kGeometryListChunk = 7;
    static constexpr uint32_t kRoomGeometryChunk = 4;
    static constexpr uint32_t kPortalListChunk = 9;
    static constexpr uint32_t kPortalChunk = 0;
    static constexpr uint32_t kOccluderListChunk = 40;
    static constexpr uint32_t kPolygonOccluderChunk = 41;
    static constexpr uint32_t kRectOccluderChunk = 42;
    static constexpr uint32_t kTaperOccluderChunk = 44;
    static constexpr uint32_t kLightListChunk = 13;
    static constexpr uint32_t kLightChunk = 1;
    static constexpr uint32_t kFogListChunk = 55;
    static constexpr uint32_t kFogChunk = 56;
    static constexpr uint32_t kObjectListChunk = 10;
    // What one list may hold; the bytes left bound every count first.
    static constexpr uint32_t kMaxEntries = 65535;
    static constexpr uint32_t kMaxOccluderPoints = 4096;
    // The newest light record the reader knows.
    static constexpr uint32_t kMaxLightVersion = 5;

    MAPLoader();
    ~MAPLoader() override;

    // Reads the map from the stream into the global world scene, made when there is none. On
    // success the stream stands after the object list, where the simulation's sections begin; on
    // failure the global scene is gone.
    bool LoadMap(const KvString& fileName, KvBinaryReader& in, uint32_t& headerValue,
                 uint32_t textureCategory);
    // A map into a scene of its own, which the caller owns; null on failure. The global scene is
    // left alone.
    std::unique_ptr<KvWorldScene> LoadScene(const KvString& fileName, KvBinaryReader& in,
                                            uint32_t textureCategory);

    virtual bool BeginMap(KvBinaryReader& in);
    virtual void CreateObjectReader();
    virtual uint32_t ReadHeaderValue(KvBinaryReader& in, KvWorldScene& scene);
    virtual bool LoadObject(KvBinaryReader& in, KvWorldScene& scene, uint32_t listVersion);
    virtual void OnPortalMeasured(KvWorldScene& scene, KvWorldPortal& portal);
    virtual KvWorldRoom* FindOrCreateRoom(KvWorldScene& scene, KvGeometryObject* geometry);
    virtual KvGeometryObject* CreateGeometry();
    virtual KvWorldPortal* CreatePortal(KvWorldScene& scene, const KvString& name);
    virtual LightData* CreateLight();

    bool LoadGeometries(KvBinaryReader& in, KvWorldScene& scene);
    bool LoadPortals(KvBinaryReader& in, KvWorldScene& scene);
    KvWorldPortal* LoadPortal(KvBinaryReader& in, KvWorldScene& scene);
    bool LoadOccluders(KvBinaryReader& in, KvWorldScene& scene);
    bool LoadOccluder(KvBinaryReader& in, KvWorldScene& scene);
    bool LoadLights(KvBinaryReader& in, KvWorldScene& scene);
    bool LoadLight(KvBinaryReader& in, KvWorldScene& scene, int32_t index);
    bool LoadFogVolumes(KvBinaryReader& in, KvWorldScene& scene);
    bool LoadFogVolume(KvBinaryReader& in, KvWorldScene& scene);
    bool LoadObjects(KvBinaryReader& in, KvWorldScene& scene);
    // The number before the first "_" written back as decimal text ("07_crate" gives "7");
    // "NONE", logged, for a name without one.
    static KvString RoomNameFromObjectName(const KvString& name);
    // The first room whose geometry is named exactly so; null for none.
    static KvWorldRoom* FindRoomByName(const KvWorldScene& scene, const KvString& name);
    // The first room whose geometry's name reads as the number.
    static KvWorldRoom* FindRoomByValue(const KvWorldScene& scene, int64_t number);

    KvMapObjectCallback mObjectCallback = nullptr;
    KvPortalCallback mPortalCallback = nullptr;
    KvRoomCallback mRoomCallback = nullptr;
    KvPortalLinkCallback mPortalLinkCallback = nullptr;
    float mMapVersion = 0.0f;
    std::unique_ptr<POBLoader> mObjectReader;

protected:
    const char* GetLogName() const override { return "MAPLoader"; }

private:
    bool LoadSections(KvBinaryReader& in, KvWorldScene& scene, uint32_t textureCategory,
                      const KvString& fileName, bool mapLines);
    void ReportRoom(KvWorldRoom& room, KvGeometryObject& geometry);
    bool ReadCount(KvBinaryReader& in, size_t smallest, uint32_t& count, const char* what);

    int32_t mPortalCounter = 0;
};
