// What the other subsystems ask of the static world through the simulation manager: rooms,
// floors and plan floors, rays, occlusion and picks.
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "world/paths/path_queries.h"
#include "world/primitives/collision_face.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// See-through faces stop no ray of these queries and are counted as layers.
constexpr uint32_t kSeeThroughSurfaces = 6;
// Faces of these surfaces add to the hit's mHitCount, from which the occlusion and the layer limit
// of PickTarget are worked out.
constexpr uint32_t kLayerSurfaces = 8;
constexpr uint32_t kOcclusionMode = 0x1400;
constexpr uint32_t kCameraSeeThroughSurfaces = 4;
constexpr uint32_t kPickTargetMode = 0x1C00;
constexpr uint32_t kPickAlongViewMode = 0x1000;
constexpr uint32_t kPickAlongViewLayers = 31;
constexpr uint32_t kRoomRayMode = 0x10;
constexpr uint32_t kGroundRayMode = 0x938;
constexpr uint32_t kGroundSeeThroughSurfaces = 2;
// Tied to the cap below: five layers of 0.2 make 1, the same as a solid hit. Change one and the
// other has to follow.
constexpr float kLayerOcclusion = 0.2f;
constexpr uint32_t kMaxOcclusionLayers = 5;

// Gives 1 for a ray that was stopped, otherwise 0.2 for each layer crossed, up to the cap. Three
// layers give 0.6, and seven are counted as five and give 1.0, so the result stays between 0 and
// 1.
float SceneOcclusionOf(bool struck, const KvRayHitInfo& hit) {
    if (struck) {
        return 1.0f;
    }
    const uint32_t layers = hit.mHitCount < kMaxOcclusionLayers ? hit.mHitCount : kMaxOcclusionLayers;
    return kLayerOcclusion * static_cast<float>(layers);
}

// Null for a null controller as well as for one of another class, so callers need one test for
// both.
OruSimController* SceneControllerOf(IOruSimController* controller) {
    return dynamic_cast<OruSimController*>(controller);
}

// Null when the hit names no controller, so callers can tell an object from plain geometry by this
// alone.
OruSimController* SceneHitController(const KvRayHitInfo& hit) {
    return dynamic_cast<OruSimController*>(hit.mController);
}

// The length and direction from one point to another; false for no length or no number.
bool SceneSegment(const KvVector3& from, const KvVector3& to, KvVector3& direction, float& length) {
    const KvVector3 d = to - from;
    length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negation so that NaN, which fails every comparison, is refused too; isfinite
    // catches a sum of squares that overflowed. On false the direction is left as it was, though
    // the length has been written.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return false;
    }
    direction = d * (1.0f / length);
    return true;
}

// Casts from one point towards the other within a room that must hold the starting point. The ray
// ends at the second point, so what lies beyond is not reported. The three results are written
// only on a hit; on false the caller keeps its old values.
bool SceneRoomRay(KvSimRoom* room, const KvVector3& from, const KvVector3& to, KvVector3& outPoint,
                  KvVector3& outNormal, float& outDistance) {
    KvVector3 direction;
    float length = 0.0f;
    if (!room || !SceneSegment(from, to, direction, length) || !room->ContainsPoint(from)) {
        return false;
    }
    KvRayHitInfo hit;
    if (!room->CastRay(KvRay(from, direction), hit, length, nullptr, kRoomRayMode, 0, 0)) {
        return false;
    }
    outPoint = hit.mPoint;
    outNormal = hit.mNormal;
    outDistance = hit.mDistance;
    return true;
}

// The name is taken from the stream before the lookup, so whatever follows is read from the right
// place even without a scene. An unknown room comes back as null with a true result; callers have
// to test the pointer.
bool SceneRoomReader(KvBinaryReader& in, KvSimRoom*& room) {
    KvString name;
    ReadKvString(in, name);
    room = gKvSimScene ? gKvSimScene->FindRoom(name) : nullptr;
    return true;
}

// A null room still writes a string, because SceneRoomReader reads one in every case.
bool SceneRoomWriter(KvBinaryWriter& out, const KvSimRoom* room) {
    WriteKvString(out, room ? room->GetSourceName() : KvString(""));
    return true;
}

