#pragma once

#include <cstdint>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

struct KvMatrix33;
class KvSimLevel;

// What a motion controller reads and writes of the human it animates. It sits below the
// simulated human's own interface, which extends it, because the animation code stands lower
// than the simulation. Every answer has a safe default so a controller may run ownerless.
class IHumanMotionOwner {
public:
    // The six model attachments, in the order the actor description lists them.
    enum AttachmentName : int32_t {
        kAttachHead,
        kAttachNeck,
        kAttachLeftThigh,
        kAttachRightThigh,
        kAttachSpineLow,
        kAttachSpineMid,
        kAttachmentNameCount
    };
    // What the current inventory slot holds, as the motions tell items apart.
    enum HeldItemKind : int32_t { kHeldNothing, kHeldFirearm, kHeldThrownItem, kHeldHandItem, kHeldOther };

    virtual void SetAttachmentName(int32_t which, const KvString& name) {
        (void)which;
        (void)name;
    }
    // The breath puff at the top of a breath, shown only by the living in a cold room.
    virtual bool IsInColdRoom() const { return false; }
    virtual void EmitBreathEffect() {}

    // Who the human is and where it looks, in world space.
    virtual int32_t GetControllerId() const { return -1; }
    virtual KvVector3 GetFacingDirection() { return {}; }
    virtual KvVector3 GetAimDirection() { return {1.0f, 0.0f, 0.0f}; }
    virtual KvQuaternion GetBodyOrientation() { return {}; }
    // The body heading takes the view heading (a throw is released where the human looks).
    virtual void TakeViewHeading() {}
    // World position of a human bone id; the origin for none.
    virtual KvVector3 GetBonePosition(int32_t bone) {
        (void)bone;
        return {};
    }
    virtual KvVector3 GetPosition() { return {}; }
    // The level the human stands on; none before it is placed.
    virtual KvSimLevel* GetCurrentLevel() { return nullptr; }
    virtual bool IsDead() const { return false; }
    // Whether the ceiling above leaves the human room to stand up.
    virtual bool HasRoomToStand() { return true; }
    // Whether the human's wounds include a bone of the group.
    virtual bool IsHeadWounded() const { return false; }
    virtual bool IsLeftArmWounded() const { return false; }
    virtual bool IsRightArmWounded() const { return false; }
    virtual bool IsLeftLegWounded() const { return false; }
    virtual bool IsRightLegWounded() const { return false; }
    // 0 none, 1 a blast from the front, 2 from behind: the last blast that struck the human.
    virtual int32_t GetBlastDirection() const { return 0; }
    // A flash-bang's stun: the fraction is 1 as it starts and falls to 0 at its end.
    virtual bool IsStunned() const { return false; }
    virtual float GetStunFraction() const { return 0.0f; }
    // What missions and the AI ask the body to play, as motion-table indices (0 none); the
    // one-shot request is withdrawn with 0 once it has played.
    virtual int32_t GetOneShotMotion() const { return 0; }
    virtual int32_t SetOneShotMotion(int32_t motion) { return motion; }
    virtual int32_t GetLoopingMotion() const { return 0; }
    virtual bool IsSurrendering() const { return false; }

    // The walk family and what is in hand. The motion type is the held firearm's, -1 without.
    virtual bool IsMotionStyle1() const { return false; }
    virtual bool IsMotionStyle2() const { return false; }
    virtual bool IsMotionStyle3() const { return false; }
    virtual bool IsMotionStyle4() const { return false; }
    virtual bool IsMotionStyle5() const { return false; }
    virtual int32_t GetHeldItemMotionType() { return -1; }
    // 255 for none.
    virtual uint8_t GetCurrentSlot() const { return 0xFF; }
    virtual int32_t GetHeldItemKind() { return kHeldNothing; }
    // The item type of a held hand-held item; 0 for anything else.
    virtual int32_t GetHandItemType() { return 0; }
    virtual int32_t GetItemCount(uint8_t slot) {
        (void)slot;
        return 0;
    }
    // One use of the slot's item: its count drops by one, never below 0. A throw also counts
    // towards the human's thrown items and its last-throw time.
    virtual void UseItem(uint8_t slot, bool thrown) {
        (void)slot;
        (void)thrown;
    }
    // Where a thrown item of the slot leaves the hand, in world space.
    virtual KvVector3 GetLaunchPoint(uint8_t slot) {
        (void)slot;
        return {};
    }

