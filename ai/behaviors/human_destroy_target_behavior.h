#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

// One soldier's share of a fire team's order to destroy a named object: with his anti-armour
// weapon in hand he aims at it, waits for his aim to settle for longer the farther he is and the
// less skilled, fires, and aims again until the object is destroyed.
class HumanDestroyTargetBehavior final : public AIBehaviorOf<170, 12, 2> {
public:
    enum State : int32_t { kStartAim = 0, kAiming = 1, kFiring = 2 };
    // Fields after the base, with an empty name.
    static constexpr size_t kMinRecordSize = 4 + 4 + 4 + 4 + 12 + 4 + 4;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;
    // The new aim offsets and how long the aim must settle at this distance.
    void ComputeAim(AISoldier* soldier);
    bool ReadyToFire(AISoldier* soldier) const;

    int32_t mTargetId = 0;
    float mAimStartTime = FLT_MAX;
    int32_t mState = kStartAim;
    KvVector3 mTargetPos;
    KvString mTargetName;
    float mAimOffsetX = 0.0f;
    float mAimOffsetY = 0.0f;
    float mAimTime = 0.0f;
};
