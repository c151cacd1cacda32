// A dedicated server of the real managers with sixteen scripted players on the loopback: they
// join, say they are ready and play the sample rotation's mission for a minute of game time, the
// clock stepped a frame at a time as fast as the machine goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/managers/game_state_view.h"
#include "net/game/compact_packets.h"
#include "net/game/oru_network_mgr.h"
#include "testsupport/game/playing_players.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

constexpr int32_t kFsPlayers = 16;
constexpr uint32_t kFsFrameMs = 50;
// A player's machine sends his soldier's state every other frame.
constexpr int kFsStateFrames = 2;

class FullServerGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        ASSERT_TRUE(TsWriteCrowdedRotation(mRoot, kFsPlayers));
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartLoopbackServer());
    }

    TsPlayingPlayers mPlayers{mClock, kFsFrameMs};
};

TEST_F(FullServerGameTest, SixteenPlayersJoinAndPlayAMinuteWithNoneLostOrRefused) {
    std::string why;
    ASSERT_TRUE(mPlayers.Join(kFsPlayers, why)) << why << "\n" << mLog.Text();
    ASSERT_TRUE(mPlayers.StartMission(why)) << why << "\n" << mLog.Text();
    for (const TsPlayingPlayers::Player& player : mPlayers.mPlayers) {
        EXPECT_GE(player.mPeer->mSynchsAnswered, 1) << player.mPeer->mName;
    }

    // A minute of play: every player walks; the server's queues are watched each frame.
    const size_t logBefore = mLog.Text().size();
    std::vector<uint64_t> heardBefore;
    std::vector<uint32_t> statesBefore;
    for (const TsPlayingPlayers::Player& player : mPlayers.mPlayers) {
        heardBefore.push_back(player.mPeer->mHeardBytes);
        statesBefore.push_back(player.mPeer->mHeardTypes[kPacketType_Message327]);
    }
    constexpr int kFrames = 60 * 1000 / kFsFrameMs;
    std::pair<uint32_t, size_t> firstHalf{};
    std::pair<uint32_t, size_t> secondHalf{};
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame % kFsStateFrames == 0) {
            mPlayers.SendWalks(static_cast<float>(frame) * static_cast<float>(kFsFrameMs) / 1000.0f);
        }
        mPlayers.Frame();
        const auto [out, in] = TsPlayingPlayers::ServerQueues();
        auto& half = frame < kFrames / 2 ? firstHalf : secondHalf;
        half = {std::max(half.first, out), std::max(half.second, in)};
    }
    ASSERT_TRUE(KvIsInMission()) << mLog.Text();
    EXPECT_EQ(mPlayers.Joined(), kFsPlayers) << mLog.Text();
    const std::string during = mLog.Text().substr(logBefore);
    for (const char* fault : {"dropped", "refused", "offence", "disconnect"}) {
        EXPECT_EQ(during.find(fault), std::string::npos) << fault << "\n" << during;
    }
    // Nothing piles up on the server's side of any player's connection.
    EXPECT_LE(secondHalf.first, std::max<uint32_t>(firstHalf.first, 8192u));
    EXPECT_LE(secondHalf.second, std::max<size_t>(firstHalf.second, 8u));
    uint64_t least = UINT64_MAX;
    for (size_t i = 0; i < mPlayers.mPlayers.size(); ++i) {
        const TsPlayingPlayers::Player& player = mPlayers.mPlayers[i];
        SCOPED_TRACE(player.mPeer->mName);
        EXPECT_FALSE(player.mPeer->mRefused);
        EXPECT_TRUE(player.mPeer->mDisconnected.empty());
        // The server took where he walked, and he saw the others walk: a state of each of them
        // at least every second.
        const KvVector3 onServer = TsPlayingPlayers::SoldierPosition(player.mSoldier);
        EXPECT_LT(KvVector3::Subtract(onServer, player.mLastSent).LengthSquared(), 0.25f * 0.25f)
            << "the server has him at " << onServer.x << " " << onServer.y << ", he sent "
            << player.mLastSent.x << " " << player.mLastSent.y;
        EXPECT_GT(KvVector3::Subtract(player.mLastSent, player.mStart).LengthSquared(), 0.5f * 0.5f);
        EXPECT_GE(player.mPeer->mHeardTypes[kPacketType_Message327] - statesBefore[i],
                  60u * (kFsPlayers - 1));
        least = std::min(least, player.mPeer->mHeardBytes - heardBefore[i]);
    }
    std::cout << "sixteen players: the least a player heard was " << least / 60 << " bytes a second; the "
              << "most waiting for one was " << std::max(firstHalf.first, secondHalf.first) << " bytes\n";
}

} // namespace
