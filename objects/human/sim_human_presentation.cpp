/*
 * Brings what is seen of a soldier into line with his simulated state: model, skin, kit, held
 * item, light and shadow, and the breath at his head. Bone frames come from the motion relative to
 * the soldier. Nodes below the model node take them unchanged, while points handed to the effects
 * manager are first turned and moved into the world. A view through the soldier's own eyes leaves
 * out his shadow and his breath.
 */
#include <cfloat>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "data/files/kit_item.h"
#include "foundation/maths/quaternion.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "objects/human/sim_human.h"
#include "render/objects/geometry_object.h"
#include "simulation/camera/sim_camera.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"
#include "world/primitives/floor_triangle.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr int32_t kPresentRightHand = 10;
constexpr int32_t kPresentLeftFoot = 20;
constexpr int32_t kPresentRightFoot = 16;
// Intervals in seconds of game time. The first two say how often a light sample is forced for a
// seen and an unseen soldier, the third when the light is asked for again at the latest.
constexpr float kPresentSeenInterval = 0.1f;
constexpr float kPresentUnseenInterval = 1.0f;
constexpr float kPresentRefreshInterval = 1.0f;
constexpr int32_t kPresentLightMode = 2;
constexpr int32_t kPresentShadowOption = 1;
constexpr int32_t kPresentHead = 7;
constexpr int32_t kPresentBreathEffect = 49;
// The bones the kit follows, by attachment slot: head, neck, left and right thigh, spine low and
// middle.
constexpr int32_t kPresentAttachBones[SimHuman::kAttachSlotCount] = {7, 5, 18, 14, 2, 3};
// Where a thrown item sits in the hand that holds it.
const KvVector3 kPresentThrownGrip(-0.06f, 0.12f, 0.02f);

// Without a clock the time stays at 0, so no interval runs out by itself.
float PresentNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// Both conditions are needed: a camera in mode 0 may follow someone else, and a camera following
// this soldier may be in another mode. No camera counts as a view from outside.
bool PresentThroughOwnEyes(const SimHuman* human) {
    const SimCamera* camera = gIOruSimulationMgr->GetSimCamera();
    return camera && camera->GetMode() == 0 && camera->GetFollowed() == human;
}

} // namespace

