/*
 * Holds what simulated objects share: how a blast finds their target points, how their exposure
 * rises and decays, how they leave and re-enter the world, how they are saved, and which model
 * meshes they collide with. The two blast methods walk the target points and pass each one that is
 * reached to the virtual ApplyBlastDamage, where a derived class decides the harm. Server messages
 * come through ProcessMessage, which hands them to the handlers that set or clear room, level,
 * voxel links and the removed flag together. Read and Write must agree field by field, since the
 * record carries no field names.
 */
#include "simulation/oru_sim_controller.h"

#include <cmath>
#include <cstdlib>

#include "data/files/explosion_data.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/plane.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "simulation/controllers/property_lines.h"
#include "simulation/simulation_mgr.h"
#include "world/primitives/hit_info.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The ray that tests a blast's line to a target point: walls, floors and solid objects stop it.
constexpr uint32_t kBlastLineMode = 0xB6;
constexpr float kReturnProbeHeight = 1.0f;

// Built on first use and then kept. Its length also tells CollectNodeMeshes where the value begins
// in a property line.
const KvString& CollisionKey() {
    static const KvString key("collision3d=");
    return key;
}

} // namespace

OruSimController::OruSimController(const KvString& name) : KvSimController(name) {}

OruSimController::~OruSimController() = default;

KvObject* OruSimController::CreateObject() {
    return static_cast<KvGameObject*>(new OruSimController(KvString("")));
}

// An empty or misspelt name ends as kCollisionNone, so CollectNodeMeshes does not take it for a
// polygon.
int32_t OruSimController::CollisionKindFromName(const KvString& name) {
    static const KvString box("box");
    static const KvString cylinder("cylinder");
    static const KvString sphere("sphere");
    static const KvString polygon("polygon");
    if (name == box) {
        return kCollisionBox;
    }
    if (name == cylinder) {
        return kCollisionCylinder;
    }
    if (name == sphere) {
        return kCollisionSphere;
    }
    if (name == polygon) {
        return kCollisionPolygon;
    }
    return kCollisionNone;
}

// Without a level the answer is 0, which a caller cannot tell from a level whose id is 0.
uint16_t OruSimController::GetLevelId() const {
    return mLevel ? mLevel->mId : 0;
}

int32_t OruSimController::GetRoomId() const {
    return mRoom ? static_cast<int32_t>(mRoom->mId) : -1;
}

// The number is read from the leading digits of the room's source name: "12_hall" gives 12, "hall"
// gives 0. No room also gives 0 here, whereas GetRoomId answers -1.
int32_t OruSimController::GetRoomNumber() const {
    return mRoom ? std::atoi(mRoom->GetSourceName().Chars() ? mRoom->GetSourceName().Chars() : "") : 0;
}

// A child that is no OruSimController also comes back as null, so null at a valid index does not
// mean the children have ended.
IOruSimController* OruSimController::GetChild(int32_t index) {
    if (index < 0 || index >= mChildren.GetCount()) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(mChildren[index]);
}

// Without a room there is nothing to test against and the line counts as clear. A reported hit
// blocks it only if it names a controller or a face.
bool OruSimController::IsBlastLineClear(KvSimRoom* room, const KvVector3& origin, const KvVector3& direction,
                                        float length) const {
    if (!room) {
        return true;
    }
    KvRayHitInfo hit;
    return !room->CastRay(KvRay(origin, direction), hit, length, this, kBlastLineMode, 1, 0) ||
           (!hit.mController && !hit.mFace);
}

