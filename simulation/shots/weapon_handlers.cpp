/*
 * Turns incoming messages about firing, magazines, launches, placed items and object use into
 * changes on simulation objects. Each handler checks the parameter types before reading them,
 * resolves object ids, then tests state and sender before it acts. Magazine and firing messages
 * are applied on machines without local authority over the object, and the server sends a fresh
 * copy on to the others. Launches and placements are carried out by the server alone, which
 * recomputes or bounds what the sender supplied before it creates an object. Use requests become a
 * more specific message chosen by the kind of target.
 */
#include <cmath>

#include "data/files/gun_file.h"
#include "data/files/projectile_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

// Both switches start off and are read in HandleProjectileLaunch, where they replace the
// projectile of whatever was fired or thrown.
bool OruSimulationMgr::mChickenSwitch = false;
bool OruSimulationMgr::mSquirrelSwitch = false;

namespace {

// The owner of this group counts as the server throughout these handlers, and the same group
// supplies the recipients of outgoing messages.
constexpr uint8_t kWeaponGroup = 1;
constexpr uint8_t kMajorStateLeaving = 7;
// Serves two tests in HandleProjectileLaunch: the shortest direction that can still be normalised,
// and the smallest sent speed that counts as a request.
constexpr float kSpeedEpsilon = 1e-6f;

// Gives null when there is no object manager and also when the id belongs to an object of another
// class, so callers need a single null test for both cases.
OruSimController* WeaponLookup(int32_t id) {
    if (!gKvGameObjectMgr) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id));
}

bool WeaponIsServer() {
    return KvOwnsGroup(kWeaponGroup);
}

// On the server only the machine that drives the object may speak for it; elsewhere only the
// server's relay counts.
bool WeaponSenderMayAct(const KvGameMessage* message, const OruSimController* object, const char* origin) {
    // The expected sender depends on which side is running. If slot 3 drives the object and slot 0
    // owns the group, the server accepts only slot 3, while every other machine accepts only slot
    // 0, even for a message that slot 3 sent itself.
    const int8_t expected = WeaponIsServer() ? object->GetOwner() : KvGroupOwner(kWeaponGroup);
    if (message->GetSender() == expected) {
        return true;
    }
    KvLog(origin, ": message ", message->GetId(), " for object ", object->GetId(), " from slot ",
          static_cast<int32_t>(message->GetSender()), ", which does not drive it, dropped");
    return false;
}

// Every other player but the object's owner; the server has applied it already.
void WeaponRelay(KvGameMessage* message, const OruSimController* object) {
    // The owner is struck from the list because the change began on its machine. This function
    // uses up the caller's reference, so a message passed in must not be touched afterwards.
    message->SetRecipientsMode3(kWeaponGroup);
    message->RemoveRecipient(object->GetOwner());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

// Can be called on any machine, since the group owner test is left to the message manager. Like
// WeaponRelay it releases the caller's reference, even when there is no manager to post through.
void WeaponPostIfServer(KvGameMessage* message, uint8_t flush) {
    message->SetRecipientsMode1(kWeaponGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kWeaponGroup, message, flush);
    }
    message->RemoveRef();
}

// The caller must supply at least n readable floats. One NaN or infinity rejects the whole array;
// an n of zero passes.
bool WeaponIsFinite(const float* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    return true;
}

// Asked by the handlers that start shots, so that no new firing or launch begins in this state.
// HandleEndFiring does not ask, so firing can still be stopped.
bool WeaponLeaving() {
    return gIOruStateMgr->GetLevel3() == kMajorStateLeaving;
}

// The generator is built on the first call and kept from then on, so successive launches draw from
// one running sequence instead of restarting it.
KvRandom& WeaponJokeRandom() {
    static KvRandom random;
    return random;
}

} // namespace

