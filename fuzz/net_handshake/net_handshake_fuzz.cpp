// The game's server connection in a running dedicated server, joined by one client (id 1) whose
// every step the input chooses. The first byte: bit 0 asks for the joining password "pw". Then up
// to 48 steps, each a u8 step kind and its bytes: 0 the client's stream opens, 1 a packet from the
// client (u8 packet choice, u8 length and that many payload bytes after the packet type), 2 its
// stream closes, 3 time passing (u8 times 500 ms) and one frame. Every slot stays in a state from 0
// to 8, and the client is never admitted without, in order since it last stood unconnected, a
// fitting version, the right password when one is asked, and its entry; the log stays bounded.
#include <iterator>
#include <memory>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "fuzz/fuzz_game.h"
#include "fuzz/fuzz_game_packets.h"
#include "fuzz/fuzz_support.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/game/oru_connections.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/comm_buffer.h"
#include "state/rules/game_rules_mgr.h"

namespace {

constexpr int kFzJoinMaxSteps = 48;
constexpr int8_t kFzJoinClient = 1;
constexpr uint16_t kFzJoinTypes[] = {kPacketType_ClientInfo, kPacketType_Entry, kPacketType_Password,
                                     kPacketType_GameMessage};

// What the client has shown since it last stood unconnected.
struct FzJoinProgress {
    bool mInfo = false;
    bool mPassword = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    FzGame game;
    if (!game.IsStarted() || !gOruNetworkMgr || !gKvGameRulesMgr) {
        return 0;
    }
    const bool passwordAsked = (data[0] & 1) != 0;
    gKvGameRulesMgr->SetPasswordRequired(kPasswordEntry_Join, passwordAsked ? 1 : 0);
    gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, KvString("pw"));
    gOruNetworkMgr->AdoptConnection(OruServerConnection::Create("localhost", 0));
    auto* connection = dynamic_cast<KvServerConnection*>(gOruNetworkMgr->GetConnection());
    if (!connection) {
        return 0;
    }
    connection->SetAccepting(1);
    FzJoinProgress progress;
    const size_t logBefore = FzLogLineCount();
    KvBinaryReader in(data + 1, size - 1, "fuzz join");
    for (int step = 0; step < kFzJoinMaxSteps && in.Ok() && !in.AtEnd(); ++step) {
        const uint16_t before = gOruNetworkMgr->GetState(kFzJoinClient);
        uint16_t sent = 0;
        bool rightPassword = false;
        switch (in.ReadU8() % 4) {
        case 0:
            gOruNetworkMgr->SetConnectionState(kFzJoinClient, kUserConnectState_PendingVersion, nullptr);
            break;
        case 1: {
            FzInputPacket input;
            if (!FzReadGamePacket(in, kFzJoinTypes, static_cast<uint8_t>(kFzJoinClient), input)) {
                break;
            }
            const uint16_t type = input.mType;
            std::unique_ptr<KvPacket>& packet = input.mPacket;
            if (packet->IsValid()) {
                if (type == kPacketType_Password) {
                    rightPassword = static_cast<KvPasswordPacket&>(*packet).mPassword == KvString("pw");
                }
                packet->Handle(nullptr);
                sent = type;
            }
            break;
        }
        case 2:
            gOruNetworkMgr->SetConnectionState(kFzJoinClient, kUserConnectState_Closed, nullptr);
            break;
        default:
            game.Wait(uint64_t{in.ReadU8()} * 500);
            game.Frame();
            break;
        }
        const uint16_t after = gOruNetworkMgr->GetState(kFzJoinClient);
        for (int8_t slot = 0; slot <= KvServerConnection::kLastSlot; ++slot) {
            FzCheck(gOruNetworkMgr->GetState(slot) <= kUserConnectState_Closed,
                    "every slot in a state from 0 to 8");
        }
        if (after == kUserConnectState_Unconnected) {
            progress = FzJoinProgress{};
        }
        if (sent == kPacketType_ClientInfo && before == kUserConnectState_PendingInfo &&
            (after == kUserConnectState_PendingPassword || after == kUserConnectState_PendingEntry)) {
            progress.mInfo = true;
            FzCheck((after == kUserConnectState_PendingPassword) == passwordAsked,
                    "a password asked only when set");
        }
        if (before == kUserConnectState_PendingPassword && after == kUserConnectState_PendingEntry) {
            FzCheck(sent == kPacketType_Password && rightPassword, "entry only after the right password");
            progress.mPassword = true;
        }
        if (after == kUserConnectState_Connected && before != kUserConnectState_Connected) {
            FzCheck(sent == kPacketType_Entry && progress.mInfo && (progress.mPassword || !passwordAsked),
                    "admitted only after version, password and entry in order");
        }
        FzCheck(FzLogLineCount() - logBefore <= static_cast<size_t>(step + 1) * 8, "log lines stay bounded");
    }
    return 0;
}
