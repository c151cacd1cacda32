/*
 * Sets up animated, breakable scenery from the property text on its model node, places it in a
 * room and level, restores it for a new mission and answers its messages. Initialize stores the
 * node and room first, then reads the model and sound properties, and only then starts the
 * animation and looks for a level. An object that cannot be placed during set-up goes through
 * HandleDeactivate. ResetForMission repeats only part of this work, from the models, home room and
 * flags that set-up stored. State updates shift the current state into the previous one, so both
 * have to exist before a message is applied.
 */
#include "objects/scenery/sim_dynamic.h"

#include <cfloat>

#include "data/data_sync.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "objects/object_parts.h"
#include "simulation/controllers/property_lines.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr uint8_t kDynamicServerGroup = 1;
// The object's own periodic update runs only when an animation change makes it due.
constexpr float kDynamicUpdateInterval = 100000.0f;

// A bare key is a flag by its presence; one that ends the text counts as well.
bool DynamicHasFlag(const KvString& text, const char* key) {
    const KvString k(key);
    KvString line;
    if (FindPropertyLine(k, text, line, 0)) {
        return true;
    }
    // Looks at the end of the text for a key that FindPropertyLine did not match; the length test
    // comes first so that a text shorter than the key is never cut.
    return text.Length() >= k.Length() && text.Right(k.Length()) == k;
}

// Finds the n-th line with this key, counting from 0, and leaves value untouched when there is
// none. The key includes its "=", so its length is also the offset at which the value starts.
bool DynamicValue(const KvString& text, const char* key, KvString& value, int32_t n = 0) {
    KvString line;
    const KvString k(key);
    if (!FindPropertyLine(k, text, line, n)) {
        return false;
    }
    value = GetPropertyValue(k.Length(), line);
    return true;
}

bool DynamicEndsWith(const KvString& text, const char* end) {
    const KvString tail(end);
    return text.Length() >= tail.Length() && text.Right(tail.Length()) == tail;
}

// Scripts speak for the mission: only the server's 428 and 429 count.
bool DynamicFromServer(const KvGameMessage* message) {
    // Passes in a local game, for a message that did not come over the network, or when the sender
    // owns the server group. Anything else is logged and refused.
    if (gIOruNetworkMgr->IsLocalGame() || !message->IsFromNetwork() ||
        message->GetSender() == KvGroupOwner(kDynamicServerGroup)) {
        return true;
    }
    KvLog("SimDynamic: message ", static_cast<int32_t>(message->GetId()), " from system ID ",
          static_cast<int32_t>(message->GetSender()), " refused, only the server sends it");
    return false;
}

} // namespace

SimDynamic::SimDynamic() : OruSimController(KvString("")) {
    SetUpdateInterval(kDynamicUpdateInterval);
    mDamageable = 1;
}

SimDynamic::~SimDynamic() {
    // The sound belongs to the sound manager, so it is handed back there and not deleted.
    if (mLoopingSound) {
        gIOruSoundMgr->ReleaseSound(mLoopingSound);
        mLoopingSound = nullptr;
    }
    // Effects are left alone only for a map-placed object that is part of a parent; a freestanding
    // one, or one made during play, gives them up here.
    if (!GetParent() || !mMapPlaced) {
        DetachModelEffects();
    }
}