void OruSimulationMgr::HandleMagazineChanged(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleMagazineChanged";
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvUShort, kClassId_KvBool}, kOrigin)) {
        return;
    }
    // The human is fetched only from a found object, so the one test of human below also covers an
    // unknown id and an object that is not a human.
    OruSimController* object = WeaponLookup(message->GetParam(0)->GetLong());
    ISimHuman* human = object ? object->GetHuman() : nullptr;
    if (!human || !AreObjectsActive() || !WeaponSenderMayAct(message, object, kOrigin)) {
        return;
    }
    const uint16_t index = message->GetParam(1)->GetUShort();
    bool refill = message->GetParam(2)->GetBool();
    // The index comes from the sender, so it is checked against this human's firearm before it is
    // relayed or applied.
    if (!human->HasMagazine(index)) {
        KvLog(kOrigin, ": magazine ", index, " for object ", object->GetId(),
              ", which its firearm does not have, refused");
        return;
    }
    // This block has to run before the local change below, because it overwrites refill. A sender
    // claiming true for a human without unlimited ammo ends up with false both in the relay and in
    // the server's own copy.
    if (WeaponIsServer()) {
        // The server decides who may refill, whatever the sender claims.
        refill = human->HasUnlimitedAmmo();
        KvGameMessage* relay = KvGameMessage::Create(kMsgID_MagazineChanged);
        relay->AddLong(object->GetId());
        relay->AddUShort(index);
        relay->AddBool(refill);
        WeaponRelay(relay, object);
    }
    // The machine with local authority skips the change, so a magazine change is not applied there
    // a second time.
    if (!object->IsLocalAuthority()) {
        human->ApplyMagazineChange(index, refill);
    }
}

void OruSimulationMgr::HandleMagazineSelected(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleMagazineSelected";
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvUChar}, kOrigin)) {
        return;
    }
    OruSimController* object = WeaponLookup(message->GetParam(0)->GetLong());
    ISimHuman* human = object ? object->GetHuman() : nullptr;
    if (!human || !WeaponSenderMayAct(message, object, kOrigin)) {
        return;
    }
    const uint8_t index = message->GetParam(1)->GetUChar();
    if (!human->HasFireOption(index)) {
        KvLog(kOrigin, ": fire option ", static_cast<int32_t>(index), " for object ", object->GetId(),
              ", which its firearm does not have, refused");
        return;
    }
    // The order of applying and relaying does not matter here, unlike in HandleMagazineChanged,
    // because the server passes the index on unaltered.
    if (!object->IsLocalAuthority()) {
        human->ApplyFireOption(index);
    }
    if (WeaponIsServer()) {
        KvGameMessage* relay = KvGameMessage::Create(kMsgID_MagazineSelected);
        relay->AddLong(object->GetId());
        relay->AddUChar(index);
        WeaponRelay(relay, object);
    }
}

void OruSimulationMgr::HandleBeginFiring(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleBeginFiring";
    if (!KvHasParams(message, {kClassId_KvLong}, kOrigin)) {
        return;
    }
    OruSimController* object = WeaponLookup(message->GetParam(0)->GetLong());
    // A disabled object normally cannot start firing, but a gun is let through because it reports
    // itself disabled while manned.
    if (!object || WeaponLeaving() || !AreObjectsActive() || (object->IsDisabled() && !object->IsGun())) {
        return;
    }
    if (!WeaponSenderMayAct(message, object, kOrigin)) {
        return;
    }
    if (!object->IsLocalAuthority()) {
        object->BeginFiring();
    }
    // The relay is a new message holding just the object id. Receivers run this same handler and
    // accept it because it comes from the group owner.
    if (WeaponIsServer()) {
        KvGameMessage* relay = KvGameMessage::Create(kMsgID_BeginFiring);
        relay->AddLong(object->GetId());
        WeaponRelay(relay, object);
    }
}

void OruSimulationMgr::HandleEndFiring(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleEndFiring";
    if (!KvHasParams(message, {kClassId_KvLong}, kOrigin)) {
        return;
    }
    OruSimController* object = WeaponLookup(message->GetParam(0)->GetLong());
    // A manned gun reports itself disabled: it is skipped like a dead soldier.
    if (!object || !AreObjectsActive() || object->IsDisabled()) {
        return;
    }
    if (!WeaponSenderMayAct(message, object, kOrigin)) {
        return;
    }
    // Stopping mirrors HandleBeginFiring: machines without local authority apply it here, then the
    // server tells the remaining players.
    if (!object->IsLocalAuthority()) {
        object->EndFiring();
    }
    if (WeaponIsServer()) {
        KvGameMessage* relay = KvGameMessage::Create(kMsgID_EndFiring);
        relay->AddLong(object->GetId());
        WeaponRelay(relay, object);
    }
}