void OruSimController::ApplyBlast(OruSimController* owner, bool isTarget, KvSimRoom* from,
                                  const KvVector3& point, const ExplosionData& data, uint32_t stamp) {
    // Set before any point is tested, so the object carries the stamp even when no point takes the
    // blast.
    mExplosionStamp = stamp;
    bool first = true;
    for (uint32_t i = 0; i < GetPartCount(); ++i) {
        const KvVector3 p = GetPartPositionByIndex(i);
        const KvVector3 toPoint = p - point;
        const float squared = toPoint.LengthSquared();
        // Squared lengths are compared, so no root is needed here: with radius 10, an offset of
        // (6, 8, 0) gives 100 against 100 and is still in reach. The test for 0 keeps a blast
        // without a radius from reaching a point that lies exactly at its origin.
        const bool inReach = data.mBlastRadius != 0.0f && squared <= data.mBlastRadius * data.mBlastRadius;
        if (!inReach && !isTarget) {
            continue;
        }
        const float distance = std::sqrt(squared);
        // A point at the origin itself has no way to the blast; it takes it from above.
        const KvVector3 u = distance > 0.0f ? toPoint * (1.0f / distance) : KvVector3(0.0f, 0.0f, 1.0f);
        // The object struck directly skips the line test, as it skipped the reach test above.
        if (!isTarget && !IsBlastLineClear(from, point, u, distance)) {
            continue;
        }
        // Only the low byte of the hit bits is passed on, and only for soldiers; other objects
        // report 0.
        const uint32_t hitCode = IsHuman() ? (GetPartHitBits(i) & 0xFFu) : 0u;
        // A round blast has no back and no zone planes, so each point is reported as in front and
        // in the zone, with null for the planes.
        ApplyBlastDamage(owner, data, hitCode, isTarget, false, true, true, nullptr, distance, point,
                         u * -1.0f, first);
        // Marks the first point that takes the blast, not point 0: if point 0 is shielded and
        // point 1 is not, point 1 is the one reported as first.
        first = false;
        // Reached only when a point took the blast. A blast without an owner overwrites an earlier
        // attacker with -1.
        mLastBlastAttackerId = owner ? owner->GetId() : -1;
    }
}

void OruSimController::ApplyDirectionalBlast(OruSimController* owner, bool isTarget, KvSimRoom* from,
                                             const KvVector3& point, const KvVector3& direction,
                                             const KvPlane& nearPlane, const KvPlane front[4],
                                             const KvPlane back[4], const ExplosionData& data,
                                             uint32_t stamp) {
    (void)direction;
    mExplosionStamp = stamp;
    bool first = true;
    for (uint32_t i = 0; i < GetPartCount(); ++i) {
        const KvVector3 p = GetPartPositionByIndex(i);
        const KvVector3 toPoint = p - point;
        const float squared = toPoint.LengthSquared();
        const bool frontSide = nearPlane.SignedDistance(p) >= 0.0f;
        // Each side has its own reach. With 20 in front and 5 behind, a point 8 away takes the
        // blast in front (64 against 400) but not behind (64 against 25). A point exactly on the
        // near plane counts as in front.
        const float radius = frontSide ? data.mBlastRadius : data.mBackBlastRadius;
        const bool inReach = radius != 0.0f && squared <= radius * radius;
        if (!inReach && !isTarget) {
            continue;
        }
        const KvPlane* zone = frontSide ? front : back;
        bool inZone = true;
        // The point is in the zone only if it lies on or inside all four side planes. Being
        // outside does not spare it: the damage call still follows, with inZone false and no
        // planes.
        for (int32_t k = 0; k < 4; ++k) {
            inZone = inZone && zone[k].SignedDistance(p) >= 0.0f;
        }
        const float distance = std::sqrt(squared);
        const KvVector3 u = distance > 0.0f ? toPoint * (1.0f / distance) : KvVector3(0.0f, 0.0f, 1.0f);
        if (!isTarget && !IsBlastLineClear(from, point, u, distance)) {
            continue;
        }
        const uint32_t hitCode = IsHuman() ? (GetPartHitBits(i) & 0xFFu) : 0u;
        ApplyBlastDamage(owner, data, hitCode, isTarget, true, frontSide, inZone, inZone ? zone : nullptr,
                         distance, point, u * -1.0f, first);
        first = false;
        mLastBlastAttackerId = owner ? owner->GetId() : -1;
    }
}

