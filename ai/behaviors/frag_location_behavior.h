#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

// One soldier throws a grenade, or fires his grenade launcher, at a point: he stands, takes the
// grenade, aims, asks his fire team and throws, then waits for it to land. A blocked throw or
// the team's refusal ends it without a throw, the grenade still in hand.
class FragLocationBehavior final : public AIBehaviorOf<149, 24, 0> {
public:
    enum State : int32_t { kStandUp = 0, kAim = 1, kHoldThrow = 3, kAfterThrow = 4 };
    // Fields after the base: state, target, timer, launcher flag.
    static constexpr size_t kRecordSize = 4 + 12 + 4 + 1;
    static constexpr float kBlockedWithin = 10.0f;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;

    int32_t mState = kStandUp;
    KvVector3 mTarget;
    float mTimer = 0.0f;
    // Found again from the target whenever it is not known; never saved.
    KvSimLevel* mLevel = nullptr;
    uint8_t mUseLauncher = 0;
};

// Where the soldier must look for what he holds (grenade or launcher round) to come down on the
// target.
KvVector3 AIThrowAimPoint(AISoldier* soldier, const KvVector3& target);
// Something stands in the way from the held item toward the point within the distance.
bool AIIsThrowBlocked(AISoldier* soldier, const KvVector3& point, float within);
// The throw lanes toward the point are open for 5 m: straight, and turned either way by two
// thirds of the angle.
bool AICanThrowToward(AISoldier* soldier, const KvVector3& point, float angle);
