/*
 * Plays a group of network clients against the game's server in the same process. Join comes
 * first, then StartMission, which finds each peer's soldier by its slot; SendWalks needs the
 * soldier ids and starting places found there. Both wait by running Frame up to a fixed number of
 * times, and ServerFrame moves the fake clock by mFrameMs, so they are bounded in frames and not
 * in real time: at 25 ms, 1200 frames are 30 seconds of game time. A wait that runs out gives
 * false and a reason in why.
 */
#include "testsupport/game/playing_players.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "net/game/compact_packets.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/connection.h"
#include "net/library/server.h"
#include "objects/human/sim_human.h"
#include "objects/human/sim_human_state.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// Frames within which one player is let in, the mission starts, and the soldiers are placed.
constexpr int32_t kTpJoinFrames = 200;
constexpr int32_t kTpStartFrames = 1200;
constexpr int32_t kTpPlaceFrames = 20;

SimHuman* TpSoldier(int32_t id) {
    return gKvGameObjectMgr ? dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id)) : nullptr;
}

} // namespace

bool TsWriteCrowdedRotation(const TsTempDir& root, int32_t players) {
    const std::string script = root.File("data/save/script/default.ass");
    std::stringstream text;
    text << std::ifstream(script).rdbuf();
    std::string rotation = text.str();
    // For 20 players the first change gives room for 24. Both texts have to match the script to
    // the character; if one is not found, the file is left as it was.
    const std::pair<std::string, std::string> changes[] = {
        {"MaxPlayers = \"12\"", "MaxPlayers = \"" + std::to_string(players + 4) + "\""},
        {"TimeLimit = \"1200\"", "TimeLimit = \"300\""},
    };
    for (const auto& [from, to] : changes) {
        const size_t at = rotation.find(from);
        if (at == std::string::npos) {
            return false;
        }
        rotation.replace(at, from.size(), to);
    }
    std::ofstream(script) << rotation;
    return true;
}

bool TsPlayingPlayers::Join(int32_t count, std::string& why) {
    if (!gOruNetworkMgr || !gOruNetworkMgr->GetServer()) {
        why = "no server";
        return false;
    }
    // TsStartGame sets the join port to 0, so the address has to be asked of the running server.
    const KvAddress at = gOruNetworkMgr->GetServer()->GetListenAddress();
    // One at a time, as players arrive: the server lets few join at once.
    for (int32_t i = 0; i < count; ++i) {
        Player& player = mPlayers.emplace_back();
        player.mPeer = std::make_unique<TsJoiningPeer>(("Player" + std::to_string(i + 1)).c_str(), "");
        player.mPeer->mKeepHeard = false;
        player.mPeer->mAnswerSynchs = true;
        if (!player.mPeer->Connect(at)) {
            why = "player " + std::to_string(i + 1) + " could not connect";
            return false;
        }
        // Joined() counts the whole list, so mPlayers has to be empty before Join: the first
        // player, i = 0, is in once the count is 1. An earlier player who drops out also keeps the
        // count short.
        for (int32_t frame = 0; frame < kTpJoinFrames && Joined() <= i; ++frame) {
            Frame();
        }
        if (Joined() <= i) {
            why = "player " + std::to_string(i + 1) + " was not let in";
            return false;
        }
    }
    return true;
}

bool TsPlayingPlayers::StartMission(std::string& why) {
    for (Player& player : mPlayers) {
        player.mPeer->SendReady();
    }
    for (int32_t frame = 0; frame < kTpStartFrames && !KvIsInMission(); ++frame) {
        Frame();
    }
    if (!KvIsInMission()) {
        why = "the mission did not start";
        return false;
    }
    for (int32_t frame = 0; frame < kTpPlaceFrames; ++frame) {
        Frame();
    }
    // A soldier belongs to a player when its owner is his slot; others are passed over. -1 marks a
    // player with no soldier yet, so a second match is an error, and an id left from an earlier
    // StartMission would count as the first.
    for (int32_t id = 0; id <= 255; ++id) {
        SimHuman* soldier = TpSoldier(id);
        for (Player& player : mPlayers) {
            if (soldier && soldier->GetOwner() == player.mPeer->mSlot) {
                if (player.mSoldier != -1) {
                    why = player.mPeer->mName + " has two soldiers";
                    return false;
                }
                player.mSoldier = id;
                player.mStart = SoldierPosition(id);
                player.mLastSent = player.mStart;
            }
        }
    }
    for (const Player& player : mPlayers) {
        if (player.mSoldier == -1) {
            why = player.mPeer->mName + " has no soldier";
            return false;
        }
    }
    return true;
}

