/*
 * Owns the rooms, portals, objects and lights of a map, finds what the camera can see of them and
 * draws it. VisibilityPass starts in the camera's room and goes from portal to portal, narrowing
 * the screen area at each opening and filling view lists with rooms and objects; Render then draws
 * from those lists, so the pass has to come first in a frame. With kDrawAllRooms set the lists are
 * bypassed and every room is drawn. Stamps on rooms, portals, objects and occluders show what has
 * been handled already, which avoids clearing marks. Finalize must run before the first pass,
 * since culling reads the bounding spheres it computes.
 */
#include "scene/world/world_scene.h"

#include <cmath>
#include <limits>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/ray.h"
#include "render/batches/render_batch.h"
#include "render/camera/camera.h"
#include "render/lights/light.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "scene/world/occluder.h"
#include "scene/world/world_batches.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_object.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_room.h"

KvWorldScene* gKvWorldScene = nullptr;
KvTreeSwitches gKvTreeSwitches;

// Only the first scene becomes the global one. A second is still usable through its own pointer,
// and its destructor leaves the global alone.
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
    // The batches point into the room geometry, which the rooms give back.
    ReleaseBatches();
    // Lights first: rooms and objects only point at them. Objects leave their rooms before the
    // rooms go, and rooms before the portals they list.
    for (LightData* light : mLights) {
        delete light;
    }
    // Each table is emptied right after its items are deleted, so code that runs during the later
    // deletions finds no dead pointers in it.
    mLights.SetSize(0);
    if (mSky && gKvRenderer) {
        // The sky covered every frame, so only depth was cleared; what draws after the world
        // (the menus) leaves most of the frame to the clear colour.
        gKvRenderer->mClearColorTarget = 1;
    }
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
}

// The table owns the item from here. When it cannot grow the item is deleted and null returned, so
// callers of the Create methods have to expect null.
template <typename T> T* KvWorldScene::Store(KvArray<T*>& table, T* item, const char* what) {
    if (table.Add(item) < 0) {
        KvLog("KvWorldScene: the ", what, " table could not grow, it keeps its ", table.GetCount());
        delete item;
        return nullptr;
    }
    return item;
}

// The table only grows. If that fails it keeps its old size, and DrawViewList limits itself to the
// entries there are.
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
    // Read before the room is stored: the count is the position the new room will take, and mIndex
    // must match what GetRoom expects.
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

// The pointer is only compared until it is found, so an object that is not in this scene's table
// is left alone and gives false. Later objects move down one place and keep their order.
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

// To be called once the room geometry and the portal corners are in place. ComputePortalRect and
// CollectObjectsNearPortals both rely on the portal spheres set here, and BuildBatches on the
// geometry's world matrix.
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

// Lists a light in the rooms next to its own when its range reaches the opening between them. For
// example, a light 0.5 in front of the middle of a doorway gets through with range 0.5 but not
// with 0.49. It goes one portal deep, not on to the rooms behind. AddMapLight does not look for
// duplicates, so a second call would list the lights again and they would shine twice.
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

