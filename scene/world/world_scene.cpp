#include "scene/world/world_scene.h"

#include "foundation/diagnostics/log_stream.h"
#include "render/batches/render_batch.h"
#include "scene/objects/geometry_object.h"
#include "scene/world/light_data.h"
#include "scene/world/world_object.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_room.h"

KvWorldScene* gKvWorldScene = nullptr;

KvWorldScene::KvWorldScene() {
    SizeRecordTable(kMinRecords);
    if (gKvWorldScene) {
        KvLog("KvWorldScene: a scene exists already, the new one is not the map's");
    } else {
        gKvWorldScene = this;
    }
}

KvWorldScene::~KvWorldScene() {
    if (gKvWorldScene == this) {
        gKvWorldScene = nullptr;
    }
    // Lights first: rooms and objects only point at them. Objects leave their rooms before the
    // rooms go, and rooms before the portals they list.
    for (LightData* light : mLights) {
        delete light;
    }
    mLights.SetSize(0);
    delete mSky;
    mSky = nullptr;
    for (KvWorldObject* object : mObjects) {
        delete object;
    }
    mObjects.SetSize(0);
    for (KvWorldRoom* room : mRooms) {
        delete room;
    }
    mRooms.SetSize(0);
    for (KvWorldPortal* portal : mPortals) {
        delete portal;
    }
    mPortals.SetSize(0);
    for (KvRenderBatch* batch : mBatches) {
        batch->ReleaseBuffers();
        delete batch;
    }
    mBatches.SetSize(0);
}

template <typename T> T* KvWorldScene::Store(KvArray<T*>& table, T* item, const char* what) {
    if (table.Add(item) < 0) {
        KvLog("KvWorldScene: the ", what, " table could not grow, it keeps its ", table.GetCount());
        delete item;
        return nullptr;
    }
    return item;
}

void KvWorldScene::SizeRecordTable(int32_t count) {
    if (count <= mRecordTable.GetCount()) {
        return;
    }
    const int32_t old = mRecordTable.GetCount();
    if (!mRecordTable.SetSize(count)) {
        KvLog("KvWorldScene: the record table could not grow to ", count, ", it keeps ", old);
        return;
    }
    for (int32_t i = old; i < count; ++i) {
        mRecordTable[i] = nullptr;
    }
}

KvWorldRoom* KvWorldScene::CreateRoom() {
    const int32_t index = mRooms.GetCount();
    KvWorldRoom* room = Store(mRooms, new KvWorldRoom, "room");
    if (room) {
        room->mIndex = index;
        room->mScene = this;
        // Every room may be visible at once: the drawing pass gets a record for each.
        SizeRecordTable(mRooms.GetCount());
    }
    return room;
}

KvWorldPortal* KvWorldScene::CreatePortal() {
    return Store(mPortals, new KvWorldPortal, "portal");
}

KvWorldObject* KvWorldScene::CreateObject() {
    return Store(mObjects, new KvWorldObject, "object");
}

LightData* KvWorldScene::CreateLight() {
    return Store(mLights, new LightData, "light");
}

bool KvWorldScene::DestroyObject(KvWorldObject* object) {
    const int32_t count = mObjects.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (mObjects[i] == object) {
            for (int32_t j = i + 1; j < count; ++j) {
                mObjects[j - 1] = mObjects[j];
            }
            mObjects.SetSize(count - 1);
            delete object;
            return true;
        }
    }
    return false;
}

KvWorldRoom* KvWorldScene::GetRoom(int32_t index) const {
    if (index < 0 || index >= mRooms.GetCount()) {
        KvLog("KvWorldScene: there is no room ", index, " of ", mRooms.GetCount());
        return nullptr;
    }
    return mRooms[index];
}

KvWorldPortal* KvWorldScene::GetPortal(int32_t index) const {
    if (index < 0 || index >= mPortals.GetCount()) {
        KvLog("KvWorldScene: there is no portal ", index, " of ", mPortals.GetCount());
        return nullptr;
    }
    return mPortals[index];
}

void KvWorldScene::Finalize() {
    for (KvWorldRoom* room : mRooms) {
        if (room->mGeometry) {
            room->mGeometry->UpdateBounds();
            room->mGeometry->UpdateTransform();
        }
    }
    for (KvWorldPortal* portal : mPortals) {
        portal->ComputeBoundingSphere();
    }
}

void KvWorldScene::AssignLightsToNeighbours() {
    for (LightData* light : mLights) {
        if (light->mKind == LightData::kAmbient || light->mKind == LightData::kDirectional ||
            light->mKind == LightData::kSun || !light->mOwnerRoom) {
            continue;
        }
        KvWorldRoom* owner = light->mOwnerRoom;
        for (KvWorldPortal* portal : owner->mPortals) {
            KvVector3 nearest;
            float distance = 0.0f;
            if (portal->SphereTouches(light->mPosition, light->mRange, nearest, distance)) {
                if (KvWorldRoom* other = portal->GetOtherRoom(owner)) {
                    other->AddMapLight(light, false);
                }
            }
        }
    }
}

void KvWorldScene::UpdateAllLighting(const KvColor& base, uint32_t mode) {
    for (KvWorldRoom* room : mRooms) {
        room->UpdateLighting(base, mode);
    }
}

void KvWorldScene::CheckSuns() const {
    for (const KvWorldRoom* room : mRooms) {
        const int32_t suns = room->CountMapLights(LightData::kSun);
        if (suns > 1) {
            KvLog("Room ", room->GetName(), " has ", suns, " sun lights, and there should only be one.");
        }
    }
}
