#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/maths/vector.h"

// Put on top of whatever the fire team does when it makes contact: it chooses how the team fights
// from what it was doing and where the point man and the enemy stand, and runs that choice until
// it ends or the enemy has been gone for 20 s. Not saved beyond the base: a loaded one chooses
// again.
class TeamEngagementBehavior final : public AIBehaviorOf<121, 31, 2> {
public:
    static constexpr float kQuietTime = 20.0f;

    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    bool IsDefendingZone() const;
    bool IsDefendingVehicle() const;
    // Lets a defended vehicle drive on again.
    void ReleaseVehicle();

    bool mStarted = false;

private:
    void Choose(AIFireTeam* team);
    void FinishEngagement(AIFireTeam* team);
};

// The fire team goes to look at a place it learnt of, a soldier throwing a grenade there first
// when asked; it ends on arrival or as soon as the team makes contact.
class TeamInvestigationBehavior final : public AIBehaviorOf<122, 32, 4> {
public:
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    KvVector3 mTarget;
    bool mStarted = false;
    // Cleared once thrown or found impossible.
    bool mThrowGrenade = false;
    // Set by the creator: the team went whatever the age and distance of the news. Not saved.
    bool mForced = false;
    // Cleared when the team sends it on to a nearer place; the move is laid out again.
    bool mArrived = false;
};