// The larger value wins, so a nearer noise never lowers the exposure: a distance of 50 raises it
// to 47, and a later one of 30, worth 27, leaves 47 in place.
void OruSimController::RaiseExposure(float distance) {
    mExposureDistance = std::fmax(mExposureDistance, distance - kExposureMargin);
}

void OruSimController::DecayExposure() {
    // A value below the floor is left alone, so an object that starts at 0 is not lifted to 20 by
    // the decay.
    if (mExposureDistance <= kExposureFloor) {
        return;
    }
    // Without a clock the step is 0 and nothing decays. A step of 0.1 takes 3 off, so 47 becomes
    // 44, while 21 stops at the floor of 20.
    const float step = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    mExposureDistance = std::fmax(mExposureDistance - kExposureDecayRate * step, kExposureFloor);
}

void OruSimController::HandleMessage335() {
    KvVector3 probe = GetPosition();
    probe.z += kReturnProbeHeight;
    // The level and its room are both checked before any member is changed, so a failed return
    // leaves the object exactly as it was.
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(probe) : nullptr;
    if (!level || !level->mRoom) {
        KvLog("OruSimController::HandleMessage335: no level under game object id ", GetId(),
              ", it stays out of the simulation");
        return;
    }
    SetRoom(level->mRoom);
    mEyeRoom = level->mRoom;
    mLevel = level;
    mRemoved = 0;
    RelinkToVoxels();
}

// Undoes what HandleMessage335 sets. Afterwards GetLevelId answers 0 and IsRemoved answers true.
void OruSimController::HandleMessage336() {
    SetRoom(nullptr);
    mEyeRoom = nullptr;
    mLevel = nullptr;
    UnlinkFromVoxels();
    mRemoved = 1;
}

void OruSimController::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    // Both messages share this method, so a further id needs a place in this test as well as its
    // own registration and removal below.
    if (id != kMsgID_ReturnToWorld && id != kMsgID_TakeOutOfWorld) {
        return;
    }
    if (!OruSimulationMgr::IsFromServer(message, id == kMsgID_ReturnToWorld ? "HandleMessage335"
                                                                            : "HandleMessage336")) {
        return;
    }
    if (id == kMsgID_ReturnToWorld) {
        HandleMessage335();
    } else {
        HandleMessage336();
    }
}

void OruSimController::RegisterHandlers() {
    KvGameObject::RegisterHandlers();
    RegisterObjectHandler<OruSimController>(kMsgID_ReturnToWorld, this, &OruSimController::ProcessMessage);
    RegisterObjectHandler<OruSimController>(kMsgID_TakeOutOfWorld, this, &OruSimController::ProcessMessage);
}

// Takes the handlers away in the reverse order of registering, with the base class last.
void OruSimController::UnregisterHandlers() {
    UnregisterObjectHandler(kMsgID_ReturnToWorld);
    UnregisterObjectHandler(kMsgID_TakeOutOfWorld);
    KvGameObject::UnregisterHandlers();
}

