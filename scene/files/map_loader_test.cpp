/*
 * Tests the map reader on maps built in memory. BaseMap describes one valid map, and a table of
 * cases changes one thing at a time, then compares the result, the log and the resulting scene.
 * Further tests cover the room names taken from object names and a second load into the same
 * scene. The fixture provides the renderer and its model cache, and the scene under test is the
 * global one, so each test has to leave both clean for the next.
 */
#include "scene/files/map_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "scene/world/occluder.h"
#include "scene/world/world_object.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"
#include "testsupport/scene/map_builder.h"

namespace {

// The rooms "3" and "4" joined by the doorway "door" in x = 0, rooms "12" and "01" apart; an
// occluder in "3", the lights light3_lamp and light1_x, a fog volume, and the chair "12_chair".
void BaseMap(TsMapBuilder& map) {
    map.Room("3", -10.0f, -5.0f, 0.0f, 5.0f);
    map.Room("4", 0.0f, -5.0f, 10.0f, 5.0f);
    map.Room("12", 20.0f, -5.0f, 30.0f, 5.0f);
    // The leading zero is deliberate input: lights find this room by the value 1, while portals
    // looking for the text "1" do not.
    map.Room("01", 40.0f, -5.0f, 50.0f, 5.0f);
    const KvGeometryObject& chair = map.Model("chair", 0.5f);
    map.Portal("door", 3, 4, {{0, 1, 0}, {0, -1, 0}, {0, -1, 2}, {0, 1, 2}});
    map.PolygonOccluder("pillar", 7, 3, {{-5, 0, 0}, {-5, 1, 0}, {-5, 1, 2}, {-5, 0, 2}});
    map.Light("light3_lamp", LightData::kPoint, {-5, 0, 2}, 4.0f);
    map.Light("light1_x", LightData::kPoint, {45, 0, 2}, 4.0f);
    map.mFile.mFogVolumes.push_back({KvString("mist"), {}});
    map.Object("12_chair", &chair);
    map.mFile.mHeaderValue = 0x1234;
    // Two bytes after the object list show whether the reader stops exactly where the simulation's
    // sections begin.
    map.mFile.mSimulationSections = {0xAB, 0xCD};
}

class MAPLoaderTest : public ::testing::Test {
protected:
    // The loader reaches the model cache through the global renderer, so that has to be set before
    // a map is loaded.
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        gKvRenderer = &mRenderer;
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    }
    // The scene goes before the models because its rooms hold references to them, and the renderer
    // pointer is cleared last because the cache belongs to it. Deleting a null scene does nothing.
    void TearDown() override {
        delete gKvWorldScene;
        mRenderer.GetModelCache()->DestroyAllModels();
        gKvMakeSceneMaterial = nullptr;
        gKvRenderer = nullptr;
    }

    TsRecordingRenderer mRenderer;
};

// Looks in the global scene by exact name and gives null when there is no scene, so a check can
// call it at any time.
KvWorldRoom* RoomNamed(const char* name) {
    return gKvWorldScene ? MAPLoader::FindRoomByName(*gKvWorldScene, KvString(name)) : nullptr;
}

