/*
 * Checks the sample maps in two ways: the files on disk must match, byte for byte, what the sample
 * writer produces now, and the map loader must read those bytes into the expected scene. Both
 * tests load from the writer's bytes in memory, so a stale file fails its comparison while the
 * scene checks still run on current data. They set global hooks for the renderer and the scene
 * material before loading, with a recording renderer in place of a real one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/streams/binary_reader.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/files/map_loader.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "scene/world/world_object.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"
#include "tools/sample_textures/sample_maps.h"

namespace {

// Reads in binary mode so that line endings stay as they are. A file that cannot be opened gives
// an empty vector, which then fails the comparison with the writer's bytes.
std::vector<uint8_t> SampleFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    return {text.begin(), text.end()};
}

// The shipped map is what the writer makes today (rerun the sample tool when it changes), and the
// render side reads its rooms, portals, occluder, lights and objects, stopping where the
// simulation's sections begin.
TEST(SampleMaps, TheShippedMapIsWhatTheWriterMakesAndReads) {
    TsLogCapture log;
    TsRecordingRenderer renderer;
    renderer.Create(nullptr, 0);
    // The global holds the address of a local renderer, so it is set back to null at the end of
    // the test, before the renderer goes away.
    gKvRenderer = &renderer;
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    for (const auto& [name, bytes] : SampleMapFiles()) {
        EXPECT_TRUE(SampleFileBytes(std::filesystem::path(TESS_SAMPLE_MAPS_DIR) / name) == bytes)
            << name
            << " differs: rerun build/.../tess_sample_textures sample/data/textures sample/data/models "
            << "sample/data/objects sample/data/maps";
        KvBinaryReader in(bytes.data(), bytes.size(), name);
        MAPLoader loader;
        uint32_t header = 1;
        ASSERT_TRUE(loader.LoadMap(KvString(name.c_str()), in, header, 0)) << log.Text();
        // LoadMap leaves its result in the global scene, which this test deletes itself at the end
        // of each pass.
        const KvWorldScene& scene = *gKvWorldScene;
        KvWorldRoom* indoor = MAPLoader::FindRoomByName(scene, KvString("3"));
        KvWorldRoom* second = MAPLoader::FindRoomByName(scene, KvString("4"));
        KvWorldRoom* yard = MAPLoader::FindRoomByName(scene, KvString("101"));
        ASSERT_TRUE(indoor && second && yard);
        EXPECT_EQ(scene.GetRoomCount(), 3);
        // The portals are read by index below, so a wrong count has to stop the test here.
        ASSERT_EQ(scene.GetPortalCount(), 2);
        const KvWorldPortal& gate = *scene.mPortals[0];
        EXPECT_EQ(gate.mName, KvString("0gate_main"));
        EXPECT_EQ(gate.mRoomA, indoor);
        EXPECT_EQ(gate.mRoomB, yard);
        EXPECT_NE(gate.mModel, nullptr) << "the gate's door model";
        // A positive a means that the plane's normal points towards positive x.
        EXPECT_GT(gate.mPlane.a, 0.0f) << "the gate faces from the indoor room to the yard";
        const KvWorldPortal& door = *scene.mPortals[1];
        EXPECT_EQ(door.mName, KvString("1door_house"));
        EXPECT_EQ(door.mRoomA, indoor);
        EXPECT_EQ(door.mRoomB, second);
        EXPECT_NE(door.mModel, nullptr) << "the house's door model";
        EXPECT_EQ(yard->mOccluders.GetCount(), 1);
        // A light that reaches through a portal is counted in both rooms. The rooms have 3, 2 and
        // 2 lights of their own, and two lamps each reach one more room, which gives the 4, 2 and
        // 3 expected here.
        EXPECT_EQ(indoor->mMapLights.GetCount(), 4)
            << "its lamp, sun and ambient, and the house's lamp through the door";
        EXPECT_EQ(second->mMapLights.GetCount(), 2)
            << "the house's lamp and ambient; the court's lamp falls short of the door";
        EXPECT_EQ(yard->mMapLights.GetCount(), 3)
            << "its sun and ambient, and the court's lamp through the gate";
        for (KvWorldRoom* room : {indoor, second, yard}) {
            EXPECT_EQ(room->CountMapLights(LightData::kAmbient), 1)
                << "each room's own, none through a portal";
        }
        // The objects are checked in load order. Each name starts with the name of its room, so
        // "101_crate" belongs to room "101".
        ASSERT_EQ(scene.mObjects.GetCount(), 4);
        EXPECT_EQ(scene.mObjects[0]->mName, KvString("3_gate_main<door>"));
        EXPECT_EQ(scene.mObjects[0]->GetRoom(), indoor);
        EXPECT_EQ(scene.mObjects[1]->mName, KvString("3_door_house<door>"));
        EXPECT_EQ(scene.mObjects[1]->GetRoom(), indoor);
        EXPECT_EQ(scene.mObjects[2]->mName, KvString("101_crate"));
        EXPECT_EQ(scene.mObjects[2]->GetRoom(), yard);
        // The house window's pane, breakable glass whose collision is its mesh.
        const KvWorldObject& pane = *scene.mObjects[3];
        EXPECT_EQ(pane.mName, KvString("4_window_pane<glass>"));
        EXPECT_EQ(pane.GetRoom(), second);
        ASSERT_NE(pane.GetNode(), nullptr);
        EXPECT_TRUE(pane.GetNode()->GetPropertyText().EqualsChars("collision3d=polygon\r\n"));
        // A wrong child count or a child of another type both give null, so the one assertion
        // below covers the two cases, and GetChild is not called on a node without children.
        const auto* glass = pane.GetNode()->GetChildCount() == 1
                                ? dynamic_cast<const KvGeometryObject*>(pane.GetNode()->GetChild(0))
                                : nullptr;
        ASSERT_NE(glass, nullptr);
        ASSERT_EQ(glass->mSubMeshes.size(), 1u);
        EXPECT_EQ(glass->mSubMeshes[0]->mTriangles.size(), 4u) << "two triangles a face";
        // FindMountPoint needs somewhere to put the index; these checks use its result alone.
        uint32_t index = 0;
        EXPECT_TRUE(indoor->mGeometry->FindMountPoint(KvString("CoverPt_90_1"), index));
        EXPECT_TRUE(yard->mGeometry->FindMountPoint(KvString("pathpoint_1"), index));
        EXPECT_GT(in.Remaining(), 0u) << "the simulation's sections follow";
        // The scene and the cached models are cleared on every pass, because the next map loads
        // with the same renderer.
        delete gKvWorldScene;
        renderer.GetModelCache()->DestroyAllModels();
    }
    gKvMakeSceneMaterial = nullptr;
    gKvRenderer = nullptr;
}

// The shell maps ship as the writer makes them; the main menu's room carries the menu camera's
// two points, which the menu finds by name, the pregame's none, so its own preset stands, and the
// briefing's one, which levels the view before the briefing's preset places it.
TEST(SampleMaps, TheShellMapShipsWithTheMenuCamerasTwoPoints) {
    TsLogCapture log;
    TsRecordingRenderer renderer;
    renderer.Create(nullptr, 0);
    gKvRenderer = &renderer;
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    for (const auto& [name, bytes] : SampleShellMapFiles()) {
        EXPECT_TRUE(SampleFileBytes(std::filesystem::path(TESS_SAMPLE_MAPS_DIR) / name) == bytes)
            << name << " differs: rerun build/.../tess_sample_textures with its four folders";
        KvBinaryReader in(bytes.data(), bytes.size(), name);
        MAPLoader loader;
        // Unlike LoadMap above, LoadScene hands the scene to the caller, so it is freed at the end
        // of each pass without a delete.
        std::unique_ptr<KvWorldScene> scene = loader.LoadScene(KvString(name.c_str()), in, 0);
        ASSERT_NE(scene, nullptr) << log.Text();
        ASSERT_EQ(scene->GetRoomCount(), 1);
        const KvGeometryObject* room = scene->GetRoom(0)->mGeometry;
        ASSERT_NE(room, nullptr);
        uint32_t index = 0;
        const bool menu = name == "MAIN.map";
        // Comparing with menu checks both directions: MAIN.map must have the point and the other
        // maps must not. The name may be in upper or lower case.
        EXPECT_EQ(room->FindMountPoint(KvString("MAIN0"), index) ||
                      room->FindMountPoint(KvString("main0"), index),
                  menu);
        EXPECT_EQ(room->FindMountPoint(KvString("MAIN1"), index) ||
                      room->FindMountPoint(KvString("main1"), index),
                  menu);
        // No map may have a point numbered 2, so the menu's numbering ends at 1.
        EXPECT_FALSE(room->FindMountPoint(KvString("MAIN2"), index) ||
                     room->FindMountPoint(KvString("main2"), index));
        EXPECT_FALSE(room->FindMountPoint(KvString("pregame0"), index)) << name;
        // As with the menu points, this expects the point in BRIEFING.map and its absence
        // elsewhere.
        EXPECT_EQ(room->FindMountPoint(KvString("briefing0"), index) ||
                      room->FindMountPoint(KvString("BRIEFING0"), index),
                  name == "BRIEFING.map")
            << name;
    }
    gKvRenderer = nullptr;
}

} // namespace
