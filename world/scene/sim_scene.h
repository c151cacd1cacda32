#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "world/rooms/sim_room.h"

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

    // The scene owns what it is given.
    void AddRoom(KvSimRoom* room);
    void AddPortal(KvSimPortal* portal);

    KvSimRoom* FindRoom(const KvString& name) const;
    KvSimRoom* FindRoomById(uint16_t id) const;
    KvSimPortal* FindPortal(const KvString& name) const;
    // Over the rooms whose bounds hold the point: the level whose floor under the point has the
    // highest lowest corner; ties keep the earlier room.
    KvSimLevel* FindLevelAt(const KvVector3& point) const;
    KvSimRoom* FindRoomAt(const KvVector3& point) const;

    KvArray<KvSimRoom*> mRooms;
    KvArray<KvSimPortal*> mPortals;

private:
    KvSimLevel* FindFloor(const KvVector3& point, KvSimRoom*& room) const;
};

extern KvSimScene* gKvSimScene;
