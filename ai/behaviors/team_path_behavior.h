#pragma once

#include <cstdint>
#include <vector>

#include "ai/core/ai_behavior.h"
#include "foundation/maths/vector.h"

// A fire team's patrol path: one waypoint after the other, reversing or looping at the end, with
// short pauses to watch while the team has no contact.
class TeamPathBehavior final : public AIBehaviorOf<127, 45, 0> {
public:
    // Waypoints a stream may hold, well beyond any path a plan draws.
    static constexpr uint32_t kMaxWaypoints = 4096;
    static constexpr float kFirstCoverTime = 10.0f;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    std::vector<KvVector3> mWaypoints;
    uint8_t mPingPong = 0;
    uint8_t mLoop = 0;
    int32_t mIndex = -1;
    int32_t mStep = 1;
    // Not saved: a loaded path pauses first once the game time passes the first cover time.
    float mNextCoverTime = kFirstCoverTime;

private:
    void ConsiderCoverPause(AIFireTeam* team, float now);
    // False when the path has ended.
    bool AdvanceIndex();
};
