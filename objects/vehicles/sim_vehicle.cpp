/*
 * Places a vehicle in the world and answers questions about its seats. Initialize reads the start
 * message, loads the vehicle record through LoadVehicleFile, which in turn builds the model, then
 * puts the position and heading into three parallel states before linking the vehicle into the
 * world. Weapons are not mounted directly: LoadVehicleFile posts one message per weapon, and
 * HandleAddItem, once registered, fills the inventory slot and finds its effect point. Seat and
 * effect points are kept in model space, so seat queries turn them into world space when asked.
 * The model node is shared by the turret joints, effect points and tagged map object, so it has to
 * outlive their use.
 */
#include "objects/vehicles/sim_vehicle.h"

#include <cmath>
#include <cstdio>

#include "data/files/vehicle_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/clock.h"
#include "objects/object_parts.h"
#include "simulation/mission/tagged_objects.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr float kVehiclePi = 3.14159265f;
constexpr uint8_t kVehicleServerGroup = 1;
constexpr int32_t kVehicleObjectMode = 2;
constexpr uint16_t kVehicleMagazines = 100;
constexpr int32_t kVehicleThrownCount = 100;
const KvVector3 kVehicleForward{1.0f, 0.0f, 0.0f};
const KvVector3 kVehicleUp{0.0f, 0.0f, 1.0f};
// A right-handed turn about minus Y swings +X up toward +Z, so positive pitch angles raise the gun
// and negative ones lower it.
const KvVector3 kVehiclePitch{0.0f, -1.0f, 0.0f};

// The format must take exactly one int. snprintf cuts the result at 31 characters plus the
// terminator, so a longer helper name would be shortened rather than overrun the buffer.
KvString VehicleHelperName(const char* format, int32_t n) {
    char name[32];
    std::snprintf(name, sizeof(name), format, n);
    return KvString(name);
}

