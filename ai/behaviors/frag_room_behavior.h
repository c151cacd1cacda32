#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

class KvSimPortal;
class SimDoor;

// One soldier throws a grenade through a doorway into the room behind it: he waits at a stacking
// point beside the frame (when his team is big enough to stack), readies the grenade at the door,
// waits for a closed door to open, throws, and backs off facing the doorway before he takes his
// weapon up again. The two kinds differ only in what they throw and a few details.
class AIRoomThrowBehavior : public AIBehavior {
public:
    enum State : int32_t {
        kSetUp = 0,
        kApproach = 1,
        kThrow = 2,
        kHoldThrow = 3,
        kAfterThrow = 4,
        kNotReady = 5,
        kEnd = 6,
    };
    static constexpr float kHoldTime = 0.25f;
    static constexpr float kNotReadyWait = 0.5f;
    static constexpr float kWeaponBackAt = 2.0f;
    static constexpr float kAtDoorSquared = 16.0f;
    static constexpr float kStackOffDoor = 1.5f;
    static constexpr float kStackOffOpening = 1.4f;
    static constexpr int32_t kMinStackers = 3;
    static constexpr int32_t kVoiceThrowing = 18;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;

    void SetPortal(KvSimPortal* portal);
    // The throw has gone: the soldier waits the after-throw time and ends.
    void SkipToAfterThrow();
    // Throwing or just thrown: the others keep out of the throw's way.
    bool IsThrowing() const { return mState == kHoldThrow || mState == kAfterThrow; }

    SimDoor* mDoor = nullptr;
    int32_t mState = kSetUp;
    KvVector3 mThrowFrom;
    KvVector3 mThrowAhead;
    KvVector3 mDoorCentre;
    KvVector3 mTarget;
    KvVector3 mStackPoint;
    KvVector3 mDoorFront;
    uint8_t mMoveToFront = 1;
    int32_t mDoorId = -1;
    float mTimer = 0.0f;
    KvSimPortal* mPortal = nullptr;
    KvString mPortalName;
    // Cleared by a load whose stream does not carry the door front: it is worked out again
    // from the portal before the extra approach uses it.
    bool mDoorFrontKnown = true;

protected:
    // The item the soldier throws, the after-throw wait, and whether the door front is streamed.
    AIRoomThrowBehavior(int32_t item, float afterThrow, bool streamsDoorFront);

private:
    bool IsFrag() const;
    void StepSetUp(AISoldier* soldier, AISoldier* reference);
    void StepApproach(AISoldier* soldier, AISoldier* reference, uint8_t* done);
    void StepThrow(AISoldier* soldier);
    void StepAfterThrow(AISoldier* soldier, float dt);
    // The door front, and with `stack` the stacking point, from the portal, the door (when there
    // is one) and where the reference soldier or the thrower stands.
    void PlaceBesideFrame(AISoldier* soldier, AISoldier* reference, bool stack);

    int32_t mItem;
    float mAfterThrow;
    bool mStreamsDoorFront;
};

class FragRoomBehavior final : public AIRoomThrowBehavior {
public:
    static constexpr uint16_t kClassId = 147;
    static constexpr int32_t kType = 22;
    static constexpr float kAfterThrowTime = 4.0f;
    // Fields after the base, with an empty portal name.
    static constexpr size_t kMinRecordSize = 4 + 12 + 12 + 4 + 4 + 4 + 12 + 12 + 12;

    FragRoomBehavior();
    uint16_t GetClassId() const override { return kClassId; }
    void Notify() override { NotifyChildren(); }
};

class FlashbangRoomBehavior final : public AIRoomThrowBehavior {
public:
    static constexpr uint16_t kClassId = 148;
    static constexpr int32_t kType = 23;
    static constexpr float kAfterThrowTime = 3.5f;
    static constexpr size_t kMinRecordSize = FragRoomBehavior::kMinRecordSize + 12;

    FlashbangRoomBehavior();
    uint16_t GetClassId() const override { return kClassId; }
    void Notify() override { NotifyChildren(); }
};
