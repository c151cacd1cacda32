#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"

// The first two steps of the open fight only: run for cover, then watch from it.
class TeamSuppressBehavior final : public AIBehaviorOf<160, 50, 0> {
public:
    static constexpr size_t kRecordSize = 4;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    int32_t mState = 0;
};