void OruSimulationMgr::HandleProjectileLaunch(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleProjectileLaunch";
    if (!KvHasParams(
            message,
            {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvFloat},
            kOrigin)) {
        return;
    }
    OruSimController* shooter = WeaponLookup(message->GetParam(0)->GetLong());
    // Other machines drop the request at this point, so one launch message cannot create a
    // projectile on several machines.
    if (!shooter || !AreObjectsActive() || WeaponLeaving() || !WeaponIsServer()) {
        return;
    }
    // The owner is compared directly, without WeaponSenderMayAct, because only the server gets
    // this far.
    if (message->GetSender() != shooter->GetOwner()) {
        KvLog(kOrigin, ": launch for object ", shooter->GetId(), " from slot ",
              static_cast<int32_t>(message->GetSender()), ", which does not drive it, dropped");
        return;
    }
    const int8_t slot = message->GetParam(1)->GetChar();
    const float* sentDirection = message->GetParam(3)->GetFloat3();
    const float sentSpeed = message->GetParam(4)->GetFloat();
    // This must come before the length test: a NaN length compares false with every bound, so it
    // would slip past the check for a missing direction.
    if (!WeaponIsFinite(sentDirection, 3) || !std::isfinite(sentSpeed)) {
        KvLog(kOrigin, ": launch of object ", shooter->GetId(),
              " with a direction or speed that is not a number, dropped");
        return;
    }
    KvVector3 direction(sentDirection[0], sentDirection[1], sentDirection[2]);
    const float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Also guards the division below against zero. A sent direction of (0, 3, 4) has length 5 and
    // becomes (0, 0.6, 0.8).
    if (length <= kSpeedEpsilon) {
        KvLog(kOrigin, ": launch of object ", shooter->GetId(), " without a direction, dropped");
        return;
    }
    // A long direction would multiply the speed past its bound.
    direction = KvVector3(direction.x / length, direction.y / length, direction.z / length);

    // The slot decides which permission is asked for: throwing for thrown items, firing for
    // firearms. Every other kind of item ends the launch here.
    const OruSimController::InventoryItem item = shooter->GetInventoryItem(slot);
    if (item.mKind == OruSimController::ItemKind::Thrown) {
        if (!shooter->CanThrowItem(slot)) {
            return;
        }
    } else if (item.mKind == OruSimController::ItemKind::Firearm) {
        if (!shooter->CanFireItem(slot)) {
            return;
        }
        // The back blast of weapon motion type 5 joins with the directional blast.
    } else {
        return;
    }

    // A projectile named by the item itself takes precedence; the gun record is consulted only for
    // a firearm whose item names none.
    KvString projectile = item.mProjectile;
    if (projectile.IsEmpty() && item.mKind == OruSimController::ItemKind::Firearm) {
        // A firearm that launches rounds names them in its gun record.
        const GunFile* gun = gIOruDataMgr->GetGun(item.mDataId);
        projectile = gun ? KvFileName(gun->mProjectileFileName).GetFileName() : KvString("");
    }
    // The replacement is made before the record lookup, so the speed limit below is that of the
    // substitute, not of the original round. With both switches on, each launch picks one of the
    // two by the parity of a random number.
    if (mChickenSwitch && mSquirrelSwitch) {
        projectile = KvString(WeaponJokeRandom().Next() % 2 == 0 ? "chicken.prj" : "squirrel.prj");
    } else if (mChickenSwitch) {
        projectile = KvString("chicken.prj");
    } else if (mSquirrelSwitch) {
        projectile = KvString("squirrel.prj");
    }
    const ProjectileFile* record = gIOruDataMgr->GetProjectileByName(projectile);
    if (!record) {
        KvLog(kOrigin, ": no projectile \"", projectile, "\" for object ", shooter->GetId(),
              ", nothing launched");
        return;
    }
    // The shooter may ask for less than the projectile's speed, never more.
    float speed = record->mInitialVelocity;
    // Only the size of the sent speed counts, since the direction is already fixed. With a record
    // speed of 100, a request of 40 or -40 gives 40, while 150 or 0 gives the full 100.
    if (std::fabs(sentSpeed) > kSpeedEpsilon && std::fabs(sentSpeed) < speed) {
        speed = std::fabs(sentSpeed);
    }
    const KvVector3 velocity(direction.x * speed, direction.y * speed, direction.z * speed);
    // The muzzle is where the server's copy of the shooter holds it, not where the sender says.
    const KvVector3 muzzle = shooter->GetMuzzlePosition(slot);
    // A shooter outside any room is passed on as -1, which LaunchProjectile translates into the
    // data manager's own "no id" value.
    const int32_t roomId = shooter->mRoom ? static_cast<int32_t>(shooter->mRoom->mId) : -1;
    LaunchProjectile(projectile, muzzle, velocity, shooter->GetId(), roomId);

    // Something thrown by a shooter that is not a vehicle produces no report. The direction sent
    // is the normalised one, not the sender's raw values.
    if (shooter->IsVehicle() || item.mKind == OruSimController::ItemKind::Firearm) {
        KvGameMessage* report = KvGameMessage::Create(kMsgID_ShotReport);
        report->AddLong(shooter->GetId());
        report->AddChar(slot);
        report->AddFloat3(direction.x, direction.y, direction.z);
        report->SetRecipientsMode2(kWeaponGroup);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(report, 0);
        }
        report->RemoveRef();
    }
}

