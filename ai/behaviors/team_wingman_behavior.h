#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"

class IOruSimController;

// The AI soldiers of a fire team act as wingmen of the soldier a player steers: they follow him
// in formation, spread out to watch all round once he has stood still a while, and on the team's
// request cover where he looks or move up toward a contact he noticed. Once no living leader is
// left the team is handed to a hold, a cover or its own watch.
class TeamWingmanBehavior final : public AIBehaviorOf<137, 37, 0> {
public:
    // Fields after the base.
    static constexpr size_t kRecordSize = 12 + 4 + 4 + 4;
    static constexpr int32_t kFormUp = 0;
    static constexpr int32_t kFollowing = 1;
    static constexpr int32_t kWatching = 2;
    static constexpr int32_t kCoveringView = 3;
    static constexpr int32_t kProbing = 4;
    static constexpr float kStillBeforeWatch = 3.0f;
    static constexpr float kCloseSquared = 56.25f;
    static constexpr float kStillSquared = 0.0025f;
    static constexpr float kMovedSquared = 0.25f;
    static constexpr float kRequestInterval = 1.0f;
    static constexpr float kSettleTime = 0.5f;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    void FormUp(AIFireTeam* team, AISoldier* leader);
    // Requests of the fire team: cover where the leader looks, or close on a human he noticed.
    void CoverLeaderView(AIFireTeam* team, AISoldier* leader);
    void ProbeTowardContact(AIFireTeam* team, AISoldier* leader, IOruSimController* contact);
    // The team scatters on top of this; afterwards the wingmen form up again once he moves.
    void Suspend(AIFireTeam* team);

    float mStillTime = 0.0f;
    int32_t mState = kFormUp;
    KvVector3 mLeaderPos;
    // Not saved: a loaded behaviour records the level again as it goes.
    KvSimLevel* mLeaderLevel = nullptr;
    int32_t mLeaderId = -1;
    // Not saved.
    float mLastCoverTime = -100.0f;
    float mLastCloseTime = -100.0f;

private:
    bool AreWingmenClose(const AISoldier* leader, const AIFireTeam* team) const;
    void MatchLeaderStance(AIFireTeam* team, const AISoldier* leader);
};
