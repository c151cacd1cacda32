#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"

// Moves a whole fire team to one point: in formation behind a point man who walks there, or by
// bounding overwatch, the point man probing forward while the others cover and then moving up.
// The move is laid out again whenever the team's orders, contact or make-up change under it, and
// a soldier steered by a player always leads. On arrival the team may place a charge there, and
// tells its side that it has arrived.
class TeamLocationBehavior final : public AIBehaviorOf<117, 30, 0> {
public:
    // Fields after the base.
    static constexpr size_t kRecordSize = 12 + 1 + 1 + 4 + 4 + 4 + 1 + 1 + 1;
    static constexpr float kArrivedSquared = 25.0f;
    static constexpr float kFormationReachSquared = 100.0f;
    static constexpr float kAnywhereSquared = 998001.0f;
    static constexpr float kProbeRange = 20.0f;
    static constexpr float kChargeReach = 5.0f;
    static constexpr float kFarFromDestination = 5.0f;
    static constexpr int32_t kVoiceArrived = 2;
    static constexpr int32_t kReportArrived = 21;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    // False once the player steering the team has walked well away from where it is going.
    bool CanContinue(AIFireTeam* team) override;

    KvVector3 mTarget;
    bool mStarted = false;
    bool mBoundDone = false;
    int32_t mSavedMovementOrder = 0;
    int32_t mSavedEngagementMode = 0;
    int32_t mSavedContactLevel = 0;
    bool mReportArrival = false;
    bool mPairMode = false;
    bool mBounding = false;

private:
    void Arrive(AIFireTeam* team, uint8_t* done, AIBehavior** push);
    bool LayOutMove(AIFireTeam* team, AISoldier* player);
    void FollowPointMan(AIFireTeam* team);
    void CoverAfterBound(AIFireTeam* team);
    void MoveToBoundingPositions(AIFireTeam* team);
    bool HasTeamArrived(AIFireTeam* team) const;
    bool IsPointManNear(AIFireTeam* team) const;
    void ApplyMoveModes(AISoldier* player, AIFireTeam* team);
    void SendArrivalMessage(AIFireTeam* team) const;
};