// Each case alters the base map through change, or leaves it alone when that is null. The line is
// a piece of text the log must contain, and check runs only for cases that load, so those need
// one.
TEST_F(MAPLoaderTest, MapsOfEveryVersionAndTheirRecords) {
    struct Case {
        const char* what;
        std::function<void(TsMapBuilder&)> change;
        bool loads;
        const char* line;
        std::function<void(const KvWorldScene&)> check;
    } cases[] = {
        {"version 4.0 reads every list", nullptr, true, nullptr,
         [](const KvWorldScene& scene) {
             EXPECT_EQ(scene.GetRoomCount(), 4);
             ASSERT_EQ(scene.GetPortalCount(), 1);
             const KvWorldPortal& door = *scene.mPortals[0];
             // The 0 in front is the portal's position in the list.
             EXPECT_EQ(door.mName, KvString("0door"));
             EXPECT_EQ(door.mRoomA, RoomNamed("3"));
             EXPECT_EQ(door.mRoomB, RoomNamed("4"));
             // The doorway spans y from -1 to 1 and z from 0 to 2, so its centre is (0, 0, 1) and
             // each corner lies sqrt(1 + 1) away.
             EXPECT_FLOAT_EQ(door.mBoundingSphere.mRadius, std::sqrt(2.0f));
             ASSERT_EQ(RoomNamed("3")->mOccluders.GetCount(), 1);
             EXPECT_EQ(RoomNamed("3")->mOccluders[0]->mId, 7);
             EXPECT_EQ(RoomNamed("3")->mMapLights.GetCount(), 1);
             ASSERT_EQ(RoomNamed("01")->mMapLights.GetCount(), 1) << "light1_x finds room 01 by its value";
             EXPECT_EQ(RoomNamed("01")->mMapLights[0]->mName, KvString("light1_x"));
             ASSERT_EQ(scene.mObjects.GetCount(), 1);
             const KvWorldObject& chair = *scene.mObjects[0];
             EXPECT_EQ(chair.mName, KvString("12_chair"));
             EXPECT_EQ(chair.GetRoom(), RoomNamed("12"));
             ASSERT_NE(chair.GetNode(), nullptr);
             EXPECT_EQ(chair.GetNode()->GetChildCount(), 1u) << "the chair's model, from the map";
         }},
        {"version 0.0 has no occluders or fog", [](TsMapBuilder& m) { m.mFile.mBegin = "BeginMap"; }, true,
         nullptr, [](const KvWorldScene&) { EXPECT_EQ(RoomNamed("3")->mOccluders.GetCount(), 0); }},
        {"not a map", [](TsMapBuilder& m) { m.mFile.mBegin = "BeginModel"; }, false,
         "KvSimMAPLoader: Map test.map is not a valid map file", nullptr},
        {"portal names count from 0 in file order",
         [](TsMapBuilder& m) {
             // A second "door", between rooms 4 and 12, shows that the counter and not the tag
             // makes the names differ.
             m.Portal("door", 4, 12, {{10, 1, 0}, {10, -1, 0}, {10, -1, 2}, {10, 1, 2}});
         },
         true, nullptr,
         [](const KvWorldScene& scene) {
             ASSERT_EQ(scene.GetPortalCount(), 2);
             EXPECT_EQ(scene.mPortals[1]->mName, KvString("1door"));
             // Room 4 is on one side of both doorways, so both are listed in it.
             EXPECT_EQ(RoomNamed("4")->mPortals.GetCount(), 2);
         }},
        {"a portal naming room 1 does not find room 01",
         [](TsMapBuilder& m) {
             // Room number 1 is turned into the text "1", which is not the name "01", so the
             // portal has no second room and the load fails.
             m.Portal("gap", 4, 1, {{10, 1, 0}, {10, -1, 0}, {10, -1, 2}, {10, 1, 2}});
         },
         false, "KvSimMAPLoader: Failed to load portals for map test.map", nullptr},
        {"a portal of three corners", [](TsMapBuilder& m) { m.mFile.mPortals[0].mCorners.pop_back(); }, false,
         "MAPLoader: portal 0door in [test.map] at offset", nullptr},
        {"a light without a room number",
         [](TsMapBuilder& m) { m.Light("lamp", LightData::kPoint, {}, 1.0f); }, false,
         "** LightData named lamp is labeled improperly!", nullptr},
        {"a light of a room the map lacks",
         [](TsMapBuilder& m) { m.Light("light9_x", LightData::kPoint, {}, 1.0f); }, false,
         "** LightData named light9_x : Could not find its room!", nullptr},
        {"a light record newer than 5", [](TsMapBuilder& m) { m.mFile.mLights[0].mVersion = 6; }, false,
         "is of version 6, newer than 5", nullptr},
        {"an old light record", [](TsMapBuilder& m) { m.mFile.mLights[0].mVersion = 1; }, true, nullptr,
         [](const KvWorldScene&) { EXPECT_EQ(RoomNamed("3")->mMapLights[0]->mInverseSquare, 1); }},
        {"an object without a room number", [](TsMapBuilder& m) { m.Object("chair"); }, false,
         "MAPLoader::LoadObject: Could not find room NONE for object chair", nullptr},
        {"an occluder twice in its room",
         [](TsMapBuilder& m) { m.mFile.mOccluders.push_back(m.mFile.mOccluders[0]); }, true, nullptr,
         [](const KvWorldScene&) { EXPECT_EQ(RoomNamed("3")->mOccluders.GetCount(), 1); }},
    };
    for (const Case& c : cases) {
        // A capture for each case keeps the lines of one from satisfying the next.
        TsLogCapture log;
        TsMapBuilder map;
        BaseMap(map);
        if (c.change) {
            c.change(map);
        }
        const std::vector<uint8_t> bytes = map.Bytes();
        // The name given to the reader is what appears in brackets in the log lines the cases
        // expect.
        KvBinaryReader in(bytes.data(), bytes.size(), "test.map");
        MAPLoader loader;
        uint32_t header = 0;
        EXPECT_EQ(loader.LoadMap(KvString("test.map"), in, header, 0), c.loads) << c.what << "\n"
                                                                                << log.Text();
        if (c.line) {
            EXPECT_TRUE(log.Contains(c.line)) << c.what << "\n" << log.Text();
        }
        if (!c.loads) {
            EXPECT_EQ(gKvWorldScene, nullptr) << c.what << ": a failed load leaves no scene";
            continue;
        }
        ASSERT_NE(gKvWorldScene, nullptr) << c.what;
        EXPECT_EQ(header, 0x1234u) << c.what;
        EXPECT_EQ(in.Remaining(), 2u) << c.what << ": the simulation's sections come next";
        c.check(*gKvWorldScene);
        // A scene left over would be loaded into again, and models left in the cache would be
        // skipped in the stream, so both go before the next case.
        delete gKvWorldScene;
        mRenderer.GetModelCache()->DestroyAllModels();
    }
}

