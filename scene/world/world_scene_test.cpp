/*
 * Exercises the scene's bookkeeping without drawing anything: the global pointer, checked indices,
 * the rooms' lists of objects and lights, the light switch and the spread of lights through
 * portals. The tests build a small map with TsSceneBuilder, whose scene is the one gKvWorldScene
 * points at, and read the public tables of its rooms. Those that depend on the work done after
 * loading call Finish once their rooms, portals and lights exist. The switch test also replaces a
 * render hook, and the hook reports through the file-level gWorldSceneSwaps.
 */
#include "scene/world/world_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/lights/light.h"
#include "render/objects/geometry_object.h"
#include "scene/world/world_object.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/scene/scene_builder.h"

namespace {

// Copies the list in its own order, so a comparison with a vector checks the order of the objects
// as well as which they are.
std::vector<KvWorldObject*> ObjectsOf(KvWorldRoom& room) {
    std::vector<KvWorldObject*> out;
    for (KvWorldObject* object : room.mObjects) {
        out.push_back(object);
    }
    return out;
}

// What the rooms hand their geometry when the textures swap.
std::vector<std::string> gWorldSceneSwaps;

class WorldSceneSwapTest : public ::testing::Test {
protected:
    // Starts from a copy of the current hooks and replaces one, so the others go on working as
    // before.
    void SetUp() override {
        mSaved = KvGeometryObject::GetRenderHooks();
        KvGeometryRenderHooks hooks = mSaved;
        // Captures nothing and writes to the file-level vector, as "object name:suffix"; the
        // vector outlives a test and is therefore cleared below.
        hooks.mSwapTextureSuffix = [](KvGeometryObject& object, const KvString& suffix) {
            gWorldSceneSwaps.push_back(std::string(object.mName.Chars()) + ":" + suffix.Chars());
        };
        KvGeometryObject::SetRenderHooks(hooks);
        gWorldSceneSwaps.clear();
    }
    // The hooks are static and shared by all geometry, so without this the recording hook would
    // stay in place for later tests.
    void TearDown() override { KvGeometryObject::SetRenderHooks(mSaved); }