namespace {

// Black, so a relit room that has lights listed shows only what the enabled ones add.
const KvColor kRelightBase(0.0f, 0.0f, 0.0f, 1.0f);
// Below this distance to its plane the eye stands in a portal's opening.
constexpr float kAtPortalDistance = 0.05f;
// Lets a corner that lies on a clipping plane count as inside in spite of rounding.
constexpr float kClipEpsilon = 1e-6f;
// Pixels added on each side of a portal's rectangle: an outline from 100 to 200 becomes 98 to 202,
// before the viewport limits it.
constexpr float kRectMargin = 2.0f;
// Enough for a portal: cutting a convex outline with one plane adds at most one corner, so four
// corners and four planes give at most eight. The portal's outline and projection arrays have the
// same size.
constexpr int32_t kMaxClippedCorners = 8;

KvScreenRect ViewportRect(const KvCamera& camera) {
    return {camera.mViewport.mLeft, camera.mViewport.mRight, camera.mViewport.mTop, camera.mViewport.mBottom};
}

float PlaneDot(const KvPlane& plane, const KvVector3& p) {
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

// The polygon's part inside the plane, at most kMaxClippedCorners corners.
int32_t ClipPolygon(const KvPlane& plane, const KvVector3* in, int32_t count, KvVector3* out) {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const KvVector3& a = in[i];
        const KvVector3& b = in[(i + 1) % count];
        const bool aInside = PlaneDot(plane, a) >= -kClipEpsilon;
        const bool bInside = PlaneDot(plane, b) >= -kClipEpsilon;
        if (aInside && kept < kMaxClippedCorners) {
            out[kept++] = a;
        }
        // An edge that crosses the plane adds its crossing point, in outline order. A square with
        // one corner outside loses that corner and gains two points, which makes five. The output
        // must be a different array from the input, because corners are still read while others
        // are written.
        if (aInside != bInside && kept < kMaxClippedCorners) {
            KvVector3 point;
            float t = 0.0f;
            if (IntersectRayPlane(KvRay(a, b - a), plane, point, t)) {
                out[kept++] = point;
            }
        }
    }
    return kept;
}

// Tells whether the eye stands in the opening itself, where TraversePortals trusts neither the
// facing test nor the clipped outline.
bool EyeIsAtPortal(const KvWorldPortal& portal, const KvVector3& eye) {
    const float distance = portal.mPlane.SignedDistance(eye);
    // Written as a negated comparison so that a distance that is no number also gives false.
    if (!(std::fabs(distance) < kAtPortalDistance)) {
        return false;
    }
    // ContainsPoint needs a point on the plane, so the eye is moved there along the normal. For a
    // doorway at x = 0 facing along x, an eye at (-0.03, 0, 1) has distance -0.03 and becomes (0,
    // 0, 1).
    const KvVector3 onPlane = eye - distance * portal.mPlane.Normal();
    return portal.ContainsPoint(onPlane);
}

// The object's sphere where its node stands now.
void UpdateObjectSphere(KvWorldObject& object) {
    KvNode& node = *object.mNode;
    // In this mode the node's sphere is taken as relative to the object, so it is turned, scaled
    // and moved here. A centre (1, 0, 0) with scale 2, no rotation and position (5, 0, 0) ends at
    // (7, 0, 0), with twice the radius.
    if (object.GetPlacementMode() == KvWorldObject::kPlacedByObject) {
        KvVector3 turned;
        object.GetRotation().RotateVector(turned, node.mWorldSphere.mCenter);
        object.mWorldSphere.mCenter = object.GetPosition() + turned * object.GetScale();
        object.mWorldSphere.mRadius = node.mWorldSphere.mRadius * object.GetScale();
        return;
    }
    // A node placed from its object must stand there before its sphere is read.
    if (object.GetPlacementMode() == KvWorldObject::kCopyToNode) {
        object.SyncNode();
    }
    object.mWorldSphere = node.mWorldSphere;
}

// The node test must come before UpdateObjectSphere, which uses the node unchecked. The collected
// test keeps an object from being listed twice when its room is reached through a second portal.
bool IsCollectable(const KvWorldObject& object) {
    return object.mNode && !object.mNode->IsHidden() && !object.IsCollectedThisPass();
}

} // namespace