// Whether the soldier is visible is read once, at the start, and holds for the whole call. A
// hidden one still gets his transforms, kit and light queries, but no skin update and no shadow.
void SimHuman::PrepareToDraw() {
    const bool visible = mModelNode && !mModelNode->IsHidden();
    const bool firstPerson = PresentThroughOwnEyes(this);
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    const bool dedicated = gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
    const bool shadow = !firstPerson && !dedicated && options &&
                        options->mHumanShadowDetail == kPresentShadowOption && visible && !IsDead();
    if (visible && mRefreshCharacter) {
        mRefreshCharacter = 0;
    }
    if (visible) {
        ShowCharacterModel();
    }
    // The skin follows the pose of the frame before it is drawn.
    if (IMotionManager* character = mMotion ? mMotion->GetCharacter() : nullptr; visible && mShownCharacter) {
        // The geometry is marked dirty right after its skin has moved, so the mark belongs to this
        // frame's pose.
        character->UpdateSkin();
        mShownCharacter->mGeometryDirty = 1;
    }
    const KvQuaternion orientation = GetWorldOrientation();
    // Takes a bone into the world: its offset is turned by the soldier's orientation and added to
    // his position. An unturned soldier at x 5 with a foot at 0.1 ahead gets 5.1.
    auto boneFrame = [&](int32_t bone, KvVector3& position, KvQuaternion& rotation) {
        KvVector3 local;
        KvQuaternion localRotation;
        if (mMotion) {
            mMotion->GetBoneFrame(bone, local, localRotation);
        }
        KvVector3 turned;
        orientation.RotateVector(turned, local);
        position = GetWorldPosition() + turned;
        rotation = orientation;
        rotation.MultiplyInPlace(localRotation);
    };
    KitItem* item = mInventory.GetSlotCount() > 0
                        ? mInventory.GetItem(static_cast<int8_t>(mState.mSelectedSlot))
                        : nullptr;
    // The model node stands where the soldier stands; what hangs below it is placed in his frame.
    if (mModelNode) {
        mModelNode->SetLocalTransform(GetWorldPosition(), orientation, 1.0f);
    }
    // Slot i follows bone i of kPresentAttachBones, so the two must keep the same order. An
    // unloaded slot keeps its old transform and is only hidden.
    for (int32_t i = 0; i < kAttachSlotCount; ++i) {
        IKvNode* node = mAttachSlots[i].mNode;
        if (!node) {
            continue;
        }
        if (mAttachSlots[i].mLoaded && mMotion) {
            KvVector3 at;
            KvQuaternion turn;
            mMotion->GetBoneFrame(kPresentAttachBones[i], at, turn);
            node->SetLocalTransform(at, turn, 1.0f);
        }
        node->SetHidden(mAttachSlots[i].mLoaded == 0);
    }
    // Called with null as well when nothing is selected, and before mItemNode is tested below.
    ShowHeldItemModel(item);
    if (item && mItemNode) {
        KvVector3 hand;
        KvQuaternion grip;
        if (mMotion) {
            mMotion->GetBoneFrame(kPresentRightHand, hand, grip);
        }
        KvVector3 helper;
        KvQuaternion helperRotation;
        // Only the presence of the helper point matters here, not its position. The shift is the
        // fixed grip, turned with the hand so that the item stays in the palm as the wrist moves.
        if (item->GetClassId() == kClassId_KitThrownItem &&
            mItemNode->FindHelperPoint(KvString("RightHandPoint"), helper, helperRotation)) {
            KvVector3 shift;
            grip.RotateVector(shift, kPresentThrownGrip);
            hand = hand + shift;
        }
        mItemNode->SetLocalTransform(hand, grip, 1.0f);
        mItemNode->SetHidden(mHideHeldItem != 0);
    }

    const float now = PresentNow();
    // The light is measured at the middle of the body, half the cylinder's height above the feet.
    const KvVector3 point = GetWorldPosition() + KvVector3(0.0f, 0.0f, mCylinder3DHeight * 0.5f);
    bool forced = false;
    if (now - mLightSampleTime >= (visible ? kPresentSeenInterval : kPresentUnseenInterval)) {
        mLightSampleTime = now;
        forced = true;
    }
    const bool firing = (mState.mItemFlags & kActionTrigger) != 0;
    // Compared with the previous state, so letting go of the trigger counts as a change just as
    // pulling it does.
    const bool firingChanged = firing != ((mPrevState.mItemFlags & kActionTrigger) != 0);
    // A seen soldier asks on every call, but with the forced flag at most every 0.1 s. An unseen
    // one asks once a second, or at once when his firing changes; such an extra query is not
    // forced and leaves mLightSampleTime alone.
    if (visible || forced || firingChanged || now - mLightRefreshTime >= kPresentRefreshInterval) {
        mLightRefreshTime = now;
        mVisibilityFactor =
            gIOruEffectsMgr->GatherHumanLights(mModelNode, mItemNode, visible, firing, GetRoomId(), point,
                                               kPresentLightMode, forced, &mLightQueryFlag);
    }

    if (shadow) {
        KvVector3 left;
        KvVector3 right;
        KvQuaternion unused;
        boneFrame(kPresentLeftFoot, left, unused);
        boneFrame(kPresentRightFoot, right, unused);
        // Position and straight up are the fallback. They are replaced only together, when the
        // floor has both a height here and a plane, so that the shadow never gets the tilt of one
        // surface and the height of another.
        KvVector3 under = GetWorldPosition();
        KvVector3 up(0.0f, 0.0f, 1.0f);
        // The shadow lies on the floor last walked on, tilted with it.
        if (const auto* floor = static_cast<const KvFloorTriangle*>(mLastLevel)) {
            const float height = floor->HeightAt(under.x, under.y);
            const KvPlane* plane = floor->mSourceFace ? floor->mSourceFace->mPlane : nullptr;
            if (height > -FLT_MAX && plane) {
                under.z = height;
                up = KvVector3(plane->a, plane->b, plane->c);
            }
        }
        gIOruEffectsMgr->QueueSimpleShadow(mModelNode, under, up, left, right);
    }
}

bool SimHuman::IsInColdRoom() const {
    return mRoom && mRoom->mCold != 0;
}

void SimHuman::EmitBreathEffect() {
    if (!mMotion || PresentThroughOwnEyes(this)) {
        return;
    }
    KvVector3 head;
    KvQuaternion headRotation;
    mMotion->GetBoneFrame(kPresentHead, head, headRotation);
    const float size = mMotion->GetBoneSize(kPresentHead);
    // Over the head by its size, a little to the right, turned with the head.
    const KvVector3 offset(0.0f, -0.05f, size + 0.02f);
    KvVector3 turned;
    // The offset belongs to the head's frame, so it is turned by the head first and only then,
    // together with the head's position, by the soldier. A size of 0.1 puts it 0.12 above the
    // head's centre.
    headRotation.RotateVector(turned, offset);
    KvVector3 world;
    GetWorldOrientation().RotateVector(world, head + turned);
    // The breath goes where the soldier aims, even if his head is turned elsewhere.
    gIOruEffectsMgr->SpawnEffect49(GetWorldPosition() + world, GetAimDirection());
}