    // Seated in a vehicle, and in a driving seat (both seat flags); motions start without a
    // blend (snap).
    virtual bool IsInVehicle() const { return false; }
    virtual bool IsInDrivingSeat() const { return false; }
    virtual bool IsMotionSnapSet() const { return false; }
    // The owner asks to turn in place: 1 left, 2 right, 0 not.
    virtual int32_t GetTurnInPlaceRequest() const { return 0; }
    // The posture (0 to 3) and the peek (0 none, 1 left, 2 right) of the human's state
    // snapshot; a copy of the human elsewhere takes them from another machine. -1 for none.
    virtual void SetReplicatedPosture(int32_t posture) { (void)posture; }
    virtual int32_t GetReplicatedPosture() const { return -1; }
    virtual void SetReplicatedPeek(int32_t peek) { (void)peek; }
    virtual int32_t GetReplicatedPeek() const { return -1; }
    // The movement word the human's next step hands the motions.
    virtual uint16_t GetMovementWord() const { return 0; }
    virtual void SetMovementWord(uint16_t word) { (void)word; }

    // Falling, and the landing that ends a fall (cleared once the landing is over).
    virtual bool IsFalling() const { return false; }
    virtual bool HasLanded() const { return false; }
    virtual void ClearLanded() {}
    virtual bool IsClimbingLedge() const { return false; }
    // The gun the human mans: its model's place and turn in the world (a scene node's world
    // rotation, M x p for a model point), and its named points in the model's frame; false
    // without a gun or without the point.
    virtual bool IsManningGun() const { return false; }
    virtual bool GetMannedGunFrame(KvVector3& position, KvMatrix33& rotation) {
        (void)position;
        (void)rotation;
        return false;
    }
    virtual bool GetMannedGunPoint(const KvString& name, KvVector3& point) {
        (void)name;
        (void)point;
        return false;
    }
    // A named point of the held item's model, in the model's frame; false without a model.
    virtual bool GetHeldItemPoint(const KvString& name, KvVector3& point) {
        (void)name;
        (void)point;
        return false;
    }
    // The held item's model is hidden while it is put away for an action or a gun.
    virtual void SetItemHolstered(bool holstered) { (void)holstered; }
    // The held firearm: a grip for the left hand, and how many magazines still hold rounds.
    virtual bool HasForwardGrip() { return false; }
    virtual int32_t CountLoadedMagazines() { return 0; }
    // The reload asked for apart from the action byte's bit.
    virtual bool IsReloadRequested() const { return false; }
    virtual void ClearReloadRequest() {}
    virtual void PlayReloadSound() {}
    // The requests to take up the item of slot 0 to 3, and the take-up itself.
    virtual bool IsSlotRequested(int32_t slot) const {
        (void)slot;
        return false;
    }
    virtual void WithdrawSlotRequest(int32_t slot) { (void)slot; }
    virtual bool HasItem(uint8_t slot) {
        (void)slot;
        return false;
    }
    virtual void SelectItem(int8_t slot) { (void)slot; }
    // What a slot holds, as the held item is told apart: its kind, a firearm's motion type (-1
    // for anything else) and a hand-held item's type (0 for anything else).
    virtual void GetSlotItem(int32_t slot, int32_t& kind, int32_t& motionType, int32_t& handType) {
        (void)slot;
        kind = kHeldNothing;
        motionType = -1;
        handType = 0;
    }
    // A shot cycle of the held weapon runs; its zoomed view is up.
    virtual bool IsFiring() const { return false; }
    virtual bool IsAiming() const { return false; }
    // 3 takes the high pose of the alternative set.
    virtual int32_t GetActorAttribute() const { return 0; }
    // The two groups of wounds that keep a hand off a two-handed walk.
    virtual bool IsHandBusy(int32_t which) const {
        (void)which;
        return false;
    }
    // Whether the weapon may be tested for obstruction now, and the test.
    virtual bool MayTestObstruction() { return false; }
    virtual bool IsWeaponObstructed() { return false; }
    // The used door or object is to operate.
    virtual void RequestUseTarget() {}
    // A climb is over: the climbing byte clears and the movement goes back to walking.
    virtual void EndClimbing() {}
    // This machine decides for the human, so it asks the server for what it makes.
    virtual bool IsMotionAuthority() const { return false; }
    // The HUD shows this human's progress bars.
    virtual bool IsProgressShown() const { return false; }

protected:
    ~IHumanMotionOwner() = default;
};
