// The connect states of a running dedicated server's (or a client's) connection, driven by its
// peers. The first byte chooses the side (bit 0 set: a client, whose only peer is the server).
// Then up to 32 steps, each a u8 step kind and its bytes: 0 a handshake packet from a peer (u8
// peer slot, u8 packet choice, u8 length and that many payload bytes after the packet type), 1 a
// state the end point reports for a slot (u8 slot, u8 taken modulo 9), 2 a disconnection asked
// for a slot (u8 slot, u16 reason), 3 time passing (u8 times 500 ms) and one frame. The connection
// keeps its states by the common rules; every slot must stay in a state from 0 to 8. Nothing is
// written back, so there is no round trip.
#include <iterator>
#include <memory>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "fuzz/fuzz_game.h"
#include "fuzz/fuzz_game_packets.h"
#include "fuzz/fuzz_support.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/comm_buffer.h"
#include "net/library/control_packets.h"
#include "testsupport/net/test_connection.h"

namespace {

constexpr int kFzStatesMaxSteps = 32;
constexpr uint16_t kFzStatesTypes[] = {kPacketType_ClientInfo,
                                       kPacketType_Entry,
                                       kPacketType_Password,
                                       kPacketType_EntryGranted,
                                       kPacketType_Disconnect,
                                       kPacketType_PasswordRequest,
                                       1008};

void FzStatesCheck(bool client) {
    for (int32_t slot = client ? -1 : 0; slot < (client ? 0 : 64); ++slot) {
        FzCheck(gOruNetworkMgr->GetState(static_cast<int8_t>(slot)) <= kUserConnectState_Closed,
                "every slot in a state from 0 to 8");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    FzGame game;
    if (!game.IsStarted() || !gOruNetworkMgr) {
        return 0;
    }
    const bool client = (data[0] & 1) != 0;
    gOruNetworkMgr->AdoptConnection(std::make_unique<TsTestConnection>(
        client ? KvUserConnection::Side::kClient : KvUserConnection::Side::kServer));
    KvBinaryReader in(data + 1, size - 1, "fuzz connect states");
    for (int step = 0; step < kFzStatesMaxSteps && in.Ok() && !in.AtEnd(); ++step) {
        switch (in.ReadU8() % 4) {
        case 0: {
            const uint8_t peer = in.ReadU8();
            const uint16_t type = kFzStatesTypes[in.ReadU8() % std::size(kFzStatesTypes)];
            const uint8_t length = in.ReadU8();
            const uint8_t* payload = in.ReadView(length);
            if (!in.Ok() || !payload) {
                break;
            }
            KvCommBuffer content;
            FzFillPacketContent(content, type, payload, length);
            const uint8_t kind = client ? kKvPacketServer : static_cast<uint8_t>(peer % 49);
            std::unique_ptr<KvPacket> packet = FzDecodeGamePacket(type, kind, &content);
            if (packet->IsValid()) {
                packet->Handle(nullptr);
            }
            break;
        }
        case 1: {
            const auto slot = static_cast<int8_t>(in.ReadU8());
            // The end point reports only the connect states there are.
            const auto state = static_cast<uint16_t>(in.ReadU8() % 9);
            if (in.Ok()) {
                gOruNetworkMgr->SetConnectionState(client ? int8_t{-1} : slot, state, nullptr);
            }
            break;
        }
        case 2: {
            const auto slot = static_cast<int8_t>(in.ReadU8());
            const uint16_t reason = in.ReadU16();
            if (in.Ok()) {
                gOruNetworkMgr->Disconnect(client ? int8_t{-1} : slot, reason);
            }
            break;
        }
        default:
            game.Wait(uint64_t{in.ReadU8()} * 500);
            game.Frame();
            break;
        }
        FzStatesCheck(client);
    }
    return 0;
}