    KvGeometryRenderHooks mSaved;
};

TEST(KvWorldSceneTest, OneSceneAtATimeThroughTheGlobalPointer) {
    TsLogCapture log;
    EXPECT_EQ(gKvWorldScene, nullptr);
    {
        TsSceneBuilder build;
        EXPECT_EQ(gKvWorldScene, &build.Scene());
        {
            // It dies at the end of this inner block. The check after the block shows that
            // destroying a scene that never became the global one leaves the pointer alone.
            KvWorldScene second;
            EXPECT_EQ(gKvWorldScene, &build.Scene()) << "the map's scene stays";
            EXPECT_TRUE(log.Contains("KvWorldScene: a scene exists already")) << log.Text();
        }
        EXPECT_EQ(gKvWorldScene, &build.Scene());
    }
    EXPECT_EQ(gKvWorldScene, nullptr);
}

TEST(KvWorldSceneTest, DestroyedWithObjectsStillInRoomsLeavesNothingPointingAtFreedMemory) {
    TsSceneBuilder build;
    KvWorldRoom* a = build.Room("a");
    KvWorldRoom* b = build.Room("b");
    build.DoorwayAlongX(a, b);
    build.Light(a, LightData::kPoint, {0, 0, 1}, 10.0f);
    build.Finish();
    KvWorldScene& scene = build.Scene();
    for (int i = 0; i < 3; ++i) {
        KvWorldObject* object = scene.CreateObject();
        object->SetNode(new KvNode);
        // i = 0 and 2 go to b and i = 1 goes to a, which gives the counts of 2 and 1 checked
        // below.
        object->SetRoom(i % 2 ? a : b);
    }
    // A room that goes first lets its objects go; the scene then deletes them as well (the
    // sanitizers watch both).
    EXPECT_EQ(ObjectsOf(*a).size(), 1u);
    EXPECT_EQ(ObjectsOf(*b).size(), 2u);
    EXPECT_EQ(b->GetName(), KvString("b"));
    // Rooms take their index in order of creation, and the table slot and the room's own mIndex
    // have to agree.
    EXPECT_EQ(scene.mRooms[1], b);
    EXPECT_EQ(b->mIndex, 1);
    EXPECT_EQ(b->mScene, &scene);
}

TEST(KvWorldSceneTest, RoomAndPortalIndicesFromOutsideAreChecked) {
    TsLogCapture log;
    TsSceneBuilder build;
    KvWorldRoom* a = build.Room("a");
    KvWorldRoom* b = build.Room("b");
    KvWorldPortal* door = build.DoorwayAlongX(a, b);
    EXPECT_EQ(build.Scene().GetRoom(1), b);
    EXPECT_EQ(build.Scene().GetPortal(0), door);
    // With two rooms the valid indices are 0 and 1, so 2 is the first one past the end; -1 checks
    // the lower bound separately.
    EXPECT_EQ(build.Scene().GetRoom(2), nullptr);
    EXPECT_EQ(build.Scene().GetRoom(-1), nullptr);
    EXPECT_EQ(build.Scene().GetPortal(1), nullptr);
    EXPECT_TRUE(log.Contains("KvWorldScene: there is no room 2 of 2")) << log.Text();
    EXPECT_TRUE(log.Contains("KvWorldScene: there is no portal 1 of 1")) << log.Text();
}

TEST(KvWorldSceneTest, TheDrawingPassHasARecordForEveryRoom) {
    TsSceneBuilder build;
    EXPECT_EQ(build.Scene().GetRecordCapacity(), KvWorldScene::kMinRecords);
    // No Finish is needed here: the table grows while rooms are made, and from the 101st room on
    // the count of rooms exceeds the minimum of 100.
    for (int i = 0; i < 130; ++i) {
        build.Room("cell");
    }
    EXPECT_EQ(build.Scene().GetRecordCapacity(), 130);
}

TEST(KvWorldRoomTest, ObjectPortalOccluderAndLightLists) {
    TsSceneBuilder build;
    KvWorldRoom* room = build.Room("hall");
    KvWorldRoom* next = build.Room("yard");
    // These two live on the stack and not in the scene's table, so the test takes them out of
    // their rooms again before it moves on.
    KvWorldObject first, second;
    first.SetRoom(room);
    second.SetRoom(room);
    EXPECT_EQ(ObjectsOf(*room), (std::vector<KvWorldObject*>{&first, &second}));
    // Again in the same room: out and back in at the end.
    first.SetRoom(room);
    EXPECT_EQ(ObjectsOf(*room), (std::vector<KvWorldObject*>{&second, &first}));
    first.SetRoom(next);
    EXPECT_EQ(ObjectsOf(*room), (std::vector<KvWorldObject*>{&second}));
    EXPECT_EQ(ObjectsOf(*next), (std::vector<KvWorldObject*>{&first}));
    // first is in next by now; removing it from a room that does not hold it must leave that
    // room's list unchanged.
    room->RemoveObject(&first);
    EXPECT_EQ(ObjectsOf(*room), (std::vector<KvWorldObject*>{&second}));
    first.SetRoom(nullptr);
    second.SetRoom(nullptr);
    EXPECT_TRUE(room->mObjects.IsEmpty());
    EXPECT_TRUE(next->mObjects.IsEmpty());

    KvLight l1, l2, l3;
    room->AddRendererLight(&l1);
    room->AddRendererLight(&l2);
    room->AddRendererLight(&l3);
    // l1 is added twice and removed twice. The expected result, l3 alone, holds whether the second
    // add is stored or ignored.
    room->AddRendererLight(&l1);
    room->RemoveRendererLight(&l1);
    room->RemoveRendererLight(&l1);
    room->RemoveRendererLight(&l2);
    ASSERT_EQ(room->mRendererLights.GetCount(), 1);
    EXPECT_EQ(room->mRendererLights[0], &l3);
    room->AddExtraLight(&l2);
    // l3 is still a renderer light but was never an extra one. The two lists are separate, so this
    // removes nothing and l2 stays.
    room->RemoveExtraLight(&l3);
    EXPECT_EQ(room->mExtraLights.GetCount(), 1);

    KvWorldPortal* door = build.DoorwayAlongX(room, next);
    EXPECT_EQ(room->mPortals.GetCount(), 1);
    EXPECT_EQ(next->mPortals[0], door);
    LightData* lamp = build.Light(room, LightData::kPoint, {0, 0, 1}, 5.0f);
    EXPECT_EQ(lamp->mOwnerRoom, room);
    // With false the room lists the light without becoming its owner; the owner decides whose
    // switch works it.
    next->AddMapLight(lamp, false);
    EXPECT_EQ(lamp->mOwnerRoom, room);
    EXPECT_EQ(next->mMapLights[0], lamp);

    EXPECT_FALSE(room->WasSeenThisFrame());
    // A room counts as seen when its stamp equals the scene's, so copying the stamp stands in for
    // a visibility pass.
    room->mPortalStamp = build.Scene().mPortalStamp;
    EXPECT_TRUE(room->WasSeenThisFrame());
}

TEST_F(WorldSceneSwapTest, TogglingTwiceRestoresTheSwitchAndTheLights) {
    TsSceneBuilder build;
    KvWorldRoom* room = build.Room("hall");
    KvWorldRoom* next = build.Room("yard");
    LightData* plain = build.Light(room, LightData::kPoint, {0, 0, 1}, 5.0f);
    LightData* first = build.Light(room, LightData::kPoint, {0, 0, 1}, 5.0f);
    first->mSwitchKind = 1;
    LightData* second = build.Light(room, LightData::kSpot, {0, 0, 1}, 5.0f);
    second->mSwitchKind = 2;
    second->mEnabled = 0;
    // A switched light of the neighbour that shines in here is the neighbour's to switch.
    LightData* borrowed = build.Light(next, LightData::kPoint, {0, 0, 1}, 5.0f);
    borrowed->mSwitchKind = 1;
    room->AddMapLight(borrowed, false);

    // Going dark turns the kind 1 light off and the kind 2 light on. The plain light has no kind
    // set and keeps its state.
    room->ToggleLights();
    EXPECT_EQ(room->mLightsOn, 0);
    EXPECT_EQ(room->mRelight, 1);
    EXPECT_EQ(plain->mEnabled, 1);
    EXPECT_EQ(first->mEnabled, 0);
    EXPECT_EQ(second->mEnabled, 1);
    EXPECT_EQ(borrowed->mEnabled, 1);
    // Cleared by hand, so that the second toggle has to ask for relighting itself.
    room->mRelight = 0;
    room->ToggleLights();
    EXPECT_EQ(room->mLightsOn, 1);
    EXPECT_EQ(room->mRelight, 1);
    EXPECT_EQ(first->mEnabled, 1);
    EXPECT_EQ(second->mEnabled, 0);
    EXPECT_EQ(borrowed->mEnabled, 1);
    // One swap for each toggle, dark first and then lit, and none for yard, whose light merely
    // shines in here.
    EXPECT_EQ(gWorldSceneSwaps, (std::vector<std::string>{"hall:b02", "hall:b01"}));

    room->SetLightsOn(1);
    EXPECT_EQ(gWorldSceneSwaps.size(), 2u) << "already on";
    room->SetLightsOn(0);
    EXPECT_EQ(room->mLightsOn, 0);
}

TEST(KvWorldSceneTest, APointLightReachesTheRoomsBehindThePortalsItsRangeTouches) {
    TsSceneBuilder build;
    KvWorldRoom* hall = build.Room("hall");
    KvWorldRoom* east = build.Room("east");
    KvWorldRoom* west = build.Room("west");
    KvWorldRoom* far = build.Room("far");
    build.DoorwayAlongX(hall, east, 2.0f);
    build.DoorwayAlongX(west, hall, -2.0f);
    build.DoorwayAlongX(east, far, 30.0f);
    // From x 0 a range of 3 passes the doorways at x 2 and -2, while the range of 1 given to small
    // falls short of both.
    LightData* lamp = build.Light(hall, LightData::kPoint, {0, 0, 1}, 3.0f);
    LightData* sun = build.Light(hall, LightData::kSun, {0, 0, 1}, 3.0f);
    LightData* small = build.Light(hall, LightData::kPoint, {0, 0, 1}, 1.0f);
    build.Finish();
    EXPECT_EQ(east->mMapLights.GetCount(), 1);
    // The west doorway names hall as its second room, so this also covers a light that goes
    // through a portal from the other side.
    EXPECT_EQ(west->mMapLights.GetCount(), 1);
    EXPECT_EQ(east->mMapLights[0], lamp);
    EXPECT_EQ(west->mMapLights[0], lamp);
    EXPECT_EQ(far->mMapLights.GetCount(), 0) << "two portals away";
    // Its own three lights and no more: nothing it passed to a neighbour comes back as a second
    // entry.
    EXPECT_EQ(hall->mMapLights.GetCount(), 3);
    EXPECT_EQ(lamp->mOwnerRoom, hall);
    (void)sun;
    (void)small;
}

TEST(KvWorldSceneTest, TheSunCheckNamesRoomsWithMoreThanOneSun) {
    TsLogCapture log;
    TsSceneBuilder build;
    KvWorldRoom* yard = build.Room("yard01");
    KvWorldRoom* hall = build.Room("hall01");
    build.Light(yard, LightData::kSun, {}, 1.0f);
    build.Light(yard, LightData::kSun, {}, 1.0f);
    build.Light(hall, LightData::kSun, {}, 1.0f);
    // A directional light is no sun for this check, so hall01 with one of each must not be
    // reported.
    build.Light(hall, LightData::kDirectional, {}, 1.0f);
    build.Scene().CheckSuns();
    // Counting the lines, besides looking for the text, catches a wrong extra message about
    // hall01.
    int lines = 0;
    for (const std::string& line : log.Messages()) {
        lines += line.find("sun lights") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1) << log.Text();
    EXPECT_TRUE(log.Contains("Room yard01 has 2 sun lights, and there should only be one.")) << log.Text();
}

} // namespace
