#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

class MoveInFormationBehavior;

// A hostage of the mission: unarmed, he stays put while a captor is near, then stands and waits;
// the soldier who then touches him becomes his rescuer, whom he follows until he reaches an
// extraction zone, where he walks to the zone's point. The mission script hears when a rescuer
// takes him over, when he loses his rescuer and when he arrives.
class HostageBehavior final : public AIBehaviorOf<133, 26, 0> {
public:
    // 0 set-up, 1 guarded, 2 free and waiting, 3 following, 4 walking to the extraction point.
    static constexpr int32_t kStateSetUp = 0;
    static constexpr int32_t kStateGuarded = 1;
    static constexpr int32_t kStateWaiting = 2;
    static constexpr int32_t kStateFollowing = 3;
    static constexpr int32_t kStateExtracting = 4;
    // Captors nearer than this (horizontally, squared) keep him guarded.
    static constexpr float kCaptorRangeSquared = 100.0f;
    static constexpr int32_t kPosingMotionKind = 16;
    static constexpr int32_t kGuardedIdleMotion = 456;
    static constexpr uint32_t kFollowerSlot = 3;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;
    // The soldier AI's contact check: `toucher` touched the hostage `prisoner`.
    void OnContact(AISoldier* prisoner, AISoldier* toucher);
    // Any living enemy human near the soldier; `posing` is set when a near one plays a looping
    // motion.
    static bool IsCaptorNear(AISoldier* soldier, bool& posing);
    // The soldier of the last touch, found again by his human's object id; null once he is
    // dead, withdrawn or gone.
    AISoldier* GetToucher() const;

    int32_t mState = kStateSetUp;
    // Object id of the rescuer's human.
    int32_t mRescuerId = -1;
    // Object id of the human of the last soldier who touched him, until an update takes it up.
    // Not streamed.
    int32_t mToucherId = -1;
};

// What the hostage and the captive share: the soldier of a human's object id while he is in
// play, the follow behaviour of their sub-stack, and starting and steering that follow.
AISoldier* AIPrisonerSoldierOf(int32_t humanId);
MoveInFormationBehavior* AIPrisonerFollow(const AIBehaviorStack* children);
void AIPrisonerStartFollowing(AIBehaviorStack* children, int32_t leaderId);
// Makes `toucher` lead when he is not the leader yet, turning the prisoner toward him (only when
// the prisoner stands, if `standingTurn`); returns the leader now (null without one) and asks the
// prisoner for the leader's posture a moment later.
AISoldier* AIPrisonerTakeLeader(AISoldier* prisoner, MoveInFormationBehavior* follow, AISoldier* toucher,
                                int32_t& rescuerId, bool standingTurn);
// The touch of a soldier that a person steers, while the follow is led by someone else.
bool AIPrisonerIsNewLeader(const AIBehaviorStack* children, const AISoldier* toucher);
