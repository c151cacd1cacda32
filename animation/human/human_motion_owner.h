#pragma once

#include <cstdint>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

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
    virtual bool IsDead() const { return false; }
    virtual bool IsLeftLegWounded() const { return false; }
    virtual bool IsRightLegWounded() const { return false; }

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

    // Seated in a driving seat (both seat flags); motions start without a blend (snap).
    virtual bool IsInDrivingSeat() const { return false; }
    virtual bool IsMotionSnapSet() const { return false; }
    // The owner asks to turn in place: 1 left, 2 right, 0 not.
    virtual int32_t GetTurnInPlaceRequest() const { return 0; }
    // The posture the human's state snapshot replicates.
    virtual void SetReplicatedPosture(int32_t posture) { (void)posture; }
    // A climb is over: the climbing byte clears and the movement goes back to walking.
    virtual void EndClimbing() {}
    // This machine decides for the human, so it asks the server for what it makes.
    virtual bool IsMotionAuthority() const { return false; }
    // The HUD shows this human's progress bars.
    virtual bool IsProgressShown() const { return false; }

protected:
    ~IHumanMotionOwner() = default;
};