void KvWorldScene::VisibilityPass(KvWorldCamera& camera) {
    // Done before the early return below, so a switched light also shows when all rooms are drawn.
    for (KvWorldRoom* room : mRooms) {
        if (room->mRelight) {
            room->UpdateLighting(kRelightBase, 1);
        }
    }
    if (mFlags & kDrawAllRooms) {
        return;
    }
    camera.mCullVolumeCount = 0;
    // Counts passes, while mPortalStamp counts view lists. Occluders are stamped with this one
    // because the camera's cull volumes are filled once for the whole pass.
    ++mPassCounter;
    const KvVector3 eye = camera.mWorldPosition;
    const KvMatrix33 rotation = camera.mWorldRotation;
    KvPortalViewList& first = mViewLists[0];
    mViewListsInUse = 1;
    first.SetRecordCount(0);
    first.mEyePosition = eye;
    first.mEyeRotation = rotation;
    first.mEyeOrientation.SetFromMatrix(rotation);
    first.mStartRoom = camera.mCurrentRoom;
    first.mViewRect = ViewportRect(camera);
    for (int32_t i = 0; i < mViewListsInUse && i < kViewListCount; ++i) {
        ProcessViewList(camera, mViewLists[i]);
    }
    // ProcessViewList moves the camera to the eye of its list, so the pass puts it back where it
    // stood before anything is drawn.
    camera.mLocalPosition = eye;
    camera.mLocalRotation = rotation;
    camera.UpdateTransform();
    camera.ApplyToRenderer();
}

void KvWorldScene::ProcessViewList(KvWorldCamera& camera, KvPortalViewList& list) {
    // Raised even when the start room turns out unusable: the rooms' old stamps go stale and
    // WasSeenThisFrame stops answering true for them.
    ++mPortalStamp;
    KvWorldRoom* start = list.mStartRoom;
    if (!start || start->mScene != this) {
        if (!mNoStartRoomLogged) {
            KvLog("KvWorldScene::VisibilityPass: the camera stands in no room of the scene, nothing is seen");
            mNoStartRoomLogged = true;
        }
        return;
    }
    // Culling, projection and the occluders all read the camera, so it must stand at the list's
    // eye before the first room is added.
    camera.mLocalPosition = list.mEyePosition;
    camera.mLocalRotation = list.mEyeRotation;
    camera.UpdateTransform();
    camera.ApplyToRenderer();
    // The start room is added first and so gets record 0, which DrawViewList treats specially.
    AddRoomToView(camera, list, *start, list.mViewRect, 0);
    CollectObjects(camera, list, *start);
    // Comes before the traversal, so an object reaching through a nearby opening goes into the
    // start room's record and is not collected again with its own room.
    CollectObjectsNearPortals(list, *start);
    if (!(mFlags & kNoPortals)) {
        const KvPortalViewRecord* record = list.RecordOf(*start);
        TraversePortals(camera, list, *start,
                        record ? static_cast<const KvScreenRect&>(*record) : list.mViewRect, 0);
    }
}

void KvWorldScene::AddRoomToView(KvCamera& camera, KvPortalViewList& list, KvWorldRoom& room,
                                 const KvScreenRect& rect, int32_t depth) {
    // A room seen through a second opening keeps its record and depth and only has its rectangle
    // widened. The union covers the gap too: x from 0 to 10 and from 50 to 60 gives 0 to 60.
    if (room.mPortalStamp == mPortalStamp) {
        if (KvPortalViewRecord* record = list.RecordOf(room)) {
            record->Extend(rect);
        }
        return;
    }
    room.mPortalStamp = mPortalStamp;
    list.AddRecord(&room, KvPortalViewRecord(rect, &room, depth));
    for (KvOccluder* occluder : room.mOccluders) {
        if (occluder->mPassStamp == mPassCounter) {
            continue;
        }
        occluder->mPassStamp = mPassCounter;
        if (!occluder->IsWorkingFor(camera)) {
            continue;
        }
        const auto slots = static_cast<int32_t>(camera.mCullVolumes.size());
        if (camera.mCullVolumeCount >= slots) {
            // The camera has no slot left: the occluder hides nothing this pass.
            occluder->mWorking = 0;
            if (!mFullCullVolumesLogged) {
                KvLog("KvWorldScene::VisibilityPass: the camera's ", slots,
                      " cull volumes are taken, further occluders stay inactive");
                mFullCullVolumesLogged = true;
            }
            continue;
        }
        // A slot is used up only when the occluder could be activated.
        if (occluder->Activate(camera)) {
            camera.mCullVolumes[static_cast<size_t>(camera.mCullVolumeCount++)] = occluder;
        }
    }
}