void OruSimController::Read(KvBinaryReader& in) {
    // The name is read into place, so that it keeps the capacity it was saved with; that is
    // done only once the whole record is known to be there.
    constexpr size_t kBytesAfterName = 4 + 4 * 3 + 4 * 3 + 3 + 4;
    // The copy looks ahead while `in` stays at the start of the record. After the name 35 bytes
    // must follow, so a capacity of 16 needs 51 bytes still unread.
    KvBinaryReader probe = in;
    probe.ReadI32();
    const uint32_t capacity = probe.ReadU32();
    const bool whole = probe.Ok() && capacity <= kMaxStoredStringBytes &&
                       probe.Remaining() >= static_cast<size_t>(capacity) + kBytesAfterName;
    KvString shortName;
    const int32_t id = in.ReadI32();
    // If the record is not whole, the name goes into a local string and the controller keeps the
    // one it has.
    ReadKvString(in, whole ? KvSimController::mName : shortName);
    const float exposure = in.ReadF32();
    const int32_t company = in.ReadI32();
    const int32_t alert = in.ReadI32();
    const int32_t awareness = in.ReadI32();
    KvVector3 reference;
    reference.x = in.ReadF32();
    reference.y = in.ReadF32();
    reference.z = in.ReadF32();
    const uint8_t removed = in.ReadU8();
    const uint8_t inAwareness = in.ReadU8();
    const uint8_t damageable = in.ReadU8();
    const int32_t killer = in.ReadI32();
    // The values have so far gone into locals only. They are stored below this check, so a failed
    // read cannot leave the object half changed.
    if (!whole || !in.Ok()) {
        in.SetFailed();
        return;
    }
    SetId(id);
    mExposureDistance = exposure;
    mCompanyIndex = company;
    mAlertLevel = alert;
    mAwarenessIndex = awareness;
    mReferencePoint = reference;
    mRemoved = removed;
    mInAwareness = inAwareness;
    mDamageable = damageable;
    mKillerId = killer;
}

// The base class writes the object id, which Read takes itself as its first value. A field added
// here needs the same place in Read, and its size in kBytesAfterName.
void OruSimController::Write(KvBinaryWriter& out) const {
    KvGameObject::Write(out);
    WriteKvString(out, KvSimController::mName);
    out.WriteF32(mExposureDistance);
    out.WriteI32(mCompanyIndex);
    out.WriteI32(mAlertLevel);
    out.WriteI32(mAwarenessIndex);
    out.WriteF32(mReferencePoint.x);
    out.WriteF32(mReferencePoint.y);
    out.WriteF32(mReferencePoint.z);
    out.WriteU8(mRemoved);
    out.WriteU8(mInAwareness);
    out.WriteU8(mDamageable);
    out.WriteI32(mKillerId);
}

// Gathers meshes into mCollisionModels, going down the node tree depth first. A node that is not
// taken still has its children visited.
void OruSimController::CollectNodeMeshes(IKvNode* node, bool all, bool forced) {
    if (!node) {
        return;
    }
    IKvWorldInterface& world = GetWorldInterface();
    bool take = all;
    if (!all) {
        KvString line;
        // A node without the property line is not taken, even when forced. With
        // "collision3d=polygon" the value after the 12 characters of the key is "polygon" and the
        // node is taken; "box" is taken only when forced.
        if (FindPropertyLine(CollisionKey(), node->GetPropertyText(), line, 0)) {
            take = forced || CollisionKindFromName(GetPropertyValue(CollisionKey().Length(), line)) ==
                                 kCollisionPolygon;
        }
    }
    if (take) {
        world.GetNodeMeshes(node, mCollisionModels, false);
    }
    KvArray<IKvNode*> children;
    world.GetNodeChildren(node, children);
    for (IKvNode* child : children) {
        // A child marked as skipped is not entered, so everything beneath it is left out too.
        if (child && !child->IsCollisionSkipped()) {
            // The force applies to the top node alone; below it, each node must name a polygon
            // unless all are wanted.
            CollectNodeMeshes(child, all, false);
        }
    }
}

void OruSimController::CollectCollisionMeshes(IKvNode* node, bool forced) {
    CollectNodeMeshes(node, false, forced);
}

void OruSimController::CollectAllCollisionMeshes(IKvNode* node) {
    CollectNodeMeshes(node, true, false);
}

// The controller's own name stands before the bracket; the one from GetName stands inside it with
// the id.
void OruSimController::Describe(std::ostream& out) const {
    out << KvSimController::mName << "[ " << GetName() << " (" << GetId() << ") ]";
}

// The result is a reference, so the empty string is static and outlives the call.
const KvString& ISimHuman::GetControllerName() const {
    static const KvString sNone("");
    return sNone;
}

const KvString& ISimHuman::GetSecondaryName() const {
    static const KvString sNone("");
    return sNone;
}
