/*
 * Runs a mission object that can be used once, from set-up or loading to its removal or its
 * changed look. Initialize and Read each find a level, load the models and then Place them;
 * without a level the object is taken out, without a model it keeps just its place. mRemoved ties
 * the rest together: Use sets it and ignores further calls, Write saves it, Read restores its
 * effect and ResetForMission clears it. mSceneNode points at whichever model is shown, and
 * placement, collision and saving work through it.
 */
#include "objects/scenery/sim_manipulatable_object.h"

#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/quaternion.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "objects/object_parts.h"
#include "objects/state_params.h"
#include "simulation/controllers/property_lines.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// Serves twice: the owner of this group is the one network sender whose use is accepted, and the
// removal message is addressed to the same group.
constexpr uint8_t kManipServerGroup = 1;
constexpr int32_t kManipObjectMode = 2;
// The model's own forward axis, which the facing turns.
const KvVector3 kManipForward{1.0f, 0.0f, 0.0f};

// The equals sign belongs to the key, because ManipValue passes the key's length on as the start
// of the value: 12 characters for "collision2d=cylinder", which leaves "cylinder".
const KvString& ManipKey2D() {
    static const KvString key("collision2d=");
    return key;
}
const KvString& ManipKey3D() {
    static const KvString key("collision3d=");
    return key;
}

// On false the value is left as it was, so the caller has to supply its own default.
bool ManipValue(const KvString& text, const KvString& key, KvString& value) {
    KvString line;
    if (!FindPropertyLine(key, text, line, 0)) {
        return false;
    }
    value = GetPropertyValue(key.Length(), line);
    return true;
}

// One NaN or infinite component is enough to refuse the vector, which keeps such values out of the
// level lookup and the model's transform.
bool ManipFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A null parameter and a null string both become "", so the names built from the result never
// start from a null pointer.
const char* ManipText(const KvObject* param) {
    const char* text = param ? param->GetStr() : nullptr;
    return text ? text : "";
}

} // namespace

// Sets the id and adds no parameter; values A and B do not travel with it.
void SimManipulatableObjectState::AppendTo(KvGameMessage* message) const {
    if (message) {
        message->SetId(kMsgID_ManipulatableState);
    }
}

void SimManipulatableObjectState::CopyFrom(const SimManipulatableObjectState& other) {
    Copy(other);
    mValueA = other.mValueA;
    mValueB = other.mValueB;
}

const KvString& SimManipulatableObject::NodeTag() {
    static const KvString tag("<manipobj>");
    return tag;
}

// Both fields belong to a base class, so they can be set in the body but not in an initializer
// list.
SimManipulatableObject::SimManipulatableObject() : OruSimController(KvString("")) {
    mRemoved = 0;
    mDamageable = 0;
}

SimManipulatableObject::~SimManipulatableObject() {
    // Released after the scenes at shutdown, the world object went with the world scene.
    if (mWorldObject && gKvSimScene) {
        // The world object lets go of its node before the models are released below.
        mWorldObject->Detach(nullptr);
        GetWorldInterface().DestroyWorldObject(mWorldObject);
        mWorldObject = nullptr;
    }
    // Both models are ours, whichever is shown.
    if (mUsedModel && mUsedModel != mModel) {
        gIOruDisplayMgr->ReleaseModelNode(mUsedModel);
    }
    if (mModel) {
        gIOruDisplayMgr->ReleaseModelNode(mModel);
    }
    // mSceneNode is an alias of one of the two models, so it is cleared without a release of its
    // own.
    mSceneNode = nullptr;
    mModel = nullptr;
    mUsedModel = nullptr;
}

void SimManipulatableObject::StayOut(const char* why) {
    KvLog("SimManipulatableObject: ", KvSimController::mName, " (object id ", GetId(), ") ", why,
          ", it stays out of the simulation");
    // With this flag set IsDead() is true and Use() returns at once; the two calls below take the
    // object out of its room and the voxels.
    mRemoved = 1;
    SetRoom(nullptr);
    UnlinkFromVoxels();
}

