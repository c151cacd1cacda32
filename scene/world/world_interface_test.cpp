/*
 * Checks the world interface against a small built scene of two rooms and a doorway. The fixture
 * makes this anew for each test, and the tests then ask through mWorld and compare the answers
 * with the scene's own objects. The extension callbacks are shared by all geometry, so the test
 * that sets them puts them back.
 */
#include "scene/world/world_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "scene/world/world_object.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "testsupport/scene/scene_builder.h"
#include "world/rooms/map_room_geometry.h"
#include "world/scene/map_room_records.h"

namespace {

// A 2 x 2 doorway in x = 0 between A (x < 0) and B (x > 0), asked through the world interface.
class KvWorldInterfaceTest : public ::testing::Test {
protected:
    // mBuild stands first because the members below are initialised from it, in this order; a is
    // made before b, which gives them indexes 0 and 1.
    TsSceneBuilder mBuild;
    KvWorldRoom* mA = mBuild.Room("a", {-2.0f, 0.0f, 0.0f});
    KvWorldRoom* mB = mBuild.Room("b", {2.0f, 0.0f, 0.0f});
    KvWorldPortal* mDoor = mBuild.DoorwayAlongX(mA, mB);
    KvWorldInterface mWorld;
};

TEST_F(KvWorldInterfaceTest, PortalRaysAndSweepsAnswerFromThePortal) {
    struct RayCase {
        KvVector3 origin;
        KvVector3 direction;
        bool hits;
        float t;
    } rays[] = {
        {{-4, 0, 1}, {1, 0, 0}, true, 4.0f},
        {{-4, 0, 1}, {-1, 0, 0}, false, 0.0f},
        {{-4, 3, 1}, {1, 0, 0}, false, 0.0f},
        {{4, 0.5f, 1.5f}, {-2, 0, 0}, true, 2.0f},
    };
    // From x = -4 with direction 1 the plane x = 0 is 4 away, so t = 4; from x = 4 with direction
    // -2 it is t = 2, so t counts lengths of the direction, not distance. The ray at y = 3 passes
    // beside the opening.
    for (const RayCase& c : rays) {
        KvVector3 point;
        float t = -1.0f;
        ASSERT_EQ(mWorld.PortalRayTest(mDoor, KvRay(c.origin, c.direction), point, t), c.hits) << c.origin.x;
        if (c.hits) {
            EXPECT_FLOAT_EQ(t, c.t) << c.origin.x;
            EXPECT_FLOAT_EQ(point.x, 0.0f);
        }
    }
    struct SweepCase {
        KvVector3 start;
        KvVector3 end;
        float radius;
        bool passes;
        float t;
    } sweeps[] = {
        {{-2, 0, 1}, {2, 0, 1}, 0.3f, true, 0.5f},
        // Beside the opening, but its sphere reaches in.
        {{-2, 1.2f, 1}, {2, 1.2f, 1}, 0.3f, true, 0.5f},
        {{-2, 1.5f, 1}, {2, 1.5f, 1}, 0.3f, false, 0.0f},
        // Short of the doorway's plane.
        {{-2, 0, 1}, {-1, 0, 1}, 0.3f, false, 0.0f},
    };
    // The path from x = -2 to x = 2 meets the plane halfway, t = 0.5, though the radius is 0.3: it
    // is the sphere's centre that is timed. The opening ends at y = 1, so the sphere reaches in
    // from y = 1.2 (down to 0.9) but not from y = 1.5 (down to 1.2).
    for (const SweepCase& c : sweeps) {
        KvVector3 point;
        float t = -1.0f;
        EXPECT_EQ(mWorld.PortalSweepTest(mDoor, c.start, c.end, c.radius, 0.0f, point, t), c.passes)
            << c.start.y << " to " << c.end.x;
        if (c.passes) {
            EXPECT_FLOAT_EQ(t, c.t);
        }
    }
    KvVector3 point;
    float t = 0.0f;
    EXPECT_FALSE(mWorld.PortalRayTest(nullptr, KvRay({-4, 0, 1}, {1, 0, 0}), point, t));
}

TEST_F(KvWorldInterfaceTest, RoomsAndObjectsByTheirHandles) {
    EXPECT_EQ(mWorld.GetRoomValue(mA), 0u);
    EXPECT_EQ(mWorld.GetRoomValue(mB), 1u);
    EXPECT_EQ(mWorld.GetRoomValue(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(KvWorldInterface::FindRoom(mB), mB);
    // Never added to the scene, so no address in its list matches.
    KvWorldRoom stranger;
    EXPECT_EQ(KvWorldInterface::FindRoom(&stranger), nullptr);

    IKvWorldObject* made = mWorld.CreateWorldObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(mBuild.Scene().mObjects.GetCount(), 1);
    KvWorldObject outsider;
    mWorld.DestroyWorldObject(&outsider);
    EXPECT_EQ(mBuild.Scene().mObjects.GetCount(), 1) << "an object the scene does not hold stays";
    mWorld.DestroyWorldObject(made);
    EXPECT_EQ(mBuild.Scene().mObjects.GetCount(), 0);
}

// The objects whose models carry no lighting of their own, in child nodes too, take their room's
// lights; relighting every room bakes the rooms' floors and those objects from their lights.
TEST_F(KvWorldInterfaceTest, ObjectsWithoutLitModelsTakeTheirRoomsLightsAndEveryRoomRelights) {
    // Different greys for the two rooms, so a colour read later tells whose light was used.
    mBuild.Light(mA, LightData::kAmbient, {}, 100.0f, {0.25f, 0.25f, 0.25f, 1.0f});
    mBuild.Light(mB, LightData::kAmbient, {}, 100.0f, {0.5f, 0.5f, 0.5f, 1.0f});
    mBuild.Finish();
    const struct {
        const char* mName;
        uint8_t mLitModel;
        bool mInChildNode;
        uint8_t mTakesRoomLights;
    } cases[] = {
        {"a plain model", 0, false, 1},
        {"a model lit already", 1, false, 0},
        {"a model lit already, one node down", 1, true, 0},
    };
    std::vector<KvWorldObject*> objects;
    for (const auto& c : cases) {
        KvWorldObject* object = mBuild.Scene().CreateObject();
        // The node and model are handed on to their parents and the object; the test deletes none
        // of them.
        auto* node = new KvNode();
        auto* model = new KvGeometryObject();
        model->BuildBox(0.5f, 0.5f, 0.5f);
        model->mModelFlags[0] = c.mLitModel;
        if (c.mInChildNode) {
            auto* inner = new KvNode();
            inner->AddChild(static_cast<KvTransformObject*>(model));
            node->AddChild(static_cast<KvTransformObject*>(inner));
        } else {
            node->AddChild(static_cast<KvTransformObject*>(model));
        }
        object->SetNode(node);
        object->SetRoom(mA);
        objects.push_back(object);
    }
    mWorld.InitObjectLighting();
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]->mInRoomLighting, cases[i].mTakesRoomLights) << cases[i].mName;
    }