// The callback is a plain function that gets no more than the target, so it reaches the camera
// through the global manager and answers 0 without one.
float SceneCameraOcclusion(const KvVector3& target) {
    return gOruSimulationMgr ? gOruSimulationMgr->GetCameraOcclusion(target) : 0.0f;
}

// The scene's rooms whose boxes hold the point seen from above.
template <typename Visit> bool SceneEachLevelAt(const KvVector3& point, Visit visit) {
    if (!gKvSimScene) {
        return false;
    }
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        if (!room->mBounds.ContainsPointXY(point)) {
            continue;
        }
        for (KvSimLevel* level : room->mLevels) {
            // Visit is asked just for levels that hold the point in plan. The first one it accepts
            // ends the walk over all rooms and makes the result true; a false moves on to the next
            // level.
            if (level->ContainsPointXY(point) && visit(*room, *level)) {
                return true;
            }
        }
    }
    return false;
}

// The tolerance is absolute and tiny. Floats of 1 and above lie at least FLT_EPSILON apart, so for
// them this amounts to equality: 2.0 matches 2.0, not a value merely close to it. NaN matches
// nothing.
bool SceneTagsMatch(float a, float b) {
    return std::fabs(a - b) < FLT_EPSILON;
}

} // namespace

// Walks the rooms in scene order and takes the first with this value. Null means no scene or no
// match.
KvSimRoom* OruSimulationMgr::FindRoomByMapLink(uint32_t link) {
    if (!gKvSimScene) {
        return nullptr;
    }
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        if (room->GetRenderRoomValue() == link) {
            return room;
        }
    }
    return nullptr;
}

// The index is a position in mRooms, not a room id, and 0 is the answer for no room.
uint32_t OruSimulationMgr::GetRoomMapLinkByIndex(int32_t index) const {
    // Scripts pass any number.
    if (!gKvSimScene || index < 0 || index >= gKvSimScene->mRooms.GetCount() || !gKvSimScene->mRooms[index]) {
        return 0;
    }
    return gKvSimScene->mRooms[index]->GetRenderRoomValue();
}

uint32_t OruSimulationMgr::GetRoomMapLinkAt(const KvVector3& point) const {
    const KvSimRoom* room = gKvSimScene ? gKvSimScene->FindRoomAt(point) : nullptr;
    return room ? room->GetRenderRoomValue() : 0;
}

int16_t OruSimulationMgr::GetRoomIdAt(const KvVector3& point) const {
    const KvSimRoom* room = gKvSimScene ? gKvSimScene->FindRoomAt(point) : nullptr;
    // -1 marks no room, since 0 is a number that GetWorldRoom accepts as an id.
    return room ? static_cast<int16_t>(room->mId) : static_cast<int16_t>(-1);
}

// Reads the number from the start of the room's name: "12b" gives 12. A name that starts with no
// digit gives 0, the same as no room at the point.
int32_t OruSimulationMgr::GetRoomNumberAt(const KvVector3& point) const {
    const KvSimRoom* room = gKvSimScene ? gKvSimScene->FindRoomAt(point) : nullptr;
    if (!room) {
        return 0;
    }
    const KvString name = room->GetSourceName();
    // Leading digits only, and no more of them than a number holds.
    int64_t value = 0;
    for (uint32_t i = 0; i < name.Length() && name.Chars()[i] >= '0' && name.Chars()[i] <= '9'; ++i) {
        value = value * 10 + (name.Chars()[i] - '0');
        // Checked after each digit, so value is at most INT32_MAX before the next multiplication
        // and the 64-bit sum cannot overflow. A longer number is held at INT32_MAX.
        if (value > INT32_MAX) {
            return INT32_MAX;
        }
    }
    return static_cast<int32_t>(value);
}

// The number is looked up as a room id, not as a position in mRooms, but must still lie below the
// room count.
KvRenderRoom* OruSimulationMgr::GetWorldRoom(int32_t number) const {
    if (!gKvSimScene || number < 0 || number >= gKvSimScene->mRooms.GetCount()) {
        return nullptr;
    }
    const KvSimRoom* room = gKvSimScene->FindRoomById(static_cast<uint16_t>(number));
    return room ? room->mRenderRoom : nullptr;
}

