#pragma once

#include <cstdint>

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
    virtual void SetAttachmentName(int32_t which, const KvString& name) {
        (void)which;
        (void)name;
    }
    // The breath puff at the top of a breath, shown only by the living in a cold room.
    virtual bool IsDead() const { return false; }
    virtual bool IsInColdRoom() const { return false; }
    virtual void EmitBreathEffect() {}

protected:
    ~IHumanMotionOwner() = default;
};