    mWorld.RelightAllRooms();
    // The lights are grey, so the red of one vertex is enough to compare.
    const auto first = [](KvGeometryObject& geometry) { return geometry.mSubMeshes[0]->GetColor(0)->r; };
    EXPECT_FLOAT_EQ(first(*mA->mGeometry), 0.25f);
    EXPECT_FLOAT_EQ(first(*mB->mGeometry), 0.5f);
    std::vector<KvGeometryObject*> drawn;
    objects[0]->GetNode()->CollectDrawables(drawn, 1);
    EXPECT_FLOAT_EQ(first(*drawn[0]), 0.25f) << cases[0].mName;
    drawn.clear();
    objects[1]->GetNode()->CollectDrawables(drawn, 1);
    EXPECT_FLOAT_EQ(first(*drawn[0]), 1.0f) << cases[1].mName << " keeps its own colours";
}

// A room model's helper nodes are its geometry's mount points; its collision is the record its
// handle names, which goes with the geometry.
TEST_F(KvWorldInterfaceTest, ARoomModelsMountPointsAndCollisionRecord) {
    KvGeometryObject& geometry = *mA->mGeometry;
    KvMountPoint cover;
    cover.mName = "CoverPt_90_1";
    cover.mPosition = KvVector3(1, 2, 0);
    geometry.mMountPoints.push_back(cover);
    auto record = std::make_unique<KvMapRoomGeometry>();
    record->mName = "a";
    // Counted before the new record is added, so the check at the end holds whatever other records
    // exist.
    const uint32_t records = KvMapRoomRecords::GetCount();
    geometry.mExtensionHandle = KvMapRoomRecords::Add(std::move(record));
    // The release callback ties the record to the geometry: with it set, freeing the geometry
    // drops the record its handle names.
    KvGeometryExtension release;
    release.mRelease = &KvMapRoomRecords::Release;
    KvGeometryObject::SetExtension(release);

    const KvRenderModel* model = &geometry;
    EXPECT_EQ(mWorld.GetHelperNodeCount(model), 1);
    KvVector3 position;
    KvString name;
    mWorld.GetHelperNode(model, 0, position, name);
    EXPECT_EQ(name, KvString("CoverPt_90_1"));
    EXPECT_EQ(position, KvVector3(1, 2, 0));
    // Just one mount point exists, so index 5 must be ignored without reading past the list.
    mWorld.GetHelperNode(model, 5, position, name);
    EXPECT_TRUE(mWorld.FindHelperNode(model, KvString("CoverPt_90_1"), position));
    EXPECT_FALSE(mWorld.FindHelperNode(model, KvString("CoverPt"), position));
    const KvCollisionGeometry* collision = mWorld.GetModelGeometry(model);
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(static_cast<const KvMapRoomGeometry*>(collision)->mName, KvString("a"));

    mA->ReleaseGeometry(true);
    EXPECT_EQ(KvMapRoomRecords::GetCount(), records) << "the record went with its geometry";
    // The callbacks are static and would outlive this test; the empty record clears them for the
    // next one.
    KvGeometryObject::SetExtension(KvGeometryExtension{});
}