// Asks every room in the scene and keeps the nearest hit straight down, so the order of the rooms
// matters only between equal distances, where the first one stays. The point is moved once the
// loop is done; if nothing lies below, it keeps its value.
bool OruSimulationMgr::DropToGeometry(KvVector3& point) const {
    if (!gKvSimScene) {
        return false;
    }
    const KvRay ray(point, KvVector3(0.0f, 0.0f, -1.0f));
    bool found = false;
    float nearest = FLT_MAX;
    KvVector3 hit;
    for (const KvSimRoom* room : gKvSimScene->mRooms) {
        KvVector3 at;
        float distance = 0.0f;
        if (room->IntersectRayGeometry(ray, at, distance) && distance < nearest) {
            nearest = distance;
            hit = at;
            found = true;
        }
    }
    if (found) {
        point = hit;
    }
    return found;
}

bool OruSimulationMgr::SweepSphereInRoom(uint32_t roomLink, const KvVector3& from, const KvVector3& to,
                                         float radius, KvVector3& outPoint, KvVector3& outNormal,
                                         float& outDistance, uint32_t& outHitObject, uint32_t& outRoomLink,
                                         uint32_t typeMask, uint32_t mode) {
    // These two are set before the first return, so they hold on failure as well: no object, and
    // the room the sweep started from. Point, normal and distance are written only when something
    // was struck.
    outHitObject = 0;
    outRoomLink = roomLink;
    KvSimRoom* room = FindRoomByMapLink(roomLink);
    if (!room || !room->ContainsPoint(from)) {
        return false;
    }
    KvHitInfo hit;
    const bool struck = room->SweepSphere(from, to, radius, hit, nullptr, typeMask, mode, 0);
    // Read before the test of struck, so a sweep that struck nothing still reports another room if
    // the hit record names one.
    if (hit.mRoom) {
        outRoomLink = hit.mRoom->GetRenderRoomValue();
    }
    if (const auto* object = dynamic_cast<const OruSimController*>(hit.mController)) {
        outHitObject = static_cast<uint32_t>(object->GetId());
    }
    if (!struck) {
        return false;
    }
    outPoint = hit.mPoint;
    outNormal = hit.mNormal;
    outDistance = hit.mDistance;
    return true;
}

// Casts from the origin to the target and turns what it meets into 0 to 1. Without a room the
// camera supplies both room and starting point, and an origin passed in is then ignored. No camera
// room, or a target at the starting point, gives 0.
float OruSimulationMgr::GetOcclusion(const KvVector3& target, const KvVector3* origin, KvSimRoom* room,
                                     uint32_t extraMask) {
    KvVector3 from = origin ? *origin : KvVector3();
    if (!room) {
        // The room the view is drawn from is the camera's.
        room = mSimCamera ? mSimCamera->GetRoom() : nullptr;
        from = mSimCamera ? mSimCamera->GetPosition() : KvVector3();
    }
    KvVector3 direction;
    float length = 0.0f;
    if (!room || !SceneSegment(from, target, direction, length)) {
        return 0.0f;
    }
    // Only what stands between the two points hides the target, not the wall behind it.
    KvRayHitInfo hit;
    // The extra mask adds to the mode and cannot take a bit out of it.
    const bool struck = room->CastRay(KvRay(from, direction), hit, length, nullptr,
                                      extraMask | kOcclusionMode, kSeeThroughSurfaces, kLayerSurfaces);
    return SceneOcclusionOf(struck, hit);
}

IOruSimulationMgr::OcclusionFunction OruSimulationMgr::GetCameraOcclusionCallback() const {
    return &SceneCameraOcclusion;
}

