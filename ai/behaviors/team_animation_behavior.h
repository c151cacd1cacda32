#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

// The whole fire team plays one motion: each soldier starts it and holds still, and the team goes
// on once its point man's motion has ended.
class TeamAnimationBehavior final : public AIBehaviorOf<130, 46, 0> {
public:
    // "150_tue_gre_thr_ovr".
    static constexpr int32_t kDefaultMotion = 378;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    // A name the motion table does not hold leaves the motion as it was.
    void SetMotionByName(const KvString& name);

    int32_t mMotion = kDefaultMotion;
    uint8_t mStarted = 0;
};