// The lookup stands for the simulation's: a token per record, to see which records were asked.
KvCollisionModel* WitTokenOf(KvMapRoomGeometry& record) {
    return record.mName.EqualsChars("none") ? nullptr : reinterpret_cast<KvCollisionModel*>(&record);
}

// A node's collision models are those of its geometry's collision records, found through the
// simulation's lookup; the nodes below it count only when asked.
TEST_F(KvWorldInterfaceTest, ANodesMeshesComeFromItsGeometrysRecordsThroughTheLookup) {
    KvNode top;
    // Added before any geometry, so it is the first child and its model must come first in the
    // recursive result.
    KvNode* below = new KvNode;
    top.AddChild(static_cast<KvTransformObject*>(below));
    std::vector<KvMapRoomGeometry*> records;
    const auto geometryWith = [&](KvNode& node, const char* name) {
        auto record = std::make_unique<KvMapRoomGeometry>();
        record->mName = name;
        // Kept as a plain pointer, since the unique_ptr is moved into KvMapRoomRecords below. The
        // order is pane 0, none 1, frame 2.
        records.push_back(record.get());
        auto geometry = std::make_unique<KvGeometryObject>();
        geometry->mExtensionHandle = KvMapRoomRecords::Add(std::move(record));
        node.AddChild(std::move(geometry));
    };
    geometryWith(top, "pane");
    geometryWith(top, "none");
    // A geometry given no record, which must add nothing.
    top.AddChild(std::make_unique<KvGeometryObject>());
    geometryWith(*below, "frame");

    KvArray<KvCollisionModel*> meshes;
    mWorld.GetNodeMeshes(&top, meshes, true);
    EXPECT_EQ(meshes.GetCount(), 0) << "no lookup, no models";
    mWorld.SetNodeMeshLookup(&WitTokenOf);
    mWorld.GetNodeMeshes(&top, meshes, false);
    ASSERT_EQ(meshes.GetCount(), 1);
    EXPECT_EQ(meshes[0], WitTokenOf(*records[0]));
    // GetNodeMeshes adds to the array without clearing it.
    meshes.SetSize(0);
    mWorld.GetNodeMeshes(&top, meshes, true);
    ASSERT_EQ(meshes.GetCount(), 2) << "in child order, the node below first";
    EXPECT_EQ(meshes[0], WitTokenOf(*records[2]));
    EXPECT_EQ(meshes[1], WitTokenOf(*records[0]));
    // This test sets no release callback, so it releases the records by hand, and zeroes each
    // handle so the geometry no longer names a released record. The loop passes over the node
    // below, whose geometry is reached after it.
    for (uint32_t i = 0; i < top.GetChildCount(); ++i) {
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(top.GetChild(i))) {
            KvMapRoomRecords::Release(geometry->mExtensionHandle);
            geometry->mExtensionHandle = 0;
        }
    }
    KvMapRoomRecords::Release(below->FindFirstDrawable(0)->mExtensionHandle);
    below->FindFirstDrawable(0)->mExtensionHandle = 0;
}

} // namespace