// Like GetOcclusion from the camera, with two differences: the see-through mask is 4 instead of 6,
// so fewer surfaces let the ray pass, and the followed object can be left out.
float OruSimulationMgr::GetCameraOcclusion(const KvVector3& target) {
    KvSimRoom* room = mSimCamera ? mSimCamera->GetRoom() : nullptr;
    KvVector3 direction;
    float length = 0.0f;
    // A room that is not null implies a camera, so its position can be read once the first test
    // has passed.
    if (!room || !SceneSegment(mSimCamera->GetPosition(), target, direction, length)) {
        return 0.0f;
    }
    // In first person the view belongs to the followed object, whose own body would otherwise
    // count as something in front of the target.
    const KvVoxelOccupant* ignored = IsCameraFirstPerson() ? mSimCamera->GetFollowed() : nullptr;
    KvRayHitInfo hit;
    const bool struck = room->CastRay(KvRay(mSimCamera->GetPosition(), direction), hit, length, ignored,
                                      kOcclusionMode, kCameraSeeThroughSurfaces, kLayerSurfaces);
    return SceneOcclusionOf(struck, hit);
}

// Lengthens a range by the ratio of the half-angle tangents, so that a narrower view reaches
// further. With a default half angle of pi / 4 and a view of 2 * atan(0.5), it is 1 / 0.5, twice
// the range. A view wider than the default shortens it. A viewer that is no human keeps the range
// unchanged.
float OruSimulationMgr::ZoomScaledRange(IOruSimController* viewer, float range) {
    ISimHuman* human = viewer && viewer->IsHuman() ? viewer->GetHuman() : nullptr;
    const float fov = human ? human->GetCurrentFieldOfView() : 0.0f;
    // Between 0 and pi the tangent of the half angle is positive, so the division holds. The
    // negated tests also turn NaN away.
    if (!(fov > 0.0f) || !(fov < 3.14159265f)) {
        return range;
    }
    return range * std::tan(kDefaultFieldOfView * 0.5f) / std::tan(fov * 0.5f);
}

// The ray starts at the camera and runs along the viewer's aim, but is cast in the viewer's eye
// room with the viewer himself left out. Side and distance are written only when a target is
// returned.
IOruSimController* OruSimulationMgr::PickTarget(IOruSimController* viewer, bool& outSameSide,
                                                float& outDistance) {
    OruSimController* self = SceneControllerOf(viewer);
    if (!self || !self->mEyeRoom || !mSimCamera) {
        return nullptr;
    }
    const float range = ZoomScaledRange(viewer, kPickRange);
    KvRayHitInfo hit;
    self->mEyeRoom->CastRay(KvRay(mSimCamera->GetPosition(), viewer->GetAimDirection()), hit, range, self,
                            kPickTargetMode, kSeeThroughSurfaces, kLayerSurfaces);
    OruSimController* target = SceneHitController(hit);
    // Layers add up on the way to the target, and reaching the limit hides it even though the ray
    // went through.
    if (!target || hit.mHitCount >= kPickLayerLimit) {
        return nullptr;
    }
    outSameSide = target->GetCompanyIndex() == viewer->GetCompanyIndex();
    // Measured between the two world positions, not along the ray, so neither the camera's place
    // nor the width of the target's body enters into it.
    const KvVector3 d = target->GetWorldPosition() - self->GetWorldPosition();
    outDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return target;
}

// Starts at the viewer's sight point instead of the camera, so it works without one. The range
// goes in unzoomed and comes back as the distance along the ray when a target is found; otherwise
// it is left alone.
IOruSimController* OruSimulationMgr::PickAlongView(IOruSimController* viewer, float& inOutRange) {
    OruSimController* self = SceneControllerOf(viewer);
    if (!self || !self->mEyeRoom) {
        return nullptr;
    }
    const float range = ZoomScaledRange(viewer, inOutRange);
    KvRayHitInfo hit;
    // The see-through mask is 0 here, and the layer count is not tested afterwards, unlike in
    // PickTarget.
    self->mEyeRoom->CastRay(KvRay(viewer->GetSightPoint(), viewer->GetAimDirection()), hit, range, self,
                            kPickAlongViewMode, 0, kPickAlongViewLayers);
    OruSimController* target = SceneHitController(hit);
    if (target) {
        inOutRange = hit.mDistance;
    }
    return target;
}