void SimDynamic::Initialize(KvObject* data) {
    // Comes before the early returns, so an object refused below has been through it as well.
    EnsureStates();
    const auto* init = dynamic_cast<const KvGameMessage*>(data);
    if (!KvHasParams(init, {kClassId_KvVoidPtr, kClassId_KvVoidPtr, kClassId_KvVoidPtr, kClassId_KvBool},
                     "SimDynamic::Initialize")) {
        KvLog("SimDynamic: object id ", GetId(), " has no set-up, it stays out of the world");
        HandleDeactivate();
        return;
    }
    // The pointers arrive untyped and get their types from their position alone, so the sender
    // must keep this order: room object, node, parent, map-placed flag.
    auto* roomObject = static_cast<IKvWorldObject*>(init->GetParam(0)->GetVoidPtr());
    auto* node = static_cast<IKvNode*>(init->GetParam(1)->GetVoidPtr());
    auto* parent = static_cast<OruSimController*>(init->GetParam(2)->GetVoidPtr());
    mMapPlaced = init->GetParam(3)->GetBool() ? 1 : 0;
    mPersistent = mMapPlaced;
    if (!node) {
        KvLog("SimDynamic: object id ", GetId(), " has no model node, it stays out of the world");
        HandleDeactivate();
        return;
    }
    KvSimController::mName = node->GetName();
    mWorldRoomObject = roomObject;
    mSceneNode = node;
    mIntactModel = node;
    if (parent) {
        parent->mChildren.Add(this);
        mParentController = parent;
    }
    // The room is looked up by the world object's name. Without a scene or a room object it is
    // null, and FindLevel then takes the object out of the world.
    KvSimRoom* room = gKvSimScene && roomObject ? gKvSimScene->FindRoom(roomObject->GetName()) : nullptr;
    SetRoom(room);
    mEyeRoom = room;
    mHomeRoom = room;
    // The object may outlive the scene; the render room is only ever handed back.
    mHomeRenderRoom = room ? room->mRenderRoom : nullptr;
    // Must precede the checks below, because it fills mStartsAnimating and mStartsDisabled from
    // the node's text.
    ReadModelProperties();
    ReadSoundProperties();
    if (mStartsAnimating) {
        SetAnimating(true, true);
    }
    // Without a level under it nothing can reach it; FindLevel says so and keeps it out.
    if (!mStartsDisabled) {
        FindLevel();
    }
}

// A null node counts as empty text and so gives no collision. The 2D kind always comes from the
// properties, while a 3D kind forced by the class overrides them: with "collision2d=box" and
// "collision3d=box" both are boxes unless the class insists on another 3D kind.
void SimDynamic::ReadCollisionKinds(IKvNode* node) {
    const KvString text = node ? node->GetPropertyText() : KvString("");
    KvString value;
    mCollision2DKind =
        DynamicValue(text, "collision2d=", value) ? CollisionKindFromName(value) : kCollisionNone;
    if (GetForcedCollision3DKind() != kCollisionNone) {
        mCollision3DKind = GetForcedCollision3DKind();
    } else {
        mCollision3DKind =
            DynamicValue(text, "collision3d=", value) ? CollisionKindFromName(value) : kCollisionNone;
    }
}

