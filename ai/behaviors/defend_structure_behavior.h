#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

class KvSimStructure;

// The building the point man stands in: stations of the platoon for where the enemy is, the
// others in cover watching him; redeployed when the enemy enters or leaves the building.
//
// One of the three ways a fire team in a fight defends what it was doing: it runs under the
// team's engagement and lasts as long as it does; only a subject that cannot be found ends it.
class DefendStructureBehavior final : public AIBehaviorOf<156, 41, 0> {
public:
    enum State : int32_t { kNotStarted = 0, kEnemyOutside = 1, kEnemyInside = 2 };

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    void Deploy(AIFireTeam* team, bool inside);
    // Watchers without a station turn their cover toward their threat point.
    void Reaim(AIFireTeam* team) const;

    int32_t mState = kNotStarted;
    // Not owned; saved as its index in the scene.
    KvSimStructure* mStructure = nullptr;
    float mNextTime = 0.0f;
};