// Goes depth first through the portals of a room, each time with the area still visible through
// all openings passed so far. mInTraversal marks the portals on the current path: having gone from
// A to B, the walk finds the same door in B's list and skips it, so it cannot run in circles. Each
// way out of the loop body must clear the mark, or the portal would stay closed to other paths and
// later frames.
void KvWorldScene::TraversePortals(KvCamera& camera, KvPortalViewList& list, KvWorldRoom& room,
                                   const KvScreenRect& rect, int32_t depth) {
    for (int32_t i = 0; i < room.mPortals.GetCount(); ++i) {
        KvWorldPortal& portal = *room.mPortals[i];
        if (portal.mInTraversal) {
            continue;
        }
        portal.mInTraversal = 1;
        // An eye in the opening may already be slightly past the plane, and the outline may be
        // clipped away completely. Either would make the room behind vanish for a moment, so both
        // tests are bypassed.
        const bool atPortal = EyeIsAtPortal(portal, camera.mWorldPosition);
        if (!atPortal && !portal.IsFacing(camera, &room)) {
            portal.mInTraversal = 0;
            continue;
        }
        // The projection is the same for every path within one view list, so it is computed on the
        // first visit and reused.
        if (portal.mRectStamp != mPortalStamp) {
            portal.mRectStamp = mPortalStamp;
            portal.mVisible = ComputePortalRect(camera, portal) ? 1 : 0;
        }
        if (!atPortal && !portal.mVisible) {
            portal.mInTraversal = 0;
            continue;
        }
        // A copy, since Intersect narrows the rectangle in place and other paths need the portal's
        // full one. An opening from 100 to 300 seen through an area from 250 to 500 leaves 250 to
        // 300.
        KvScreenRect seen = portal.mScreenRect;
        KvWorldRoom* other = portal.GetOtherRoom(&room);
        if (other && seen.Intersect(rect)) {
            AddRoomToView(camera, list, *other, seen, depth + 1);
            CollectObjects(camera, list, *other);
            TraversePortals(camera, list, *other, seen, depth + 1);
        }
        portal.mInTraversal = 0;
    }
}