// Needs mSceneNode and mWorldRoomObject already set. It is meant for set-up alone, since a second
// run would add the debris names again and load another destroyed model.
void SimDynamic::ReadModelProperties() {
    mSceneNode->SetDynamic(true);
    const KvString text = mSceneNode->GetPropertyText();
    if (DynamicHasFlag(text, "startsdisabled")) {
        mStartsDisabled = 1;
        // Reading goes on after this, so the object is fully configured if it is activated later.
        HandleDeactivate();
    }
    ReadCollisionKinds(mSceneNode);
    BuildCollisionShapes();
    MarkTransformDirty();

    // The order must match DestroyCategory, because the index found is stored as the category.
    // "heavy" is found at index 2, which is kHeavy; a missing or unknown name leaves kLight.
    static const char* const kCategories[] = {"light", "medium", "heavy", "extraheavy", "indestructible"};
    KvString value;
    mDestroyCategory = kLight;
    if (DynamicValue(text, "destroycatagory=", value)) {
        for (uint32_t i = 0; i < 5; ++i) {
            if (value.EqualsChars(kCategories[i])) {
                mDestroyCategory = i;
            }
        }
    }
    // Has to follow the category, as do the collision bits below.
    SetHitPointsFromCategory();
    if (DynamicValue(text, "penetrationType=", value)) {
        LookupPenetrationType(value, mPenetrationResistance, mEnergyLoss);
    }
    // An indestructible object gets 0x08 and any other 0x88. With "lostransparent" a breakable one
    // ends up with 0x888.
    mCollisionTypeBits = mDestroyCategory == kIndestructible ? kCollisionFlags : kCollisionFlagsBreakable;
    if (DynamicHasFlag(text, "lostransparent")) {
        mCollisionTypeBits |= kCollisionFlagLosTransparent;
    }
    // The key may be repeated, one name to a line. With two debris lines, n = 0 and n = 1 each add
    // a name and n = 2 ends the loop.
    for (int32_t n = 0; DynamicValue(text, "debris=", value, n); ++n) {
        mDebrisNames.Add(value);
    }
    if (DynamicValue(text, "generalfx=", value)) {
        mGeneralEffectType = gIOruEffectsMgr->FindEffectType(value);
    }
    // One key covers two ways of being destroyed: a value ending in "pob" names a replacement
    // model, anything else an animation file. If the model fails to load, neither is set and only
    // the log tells of it.
    if (DynamicValue(text, "specialfx=", value)) {
        if (DynamicEndsWith(value, "pob")) {
            mDestroyedModel = gIOruDisplayMgr->LoadPobModel(value);
            if (mDestroyedModel) {
                mDestroyedModel->SetDynamic(true);
                // The replacement takes the intact node's local transform and hangs on the same
                // world object, so it stands exactly where the intact model does.
                mDestroyedModel->SetLocalTransform(mSceneNode->GetLocalPosition(),
                                                   mSceneNode->GetLocalOrientation(),
                                                   mSceneNode->GetLocalScale());
                mDestroyedModel->UpdateWorldTransform();
                mDestroyedModel->SetAnimationFlags();
                if (mWorldRoomObject) {
                    mWorldRoomObject->Attach(mDestroyedModel);
                }
                gIOruEffectsMgr->AssignOwnerIds(mDestroyedModel);
            } else {
                KvLog("SimDynamic: Couldn't load the destroyed model [", value, "] of [",
                      KvSimController::mName, "]");
            }
        } else {
            mHasDestructionAnimation = 1;
            mDestructionAnimationFile = value;
        }
    }
    mSceneNode->SetAnimationFlags();
    // Zeroed first, so a length from an earlier animation cannot remain if the call stores
    // nothing.
    mAnimationLength = 0.0f;
    gIOruDisplayMgr->GetTreeAnimationLength(mSceneNode, mAnimationLength);
    mStartsAnimating = DynamicHasFlag(text, "startsanimating") ? 1 : 0;
    mEndsDisabled = DynamicHasFlag(text, "endsdisabled") ? 1 : 0;
}

void SimDynamic::BuildCollisionShapes() {
    SimCollisionRules rules;
    // Both rules turn on together, and only for a class that forces its 3D kind.
    rules.mAnyShapeMakesPart = GetForcedCollision3DKind() != kCollisionNone;
    rules.mForcedMeshes = rules.mAnyShapeMakesPart;
    BuildSimCollisionShapes(*this, rules);
}

// Searches the current room alone, so mRoom has to be set first. When no level lies under the
// centre, the room's first level is used; only an object without a room, or in a room without
// levels, is logged and deactivated.
void SimDynamic::FindLevel() {
    KvSimLevel* level = nullptr;
    if (mRoom) {
        level = mRoom->FindLevelAt(GetWorldCentre());
        if (!level && mRoom->mLevels.GetCount() > 0) {
            level = mRoom->mLevels[0];
        }
    }
    if (level) {
        mLevel = level;
        RelinkToVoxels();
        return;
    }
    const KvVector3& p = GetWorldPosition();
    KvLog("SimDynamic: Couldn't find level for [", KvSimController::mName, "] at location: <", p.x, ", ", p.y,
          ", ", p.z, ">\n");
    HandleDeactivate();
}

// Turns the middle of the local box into the world and adds the position. A box from (0, 0, 0) to
// (2, 4, 0) has its middle at (1, 2, 0), so an unturned object at (10, 0, 0) has its centre at
// (11, 2, 0).
KvVector3 SimDynamic::GetWorldCentre() {
    const KvVector3 middle = (mBox.mMin + mBox.mMax) * 0.5f;
    KvVector3 turned;
    GetWorldOrientation().RotateVector(turned, middle);
    return GetWorldPosition() + turned;
}

KvVector3 SimDynamic::GetPartPositionByIndex(uint32_t index) {
    (void)index;
    // The index does not matter, because GetPartCount reports a single part.
    return GetWorldCentre();
}