void SimManipulatableObject::Initialize(KvObject* data) {
    const auto* init = dynamic_cast<const KvGameMessage*>(data);
    // Count and types are checked in one go, because the reads below use each parameter without a
    // further test.
    if (!KvHasParams(init,
                     {kClassId_KvStr, kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvUShort,
                      kClassId_KvFloat, kClassId_KvInt, kClassId_KvStr, kClassId_KvBool, kClassId_KvStr,
                      kClassId_KvFloat, kClassId_KvBool},
                     "SimManipulatableObject::Initialize")) {
        StayOut("has no set-up");
        return;
    }
    KvSimController::mName = KvString(ManipText(init->GetParam(0)));
    const float* p = init->GetParam(1)->GetFloat3();
    const float* f = init->GetParam(2)->GetFloat3();
    const KvVector3 position(p[0], p[1], p[2]);
    const KvVector3 facing(f[0], f[1], f[2]);
    mLevelId = init->GetParam(3)->GetUShort();
    mValueA = init->GetParam(4)->GetFloat();
    mValueB = init->GetParam(5)->GetInt();
    mModelFile = KvFileName(ManipText(init->GetParam(6)));
    mRemoveWhenUsed = init->GetParam(7)->GetBool() ? 1 : 0;
    mUsedModelFile = KvFileName(ManipText(init->GetParam(8)));
    mValueD = init->GetParam(9)->GetFloat();
    mValueC = init->GetParam(10)->GetBool() ? 1 : 0;
    // A facing without length gives no direction to turn to. The limit is on the squared length,
    // so anything up to about 0.000001 long is refused and the default +X stays; (0, 1, 0) has 1
    // and is taken.
    if (ManipFinite(facing) && facing.LengthSquared() > 1e-12f) {
        mFacing = facing;
    }
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelById(mLevelId) : nullptr;
    if (!level || !level->mRoom || !ManipFinite(position)) {
        StayOut("has no level under it");
        return;
    }
    mLevel = level;
    // The turn that brings the model's +X onto the facing. For a facing of (0, 1, 0) it is a
    // quarter turn about Z, stored as 0, 0, 0.7071, 0.7071.
    const KvQuaternion rotation(kManipForward, mFacing);
    if (!InitializeModels(level->mRoom)) {
        // Nothing shows it and nothing collides with it, but it can still be used (a dedicated
        // server loads no models) and a save keeps where it stands.
        KvLog("SimManipulatableObject: Could not initialize models");
        mWorldPosition = position;
        mWorldOrientation = rotation;
        return;
    }
    // Has to follow InitializeModels, which creates the nodes that are moved here and puts the
    // object in its room.
    Place(position, rotation);
    // Current and previous begin equal to the start state, so they show no difference at first.
    mStates[1].CopyFrom(mStates[0]);
    mStates[2].CopyFrom(mStates[0]);
}

// Moves the hidden spare model along with the shown one, then keeps the same transform in the
// object itself. After a swap both pointers name one node, which the second test leaves alone. The
// voxel links are renewed last, once the new position is in place.
void SimManipulatableObject::Place(const KvVector3& position, const KvQuaternion& rotation) {
    if (mSceneNode) {
        mSceneNode->SetLocalTransform(position, rotation, 1.0f);
        mSceneNode->UpdateWorldTransform();
    }
    if (mUsedModel && mUsedModel != mSceneNode) {
        mUsedModel->SetLocalTransform(position, rotation, 1.0f);
        mUsedModel->UpdateWorldTransform();
    }
    mWorldPosition = position;
    mWorldOrientation = rotation;
    mWorldScale = 1.0f;
    MarkTransformDirtyAll();
    RelinkToVoxels();
}

// Each of the three things is made only when it is not there yet, so a load into an object that is
// already set up keeps its nodes. The main model is required and the used one is not: without the
// first the result is false and the object joins no room, without the second there is just nothing
// to swap to.
bool SimManipulatableObject::InitializeModels(KvSimRoom* room) {
    if (!mWorldObject) {
        mWorldObject = GetWorldInterface().CreateWorldObject();
        if (mWorldObject) {
            mWorldObject->SetName(KvSimController::mName);
            mWorldObject->SetMode(kManipObjectMode);
        }
    }
    if (!mModel) {
        mModel = gIOruDisplayMgr->LoadPobModel(mModelFile);
    }
    if (!mModel) {
        KvLog("SimManipulatableObject::InitializeModels: Couldn't load model ", mModelFile, "\n");
        return false;
    }
    mModel->SetDynamic(true);
    if (mWorldObject) {
        // Just the shown model is attached; the used one waits until SwapToUsedModel.
        mWorldObject->Attach(mModel);
    }
    mSceneNode = mModel;
    SetRoom(room);
    mEyeRoom = room;
    if (!mUsedModelFile.IsEmpty() && !mUsedModel) {
        mUsedModel = gIOruDisplayMgr->LoadPobModel(mUsedModelFile);
        if (!mUsedModel) {
            KvLog("SimManipulatableObject::InitializeModels: Couldn't load model ", mUsedModelFile, "\n");
        } else {
            mUsedModel->SetDynamic(true);
            mUsedModel->SetLocalTransform(mModel->GetLocalPosition(), mModel->GetLocalOrientation(),
                                          mModel->GetLocalScale());
            mUsedModel->UpdateWorldTransform();
            gIOruEffectsMgr->AssignOwnerIds(mUsedModel);
        }
    }
    ReadCollisionKinds(mSceneNode, kCollisionBox);
    SetUpCollision();
    return true;
}

