#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

class KvCoverPoint;

// One soldier runs to the nearest cover point that hides him from a threat, holds it crouched or
// standing as the point allows and faces the threat; without cover he crouches where he stands.
// He keeps the point when the run ends: whatever comes next releases it.
class RunForCoverBehavior final : public AIBehaviorOf<113, 10, 3> {
public:
    static constexpr float kSearchRadius = 50.0f;
    // Fields after the base: moving, threat, its level byte, cover, its level byte, two flags.
    static constexpr size_t kRecordSize = 1 + 12 + 1 + 12 + 1 + 1 + 1;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;

    // The cover to run to: a point of size moves away from the threat by that size, so he
    // stands behind it rather than in it.
    void TakeCover(const KvCoverPoint& cover, KvSimLevel* level);
    // Crouched where he stands, facing the threat.
    void HoldHere(AISoldier* soldier) const;

    KvVector3 mThreatPos;
    KvSimLevel* mThreatLevel = nullptr;
    KvVector3 mCoverPos;
    KvSimLevel* mCoverLevel = nullptr;
    bool mHaveCover = false;
    bool mCoverCrouch = false;
    bool mMoving = false;
    float mSearchRadius = kSearchRadius;

private:
    void FaceThreat(AISoldier* soldier) const;
};

// Cover points built against a wall that hides only the lower body ask for a crouch; every other
// kind hides a standing soldier.
bool AICoverCrouches(const KvCoverPoint& cover);
bool AICoverStands(const KvCoverPoint& cover);
