#pragma once

// A fire team of the soldier's tests beside a building: the yard "1yard" (outdoor, x in [0, 10])
// and east of it the hall (x in [10, 16]) and behind the hall the south and north rooms (x in
// [16, 22], split at y 5), all 10 deep with floors at z 0 and a path point each. Doorways join
// the yard and the hall (x 10, y 4.5 to 5.5), the hall and the north room (x 16, y 7 to 8) and
// the hall and the south room (x 16, y 2 to 3), so the hall lists its neighbours yard, north,
// south; the building's structure lists its rooms hall, south, north. The point man stands
// where the test says, by his level; threats are placed in a room by theirs.

#include <initializer_list>
#include <memory>

#include "testsupport/ai/ai_team_test_fixture.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

inline TsMapScene AIStructureScene() {
    TsMapScene scene;
    const struct {
        const char* name;
        float x0, y0, x1, y1;
    } rooms[] = {
        {"1yard", 0, 0, 10, 10}, {"hall", 10, 0, 16, 10}, {"south", 16, 0, 22, 5}, {"north", 16, 5, 22, 10}};
    for (const auto& r : rooms) {
        scene.mRooms.push_back(TsFlatRoomScene(r.name, r.x0, r.y0, r.x1, r.y1, {}).mRooms[0]);
    }
    const struct {
        const char* name;
        int32_t a, b;
        float x, y0, y1;
    } doors[] = {{"d_hall", 0, 1, 10, 4.5f, 5.5f}, {"d_north", 1, 3, 16, 7, 8}, {"d_south", 1, 2, 16, 2, 3}};
    for (const auto& d : doors) {
        TsMapPortal portal;
        portal.mName = d.name;
        portal.mRoomA = d.a;
        portal.mRoomB = d.b;
        portal.mCorners = {KvVector3(d.x, d.y0, 0.0f), KvVector3(d.x, d.y1, 0.0f), KvVector3(d.x, d.y1, 2.2f),
                           KvVector3(d.x, d.y0, 2.2f)};
        portal.mCentre = KvVector3(d.x, (d.y0 + d.y1) * 0.5f, 1.1f);
        scene.mPortals.push_back(portal);
    }
    return scene;
}

class AIStructureTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mBuilt = std::make_unique<TsBuiltScene>(AIStructureScene(), true);
        KvSimScene& scene = mBuilt->Scene();
        mYard = scene.mRooms[0];
        mHall = scene.mRooms[1];
        mSouth = scene.mRooms[2];
        mNorth = scene.mRooms[3];
        auto* structure = new KvSimStructure(0);
        for (KvSimRoom* room : {mHall, mSouth, mNorth}) {
            structure->AddRoom(room);
        }
        scene.mStructures.Add(structure);
        mStructure = structure;
        mHall->mLevels[0]->AddPathPoint(KvVector3(13.0f, 5.0f, 0.0f));
        mSouth->mLevels[0]->AddPathPoint(KvVector3(19.0f, 2.5f, 0.0f));
        mNorth->mLevels[0]->AddPathPoint(KvVector3(19.0f, 7.5f, 0.0f));
        mPointMan = AddMember(KvVector3(5.0f, 5.0f, 0.0f));
        mTeam->mLeader = mPointMan;
        StandIn(mPointMan, mYard);
    }
    void TearDown() override {
        // The humans stand in the scene's rooms: they go first.
        mMembers.clear();
        mEnemies.clear();
        mBuilt.reset();
        AITeamTest::TearDown();
    }
    static void StandIn(AISoldier* soldier, KvSimRoom* room) {
        soldier->mLevel = room->mLevels[0];
        soldier->mRoom = room;
    }
    void StandIn(KvSimRoom* room) { StandIn(mPointMan, room); }
    // A threat record of the enemy with that id, last seen there.
    void SeeEnemyIn(KvSimRoom* room, const KvVector3& at, uint32_t id = 50) {
        ThreatRecord threat;
        threat.mObjectId = id;
        threat.mPosition = at;
        threat.mLevel = room->mLevels[0];
        threat.mTime = 1.0f;
        mTeam->mThreats.push_back(threat);
    }

    std::unique_ptr<TsBuiltScene> mBuilt;
    KvSimRoom* mYard = nullptr;
    KvSimRoom* mHall = nullptr;
    KvSimRoom* mSouth = nullptr;
    KvSimRoom* mNorth = nullptr;
    KvSimStructure* mStructure = nullptr;
    AISoldier* mPointMan = nullptr;
};