// True means the ray struck something; what is filled in depends on what it was. An object gives
// just its name, with handle, distance and material left at 0. A face gives those three and leaves
// the name as the caller passed it.
bool OruSimulationMgr::PickSurface(IOruSimController* viewer, uint32_t& outHandle, float& outDistance,
                                   uint32_t& outMaterial, KvString& outName) {
    outHandle = 0;
    outDistance = 0.0f;
    outMaterial = 0;
    OruSimController* self = SceneControllerOf(viewer);
    if (!self || !self->mEyeRoom || !mSimCamera) {
        return false;
    }
    KvRayHitInfo hit;
    if (!self->mEyeRoom->CastRay(KvRay(mSimCamera->GetPosition(), viewer->GetAimDirection()), hit, FLT_MAX,
                                 self, 0, 0, 0)) {
        return false;
    }
    if (OruSimController* object = SceneHitController(hit)) {
        ISimHuman* human = object->IsHuman() ? object->GetHuman() : nullptr;
        // For a human the name is that of the skeleton node struck, with the hit's mKind as the
        // key; other objects answer with their own name.
        outName = human ? human->GetSkeletonNodeName(hit.mKind) : object->GetControllerName();
    } else if (hit.mFace) {
        outHandle = hit.mFace->mMeshIndex;
        outDistance = hit.mDistance;
        if (const KvMaterialRecord* material = hit.mFace->GetMaterial()) {
            outMaterial = material->mMaterialId;
        }
    }
    return true;
}

IOruSimulationMgr::RoomRayFunction OruSimulationMgr::GetRayCallback() const {
    return &SceneRoomRay;
}

IOruSimulationMgr::RoomReaderFunction OruSimulationMgr::GetRoomReaderCallback() const {
    return &SceneRoomReader;
}

IOruSimulationMgr::RoomWriterFunction OruSimulationMgr::GetRoomWriterCallback() const {
    return &SceneRoomWriter;
}

// Does the work of SceneRoomRay, and can also leave one object out and report the room of the hit.
bool OruSimulationMgr::CastRayFromPoint(KvSimRoom* room, int32_t ignoreId, const KvVector3& from,
                                        const KvVector3& to, KvVector3& outPoint, KvVector3& outNormal,
                                        float& outDistance, uint32_t& outRoomId) {
    if (!room) {
        return false;
    }
    // Set before the later checks, so a ray of no length or one that starts outside still reports
    // the room passed in. With a null room it is not written.
    outRoomId = room->mId;
    KvVector3 direction;
    float length = 0.0f;
    if (!SceneSegment(from, to, direction, length)) {
        return false;
    }
    const KvVoxelOccupant* ignored = nullptr;
    // -1 leaves nobody out. An id without a matching controller gives null and does the same.
    if (ignoreId != -1 && gKvGameObjectMgr) {
        ignored = dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(ignoreId));
    }
    if (!room->ContainsPoint(from)) {
        return false;
    }
    KvRayHitInfo hit;
    const bool struck = room->CastRay(KvRay(from, direction), hit, length, ignored, kRoomRayMode, 0, 0);
    // The ray may have ended in another room than it started in, and this is taken over even if
    // nothing was struck.
    if (hit.mRoom) {
        outRoomId = hit.mRoom->mId;
    }
    if (!struck) {
        return false;
    }
    outPoint = hit.mPoint;
    outNormal = hit.mNormal;
    outDistance = hit.mDistance;
    return true;
}

// The first room in scene order with geometry below the point decides; unlike DropToGeometry,
// distances are not compared.
bool OruSimulationMgr::FindFloorHeight(const KvVector3& point, float& outHeight) const {
    if (!gKvSimScene) {
        return false;
    }
    const KvRay ray(point, KvVector3(0.0f, 0.0f, -1.0f));
    for (const KvSimRoom* room : gKvSimScene->mRooms) {
        KvVector3 at;
        float distance = 0.0f;
        if (room->mBounds.ContainsPointXY(point) && room->IntersectRayGeometry(ray, at, distance)) {
            outHeight = at.z;
            return true;
        }
    }
    return false;
}

