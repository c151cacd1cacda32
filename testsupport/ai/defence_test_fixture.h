#pragma once

// The three defences of a fire team in a fight, tried on the structure fixture's yard and hall.

#include <cstdint>
#include <vector>

#include "ai/behaviors/team_defend_zone_behavior.h"
#include "ai/behaviors/team_engagement_behavior.h"
#include "ai/behaviors/team_zone_behavior.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/structure_test_fixture.h"

// The fire team in the structure fixture's yard and hall, stepped by hand under its engagement.
class AIDefenceTest : public AIStructureTest {
protected:
    uint8_t Update(AIBehavior& behavior) {
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        behavior.UpdateFireTeam(mTeam, &done, &push);
        EXPECT_EQ(push, nullptr);
        return done;
    }
    AISoldier* Soldier(const KvVector3& at) {
        AISoldier* soldier = AddMember(at);
        soldier->AttachToHuman();
        StandIn(soldier, mYard);
        soldier->mPosition = at;
        return soldier;
    }
    SimHuman* Enemy(KvSimRoom* room, const KvVector3& at) {
        SimHuman* enemy = AddEnemy(at);
        SeeEnemyIn(room, at, static_cast<uint32_t>(enemy->GetId()));
        return enemy;
    }
    // The team fighting from a zone defence whose stations the test gives.
    TeamDefendZoneBehavior* ZoneUnderEngagement() {
        auto* zone = new TeamDefendZoneBehavior();
        mTeam->GetBehaviors()->PushFront(zone);
        auto* engagement = new TeamEngagementBehavior();
        engagement->mStarted = true;
        mTeam->GetBehaviors()->PushFront(engagement);
        return zone;
    }
    static AIZoneStation Station(int32_t id, const KvVector3& at, const KvVector3& facing, float arc) {
        AIZoneStation station;
        station.mId = id;
        station.mPosition = at;
        station.mFacing = facing;
        station.mArc = arc;
        return station;
    }
    static int32_t TopType(const AISoldier* soldier) { return soldier->GetTopBehaviorType(); }
    static std::vector<uint8_t> Written(const AIBehavior& behavior) {
        KvBinaryWriter out;
        behavior.Write(out);
        return out.Bytes();
    }
};

// The share of deployments in which the first and the second soldier suppress, the second
// apart for when the first did and when he did not.
struct SuppressShares {
    double first = 0.0;
    double secondAfterOne = 0.0;
    double secondAfterNone = 0.0;
};

template <typename Deploy>
inline SuppressShares MeasureSuppression(AISoldier* a, AISoldier* b, Deploy deploy) {
    int firsts = 0;
    int afterOne = 0;
    int afterNone = 0;
    const int runs = 4000;
    for (int run = 0; run < runs; ++run) {
        deploy();
        const bool first = a->GetTopBehaviorType() == 9;
        const bool second = b->GetTopBehaviorType() == 9;
        firsts += first ? 1 : 0;
        afterOne += first && second ? 1 : 0;
        afterNone += !first && second ? 1 : 0;
    }
    SuppressShares shares;
    shares.first = static_cast<double>(firsts) / runs;
    shares.secondAfterOne = static_cast<double>(afterOne) / firsts;
    shares.secondAfterNone = static_cast<double>(afterNone) / (runs - firsts);
    return shares;
}