// The 2D default is the caller's, the 3D default is a box in either case. A model without property
// lines therefore gets box and box at set-up, but none and box after the swap.
void SimManipulatableObject::ReadCollisionKinds(IKvNode* model, int32_t absent2D) {
    const KvString text = model ? model->GetPropertyText() : KvString("");
    KvString value;
    mCollision2DKind = ManipValue(text, ManipKey2D(), value) ? CollisionKindFromName(value) : absent2D;
    mCollision3DKind = ManipValue(text, ManipKey3D(), value) ? CollisionKindFromName(value) : kCollisionBox;
}

// Works from the kinds just read, so ReadCollisionKinds has to run first whenever the shown model
// changes.
void SimManipulatableObject::SetUpCollision() {
    SimCollisionRules rules;
    rules.mSkipPassedOver = true;
    rules.mForcedMeshes = true;
    BuildSimCollisionShapes(*this, rules);
}

void SimManipulatableObject::ResetForMission() {
    if (mSceneNode) {
        mSceneNode->SetHidden(false);
    }
    if (mUsedModel) {
        mUsedModel->SetHidden(false);
    }
    // Opens the object for another Use(), which returns early as long as this is 1.
    mRemoved = 0;
}

void SimManipulatableObject::RegisterHandlers() {
    OruSimController::RegisterHandlers();
    RegisterObjectHandler<SimManipulatableObject>(kMsgID_UseManipulatable, this,
                                                  &SimManipulatableObject::HandleUse);
    RegisterObjectHandler<SimManipulatableObject>(kMsgID_ManipulatableState, this,
                                                  &SimManipulatableObject::ProcessMessage);
}

// Has to name the same ids as RegisterHandlers, since the handlers registered there point at this
// object.
void SimManipulatableObject::UnregisterHandlers() {
    OruSimController::UnregisterHandlers();
    UnregisterObjectHandler(kMsgID_UseManipulatable);
    UnregisterObjectHandler(kMsgID_ManipulatableState);
}

void SimManipulatableObject::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_UseManipulatable:
        HandleUse(message);
        break;
    // Taken here without effect, and not handed to the base class as an unknown id would be.
    case kMsgID_ManipulatableState:
        break;
    default:
        OruSimController::ProcessMessage(message);
        break;
    }
}

void SimManipulatableObject::HandleUse(KvGameMessage* message) {
    if (!message) {
        return;
    }
    // All three conditions must hold for a refusal. In a network game a use sent by system 4 is
    // dropped, while one from the server, or one raised on this machine, goes through.
    if (!gIOruNetworkMgr->IsLocalGame() && message->IsFromNetwork() &&
        message->GetSender() != KvGroupOwner(kManipServerGroup)) {
        KvLog("SimManipulatableObject: use of object id ", GetId(), " from system ID ",
              static_cast<int32_t>(message->GetSender()), " refused, only the server decides it");
        return;
    }
    Use();
}

void SimManipulatableObject::Use() {
    if (mRemoved == 1) {
        return;
    }
    // Set before anything is sent, so a repeated use, even one that arrives during the post, finds
    // the object already used.
    mRemoved = 1;
    // Removal comes first: an object with this flag and a used model as well is removed and never
    // swapped. With neither, the flag above is the whole effect.
    if (mRemoveWhenUsed) {
        KvGameMessage* remove = KvGameMessage::Create(kMsgID_RemoveFromWorld);
        remove->AddLong(GetId());
        remove->SetRecipientsForGroup(kManipServerGroup, 0);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(remove, 0);
        }
        // Gives back the reference from Create, whether or not there was a manager to post to.
        remove->RemoveRef();
    } else if (mUsedModel) {
        SwapToUsedModel();
    }
}