bool OruSimulationMgr::FindFloor(KvVector3& point, const KvMaterialRecord*& outMaterial,
                                 KvVector3& outNormal) const {
    return FindFloorIn(point, outMaterial, outNormal, false);
}

bool OruSimulationMgr::FindOutdoorFloor(KvVector3& point, const KvMaterialRecord*& outMaterial,
                                        KvVector3& outNormal) const {
    return FindFloorIn(point, outMaterial, outNormal, true);
}

// Takes the highest floor that the levels at this point report, over all rooms or just the outdoor
// ones. The height goes into point.z, while x and y stay. Without a floor the point is untouched
// and the material is null.
bool OruSimulationMgr::FindFloorIn(KvVector3& point, const KvMaterialRecord*& outMaterial,
                                   KvVector3& outNormal, bool outdoorOnly) const {
    outMaterial = nullptr;
    if (!gKvSimScene) {
        return false;
    }
    const KvFloorTriangle* best = nullptr;
    // Starts below every usable height, so that floors under zero are found too.
    float bestHeight = -FLT_MAX;
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        if ((outdoorOnly && !room->IsOutdoor()) || !room->mBounds.ContainsPointXY(point)) {
            continue;
        }
        for (KvSimLevel* level : room->mLevels) {
            const KvFloorTriangle* triangle = nullptr;
            float height = 0.0f;
            if (level->ContainsPointXY(point) && level->FindFloorBelow(point, triangle, height) &&
                height > bestHeight) {
                bestHeight = height;
                best = triangle;
            }
        }
    }
    if (!best) {
        return false;
    }
    point.z = bestHeight;
    // A triangle without a source face still counts as a floor. The material is then null and the
    // normal keeps the caller's value, as it does for a face without a plane.
    if (const KvCollisionFace* face = best->mSourceFace) {
        if (face->mPlane) {
            outNormal = face->mPlane->Normal();
        }
        outMaterial = face->GetMaterial();
    }
    return true;
}

// The ray runs straight down with a direction of length 1, so the hit distance is the height. The
// first outdoor room that is struck answers; indoor rooms are passed over.
bool OruSimulationMgr::GetHeightAboveOutdoorGround(const KvVector3& point, float& out) {
    if (!gKvSimScene) {
        return false;
    }
    const KvRay down(point, KvVector3(0.0f, 0.0f, -1.0f));
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        if (!room->IsOutdoor() || !room->mBounds.ContainsPointXY(point)) {
            continue;
        }
        KvRayHitInfo hit;
        if (room->CastRay(down, hit, FLT_MAX, nullptr, kGroundRayMode, kGroundSeeThroughSurfaces, 0)) {
            out = hit.mDistance;
            return true;
        }
    }
    return false;
}

// 0 for an index outside the list, which cannot be told from a floor that lies at 0.
float OruSimulationMgr::GetPlanFloor(int32_t index) const {
    if (!gKvSimScene || index < 0 || index >= gKvSimScene->mElevations.GetCount()) {
        return 0.0f;
    }
    return gKvSimScene->mElevations[index];
}

// A level may carry several plan floors, as a stair does; the first one stands for it here. No
// level or no plan floor gives 0.
float OruSimulationMgr::GetControllerPlanFloor(IOruSimController* controller) const {
    const OruSimController* self = SceneControllerOf(controller);
    if (!self || !self->mLevel || self->mLevel->mPlanFloorTags.GetCount() == 0) {
        return 0.0f;
    }
    return self->mLevel->mPlanFloorTags[0];
}

// False also when either one has no level at the moment.
bool OruSimulationMgr::ShareAPlanFloor(IOruSimController* a, IOruSimController* b) const {
    const OruSimController* first = SceneControllerOf(a);
    const OruSimController* second = SceneControllerOf(b);
    if (!first || !second || !first->mLevel || !second->mLevel) {
        return false;
    }
    return second->mLevel->SharesPlanFloorWith(*first->mLevel);
}

