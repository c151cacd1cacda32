#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"

// One soldier places a demolition charge at the target while the others watch outward; it ends
// once the charge is placed, or at once when nobody carries one.
class TeamDoActionBehavior final : public AIBehaviorOf<153, 36, 0> {
public:
    static constexpr size_t kRecordSize = 12 + 1 + 4;
    static constexpr int32_t kTypePlaceDemoCharge = 21;
    static constexpr float kActorWatch = 10.0f;
    static constexpr float kOthersWatch = 50.0f;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    bool CanContinue(AIFireTeam* team) override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    KvVector3 mTarget;
    bool mStarted = false;
    // Not owned and not saved: found again from the object id of his human.
    AISoldier* mActor = nullptr;
    int32_t mActorId = -1;

private:
    void LayOut(AIFireTeam* team, uint8_t* done);
};
