#include "tools/sample_textures/sample_maps.h"

#include "scene/world/light_data.h"
#include "testsupport/scene/map_builder.h"
#include "testsupport/world/synthetic_map.h"
#include "tools/sample_textures/sample_models.h"

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleMapFiles() {
    // z is up. Both missions' zones and waypoints lie on these floors.
    TsSynthMap rooms;
    rooms.mRooms.push_back(TsFloorRoom("3", -22.0f, -22.0f, 0.0f, 1.0f));
    rooms.mRooms.push_back(TsFloorRoom("4", -22.0f, 1.0f, 0.0f, 20.0f));
    rooms.mRooms.push_back(TsFloorRoom("101", 0.0f, -22.0f, 20.0f, 20.0f));
    rooms.mRooms[0].mHelperNodes.push_back({"CoverPt_90_1", KvVector3(-4.0f, -4.0f, 0.0f)});
    rooms.mRooms[2].mHelperNodes.push_back({"pathpoint_1", KvVector3(8.0f, 6.0f, 0.0f)});
    TsMapPortal gate;
    gate.mName = "gate_main";
    gate.mRoomA = 0;
    gate.mRoomB = 2;
    gate.mCorners = {KvVector3(0.0f, 0.5f, 0.0f), KvVector3(0.0f, -1.5f, 0.0f), KvVector3(0.0f, -1.5f, 2.5f),
                     KvVector3(0.0f, 0.5f, 2.5f)};
    rooms.mPortals.push_back(gate);
    TsMapPortal window;
    window.mName = "window";
    window.mRoomA = 1;
    window.mRoomB = 2;
    window.mCorners = {KvVector3(0.0f, 7.0f, 1.0f), KvVector3(0.0f, 5.0f, 1.0f), KvVector3(0.0f, 5.0f, 2.0f),
                       KvVector3(0.0f, 7.0f, 2.0f)};
    rooms.mPortals.push_back(window);
    rooms.mLines.push_back({"gate_main", KvVector3(0.0f, 0.5f, 0.0f), KvVector3(0.0f, -1.5f, 0.0f)});

    TsMapBuilder map("BeginMap4.0");
    map.mFile.mShaders = SampleTexturedParts("panel.kvb");
    map.AddSynthMap(rooms);
    const KvGeometryObject& door = map.Model("gate", 0.5f);
    const KvGeometryObject& crate = map.Model("crate", 0.5f);
    map.mFile.mPortals[0].mHasModel = 1;
    map.mFile.mPortals[0].mModel = "gate";
    map.PolygonOccluder("yard_wall", 1, 101, {{10, -4, 0}, {10, -2, 0}, {10, -2, 3}, {10, -4, 3}});
    map.Light("light3_lamp", LightData::kPoint, {-6.0f, -6.0f, 2.5f}, 8.0f, {1.0f, 0.9f, 0.7f, 1.0f});
    map.Light("light4_lamp", LightData::kPoint, {-6.0f, 8.0f, 2.5f}, 8.0f, {1.0f, 0.9f, 0.7f, 1.0f});
    map.Light("light101_sun", LightData::kDirectional, {10.0f, 0.0f, 30.0f}, 100.0f);
    map.Object("3_gate_main<door>", &door).mLocalPosition = KvVector3(0.0f, -0.5f, 1.25f);
    map.Object("101_crate", &crate).mLocalPosition = KvVector3(2.0f, 1.0f, 0.5f);
    return {{"woodland_valley.map", map.Bytes()}};
}
