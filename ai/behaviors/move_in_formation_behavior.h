#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

class AIObject;

// Keeps one soldier in his place behind a leader, a team-mate or a vehicle: each frame he works
// out his point, walks or hurries to it, and goes round by a walk or a detour when the straight
// way is blocked. Records come from the AI manager's pool.
class MoveInFormationBehavior final : public AIPooledBehaviorOf<MoveInFormationBehavior, 119, 3, 0> {
public:
    static constexpr float kSpacing = 1.65f;
    // Fields after the base.
    static constexpr size_t kRecordSize = 4 + 4;
    // Seconds after a detour round a vehicle during which the walk is neither cut short nor
    // planned again.
    static constexpr float kDetourHold = 10.0f;

    // A record from the AI manager's pool, or from the heap while there is none.
    static MoveInFormationBehavior* Create();

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;
    void Reset() override;
    void SetLeader(AISoldier* leader);
    // The soldier followed, found again by object id; null for a vehicle leader or none.
    AISoldier* FindLeader();
    // The soldier's point, its level and the direction the formation faces; false when there is
    // none yet (fewer trail points than his slot needs).
    bool ComputeFormationPoint(AISoldier* soldier, AIObject* leader, KvVector3& point, KvSimLevel*& level,
                               KvVector3& direction, bool& leaderFast) const;

    // Not owned; found again from the id at every update, so a unit removed since is never
    // followed through a stale pointer.
    AIObject* mLeader = nullptr;
    int32_t mLeaderId = -1;
    float mSpacing = kSpacing;
    float mBlockedTime = 0.0f;
    bool mInFormation = false;
    bool mFollowTrail = false;
    MoveInFormationBehavior* mNextFree = nullptr;
};

// The soldier AI of a human or the vehicle AI of a vehicle by object id, else null.
AIObject* FindAIForController(int32_t objectId);