void SimManipulatableObject::SwapToUsedModel() {
    if (!mUsedModel) {
        return;
    }
    // The old node's transform is copied while mSceneNode still points at it. If the used model is
    // already shown, there is nothing to copy or detach.
    if (mSceneNode && mSceneNode != mUsedModel) {
        mUsedModel->SetLocalTransform(mSceneNode->GetLocalPosition(), mSceneNode->GetLocalOrientation(),
                                      mSceneNode->GetLocalScale());
        mUsedModel->UpdateWorldTransform();
        if (mWorldObject) {
            mWorldObject->Detach(mSceneNode);
        }
    }
    if (mWorldObject) {
        mWorldObject->Attach(mUsedModel);
    }
    mSceneNode = mUsedModel;
    MarkTransformDirtyAll();
    // The order matters: the kinds come from the new model, the shapes are built from the kinds,
    // and the voxel links follow the finished shapes.
    ReadCollisionKinds(mUsedModel, kCollisionNone);
    SetUpCollision();
    RelinkToVoxels();
}

// Read takes the fields in exactly this order. Behind the two file names the record has a fixed 42
// bytes: two flags, 12 for the facing, 12 for the position and 16 for the rotation.
void SimManipulatableObject::Write(KvBinaryWriter& out) const {
    OruSimController::Write(out);
    out.WriteF32(mValueA);
    out.WriteI32(mValueB);
    WriteKvString(out, mModelFile);
    WriteKvString(out, mUsedModelFile);
    out.WriteU8(mRemoveWhenUsed);
    out.WriteU8(mRemoved);
    WriteStateVector(out, mFacing);
    // An object whose model did not load has no node, so its place comes from the values that
    // Initialize or Read kept.
    WriteStateVector(out, mSceneNode ? mSceneNode->GetLocalPosition() : mWorldPosition);
    WriteFloat4(out, mSceneNode ? mSceneNode->GetLocalOrientation() : mWorldOrientation);
}

void SimManipulatableObject::Read(KvBinaryReader& in) {
    OruSimController::Read(in);
    if (!in.Ok()) {
        return;
    }
    // Everything is read into locals first, so a short or damaged stream leaves this class's own
    // fields as they were.
    const float valueA = in.ReadF32();
    const int32_t valueB = in.ReadI32();
    KvString model;
    KvString used;
    ReadKvString(in, model);
    ReadKvString(in, used);
    const uint8_t removeWhenUsed = in.ReadU8();
    // Taken before the byte is read, so the log names the offset of the flag itself.
    const size_t usedOffset = in.Position();
    const uint8_t wasUsed = in.ReadU8();
    const KvVector3 facing = ReadStateVector(in);
    const KvVector3 position = ReadStateVector(in);
    KvQuaternion rotation;
    ReadFloat4(in, rotation);
    if (!in.Ok()) {
        return;
    }
    // Both are written as 0 or 1, so a larger value means that the bytes are not what Write
    // produced.
    if (wasUsed > 1 || removeWhenUsed > 1) {
        KvLog("SimManipulatableObject: save of game object id ", GetId(), " from ", in.Source(),
              " has used flag ", static_cast<int32_t>(wasUsed), " at offset ",
              static_cast<uint32_t>(usedOffset), ", load failed");
        in.SetFailed();
        return;
    }
    mValueA = valueA;
    mValueB = valueB;
    mModelFile = KvFileName(model);
    mUsedModelFile = KvFileName(used);
    mRemoveWhenUsed = removeWhenUsed;
    mRemoved = wasUsed;
    if (ManipFinite(facing)) {
        mFacing = facing;
    }
    // Drops the room and level held before the load, since the saved position may lie in others.
    SetRoom(nullptr);
    mLevel = nullptr;
    // Set-up finds the level by id, loading finds it by the saved position, which is tested first
    // so that no NaN reaches the lookup.
    KvSimLevel* level = gKvSimScene && ManipFinite(position) ? gKvSimScene->FindLevelAt(position) : nullptr;
    if (!level || !level->mRoom) {
        StayOut("has no level under it");
        return;
    }
    mLevel = level;
    if (!InitializeModels(level->mRoom)) {
        KvLog("SimManipulatableObject: Could not initialize models");
        mWorldPosition = position;
        mWorldOrientation = rotation;
        return;
    }
    Place(position, rotation);
    // Repeats the effect of an earlier use without calling Use(), which would return at once
    // because the flag is already set. A removed object leaves quietly, with no new message; a
    // swapped one must be placed first, because the swap copies the transform of the first model.
    if (mRemoved == 1) {
        if (mRemoveWhenUsed) {
            SetRoom(nullptr);
            UnlinkFromVoxels();
        } else if (mUsedModel) {
            SwapToUsedModel();
        }
    }
}
