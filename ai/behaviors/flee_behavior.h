#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

// Takes a soldier out of the fight for good: weapons off, one surrender announcement to the
// mission script, the item of slot 3, the surrender motions and the calls, until the stack is
// cleared from outside. The soldier and fire-team AIs read its priority 6 as a soldier who gave up.
class FleeBehavior final : public AIBehaviorOf<132, 25, 6> {
public:
    // 0 not announced yet; any other value but 3 surrenders without the announcement; 3 surrendered.
    static constexpr int32_t kStateUnannounced = 0;
    static constexpr int32_t kStateSilent = 2;
    static constexpr int32_t kStateSurrendered = 3;
    static constexpr int8_t kSurrenderSlot = 3;
    static constexpr int32_t kLineSurrender = 26;

    FleeBehavior() = default;
    FleeBehavior(int32_t state, uint8_t flag) : mState(state), mFlag(flag) {}

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;

    int32_t mState = kStateUnannounced;
    // The creator's lock flag, kept with the behaviour only.
    uint8_t mFlag = 0;
    // Written and read back as they stand.
    int32_t mReserved[3] = {};
};
