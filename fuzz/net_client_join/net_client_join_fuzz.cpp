// A client's connection in a running game, joining a server whose every packet the input chooses.
// Up to 48 steps, each a u8 step kind and its bytes: 0 the stream opens (the welcome), 1 a packet
// from the server (u8 packet choice, u8 length and that many payload bytes after the packet type),
// 2 the stream closes (u8: bit 0 set, after the welcome), 3 time passing (u8 times 500 ms) and one
// frame, 4 the player answers a password request (u8 password kind). The client's state is never
// 2 or 8 once a step is over; it sends a password only when the server asked for the joining one,
// and its entry record only once the server gave it a client's slot, which is then the local
// player's; the log stays bounded.
#include <iterator>
#include <memory>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "framework/messages/recipient_groups.h"
#include "fuzz/fuzz_game.h"
#include "fuzz/fuzz_game_packets.h"
#include "fuzz/fuzz_support.h"
#include "net/game/client_connection.h"
#include "net/game/game_client.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/comm_buffer.h"
#include "state/rules/game_rules_mgr.h"

namespace {

constexpr int kFzClientMaxSteps = 48;
constexpr uint16_t kFzClientTypes[] = {kPacketType_Version, kPacketType_PasswordRequest,
                                       kPacketType_EntryGranted, kPacketType_Disconnect,
                                       kPacketType_GameMessage};

// The game's client end point without a socket: what it sends is noted by packet type.
class FzClientEnd final : public KvGameClient {
public:
    explicit FzClientEnd(const KvNetProtocol& protocol) : KvGameClient(protocol) {}
    static std::unique_ptr<KvEndPoint> Create(const KvTcpIpProtocol& host) {
        return std::make_unique<FzClientEnd>(host);
    }
    bool IsOpen() override { return true; }
    void Update() override {}
    void Poll() override {}
    bool Send(const KvPacket* packet, int8_t) override {
        mSent.push_back(packet->GetType());
        return true;
    }
    std::vector<uint16_t> mSent;
};

// The client connection with that end point as its first, taken without connecting.
class FzClientConnection final : public KvClientConnection {
public:
    FzClientConnection() : KvClientConnection("localhost", 0) {}
    void RegisterEndPointFactories() override { AddEndPointFactory(3, 16, &FzClientEnd::Create, 0, 0); }
    bool AcceptEndPoint(KvEndPoint* endPoint) override {
        SetStarted(true);
        return endPoint != nullptr;
    }
    FzClientEnd* End() const { return dynamic_cast<FzClientEnd*>(GetEndPoint()); }
};

bool FzSent(const std::vector<uint16_t>& sent, size_t from, uint16_t type) {
    for (size_t i = from; i < sent.size(); ++i) {
        if (sent[i] == type) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    FzGame game;
    if (!game.IsStarted() || !gOruNetworkMgr || !gKvGameRulesMgr) {
        return 0;
    }
    gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, KvString("pw"));
    const size_t logBefore = FzLogLineCount();
    KvBinaryReader in(data, size, "fuzz client join");
    for (int step = 0; step < kFzClientMaxSteps && in.Ok() && !in.AtEnd(); ++step) {
        // An ended connection takes the game back to its menus, which deletes it: the player
        // joins again with a new one.
        auto* connection = dynamic_cast<FzClientConnection*>(gOruNetworkMgr->GetConnection());
        if (!connection) {
            auto owned = std::make_unique<FzClientConnection>();
            connection = owned.get();
            gOruNetworkMgr->AdoptConnection(std::move(owned));
        }
        // A closed end point goes at the next update; a new one comes with the next lobby state
        // (the low byte makes each step's state value new).
        if (!connection->End()) {
            connection->SelectEndPoint(0x00031000u + static_cast<uint32_t>(step));
        }
        FzClientEnd* end = connection->End();
        if (!end) {
            return 0;
        }
        const size_t sentBefore = end->mSent.size();
        const uint16_t before = gOruNetworkMgr->GetState(-1);
        uint16_t received = 0;
        int8_t slotGiven = 0;
        bool joiningAsked = false;
        switch (in.ReadU8() % 5) {
        case 0:
            end->OnConnected(kKvClientServer);
            break;
        case 1: {
            FzInputPacket input;
            if (!FzReadGamePacket(in, kFzClientTypes, kKvPacketServer, input)) {
                break;
            }
            const uint16_t type = input.mType;
            std::unique_ptr<KvPacket>& packet = input.mPacket;
            if (packet->IsValid()) {
                if (type == kPacketType_EntryGranted) {
                    slotGiven = static_cast<KvEntryGrantedPacket&>(*packet).mSlot;
                }
                if (type == kPacketType_PasswordRequest) {
                    joiningAsked =
                        static_cast<KvPasswordRequestPacket&>(*packet).mPasswordKind == kPasswordEntry_Join;
                }
                packet->Handle(nullptr);
                received = type;
            }
            break;
        }
        case 2:
            if ((in.ReadU8() & 1) != 0) {
                end->OnDisconnected(kKvClientServer);
            } else {
                end->OnConnectFailed(-1);
            }
            break;
        case 3:
            game.Wait(uint64_t{in.ReadU8()} * 500);
            game.Frame();
            break;
        default:
            connection->SendPasswordReply(static_cast<int8_t>(in.ReadU8() % 3), KvString("pw"));
            break;
        }
        const uint16_t after = gOruNetworkMgr->GetState(-1);
        FzCheck(after <= kUserConnectState_Abandoning && after != kUserConnectState_PendingInfo,
                "the client rests in a state from 0 to 7 other than 2");
        if (before != kUserConnectState_PendingPassword && after == kUserConnectState_PendingPassword) {
            FzCheck(received == kPacketType_PasswordRequest && joiningAsked,
                    "a password asked only for joining");
        }
        // What this step sent went to the end point it started with, unless that one closed.
        if (gOruNetworkMgr->GetConnection() == connection && connection->End() == end) {
            // A password the player gave beforehand answers the server's request in the very step
            // that brings it.
            const bool askedNow = received == kPacketType_PasswordRequest && joiningAsked;
            FzCheck(!FzSent(end->mSent, sentBefore, kPacketType_Password) ||
                        before == kUserConnectState_PendingPassword || askedNow,
                    "a password sent only when asked");
            FzCheck(!FzSent(end->mSent, sentBefore, kPacketType_Entry) ||
                        (received == kPacketType_EntryGranted && before == kUserConnectState_PendingEntry),
                    "an entry record sent only once a slot was given");
        }
        if (before != kUserConnectState_Connected && after == kUserConnectState_Connected) {
            FzCheck(slotGiven >= KvClientConnection::kFirstClientSlot &&
                        slotGiven <= KvClientConnection::kLastClientSlot && KvLocalPlayerSlot() == slotGiven,
                    "connected only in a client's slot, which is the local player's");
        }
        FzCheck(FzLogLineCount() - logBefore <= static_cast<size_t>(step + 1) * 8, "log lines stay bounded");
    }
    return 0;
}