bool KvWorldScene::ComputePortalRect(const KvCamera& camera, KvWorldPortal& portal) const {
    const KvScreenRect viewport = ViewportRect(camera);
    // Set first because the early returns leave it so: TraversePortals uses the whole viewport for
    // a portal the eye stands in, even when the result here is false.
    portal.mScreenRect = viewport;
    portal.mClippedCount = 0;
    if (camera.IsSphereCulled(portal.mBoundingSphere)) {
        return false;
    }
    // One corner that is not behind the eye is enough to go on, because an opening can extend past
    // the viewer on one side.
    bool anyInFront = false;
    for (int i = 0; i < 4; ++i) {
        camera.ProjectToScreen(portal.mCorners[i], portal.mProjectedPoints[i]);
        anyInFront = anyInFront || portal.mProjectedPoints[i][2] >= -kClipEpsilon;
    }
    if (!anyInFront) {
        return false;
    }
    KvVector3 outline[kMaxClippedCorners];
    KvVector3 clipped[kMaxClippedCorners];
    int32_t count = 4;
    for (int i = 0; i < 4; ++i) {
        outline[i] = portal.mCorners[i];
    }
    // Each plane cuts what the one before left over. The result is copied back so that ClipPolygon
    // again has separate input and output.
    for (int p = 0; p < 4 && count > 0; ++p) {
        count = ClipPolygon(camera.mPlanes[p], outline, count, clipped);
        for (int32_t i = 0; i < count; ++i) {
            outline[i] = clipped[i];
        }
    }
    portal.mClippedCount = static_cast<uint32_t>(count);
    if (count == 0) {
        return false;
    }
    float minX = 0.0f;
    float maxX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        portal.mClippedOutline[i] = outline[i];
        // Overwrites the projections of the plain corners from above; from here the entries belong
        // to the clipped outline.
        float* screen = portal.mProjectedPoints[i];
        camera.ProjectToScreen(outline[i], screen);
        if (screen[2] <= kClipEpsilon) {
            // An outline that reaches the eye's plane has no bounded picture.
            return true;
        }
        // The first corner sets all four limits. Otherwise the starting zeros would win, and an
        // outline from 120 to 300 would get 0 as its minimum.
        minX = i == 0 || screen[0] < minX ? screen[0] : minX;
        maxX = i == 0 || screen[0] > maxX ? screen[0] : maxX;
        minY = i == 0 || screen[1] < minY ? screen[1] : minY;
        maxY = i == 0 || screen[1] > maxY ? screen[1] : maxY;
    }
    KvScreenRect rect(minX - kRectMargin, maxX + kRectMargin, minY - kRectMargin, maxY + kRectMargin);
    rect.mMinX = rect.mMinX < viewport.mMinX ? viewport.mMinX : rect.mMinX;
    rect.mMaxX = rect.mMaxX > viewport.mMaxX ? viewport.mMaxX : rect.mMaxX;
    rect.mMinY = rect.mMinY < viewport.mMinY ? viewport.mMinY : rect.mMinY;
    rect.mMaxY = rect.mMaxY > viewport.mMaxY ? viewport.mMaxY : rect.mMaxY;
    // Limiting an outline that lies beside the viewport crosses its sides over: 700 to 800 in a
    // viewport from 0 to 640 becomes 700 to 640, and nothing is visible.
    if (rect.mMinX > rect.mMaxX || rect.mMinY > rect.mMaxY) {
        return false;
    }
    portal.mScreenRect = rect;
    return true;
}

void KvWorldScene::CollectObjects(const KvCamera& camera, KvPortalViewList& list, KvWorldRoom& room) {
    KvPortalViewRecord* record = list.RecordOf(room);
    for (KvWorldObject* object : room.mObjects) {
        if (!object || !IsCollectable(*object)) {
            continue;
        }
        // The object may have moved since the last pass, so its sphere is renewed before the
        // culling test reads it.
        UpdateObjectSphere(*object);
        if (camera.IsSphereCulled(object->mWorldSphere)) {
            continue;
        }
        // Only objects that pass the test are stamped; a culled one is tested again if its room is
        // reached by another path.
        object->mPassStamp = mPortalStamp;
        if (object->mDrawable && record && record->mObjects.Add(object) < 0) {
            KvLog("KvWorldScene::VisibilityPass: the object list of room ", room.GetName(),
                  " could not grow, an object is not drawn");
        }
    }
}

// When the eye is inside a portal's bounding sphere, marked objects next door that touch this
// sphere are added to the start room's record. They are not tested against the camera, and this
// also happens with kNoPortals set.
void KvWorldScene::CollectObjectsNearPortals(KvPortalViewList& list, KvWorldRoom& start) {
    const KvVector3& eye = list.mEyePosition;
    for (int32_t i = 0; i < start.mPortals.GetCount(); ++i) {
        KvWorldPortal& portal = *start.mPortals[i];
        const KvSphere& sphere = portal.mBoundingSphere;
        if (!(DistanceSquaredVector3(eye, sphere.mCenter) < sphere.mRadius * sphere.mRadius)) {
            continue;
        }
        KvWorldRoom* other = portal.GetOtherRoom(&start);
        if (!other) {
            continue;
        }
        KvPortalViewRecord* record = list.RecordOf(start);
        for (KvWorldObject* object : other->mObjects) {
            if (!object || !object->mSeenThroughPortals || !IsCollectable(*object)) {
                continue;
            }
            UpdateObjectSphere(*object);
            if (!object->mWorldSphere.Intersects(sphere)) {
                continue;
            }
            object->mPassStamp = mPortalStamp;
            if (object->mDrawable && record) {
                record->mObjects.Add(object);
            }
        }
    }
}