void SimDynamic::HandleActivate() {
    // Searches the whole scene and not mRoom, so the object may come back in a room other than its
    // home room. If no level is found, nothing has been changed yet.
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(GetWorldCentre()) : nullptr;
    if (!level || !level->mRoom) {
        KvLog("SimDynamic: no level under [", KvSimController::mName, "], it stays out of the world");
        return;
    }
    SetRoom(level->mRoom);
    mEyeRoom = level->mRoom;
    mLevel = level;
    mRemoved = 0;
    RelinkToVoxels();
    // An animation already running is left to go on rather than started again.
    if (mCurrentState && !mCurrentState->IsAnimating() && mStartsAnimating) {
        SetAnimating(true, true);
    }
}

void SimDynamic::HandleDeactivate() {
    // The base version must be named here: this class's HandleMessage336 calls HandleDeactivate,
    // so an unqualified call would recurse without end.
    OruSimController::HandleMessage336();
}

// Applies only to objects the map placed and that have their states. It undoes destruction,
// rewinds both models and goes back to the home room.
void SimDynamic::ResetForMission() {
    if (!mMapPlaced || !mCurrentState) {
        return;
    }
    mPendingSounds.SetSize(0);
    mCurrentState->Reset();
    mPreviousState->Reset();
    DetachFromPortals();
    // Has to run while mSceneNode still points at the model being shown. A part of a parent skips
    // the swap on the world object and only has its pointer reset.
    if (mSceneNode != mIntactModel && mWorldRoomObject && !GetParent()) {
        mWorldRoomObject->Detach(mSceneNode);
        mWorldRoomObject->Attach(mIntactModel);
    }
    mSceneNode = mIntactModel;
    mSceneNode->SetHidden(false);
    if (mDestroyedModel) {
        mDestroyedModel->SetHidden(false);
    }
    gIOruEffectsMgr->UnregisterOwnerTree(mSceneNode);
    gIOruEffectsMgr->ReleaseTreeInstances(mIntactModel, HomeRenderRoom());
    if (mDestroyedModel) {
        gIOruEffectsMgr->UnregisterOwnerTree(mDestroyedModel);
        gIOruEffectsMgr->ReleaseTreeInstances(mDestroyedModel, HomeRenderRoom());
    }
    mDestroyed = 0;
    // Leaves the voxels before the collision kinds and shapes change; FindLevel links the object
    // again at the end.
    UnlinkFromVoxels();
    // Only the collision kinds are read again; the category, debris names and destroyed model are
    // kept from set-up.
    ReadCollisionKinds(mSceneNode);
    mFirstUpdatePending = 1;
    mAnimationStartTime = mPausedTime = mBlockedTime = mLastUnblockedTime = 0.0f;
    mReversed = 0;
    mAnimationLength = 0.0f;
    gIOruDisplayMgr->GetTreeAnimationLength(mSceneNode, mAnimationLength);
    for (IKvNode* model : {mIntactModel, mDestroyedModel}) {
        if (model) {
            // Playback is switched on just long enough to put the model at time 0, then off again,
            // so both models rest on their first frame.
            model->SetAnimationPlayback(true);
            gIOruDisplayMgr->SetAnimationTime(model, 0.0f);
            model->SetAnimationPlayback(false);
        }
    }
    if (mStartsDisabled) {
        HandleDeactivate();
    }
    BuildCollisionShapes();
    SetHitPointsFromCategory();
    if (mHasOperatingSound) {
        // The list was emptied above, so the operating sound is queued once. It holds a pointer to
        // the member, which therefore has to stay in place.
        mPendingSounds.Add(&mOperatingSound);
    }
    if (mStartsAnimating) {
        SetAnimating(true, true);
    }
    MarkTransformDirty();
    if (!mStartsDisabled) {
        // Back in the world it was set up in, and stepped again.
        SetRoom(mHomeRoom);
        mEyeRoom = mHomeRoom;
        mRemoved = 0;
        // Comes last because it searches the room set just above and may deactivate the object
        // again.
        FindLevel();
    }
}

// Each pointer is tested because the destructor also gets here for an object whose set-up was
// refused before it had a node.
void SimDynamic::DetachModelEffects() {
    if (mSceneNode) {
        gIOruEffectsMgr->UnregisterOwnerTree(mSceneNode);
    }
    if (mIntactModel) {
        gIOruEffectsMgr->ReleaseTreeInstances(mIntactModel, HomeRenderRoom());
    }
    if (mDestroyedModel) {
        gIOruEffectsMgr->UnregisterOwnerTree(mDestroyedModel);
        gIOruEffectsMgr->ReleaseTreeInstances(mDestroyedModel, HomeRenderRoom());
    }
}

