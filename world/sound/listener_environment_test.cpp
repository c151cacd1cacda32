/*
 * Checks what a listener is told about the surrounding building, and which roofs receive rain
 * points. The tests share a street of rooms whose doorways lie on one line, so expected distances
 * can be worked out along x alone. Building the graph also probes the roofs, and the fake sound
 * manager keeps the points it is given. Each case then asks the graph from a chosen position and
 * compares the answer with counts taken from the street's layout.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/world/fake_portal_controllers.h"
#include "testsupport/world/room_grid.h"
#include "world/sound/room_graph.h"

namespace {

// The same height as the doorway centres, so z adds nothing to a distance.
constexpr float kEnvironmentEarZ = 1.1f;
constexpr uint32_t kEnvironmentTiles = 7;

// Five rooms in a row: a building of rooms 0 and 1 whose entrance leads out into room 2, a hut
// of room 3 beyond it, and room 4, indoors but in no building.
struct EnvironmentStreet {
    EnvironmentStreet() : grid(5, 1) {
        grid.Room(2)->CreateOutdoorPartition();
        grid.Room(2)->BuildPartition();
        KvSimScene& scene = grid.Scene();
        auto* house = new KvSimStructure(0);
        house->AddRoom(grid.Room(0));
        house->AddRoom(grid.Room(1));
        house->mGroundRooms.Add(grid.Room(0));
        house->mGroundRooms.Add(grid.Room(1));
        house->mGroundOpenings.Add(Doorway(0, 1));
        house->mEntrances.Add(Doorway(1, 2));
        scene.mStructures.Add(house);
        auto* hut = new KvSimStructure(1);
        hut->AddRoom(grid.Room(3));
        hut->mGroundRooms.Add(grid.Room(3));
        // One doorway is entered in both lists, which is why the hut's case expects one open
        // entrance and one open opening.
        hut->mEntrances.Add(Doorway(2, 3));
        hut->mGroundOpenings.Add(Doorway(2, 3));
        scene.mStructures.Add(hut);
        // Materials must be in place before Build, which probes the roofs and stores what it hits.
        SetMaterial(0, kEnvironmentTiles);
        SetMaterial(3, kRoofMaterialSilent);
        graph.Build(scene);
    }
    KvSimPortal* Doorway(int a, int b) { return grid.Doorway(grid.Room(a), grid.Room(b)); }
    void SetMaterial(int room, uint32_t material) {
        KvCollisionMesh& mesh = grid.Room(room)->mMapRoom->mMeshes[0];
        mesh.mHasMaterial = true;
        mesh.mMaterial.mMaterialId = material;
    }
    // With dx 4 in room 1 the listener stands at x 12, 4 away from the doorways at 8 and 16, which
    // gives the squared distance 16.
    KvSoundListener Listener(int room, float dx) {
        KvSoundListener listener;
        listener.mRoom = grid.Room(room);
        listener.mPosition = grid.At(room, 0, dx, 4.0f, kEnvironmentEarZ);
        listener.mController = soldier;
        return listener;
    }

    // Members are built in this order and destroyed in reverse: soldier needs controllers, and the
    // graph goes before the grid whose rooms it points to.
    TsPortalControllers controllers;
    TsFakeSoundMgr sound;
    TsRoomGrid grid;
    KvSimController* soldier = controllers.MakeOther();
    KvRoomGraph graph;
};

TEST(ListenerEnvironment, OpeningsOfTheListenersBuilding) {
    struct Case {
        const char* what;
        int room;
        float dx;
        bool closedDoor;
        uint8_t flagA, flagB;
        uint32_t roof;
        int32_t roomOpenings, openOpenings, openEntrances;
        float nearest;
    };
    // Doorway centres lie on the line y 4, z 1.1, at x 8, 16 and 24.
    const Case cases[] = {
        {"house, all open", 0, 2.0f, false, 1, 0, kEnvironmentTiles, 1, 1, 1, 36.0f},
        {"house, inner door closed", 0, 2.0f, true, 1, 0, kEnvironmentTiles, 1, 0, 1, 196.0f},
        {"house, second room", 1, 4.0f, false, 1, 0, kEnvironmentTiles, 1, 1, 1, 16.0f},
        {"hut of one room", 3, 3.0f, false, 1, 1, 0, 1, 1, 1, 9.0f},
    };
    // A fresh street for each case keeps an attached door out of the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvironmentStreet street;
        // The door is attached after Build and still counts, since the environment asks the
        // controllers at the time of the call. From x 2 the nearest open doorway moves from x 8 to
        // x 16, so 36 becomes 14 squared, 196.
        if (c.closedDoor) {
            street.Doorway(0, 1)->AttachController(street.controllers.MakeDoor(false));
        }
        KvListenerEnvironment out;
        ASSERT_TRUE(street.graph.GetListenerEnvironment(out, street.Listener(c.room, c.dx)));
        EXPECT_EQ(out.mOutdoor, 0);
        EXPECT_EQ(out.mFlagA, c.flagA);
        EXPECT_EQ(out.mFlagB, c.flagB);
        EXPECT_EQ(out.mSeveralLevels, 0);
        // The hut expects 0 although its roof has a material, because a one-room building does not
        // look it up.
        EXPECT_EQ(out.mRoofMaterial, c.roof);
        EXPECT_EQ(out.mRoomOpenings, c.roomOpenings);
        EXPECT_EQ(out.mOpenOpenings, c.openOpenings);
        EXPECT_EQ(out.mOpenEntrances, c.openEntrances);
        EXPECT_EQ(out.mOutdoorSide, 1) << "every entrance leads out into room 2";
        EXPECT_NEAR(out.mNearestOpenSquared, c.nearest, 1e-3f);
    }
}

TEST(ListenerEnvironment, OutdoorsDetachedAndOutsideEveryBuilding) {
    EnvironmentStreet street;
    KvListenerEnvironment out;
    KvSoundListener outside = street.Listener(2, 4.0f);
    outside.mHasOutdoorEnvironment = true;
    outside.mOutdoorEnvironment = 9;
    ASSERT_TRUE(street.graph.GetListenerEnvironment(out, outside));
    EXPECT_EQ(out.mOutdoor, 1);
    EXPECT_EQ(out.mOutdoorEnvironment, 9u);
    EXPECT_EQ(out.mPosition.x, outside.mPosition.x);
    // The same out still holds 9 from the call before, so this shows that it is reset.
    outside.mHasOutdoorEnvironment = false;
    ASSERT_TRUE(street.graph.GetListenerEnvironment(out, outside));
    EXPECT_EQ(out.mOutdoorEnvironment, 0u) << "a soldier who says nothing leaves it alone";

    EXPECT_FALSE(street.graph.GetListenerEnvironment(out, street.Listener(4, 4.0f))) << "in no building";
    // The failing listeners start from a position that works in the first test and lack one thing
    // each.
    KvSoundListener nobody = street.Listener(0, 2.0f);
    nobody.mController = nullptr;
    EXPECT_FALSE(street.graph.GetListenerEnvironment(out, nobody));
    KvSoundListener nowhere = street.Listener(0, 2.0f);
    nowhere.mRoom = nullptr;
    EXPECT_FALSE(street.graph.GetListenerEnvironment(out, nowhere));
    // Kept for last, as the flag stays set for the rest of this street.
    street.sound.mDetached = true;
    EXPECT_FALSE(street.graph.GetListenerEnvironment(out, street.Listener(0, 2.0f)));
}

TEST(RoofProbe, RoofMaterialsAndTheRoofPointsOfRain) {
    EnvironmentStreet street;
    EXPECT_EQ(street.graph.GetRoofMaterial(0), kEnvironmentTiles);
    EXPECT_EQ(street.graph.GetRoofMaterial(1), kRoofMaterialSilent);
    // The ceiling at 3 over the house's first room; the hut's roof is of the silent material.
    ASSERT_EQ(street.sound.mRoofPoints.size(), 1u);
    EXPECT_EQ(street.sound.mRoofPoints[0].mMaterial, kEnvironmentTiles);
    // Room 0 runs from x 0 to 8, and the probe rises from its middle.
    EXPECT_NEAR(street.sound.mRoofPoints[0].mPosition.x, 4.0f, 1e-3f);
    EXPECT_NEAR(street.sound.mRoofPoints[0].mPosition.z, TsRoomGrid::kHeight + kRoofPointLift, 1e-3f);

    // A ceiling over 20 above the room's middle is open sky.
    KvSimRoom* hut = street.grid.Room(3);
    // With the ceiling at 3 the middle of the box drops to (-50 + 3) / 2 = -23.5, so the ceiling
    // is 26.5 above the ray's start and out of its reach.
    hut->mBounds.mMin.z = -50.0f;
    // Probing again adds the house's point a second time, so the old one must go first.
    street.sound.mRoofPoints.clear();
    street.graph.ProbeStructureRoofs(street.grid.Scene());
    EXPECT_EQ(street.graph.GetRoofMaterial(1), kRoofMaterialOpenSky);
    ASSERT_EQ(street.sound.mRoofPoints.size(), 2u);
    EXPECT_EQ(street.sound.mRoofPoints[1].mMaterial, kRoofMaterialOpenSky);
    EXPECT_NEAR(street.sound.mRoofPoints[1].mPosition.z, (hut->mBounds.mMin.z + hut->mBounds.mMax.z) * 0.5f,
                1e-3f)
        << "at the middle of the room's box";

    // Release empties the materials, and an unknown structure answers 0.
    street.graph.Release();
    EXPECT_EQ(street.graph.GetRoofMaterial(0), 0u);
}

} // namespace