// Only the part before the first underscore counts, so "3_gate_main<door>" gives "3", and "07"
// loses its zero. A name without an underscore gives "NONE" and a log line.
TEST(MAPLoaderNamesTest, RoomNamesOfObjectNames) {
    TsLogCapture log;
    struct Case {
        const char* name;
        const char* room;
    } cases[] = {{"12_chair", "12"}, {"07_crate", "7"}, {"3_gate_main<door>", "3"}, {"chair", "NONE"}};
    for (const Case& c : cases) {
        EXPECT_EQ(MAPLoader::RoomNameFromObjectName(KvString(c.name)), KvString(c.room)) << c.name;
    }
    EXPECT_TRUE(log.Contains("MAPLoader: Could not find room name in chair"));
}

// A second load into the scene that holds the map: its portals stay, its rooms are found again by
// name, and the lights it held are let go before the new ones come (the sanitizers watch them).
TEST_F(MAPLoaderTest, ALoadIntoTheSameSceneKeepsPortalsAndReplacesLights) {
    TsMapBuilder map;
    BaseMap(map);
    const std::vector<uint8_t> bytes = map.Bytes();
    for (int pass = 0; pass < 2; ++pass) {
        KvBinaryReader in(bytes.data(), bytes.size(), "test.map");
        // A new loader for each pass means that whatever carries over does so through the scene
        // and the model cache.
        MAPLoader loader;
        uint32_t header = 0;
        ASSERT_TRUE(loader.LoadMap(KvString("test.map"), in, header, 0)) << pass;
    }
    EXPECT_EQ(gKvWorldScene->GetRoomCount(), 4);
    // The second pass skips the portal list because the scene already has a portal.
    EXPECT_EQ(gKvWorldScene->GetPortalCount(), 1);
    // Two and not four: the second pass deletes the earlier lights before reading its own.
    EXPECT_EQ(gKvWorldScene->mLights.GetCount(), 2);
    EXPECT_EQ(RoomNamed("3")->mMapLights.GetCount(), 1);
    EXPECT_EQ(gKvWorldScene->mObjects.GetCount(), 1) << "the chair is found again by its name";
}

} // namespace
