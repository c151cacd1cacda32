#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/transition_line.h"

// The static simulation world of the loaded map: its rooms and portals. For now it keeps them
// and finds rooms and levels by point; the build, the cache and the derived data join here.
class KvSimScene {
public:
    // Makes the scene and fills gKvSimScene when there is none.
    static void Create();
    static void Destroy();

    KvSimScene() : mRooms(1), mPortals(1) {}
    virtual ~KvSimScene();
    KvSimScene(const KvSimScene&) = delete;
    KvSimScene& operator=(const KvSimScene&) = delete;

    // The scene owns what it is given; false when the list could not grow (the object is gone).
    bool AddRoom(KvSimRoom* room);
    bool AddPortal(KvSimPortal* portal);

    KvSimRoom* FindRoom(const KvString& name) const;
    KvSimRoom* FindRoomById(uint16_t id) const;
    KvSimPortal* FindPortal(const KvString& name) const;
    // Over the rooms whose bounds hold the point: the level whose floor under the point has the
    // highest lowest corner; ties keep the earlier room.
    KvSimLevel* FindLevelAt(const KvVector3& point) const;
    KvSimRoom* FindRoomAt(const KvVector3& point) const;

    // A line of the map from p to q: kept when the points half a metre to either side of its
    // middle lie over floors of two different levels, logged and dropped otherwise.
    void AddTransitionLine(const KvString& name, const KvVector3& p, const KvVector3& q);
    // Lines across an upright or sloped opening, in pieces no wider than the portal line depth;
    // an opening without a floor on either side gets none.
    void AddPortalTransitionLines(KvSimPortal* portal);

    KvArray<KvSimRoom*> mRooms;
    KvArray<KvSimPortal*> mPortals;
    KvArray<KvTransitionLine*> mTransitionLines{1};
    // What the world interface returned for the loaded map; machines compare it to find a
    // player with another map.
    uint32_t mMapHandle = 0;

private:
    // Index, levels, and the three lists that hold the line; false (nothing kept) when a list
    // cannot grow.
    void KeepLine(KvTransitionLine* line, KvSimLevel* first, KvSimLevel* second);
    KvSimLevel* FindFloor(const KvVector3& point, KvSimRoom*& room) const;
};

extern KvSimScene* gKvSimScene;
