#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/maths/vector.h"

class AIZoneStationList;
class KvSimStructure;
struct ThreatRecord;

// The three ways a fire team in a fight defends what it was doing. Each runs under the team's
// engagement and lasts as long as it does; only a subject that cannot be found ends one.

// The building the point man stands in: stations of the platoon for where the enemy is, the
// others in cover watching him; redeployed when the enemy enters or leaves the building.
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

// The zone of the patrol or zone defence below the engagement, by its stations.
class DefendZoneBehavior final : public AIBehaviorOf<163, 42, 0> {
public:
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    void Deploy(AIFireTeam* team, AIZoneStationList& stations);
    // The soldier farthest from his enemy moves up a station, or at him; two others suppress.
    void Advance(AIFireTeam* team, AIZoneStationList& stations);

    bool mStarted = false;
    float mNextTime = 0.0f;
};

// The vehicle the team escorts: it holds still and the team takes cover around it.
class DefendVehicleBehavior final : public AIBehaviorOf<164, 43, 0> {
public:
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    void Deploy(AIFireTeam* team);
    // Lets the held vehicle drive on.
    void ReleaseVehicle();

    bool mStarted = false;
    float mNextTime = 0.0f;
    // The escorted vehicle by object id, its AI found again each time; not saved.
    int32_t mVehicleId = -1;
};

// The team's threat nearest to the point whose object is alive; null without one.
ThreatRecord* AINearestLivingThreat(AIFireTeam* team, const KvVector3& point);
