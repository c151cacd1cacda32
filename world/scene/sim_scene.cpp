#include "world/scene/sim_scene.h"

#include <cfloat>

KvSimScene* gKvSimScene = nullptr;

void KvSimScene::Create() {
    if (!gKvSimScene) {
        gKvSimScene = new KvSimScene();
    }
}

void KvSimScene::Destroy() {
    delete gKvSimScene;
    gKvSimScene = nullptr;
}

KvSimScene::~KvSimScene() {
    for (KvSimPortal* portal : mPortals) {
        delete portal;
    }
    for (KvSimRoom* room : mRooms) {
        delete room;
    }
}

void KvSimScene::AddRoom(KvSimRoom* room) {
    if (mRooms.Add(room) < 0) {
        delete room;
    }
}

void KvSimScene::AddPortal(KvSimPortal* portal) {
    if (mPortals.Add(portal) < 0) {
        delete portal;
    }
}

KvSimRoom* KvSimScene::FindRoom(const KvString& name) const {
    for (KvSimRoom* room : mRooms) {
        if (room->GetSourceName().EqualsString(name)) {
            return room;
        }
    }
    return nullptr;
}

KvSimRoom* KvSimScene::FindRoomById(uint16_t id) const {
    for (KvSimRoom* room : mRooms) {
        if (room->mId == id) {
            return room;
        }
    }
    return nullptr;
}

KvSimPortal* KvSimScene::FindPortal(const KvString& name) const {
    for (KvSimPortal* portal : mPortals) {
        if (portal->mName.EqualsString(name)) {
            return portal;
        }
    }
    return nullptr;
}

KvSimLevel* KvSimScene::FindFloor(const KvVector3& point, KvSimRoom*& room) const {
    room = nullptr;
    KvSimLevel* best = nullptr;
    float bestLowest = -FLT_MAX;
    for (KvSimRoom* candidate : mRooms) {
        if (!candidate->ContainsPoint(point)) {
            continue;
        }
        const KvFloorTriangle* triangle = nullptr;
        float height = 0.0f;
        KvSimLevel* level = candidate->FindFloorAt(point, triangle, height);
        if (!level || !triangle) {
            continue;
        }
        if (!best || triangle->mMinZ > bestLowest) {
            best = level;
            bestLowest = triangle->mMinZ;
            room = candidate;
        }
    }
    return best;
}

KvSimLevel* KvSimScene::FindLevelAt(const KvVector3& point) const {
    KvSimRoom* room = nullptr;
    return FindFloor(point, room);
}

KvSimRoom* KvSimScene::FindRoomAt(const KvVector3& point) const {
    KvSimRoom* room = nullptr;
    FindFloor(point, room);
    return room;
}