KvRenderRoom* SimDynamic::CurrentRenderRoom() const {
    return mRoom ? mRoom->mRenderRoom : nullptr;
}

KvRenderRoom* SimDynamic::HomeRenderRoom() const {
    return mHomeRenderRoom;
}

// Takes the three messages registered below and leaves any other id to the base class.
void SimDynamic::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_DynamicState:
        HandleStateMessage(message);
        break;
    case kMsgID_PlayAnimationFile:
        HandlePlayAnimationMessage(message);
        break;
    case kMsgID_DestroyObject:
        HandleDestroyMessage(message);
        break;
    default:
        OruSimController::ProcessMessage(message);
        break;
    }
}

void SimDynamic::HandleStateMessage(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvUChar}, "SimDynamic::ProcessMessage") ||
        !IsStateSenderAllowed(*message) || !mCurrentState) {
        return;
    }
    // A refused update leaves both states as they were.
    const std::unique_ptr<SimDynamicState> kept(CreateState());
    // With previous A, current B and an update to C, the states become B and C. If the update is
    // refused, the copy puts A back, which leaves A and B.
    kept->CopyFrom(*mPreviousState);
    mPreviousState->CopyFrom(*mCurrentState);
    if (!mCurrentState->ApplyUpdate(*message, 1)) {
        mPreviousState->CopyFrom(*kept);
        KvLog("KvGameObjectMgr::OnStateUpdate: damaged state update for game object id ", GetId());
    }
}

void SimDynamic::HandlePlayAnimationMessage(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvStr}, "SimDynamic::ProcessMessage") ||
        !DynamicFromServer(message) || !mSceneNode) {
        return;
    }
    // The name goes to the data sources; a script never names a path.
    const char* name = message->GetParam(1)->GetStr();
    if (!OruIsBareFileName(name)) {
        // The name may be null, so the log prints an empty text in its place.
        KvLog("SimDynamic: refused the animation file name [", name ? name : "",
              "], it is not a bare file name");
        return;
    }
    PlayAnimationFile(KvString(name));
}

void SimDynamic::HandleDestroyMessage(KvGameMessage* message) {
    // An object already destroyed ignores the order, so a repeated message does nothing.
    if (!KvHasParams(message, {kClassId_KvLong}, "SimDynamic::ProcessMessage") ||
        !DynamicFromServer(message) || IsDestroyed() || !mSceneNode) {
        return;
    }
    const OruConstants* constants = GetOruConstants();
    const KvVector3 axis =
        constants ? KvVector3(constants->mSecondAxis[0], constants->mSecondAxis[1], constants->mSecondAxis[2])
                  : KvVector3(1.0f, 0.0f, 0.0f);
    const KvVector3 position = GetWorldPosition();
    // Flags of 0 mean that none of the hit bits is set, neither bullet nor blast. The same axis
    // serves as both directions, falling back to (1, 0, 0) without constants.
    Destroy(0, position, axis, axis);
}

// All three ids lead to ProcessMessage, so a new message needs an entry here, one in
// UnregisterHandlers and a case in the switch.
void SimDynamic::RegisterHandlers() {
    OruSimController::RegisterHandlers();
    RegisterObjectHandler<SimDynamic>(kMsgID_DynamicState, this, &SimDynamic::ProcessMessage);
    RegisterObjectHandler<SimDynamic>(kMsgID_PlayAnimationFile, this, &SimDynamic::ProcessMessage);
    RegisterObjectHandler<SimDynamic>(kMsgID_DestroyObject, this, &SimDynamic::ProcessMessage);
}

// Undoes RegisterHandlers in the opposite order of layers: this class's handlers go first, then
// the base's.
void SimDynamic::UnregisterHandlers() {
    UnregisterObjectHandler(kMsgID_DynamicState);
    UnregisterObjectHandler(kMsgID_PlayAnimationFile);
    UnregisterObjectHandler(kMsgID_DestroyObject);
    OruSimController::UnregisterHandlers();
}