// A null pointer counts as not finite, so callers can pass a parameter's pointer straight in.
bool VehicleFinite(const float* v) {
    return v && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

SimVehicle::SimVehicle(const KvString& name) : OruSimController(name) {
    mCollisionTypeBits = kCollisionFlags;
}

// The order matters: the effects and the turret both refer to nodes of the model, so they are let
// go before ReleaseSimModel. ResetForMission also needs mSceneNode and mRoom still set to release
// the model's effects from its room.
SimVehicle::~SimVehicle() {
    ReleaseSimSound(mSound);
    if (mSceneNode) {
        gIOruEffectsMgr->UnregisterOwnerTree(mSceneNode);
    }
    SimVehicle::ResetForMission();
    mTurret.reset();
    ReleaseSimModel(*this);
}

void SimVehicle::Initialize(KvObject* data) {
    static const char* const kOrigin = "SimVehicle::Initialize";
    const auto* init = dynamic_cast<const KvGameMessage*>(data);
    // The types are checked before any GetParam call, because the code below reads seven
    // parameters by fixed index. A message of another class reaches this check as null through the
    // dynamic_cast.
    if (!KvHasParams(init,
                     {kClassId_KvStr, kClassId_KvStr, kClassId_KvFloat3, kClassId_KvUShort, kClassId_KvULong,
                      kClassId_KvULong, kClassId_KvFloat},
                     kOrigin)) {
        KvLog("SimVehicle: object id ", GetId(), " has no set-up, it stays out of the world");
        return;
    }
    KvSimController::mName = KvString(init->GetParam(0)->GetStr() ? init->GetParam(0)->GetStr() : "");
    const KvString file(init->GetParam(1)->GetStr() ? init->GetParam(1)->GetStr() : "");
    const float* p = init->GetParam(2)->GetFloat3();
    mCompanyIndex = static_cast<int32_t>(init->GetParam(4)->GetULong());
    mCompanyVehicleIndex = init->GetParam(5)->GetULong();
    const float heading = init->GetParam(6)->GetFloat();
    // Everything after the file reads its record: without one the vehicle stays out of the world.
    if (!LoadVehicleFile(file) && !mVehicleData) {
        // A load can also fail after the record was found, when InitializeModels refuses. Set-up
        // then goes on with the record, but without the weapons, since they are mounted after the
        // models.
        return;
    }
    // One NaN or infinite coordinate discards the whole position, not just that component.
    const KvVector3 position = VehicleFinite(p) ? KvVector3(p[0], p[1], p[2]) : KvVector3();
    KvSimRoom* room = gKvSimScene ? gKvSimScene->FindRoomAt(position) : nullptr;
    if (!room) {
        KvLog("Start room not found from position\n");
        return;
    }
    SetRoom(room);
    mEyeRoom = room;
    mLevel = room->FindLevelAt(position);
    // Unlike a missing room, a missing level only gets logged: the vehicle is still placed, with
    // mLevel null.
    if (!mLevel) {
        KvLog("Start level not found from position\n");
    }
    mCurrentState.mPosition = position;
    // All three states start from the same position, so the first comparison between previous,
    // current and received state sees no jump.
    mReceivedState.Copy(mCurrentState);
    mPreviousState.Copy(mCurrentState);
    mWorldPosition = position;
    if (mSceneNode) {
        mSceneNode->SetLocalTransform(position, mSceneNode->GetLocalOrientation(), 1.0f);
    }
    MarkTransformDirty();
    // Comes after the copies and writes all three states itself, so they agree on the heading too.
    // A heading that is not finite becomes 0, facing +X.
    SetHeading(std::isfinite(heading) ? heading : 0.0f);
    // Derived classes may move the vehicle here, so it runs once position and heading are set, and
    // the velocity is cleared only afterwards.
    SettleOnGround();
    mCurrentState.ClearVelocity();
    mCurrentState.mLastUpdateTime = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    if (mSceneNode) {
        CreateTaggedMapObject(mWorldObject, mSceneNode, false, this);
    }
    RegisterModelEffects();
    RelinkToVoxels();
}

// Returns false when there is no record or the models are refused; mVehicleData tells the two
// apart, being null only in the first case. The file name is stored even when the lookup fails.
bool SimVehicle::LoadVehicleFile(const KvString& fileName) {
    mVehicleFileName = fileName;
    mVehicleData = gIOruDataMgr->GetVehicleByName(fileName);
    if (!mVehicleData) {
        KvLog("SimVehicle: Load: could not parse ", fileName, "\n");
        return false;
    }
    // The kind's values come first so that a derived class's own damage table can refine them.
    const int32_t kind = mVehicleData->mType;
    // Kinds 0, 1 and 5 get 500 armour and 20 hit points; the others get 1000 and 100. Kind 5, for
    // example, ends up light while kind 2 does not.
    const bool light = kind == 0 || kind == 1 || kind == 5;
    mArmour = light ? 500.0f : 1000.0f;
    mHitPoints = light ? 20.0f : 100.0f;
    if (!InitializeModels()) {
        KvLog("SimVehicle: Could not initialize models for actor file ", fileName, "\n");
        return false;
    }
    const int32_t count = mVehicleData->mWeapons.GetCount();
    // One inventory slot per weapon: a longer list has nowhere to go.
    if (count > mInventory.GetSlotCount()) {
        KvLog("SimVehicle: ", fileName, " lists ", count, " weapons, only the first ",
              mInventory.GetSlotCount(), " are mounted\n");
    }
    // The slot number is the weapon's place in the list, so a skipped entry leaves its slot empty
    // instead of moving later weapons down. If entry 1 of three is unknown, slots 0 and 2 are
    // filled.
    for (int32_t n = 0; n < count && n < mInventory.GetSlotCount(); ++n) {
        const VehicleWeaponEntry& weapon = mVehicleData->mWeapons[n];
        uint16_t itemClass = 0;
        uint16_t index = IOruDataMgr::kNoId;
        if (weapon.mWeaponType == 0) {
            itemClass = kClassId_KitFirearm;
            index = gIOruDataMgr->FindGunIndex(weapon.mWeaponFilename);
        } else if (weapon.mWeaponType == 1) {
            itemClass = kClassId_KitThrownItem;
            index = gIOruDataMgr->FindProjectileIndex(weapon.mWeaponFilename);
        }
        if (itemClass == 0 || index == IOruDataMgr::kNoId) {
            KvLog("SimVehicle: ", fileName, " weapon ", n, " of type ", weapon.mWeaponType, " (",
                  weapon.mWeaponFilename, ") is no firearm or thrown item it knows, not mounted\n");
            continue;
        }
        // The parameters must keep the order and types HandleAddItem checks: object id as long,
        // slot as char, item class and data index as unsigned shorts.
        KvGameMessage* add = KvGameMessage::Create(kMsgID_SetInventorySlot);
        add->AddLong(GetId());
        add->AddChar(static_cast<int8_t>(n));
        add->AddUShort(itemClass);
        add->AddUShort(index);
        add->SetRecipientsMode0(kVehicleServerGroup);
        gKvGameMessageMgr->Post(add, 0);
        add->RemoveRef();
    }
    if (count > 0) {
        // The slot may not be filled yet at this point; HandleAddItem selects it again when its
        // weapon arrives.
        SelectWeapon(0);
    }
    return true;
}

// The world object, model node and sound are made only if still null, so a repeated call reuses
// them, while a turret is built anew. A model that fails to load is tolerated here: the node steps
// are skipped and the result is still true.
bool SimVehicle::InitializeModels() {
    if (!mWorldObject) {
        mWorldObject = GetWorldInterface().CreateWorldObject();
    }
    const KvString model = mVehicleData ? mVehicleData->mModelName : KvString("");
    if (!mSceneNode) {
        mSceneNode = gIOruDisplayMgr->LoadPobModel(model);
    }
    if (mSceneNode) {
        gIOruEffectsMgr->ClearNodeEffects(mSceneNode);
        PrepareTaggedMapNode(mWorldObject, mSceneNode);
        mSceneNode->SetDynamic(true);
        if (mWorldObject) {
            mWorldObject->Attach(mSceneNode);
        }
    }
    if (mWorldObject) {
        mWorldObject->SetMode(kVehicleObjectMode);
        mWorldObject->SetName(KvSimController::mName);
    }
    mCollision2DKind = kCollisionBox;
    mCollision3DKind = kCollisionPolygon;
    KvBoundingBox box;
    // mBox is overwritten only when the model supplies a box; otherwise it keeps its earlier
    // value.
    if (mSceneNode && mSceneNode->GetBoundingBox(box)) {
        mBox = box;
    }
    if (mSceneNode) {
        CollectAllCollisionMeshes(mSceneNode);
    }
    IKvNode* turret = mSceneNode ? mSceneNode->FindNamedNode(KvString("<turret>")) : nullptr;
    // The gun is searched for below the turret node, so it turns along with the turret. Without
    // both nodes there is no turret at all, and HasTurret answers false.
    IKvNode* gun = turret ? turret->FindNamedNode(KvString("<maingun>")) : nullptr;
    if (turret && gun) {
        mTurret = std::make_unique<SimTurret>();
        // The yaw joint covers a full circle, from -180 to 180 degrees, at a rate of pi/24, or 7.5
        // degrees. It goes in first, so it is joint 0 and the pitch joint 1.
        SimTurretJoint yaw;
        yaw.mAxis = kVehicleUp;
        yaw.mRate = kVehiclePi / 24.0f;
        yaw.mMinimum = -kVehiclePi;
        yaw.mMaximum = kVehiclePi;
        yaw.mNode = turret;
        mTurret->mJoints.Add(yaw);
        SimTurretJoint pitch;
        pitch.mAxis = kVehiclePitch;
        // The gun pitches at a third of the turret's rate, 2.5 degrees, and is limited to between
        // 15 degrees down and 45 degrees up.
        pitch.mRate = kVehiclePi / 72.0f;
        pitch.mMinimum = -kVehiclePi / 12.0f;
        pitch.mMaximum = kVehiclePi / 4.0f;
        pitch.mNode = gun;
        mTurret->mJoints.Add(pitch);
        // Needs both joints in the list, with their nodes and limits filled in.
        mTurret->InitializeJoints();
        mTurret->mActive = 1;
    }
    MarkTransformDirty();
    if (!mSound) {
        mSound = gIOruSoundMgr->CreateSound3D(true);
        if (mSound) {
            mSound->SetMoveThreshold(kSoundUpdateThreshold);
        }
    }
    return true;
}

// Empties the list first, occupant pointers included, then counts up until a helper is missing.
// With seat0, eject0, seat1, eject1 and seat2 but no eject2, two seats result, even if a complete
// pair 3 exists.
void SimVehicle::LoadSeats(IKvNode* node) {
    mSeats.SetSize(0);
    if (!node) {
        return;
    }
    for (int32_t n = 0;; ++n) {
        VehicleSeat seat;
        KvQuaternion seatTurn;
        KvQuaternion ejectTurn;
        if (!node->FindHelperPoint(VehicleHelperName("seat%d", n), seat.mSeatPosition, seatTurn) ||
            !node->FindHelperPoint(VehicleHelperName("eject%d", n), seat.mEjectPosition, ejectTurn)) {
            return;
        }
        // Tested after the lookup, so a model with exactly 32 seats ends quietly on the missing
        // helper and only a 33rd complete pair is logged.
        if (n == kMaxSeats) {
            KvLog("SimVehicle: ", KvSimController::mName, " has more than ", kMaxSeats,
                  " seats, the rest are left out\n");
            return;
        }
        // A helper faces along its own +X axis; turning that axis by the helper's orientation
        // gives the direction in model space.
        seatTurn.RotateVector(seat.mSeatDirection, kVehicleForward);
        ejectTurn.RotateVector(seat.mEjectDirection, kVehicleForward);
        seat.mDriverSeat = n == 0 ? 1 : 0;
        mSeats.Add(seat);
    }
}

// The angle is in radians in the ground plane: 0 faces +X and pi/2 faces +Y. Angles within 1e-6 of
// zero use the exact +X vector. Only the states change here, not the model node.
void SimVehicle::SetHeading(float heading) {
    const KvVector3 direction = std::fabs(heading) <= 1e-6f
                                    ? KvVector3(1.0f, 0.0f, 0.0f)
                                    : KvVector3(std::cos(heading), std::sin(heading), 0.0f);
    for (SimVehicleState* state : {&mReceivedState, &mCurrentState, &mPreviousState}) {
        state->mFacing = heading;
        state->mHeading = heading;
        state->mFacingDir = direction;
        state->mHeadingDir = direction;
    }
}

void SimVehicle::RegisterModelEffects() {
    if (mSceneNode) {
        gIOruEffectsMgr->AssignOwnerIds(mSceneNode);
    }
}

// -1 stands for a vehicle without a record, as 0 is a valid kind.
int32_t SimVehicle::GetVehicleType() const {
    return mVehicleData ? mVehicleData->mType : -1;
}

// The weapon effect entries stay in the list, so the same points serve again afterwards. Without a
// room or a model only the muzzle flashes are stopped.
void SimVehicle::ResetForMission() {
    for (const VehicleWeaponFx& fx : mWeaponFx) {
        gIOruEffectsMgr->StopMuzzleFlash(fx.mHelperNode, false);
    }
    if (mRoom && mSceneNode) {
        gIOruEffectsMgr->ReleaseTreeInstances(mSceneNode, mRoom->mRenderRoom);
    }
}

// Each handler added here needs its counterpart in UnregisterHandlers, which works in reverse
// order and leaves the base class until last.
void SimVehicle::RegisterHandlers() {
    OruSimController::RegisterHandlers();
    RegisterObjectHandler<SimVehicle>(kMsgID_SetInventorySlot, this, &SimVehicle::HandleAddItem);
    RegisterObjectHandler<SimVehicle>(kMsgID_VehicleState, this, &SimVehicle::HandleStateUpdate);
    RegisterObjectHandler<SimVehicle>(kMsgID_InventoryIdle, this, &SimVehicle::IgnoreMessage);
    RegisterObjectHandler<SimVehicle>(kMsgID_EnterVehicle, this, &SimVehicle::HandleEnterVehicle);
    RegisterObjectHandler<SimVehicle>(kMsgID_LeaveVehicle, this, &SimVehicle::HandleLeaveVehicle);
}

void SimVehicle::UnregisterHandlers() {
    UnregisterObjectHandler(kMsgID_LeaveVehicle);
    UnregisterObjectHandler(kMsgID_EnterVehicle);
    UnregisterObjectHandler(kMsgID_InventoryIdle);
    UnregisterObjectHandler(kMsgID_VehicleState);
    UnregisterObjectHandler(kMsgID_SetInventorySlot);
    OruSimController::UnregisterHandlers();
}

// Fills one inventory slot from the message LoadVehicleFile posts. Firearms arrive with 100
// magazines and thrown items with a count of 100.
void SimVehicle::HandleAddItem(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvChar, kClassId_KvUShort, kClassId_KvUShort},
                     "SimVehicle::HandleAddItem")) {
        return;
    }
    const int8_t slot = message->GetParam(1)->GetChar();
    const uint16_t itemClass = message->GetParam(2)->GetUShort();
    const uint16_t index = message->GetParam(3)->GetUShort();
    if (itemClass == kClassId_KitFirearm) {
        mInventory.AddFirearmById(slot, index, kVehicleMagazines);
    } else if (itemClass == kClassId_KitThrownItem) {
        mInventory.AddThrownItemById(slot, index, kVehicleThrownCount);
    }
    // The selected slot's actions follow what has just arrived in it.
    if (slot == mCurrentState.mWeapon) {
        SelectWeapon(slot);
    }
    VehicleWeaponFx fx;
    fx.mWeaponIndex = static_cast<uint8_t>(slot);
    // An entry is added only when the model has the helper, so positions in mWeaponFx need not
    // match slots. If only WeaponFX0 and WeaponFX2 exist, slot 2 is the second entry; look entries
    // up by mWeaponIndex.
    if (mSceneNode &&
        mSceneNode->FindHelperPoint(VehicleHelperName("WeaponFX%d", slot), fx.mPosition, fx.mOrientation)) {
        fx.mHelperNode = mSceneNode;
        mWeaponFx.Add(fx);
    }
}