void OruSimulationMgr::HandleItemPlaced(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleItemPlaced";
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3, kClassId_KvFloat4},
                     kOrigin)) {
        return;
    }
    OruSimController* placer = WeaponLookup(message->GetParam(0)->GetLong());
    if (!placer || !AreObjectsActive() || !WeaponIsServer()) {
        return;
    }
    if (message->GetSender() != placer->GetOwner()) {
        KvLog(kOrigin, ": placement for object ", placer->GetId(), " from slot ",
              static_cast<int32_t>(message->GetSender()), ", which does not drive it, dropped");
        return;
    }
    const int8_t slot = message->GetParam(1)->GetChar();
    const OruSimController::InventoryItem item = placer->GetInventoryItem(slot);
    // Only hand-held items can be placed, and the placer must be able to use that slot at this
    // moment; otherwise the request ends without a log entry.
    if (item.mKind != OruSimController::ItemKind::HandHeld || !placer->CanUseItem(slot)) {
        return;
    }
    const float* p = message->GetParam(2)->GetFloat3();
    const float* orientation = message->GetParam(3)->GetFloat4();
    // Has to precede the reach test, because a NaN distance is never greater than the limit and
    // would count as within reach.
    if (!WeaponIsFinite(p, 3) || !WeaponIsFinite(orientation, 4)) {
        KvLog(kOrigin, ": placement of object ", placer->GetId(),
              " at a point that is not a number, dropped");
        return;
    }
    const KvVector3 position(p[0], p[1], p[2]);
    const KvVector3 offset = position - placer->GetWorldPosition();
    // Squared lengths are compared, which spares a square root. The distance is measured from the
    // server's copy of the placer, and a point exactly at the limit is still allowed.
    if (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z >
        kMaxPlacementDistance * kMaxPlacementDistance) {
        KvLog(kOrigin, ": object ", placer->GetId(), " placing beyond its reach, dropped");
        return;
    }
    // A point for which the scene finds no level is refused, and without a scene nothing can be
    // placed at all.
    if (!gKvSimScene || !gKvSimScene->FindLevelAt(position)) {
        return;
    }
    PlaceExplosive(item.mDataId, position, orientation, placer->GetId());
    if (item.mHandHeldType == 3) {
        gIOruScriptMgr->ItemPlacedAt(position);
        // Removes the first waypoint less than 5 units away, 25 being the square of that distance;
        // one at exactly 5 stays. Later points move down one place to keep their order: with four
        // points and a match at index 1, points 2 and 3 move to 1 and 2 and the count becomes 3.
        // The loop must stop there, so one placement clears at most one waypoint.
        for (int32_t i = 0; i < mWaypointPoints.GetCount(); ++i) {
            const KvVector3 d = mWaypointPoints[i] - position;
            if (d.x * d.x + d.y * d.y + d.z * d.z < 25.0f) {
                for (int32_t j = i + 1; j < mWaypointPoints.GetCount(); ++j) {
                    mWaypointPoints[j - 1] = mWaypointPoints[j];
                }
                mWaypointPoints.SetSize(mWaypointPoints.GetCount() - 1);
                break;
            }
        }
    }
}

