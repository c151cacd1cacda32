#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"

// A fire team's fight in the open: everyone runs for cover from his enemy, watches from there,
// and once nobody is still running the team goes forward by pairs, one soldier probing toward
// his enemy while the next covers and suppresses the same point. It lives as long as whatever
// holds it.
class OpenFightBehavior final : public AIBehaviorOf<157, 44, 0> {
public:
    enum State : int32_t { kStart = 0, kTakingCover = 1, kUnderFire = 2, kAdvancing = 3 };
    // Fields after the base: state, next pass time, start position.
    static constexpr size_t kRecordSize = 4 + 4 + 12;
    // Beyond this squared distance from the start a soldier stops pressing on past his enemy.
    static constexpr float kPressOnSquared = 900.0f;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    int32_t mState = kStart;
    float mNextTime = 0.0f;
    KvVector3 mStartPos;

private:
    void Advance(AIFireTeam* team, float now);
};
