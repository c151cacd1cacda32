#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

class IOruSimController;

// A fire team's order to destroy a named object: every member who carries an anti-armour weapon
// is sent after it once, and the order stands until the object is destroyed, by them or anyone.
class DestroyTargetBehavior final : public AIBehaviorOf<169, 11, 2> {
public:
    // Fields after the base, with an empty name.
    static constexpr size_t kMinRecordSize = 4 + 4 + 4 + 4 + 4 + 4;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    int32_t mReserved1 = 0;
    float mReserved2 = FLT_MAX;
    int32_t mReserved3 = 0;
    // The members have their orders; a load gives them again.
    uint8_t mOrdered = 0;
    KvString mTargetName;
    int32_t mReserved4 = 0;
    int32_t mReserved5 = 0;
};

// A named target object, found again by name each frame: null when there is none.
IOruSimController* AIFindNamedTarget(const KvString& name);
