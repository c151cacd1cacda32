#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"

class SimGun;

// A fire team stops and watches: every able soldier covers an arc about a point 20 m out from
// the point man along the facing, or along a mounted gun standing at the centre, which the first
// of them takes. It lasts for its duration (none at zero) and is handed out again whenever every
// soldier's cover has ended. Returning to its centre, a team that wandered off walks back first.
class TeamCoverBehavior final : public AIBehaviorOf<124, 34, 0> {
public:
    static constexpr float kDefaultArc = 0.261799388f;
    // Fields after the base.
    static constexpr size_t kRecordSize = 12 + 1 + 12 + 4 + 4 + 4 + 1 + 1;
    static constexpr float kLookDistance = 20.0f;
    static constexpr float kStrayedSquared = 36.0f;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    bool CanContinue(AIFireTeam* team) override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    // The first gun beside the centre, facing away from it, that nobody mans; null without one.
    SimGun* FindGunToMan(AIFireTeam* team) const;

    KvVector3 mCentre;
    KvVector3 mFacing;
    float mArc = kDefaultArc;
    // Zero (to a millionth) means no limit.
    float mDuration = 0.0f;
    float mStartTime = 0.0f;
    uint8_t mStarted = 0;
    uint8_t mReturnToCentre = 0;
    uint8_t mHoldDirection = 0;

private:
    bool HasDuration() const;
    void HandOut(AIFireTeam* team);
};
