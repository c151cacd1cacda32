#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

// One soldier walks to a point, takes his demolition charge and places it there; a team that runs
// by itself then calls it out and reports it.
class PlaceDemoChargeBehavior final : public AIBehaviorOf<152, 21, 0> {
public:
    enum State : int32_t { kStart = 0, kWalk = 1, kReady = 2, kReport = 3, kDone = 4 };
    static constexpr int32_t kVoicePlaced = 25;
    static constexpr int32_t kReportPlaced = 20;
    // Fields after the base: state and target.
    static constexpr size_t kRecordSize = 4 + 12;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;

    int32_t mState = kStart;
    KvVector3 mTarget;
};