void KvWorldScene::Render(KvCamera* camera) {
    if (!camera) {
        return;
    }
    if (mBatchingEnabled) {
        // Batches are built on the first draw that needs them, also after ReleaseBatches has
        // emptied the list. The dirty flag covers the cheaper case where only their contents are
        // out of date, such as after a relight.
        if (mBatches.empty()) {
            BuildBatches();
        }
        if (mBatchesDirty) {
            RefillBatches(1);
            mBatchesDirty = 0;
        }
    }
    if (mSky) {
        mSky->Draw(camera, 0);
    }
    if (mFlags & kDrawAllRooms) {
        if (mBatchingEnabled) {
            BeginBatchFrame();
        }
        for (KvWorldRoom* room : mRooms) {
            room->Draw(camera);
        }
        if (mBatchingEnabled) {
            FlushBatches(0);
        }
        // A second loop, so that all room geometry, including the batched part drawn by the flush,
        // is out before the first object.
        for (KvWorldRoom* room : mRooms) {
            const uint32_t pushed = PushRoomLights(camera, room);
            for (KvWorldObject* object : room->mObjects) {
                if (object) {
                    object->DrawInView(camera, nullptr);
                }
            }
            PopRoomLights(camera, pushed);
        }
        return;
    }
    const int32_t lists = mViewListsInUse < kViewListCount ? mViewListsInUse : kViewListCount;
    // Runs backwards so that list 0, the camera's own view, is drawn last.
    for (int32_t i = lists - 1; i >= 0; --i) {
        DrawViewList(camera, mViewLists[i]);
    }
}

// Gives the distance from the eye beyond which nothing of the rooms or the collected objects lies:
// a sphere 30 away with radius 5 needs 35. All rooms are measured, seen or not, so the result can
// be larger than the frame needs. The sky is not included. When all rooms are drawn the view lists
// do not tell which objects appear, so no limit is given.
float KvWorldScene::GetDrawnReach(const KvVector3& eye) const {
    if (mFlags & kDrawAllRooms) {
        return std::numeric_limits<float>::infinity();
    }
    float reach = 0.0f;
    const auto extend = [&](const KvSphere& sphere) {
        const float far = std::sqrt(DistanceSquaredVector3(eye, sphere.mCenter)) + std::fabs(sphere.mRadius);
        // A sphere that is no number leaves the reach no number, which no distance is beyond.
        reach = far > reach || std::isnan(far) ? far : reach;
    };
    for (const KvWorldRoom* room : mRooms) {
        if (room->mGeometry) {
            extend(room->mGeometry->mWorldSphere);
        }
        extend(room->mNode.mWorldSphere);
        for (const KvOccluder* occluder : room->mOccluders) {
            if (occluder->mModel) {
                extend(occluder->mModel->mWorldSphere);
            }
        }
    }
    const int32_t lists = mViewListsInUse < kViewListCount ? mViewListsInUse : kViewListCount;
    for (int32_t i = 0; i < lists; ++i) {
        const KvPortalViewList& list = mViewLists[i];
        for (int32_t r = 0; r < list.GetRecordCount(); ++r) {
            for (const KvWorldObject* object : list.GetRecord(r).mObjects) {
                extend(object->mWorldSphere);
            }
        }
    }
    return reach;
}

