#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

// A vehicle's order to destroy a named object with its gun: the turret is laid on a ballistic
// aim point, held there for the long vehicle aim time and a little more, and fired when it is on
// the target, again and again until the target is destroyed.
class VehicleDestroyTargetBehavior final : public AIBehaviorOf<171, 13, 2> {
public:
    enum State : int32_t { kLay = 0, kAiming = 1, kFiring = 2 };
    // Fields after the base, with an empty name.
    static constexpr size_t kMinRecordSize = 4 + 4 + 4 + 4 + 12 + 12 + 4 + 4 + 4;
    // Where a step without a target name aims.
    static constexpr float kDefaultTarget[3] = {-192.0f, -117.0f, 36.0f};

    VehicleDestroyTargetBehavior();
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) override;

    int32_t mTargetId = 0;
    float mStateTime = FLT_MAX;
    int32_t mState = kLay;
    KvVector3 mAimPoint;
    KvVector3 mTargetPos;
    KvString mTargetName;
    // Kept in the record for its layout; nothing aims by it.
    float mAimError = 0.0f;
    int32_t mReserved1 = 0;
    // The aiming time before the next shot beyond the game's vehicle aim time.
    float mFireDelay = 0.0f;
    int32_t mReserved2 = 0;
};