void TsPlayingPlayers::Frame() {
    // The server goes first, so the players can hear this frame's packets at once; what they send
    // waits for its next frame.
    ServerFrame();
    PlayersFrame();
}

void TsPlayingPlayers::ServerFrame() {
    mClock.AdvanceMs(mFrameMs);
    gOruGameMgr->Update();
}

void TsPlayingPlayers::PlayersFrame() {
    for (Player& player : mPlayers) {
        player.mPeer->Update();
        player.mPeer->Poll();
    }
}

void TsPlayingPlayers::SendWalks(float seconds) {
    for (Player& player : mPlayers) {
        SimHuman* soldier = TpSoldier(player.mSoldier);
        if (!soldier) {
            continue;
        }
        // His machine's state of him: the server's copy, where he walks to now.
        SimHumanState state = *static_cast<const SimHumanState*>(soldier->GetState());
        const float phase = 0.5f * seconds;
        state.mPosition = player.mStart;
        // The offset is counted from mStart and not from the last position, so a lost update
        // causes no drift. The velocity is its derivative: at 0 seconds the offset is 0 and the
        // velocity 0.5, at about 3.14 seconds the offset is 1 and the velocity about 0.
        state.mPosition.x += std::sin(phase);
        state.mVelocity = KvVector3{0.5f * std::cos(phase), 0.0f, 0.0f};
        KvGameMessage* message = KvGameMessage::Create(kMsgID_GameObjectStateUpdate);
        message->AddLong(player.mSoldier);
        state.AppendTo(message);
        message->SetRecipient(0);
        OruMessage327Packet packet;
        packet.SetMessage(message);
        message->RemoveRef();
        if (player.mPeer->SendToServer(packet)) {
            player.mLastSent = state.mPosition;
        }
    }
}

int32_t TsPlayingPlayers::Joined() const {
    // Both sides have to agree: the peer holds itself to be in, and the server has its slot
    // connected.
    return static_cast<int32_t>(std::count_if(mPlayers.begin(), mPlayers.end(), [](const Player& player) {
        return player.mPeer->IsIn() && gOruNetworkMgr && gOruNetworkMgr->IsConnected(player.mPeer->mSlot);
    }));
}

std::pair<uint32_t, size_t> TsPlayingPlayers::ServerQueues() {
    uint32_t out = 0;
    size_t in = 0;
    const KvServer* server = gOruNetworkMgr ? gOruNetworkMgr->GetServer() : nullptr;
    for (int32_t i = 0; server && i < KvServer::kMaxSlots; ++i) {
        const KvServer::Slot& slot = server->GetSlot(i);
        if (slot.mInUse && slot.mConnection) {
            // The two maxima are taken separately and may come from different slots: 500 bytes out
            // and 0 messages in on one, 20 out and 3 in on another, give 500 and 3.
            out = std::max(out, slot.mConnection->GetOutgoingBytes());
            in = std::max(in, slot.mConnection->GetIncomingCount());
        }
    }
    return {out, in};
}

KvVector3 TsPlayingPlayers::SoldierPosition(int32_t id) {
    const SimHuman* soldier = TpSoldier(id);
    return soldier ? soldier->GetStatePosition() : KvVector3{};
}

uint64_t TsPlayingPlayers::HeardBytes() const {
    uint64_t heard = 0;
    for (const Player& player : mPlayers) {
        heard += player.mPeer->mHeardBytes;
    }
    return heard;
}
