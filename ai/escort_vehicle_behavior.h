#pragma once

#include <cstdint>

#include "ai/ai_behavior.h"
#include "foundation/strings/string.h"

// A fire team walking in formation with a named vehicle. Stand-in: it carries the vehicle's name
// and spacing and its stream; the escort joins with its own work.
class EscortVehicleBehavior final : public AIBehaviorOf<116, 2, 0> {
public:
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    KvString mVehicleName;
    float mSpacing = 1.0f;
    uint8_t mStarted = 0;
};