// Returns how many lights went onto the camera's stack. Disabled ones are skipped, so the caller
// has to hand this count, not the list's length, to PopRoomLights; otherwise lights would leak
// into the next room or be taken from others.
uint32_t KvWorldScene::PushRoomLights(KvCamera* camera, const KvWorldRoom* room) {
    // The lights a room was given at run time (a spotlight) light what stands in it as it is drawn.
    uint32_t pushed = 0;
    if (camera && room) {
        for (KvLight* light : room->mRendererLights) {
            if (light && light->mEnabled) {
                camera->PushLight(light);
                ++pushed;
            }
        }
    }
    return pushed;
}

void KvWorldScene::PopRoomLights(KvCamera* camera, uint32_t count) {
    for (uint32_t i = 0; camera && i < count; ++i) {
        camera->PopLight();
    }
}

void KvWorldScene::DrawViewList(KvCamera* camera, KvPortalViewList& list) {
    int32_t count = list.GetRecordCount();
    if (count > mRecordTable.GetCount()) {
        // Every room has its entry, so only a list longer than the rooms gets here.
        count = mRecordTable.GetCount();
    }
    for (int32_t i = 0; i < count; ++i) {
        // These point into the list and hold only until it is filled again.
        mRecordTable[i] = &list.GetRecord(i);
    }
    BeginBatchFrame();
    // Record 0 is the room the view started in; it and the objects in its record are drawn only
    // when the flag is set.
    const int32_t firstRecord = (mFlags & kDrawFirstRecord) ? 0 : 1;
    for (int32_t i = firstRecord; i < count; ++i) {
        if (KvWorldRoom* room = mRecordTable[i]->mRoom) {
            room->Draw(camera);
        }
    }
    FlushBatches(0);
    for (int32_t i = firstRecord; i < count; ++i) {
        KvPortalViewRecord& record = *mRecordTable[i];
        const uint32_t pushed = PushRoomLights(camera, record.mRoom);
        for (KvWorldObject* object : record.mObjects) {
            object->DrawInView(camera, &list);
        }
        PopRoomLights(camera, pushed);
    }
}

void KvWorldScene::BuildBatches() {
    for (KvWorldRoom* room : mRooms) {
        if (room->mGeometry) {
            // The world matrix is passed in because FlushBatches draws every batch with an
            // identity transform. The geometry's transform must therefore be up to date before
            // batches are built.
            KvBatchOwnedGeometry(mBatches, *room->mGeometry, room->mGeometry->mWorldMatrix);
        }
    }
    for (const auto& batch : mBatches) {
        batch->RebuildBuffers();
    }
}

void KvWorldScene::RefillBatches(uint32_t mode) {
    for (const auto& batch : mBatches) {
        batch->FillBuffers(mode != 0);
    }
    for (KvWorldRoom* room : mRooms) {
        if (room->mGeometry) {
            room->mGeometry->RefillDeviceBuffers(mode != 0);
        }
    }
}

void KvWorldScene::BeginBatchFrame() {
    for (const auto& batch : mBatches) {
        batch->ClearMarks();
    }
}

void KvWorldScene::FlushBatches(uint32_t mode) {
    (void)mode;
    if (mBatches.empty()) {
        return;
    }
    if (gKvRenderer) {
        const KvMatrix44 identity;
        gKvRenderer->SetWorldTransform(&identity);
    }
    for (const auto& batch : mBatches) {
        batch->Draw(0);
    }
}

// Must be called while the rooms still have their geometry, as the batches refer to its
// sub-meshes; KvWorldRoom::ReleaseGeometry and the destructor both keep to this order.
void KvWorldScene::ReleaseBatches() {
    if (mBatches.empty()) {
        return;
    }
    for (const auto& batch : mBatches) {
        batch->ReleaseBuffers();
    }
    // Each batch unlinks its members as it goes.
    mBatches.clear();
    for (KvWorldRoom* room : mRooms) {
        if (room->mGeometry) {
            KvUnbatchOwnedGeometry(*room->mGeometry);
        }
    }
    // Makes the next Render with batching enabled fill the newly built batches before drawing
    // them.
    mBatchesDirty = 1;
}
