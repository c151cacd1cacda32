#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/maths/vector.h"
#include "testsupport/net/joining_peer.h"

class TsFakeTimeSource;
class TsTempDir;

// The sample rotation in `root`'s copy of the sample data, with room for `players` and more and a
// mission of five minutes; false when the script is not the sample's.
bool TsWriteCrowdedRotation(const TsTempDir& root, int32_t players);

// Scripted players of the running game's dedicated server on the loopback, in this process: they
// join one at a time, say they are ready, answer the server's synch requests, and play their
// soldiers by sending the states a player's machine sends as he walks. Each frame steps the
// clock, runs the server's frame and lets every player hear and answer.
class TsPlayingPlayers {
public:
    struct Player {
        std::unique_ptr<TsJoiningPeer> mPeer;
        int32_t mSoldier = -1;
        KvVector3 mStart;
        KvVector3 mLastSent;
    };

    TsPlayingPlayers(TsFakeTimeSource& clock, uint32_t frameMs) : mClock(clock), mFrameMs(frameMs) {}

    // Players "Player1" to "Player<count>"; false (with why) when one is not let in in bounds.
    bool Join(int32_t count, std::string& why);
    // All say they are ready; true once the mission runs, each player has a soldier of his own
    // and the soldiers stand at their starts.
    bool StartMission(std::string& why);
    // Steps the clock a frame, runs the server's frame, then the players' side.
    void Frame();
    void ServerFrame();
    void PlayersFrame();
    // Each player sends where his soldier walks `seconds` into the play, back and forth along
    // his side's line.
    void SendWalks(float seconds);
    int32_t Joined() const;
    // The most bytes waiting to go to one player and the most of his messages waiting to be read.
    static std::pair<uint32_t, size_t> ServerQueues();
    // Where the server has the soldier.
    static KvVector3 SoldierPosition(int32_t id);
    uint64_t HeardBytes() const;

    std::vector<Player> mPlayers;

private:
    TsFakeTimeSource& mClock;
    uint32_t mFrameMs;
};