bool OruSimulationMgr::GetOtherPlanFloorAt(KvVector3& point, float planFloor, float& out) const {
    // Stairs and ramps are the levels of two plan floors.
    return SceneEachLevelAt(point, [&](KvSimRoom&, KvSimLevel& level) {
        // Returning false sends the walk on to further levels at the point, so a plain floor over
        // or under a stair does not hide it.
        if (level.mPlanFloorTags.GetCount() <= 1) {
            return false;
        }
        const float first = level.mPlanFloorTags[0];
        // With plan floors 2 and 5, asking with 2 gives 5 and asking with 5 gives 2. Asking with 9
        // matches neither and gives the first, 2.
        out = SceneTagsMatch(first, planFloor) ? level.mPlanFloorTags[1] : first;
        const KvFloorTriangle* triangle = nullptr;
        float height = 0.0f;
        // The height is adjusted if there is a floor; the answer stays true without one, as the
        // plan floor is already known.
        if (level.FindFloorBelow(point, triangle, height)) {
            point.z = height;
        }
        return true;
    });
}

// A value that is not in the list gives 0, the same as the first floor, so callers cannot use this
// to test whether a plan floor exists.
uint32_t OruSimulationMgr::FindPlanFloorIndex(float planFloor) const {
    if (!gKvSimScene) {
        return 0;
    }
    const KvArray<float>& floors = gKvSimScene->mElevations;
    for (int32_t i = 0; i < floors.GetCount(); ++i) {
        if (SceneTagsMatch(floors[i], planFloor)) {
            return static_cast<uint32_t>(i);
        }
    }
    return 0;
}

int32_t OruSimulationMgr::GetTransitionLineCount() const {
    return gKvSimScene ? gKvSimScene->mTransitionLines.GetCount() : 0;
}

// Both ends are written in every case; an index without a line gives two default points.
void OruSimulationMgr::GetTransitionLine(int32_t index, KvVector2& a, KvVector2& b) const {
    const KvTransitionLine* line = gKvSimScene ? gKvSimScene->GetTransitionLine(index) : nullptr;
    a = line ? line->mA : KvVector2();
    b = line ? line->mB : KvVector2();
}

// Appends to what the caller already has and does not clear it. The pointers are borrowed from the
// scene's levels.
void OruSimulationMgr::CollectCoverPoints(std::vector<const KvCoverPoint*>& out) const {
    if (!gKvSimScene) {
        return;
    }
    for (const KvSimRoom* room : gKvSimScene->mRooms) {
        for (const KvSimLevel* level : room->mLevels) {
            for (int32_t i = 0; i < level->mCoverPoints.GetCount(); ++i) {
                out.push_back(level->GetCoverPoint(i));
            }
        }
    }
}

// Finds the level and leaves the move to AdjustPointToLevel, which is handed null when there is no
// scene.
bool OruSimulationMgr::AdjustPointToFloor(KvVector3& point) const {
    return AdjustPointToLevel(point, gKvSimScene ? gKvSimScene->FindLevelAt(point) : nullptr);
}

// Searches the path points of every level on the plan floor and keeps the nearest by squared
// distance, which orders them the same without a square root. Height counts as well as x and y.
// Out is left alone if nothing is found.
bool OruSimulationMgr::FindNearestPathPointOnPlanFloor(float planFloor, const KvVector3& point,
                                                       KvVector3& out) const {
    if (!gKvSimScene) {
        return false;
    }
    bool found = false;
    float best = FLT_MAX;
    for (const KvSimRoom* room : gKvSimScene->mRooms) {
        for (const KvSimLevel* level : room->mLevels) {
            bool onFloor = false;
            for (float tag : level->mPlanFloorTags) {
                // One matching plan floor is enough, so the points of a stair between 2 and 5 are
                // candidates for both.
                onFloor = onFloor || SceneTagsMatch(tag, planFloor);
            }
            if (!onFloor) {
                continue;
            }
            for (const KvPathPoint& path : level->mPathPoints) {
                const KvVector3 d = path.mPosition - point;
                const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
                if (squared < best) {
                    best = squared;
                    out = path.mPosition;
                    found = true;
                }
            }
        }
    }
    return found;
}

// Mode 0 is the first-person view; without a camera the answer is false.
bool OruSimulationMgr::IsCameraFirstPerson() const {
    return mSimCamera && mSimCamera->GetMode() == 0;
}
