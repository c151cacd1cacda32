#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/maths/vector.h"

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