void OruSimulationMgr::HandleUseTarget(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleUseTarget";
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong}, kOrigin)) {
        return;
    }
    OruSimController* human = WeaponLookup(message->GetParam(0)->GetLong());
    OruSimController* target = WeaponLookup(message->GetParam(1)->GetLong());
    // Both the user and the target have to exist and be enabled, so a gun that reports itself
    // disabled because it is manned cannot be taken by a second user.
    if (!human || !target || !AreObjectsActive() || human->IsDisabled() || target->IsDisabled()) {
        return;
    }
    if (WeaponIsServer() && message->GetSender() != human->GetOwner()) {
        KvLog(kOrigin, ": use by object ", human->GetId(), " from slot ",
              static_cast<int32_t>(message->GetSender()), ", which does not drive it, dropped");
        return;
    }
    // Asked before the kind of message is chosen, so a gun this human cannot man yields no message
    // of any sort.
    if (target->IsGun() && !target->CanBeMannedBy(human)) {
        return;
    }
    KvGameMessage* use = nullptr;
    // The order of these tests matters: a target that is both manipulatable and a door is treated
    // as manipulatable, and its lock is never consulted.
    if (target->IsManipulatable()) {
        use = KvGameMessage::Create(kMsgID_UseManipulatable);
        use->AddLong(target->GetId());
        use->AddLong(human->GetId());
        // Only the server runs the script.
        if (WeaponIsServer()) {
            gIOruScriptMgr->ObjectUsed(target->GetId());
        }
    } else if (target->IsDoor()) {
        if (target->IsDoorLocked()) {
            return;
        }
        use = KvGameMessage::Create(kMsgID_OperateDoor);
        use->AddLong(target->GetId());
        use->AddLong(human->GetId());
        // Sends the door's state as it stands now, before the message takes effect: true for a
        // closed door, false for an open one.
        use->AddBool(target->IsDoorClosed());
    } else {
        use = KvGameMessage::Create(kMsgID_ManGun);
        use->AddLong(target->GetId());
        use->AddLong(human->GetId());
    }
    WeaponPostIfServer(use, 1);
}

// The server makes launched and placed objects for every machine; it owns them itself.
void OruSimulationMgr::LaunchProjectile(const KvString& projectile, const KvVector3& muzzle,
                                        const KvVector3& velocity, int32_t shooterId, int32_t roomId) {
    // The name is resolved to an index here because CreateProjectile takes an index. An unknown
    // name is logged and creates nothing.
    const uint16_t dataId = gIOruDataMgr->FindProjectileIndex(projectile);
    if (dataId == IOruDataMgr::kNoId) {
        KvLog("OruSimulationMgr::LaunchProjectile: no projectile \"", projectile, "\", nothing launched");
        return;
    }
    // Any negative room becomes kNoId explicitly, rather than relying on what the narrowing cast
    // would make of it. Room 12 stays 12, while -1 becomes kNoId.
    const auto room = static_cast<uint16_t>(roomId < 0 ? IOruDataMgr::kNoId : roomId);
    CreateProjectile(dataId, muzzle, velocity, shooterId, room, 0);
}

// Makes no checks of its own. The caller must already have settled reach, finite values and the
// right to use the item, as HandleItemPlaced does.
void OruSimulationMgr::PlaceExplosive(uint16_t dataId, const KvVector3& position, const float orientation[4],
                                      int32_t placerId) {
    CreateExplosive(dataId, position, orientation, placerId, 0);
}