// When it returns false, for a seat below 0 or past the last, point and direction are left
// untouched.
bool SimVehicle::GetSeat(int32_t seat, KvVector3& point, KvVector3& direction) const {
    if (seat < 0 || seat >= mSeats.GetCount()) {
        return false;
    }
    // The cast is needed because the world-space helpers are not const.
    auto* self = const_cast<SimVehicle*>(this);
    point = self->ToWorldPoint(mSeats[seat].mSeatPosition);
    direction = self->ToWorldDirection(mSeats[seat].mSeatDirection);
    return true;
}

bool SimVehicle::GetEjectPoint(int32_t seat, KvVector3& point, KvVector3& direction) const {
    if (seat < 0 || seat >= mSeats.GetCount()) {
        return false;
    }
    auto* self = const_cast<SimVehicle*>(this);
    point = self->ToWorldPoint(mSeats[seat].mEjectPosition);
    direction = self->ToWorldDirection(mSeats[seat].mEjectDirection);
    return true;
}

// Null means either an empty seat or no such seat; compare with GetSeatCount to tell them apart.
OruSimController* SimVehicle::GetOccupant(int32_t seat) const {
    return seat >= 0 && seat < mSeats.GetCount() ? mSeats[seat].mOccupant : nullptr;
}

bool SimVehicle::AcceptsCasualty(uint16_t state) {
    // Only a hit that destroys the vehicle costs its company an entry.
    return GetLowBit(state) != 0;
}

// Scales, then turns, then moves. With scale 2, a quarter turn about Z and the vehicle at (10, 0,
// 0), the point (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), and ends at (10, 2, 0).
KvVector3 SimVehicle::ToWorldPoint(const KvVector3& point) {
    KvVector3 turned;
    GetWorldOrientation().RotateVector(turned, point * GetWorldScale());
    return GetWorldPosition() + turned;
}

// Leaves out scale and position, so a unit direction stays unit length whatever the model's scale.
KvVector3 SimVehicle::ToWorldDirection(const KvVector3& direction) {
    KvVector3 turned;
    GetWorldOrientation().RotateVector(turned, direction);
    return turned;
}
