#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/containers/array.h"
#include "foundation/strings/string.h"
#include "render/images/color.h"
#include "scene/world/portal_view.h"

class KvCamera;
class KvRenderBatch;
class KvTransformObject;
class KvWorldObject;
class KvWorldPortal;
class KvWorldRoom;
class KvWorldCamera;
class LightData;

// The render side of the loaded map: its rooms, portals, map lights, world objects and sky. One
// exists at a time, reached through gKvWorldScene while it lives.
class KvWorldScene {
public:
    // Draw the first record of a view list too.
    static constexpr uint32_t kDrawFirstRecord = 2;
    // Draw every room, without portal visibility.
    static constexpr uint32_t kDrawAllRooms = 4;
    // Only the camera's room is visible.
    static constexpr uint32_t kNoPortals = 8;
    static constexpr int32_t kViewListCount = 10;
    // The least number of records the drawing pass has room for; a map with more rooms gets one
    // per room.
    static constexpr int32_t kMinRecords = 100;

    KvWorldScene();
    virtual ~KvWorldScene();
    KvWorldScene(const KvWorldScene&) = delete;
    KvWorldScene& operator=(const KvWorldScene&) = delete;

    // Each gives the new object, owned by the scene; null, logged, when its table cannot grow.
    virtual KvWorldRoom* CreateRoom();
    virtual KvWorldPortal* CreatePortal();
    virtual KvWorldObject* CreateObject();
    virtual LightData* CreateLight();

    // Destroys an object the scene made; false for one it does not hold.
    bool DestroyObject(KvWorldObject* object);

    // The room or portal at an index from outside; null, logged, when there is none.
    KvWorldRoom* GetRoom(int32_t index) const;
    KvWorldPortal* GetPortal(int32_t index) const;
    int32_t GetRoomCount() const { return mRooms.GetCount(); }
    int32_t GetPortalCount() const { return mPortals.GetCount(); }

    // After the map's sections are read: the room geometry's bounds and the portal spheres.
    void Finalize();
    // Each map light that is not ambient or directional also shines into the rooms one portal
    // away that its range reaches.
    void AssignLightsToNeighbours();
    void UpdateAllLighting(const KvColor& base, uint32_t mode);
    void CheckSuns() const;
    int32_t GetRecordCapacity() const { return mRecordTable.GetCount(); }

    // From the camera's current room through the portals: which rooms are seen, through which
    // part of the screen, and which objects to draw in each. A camera without a room of this
    // scene sees nothing.
    void VisibilityPass(KvWorldCamera& camera);
    // The sky, then what the last pass saw (every room with kDrawAllRooms).
    void Render(KvCamera* camera);
    // How far from `eye` the farthest point of what Render draws after the sky can lie: every
    // room's geometry, models and occluders, and the objects the last pass collected. Infinite
    // when every room is drawn, as that pass collects nothing.
    float GetDrawnReach(const KvVector3& eye) const;

    // The rooms' static geometry in shared batches of one material and vertex kind.
    void BuildBatches();
    void RefillBatches(uint32_t mode);
    void BeginBatchFrame();
    void FlushBatches(uint32_t mode);
    // The batches go, and the room geometry draws itself again until they are built anew.
    void ReleaseBatches();

    KvPortalViewList& GetViewList(int32_t index) { return mViewLists[index]; }

    KvString mName;
    KvArray<KvWorldRoom*> mRooms{1};
    KvArray<KvWorldPortal*> mPortals{1};
    KvArray<LightData*> mLights{1};
    KvArray<KvWorldObject*> mObjects{1};
    KvTransformObject* mSky = nullptr;
    int32_t mPortalStamp = 0;
    int32_t mPassCounter = 0;
    int32_t mViewListsInUse = 0;
    // Scratch of the drawing pass: one entry per visible room of a view list.
    KvArray<KvPortalViewRecord*> mRecordTable{1};
    uint32_t mFlags = kDrawFirstRecord;
    std::vector<std::unique_ptr<KvRenderBatch>> mBatches;
    uint8_t mBatchesDirty = 1;
    uint8_t mBatchingEnabled = 1;

    KvPortalViewList mViewLists[kViewListCount];

private:
    template <typename T> T* Store(KvArray<T*>& table, T* item, const char* what);
    void SizeRecordTable(int32_t count);
    void ProcessViewList(KvWorldCamera& camera, KvPortalViewList& list);
    // The room's run-time lights on the camera; the count pushed, for PopRoomLights.
    static uint32_t PushRoomLights(KvCamera* camera, const KvWorldRoom* room);
    static void PopRoomLights(KvCamera* camera, uint32_t count);
    void AddRoomToView(KvCamera& camera, KvPortalViewList& list, KvWorldRoom& room, const KvScreenRect& rect,
                       int32_t depth);
    void TraversePortals(KvCamera& camera, KvPortalViewList& list, KvWorldRoom& room,
                         const KvScreenRect& rect, int32_t depth);
    // Whether the portal can be seen; its screen rectangle when it can.
    bool ComputePortalRect(const KvCamera& camera, KvWorldPortal& portal) const;
    void CollectObjects(const KvCamera& camera, KvPortalViewList& list, KvWorldRoom& room);
    void CollectObjectsNearPortals(KvPortalViewList& list, KvWorldRoom& start);
    void DrawViewList(KvCamera* camera, KvPortalViewList& list);

    bool mFullCullVolumesLogged = false;
    bool mNoStartRoomLogged = false;
};

// Null while no map is loaded.
extern KvWorldScene* gKvWorldScene;

// The trees' switches, for every scene: their two kinds of sway, and their interleaved drawing.
// Switched from the console; no forest sways or interleaves yet, so they start off.
struct KvTreeSwitches {
    uint8_t mMoveTrunks = 0;
    uint8_t mMoveBranches = 0;
    uint8_t mInterleave = 0;
};
extern KvTreeSwitches gKvTreeSwitches;
