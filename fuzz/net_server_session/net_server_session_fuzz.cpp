// What a client sends a server, as the bytes reach its stream port, without a socket: the server
// takes the port into a slot, welcomes it, and each update pumps the slot's connection, decodes
// and handles what it received. The first byte chooses: bit 0 a server that uses datagrams, bits
// 1-3 the size of the pieces the stream arrives in (1 to 4096 bytes). The rest is the stream.
//
// The server must welcome the client first, count exactly the slots in use, call the
// disconnection hook at most once and only for a client that was connected, credit every packet
// to the client's id, and never handle more than a dispatch allows in one update.
#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "net/library/packet_dispatcher.h"
#include "net/library/tcp_ip_protocol.h"
#include "platform/time/time.h"
#include "testsupport/net/fake_data_port.h"
#include "testsupport/net/scripted_client.h"

namespace {

using FzBytes = std::vector<uint8_t>;

constexpr uint64_t kFzSessionNowNs = 1000ull * 1000000ull;

uint64_t FzSessionStill(void*) {
    return kFzSessionNowNs;
}

int FzSessionInUse(const KvServer& server) {
    int inUse = 0;
    for (int i = 0; i < KvServer::kMaxSlots; ++i) {
        inUse += server.GetSlot(i).mInUse ? 1 : 0;
    }
    return inUse;
}

void FzSessionRun(const uint8_t* data, size_t size) {
    const bool datagrams = (data[0] & 1) != 0;
    static const size_t kPieces[] = {1, 3, 7, 64, 512, 1500, 4000, 4096};
    const size_t piece = kPieces[(data[0] >> 1) & 7];
    const KvTcpIpProtocol protocol("127.0.0.1", datagrams);
    TsRecordingServer server(protocol);
    auto port = std::make_unique<TsFakeDataPort>(false, KvAddress(KvAddress::kTcpIp, "10.0.0.1", 4000));
    TsFakeDataPort* raw = port.get();
    FzCheck(server.AcceptPort(std::move(port)) == 1, "the client takes slot 1");
    server.Update();
    const FzBytes welcome = raw->TakeSent();
    const FzBytes expected{0x42, 0x04, 0x00, 0x0E, 0x00, 0x01, static_cast<uint8_t>(datagrams ? 1 : 0)};
    FzCheck(welcome.size() >= expected.size() &&
                std::equal(expected.begin(), expected.end(), welcome.begin()),
            "the welcome goes first");

    size_t offset = 1;
    // Bounded: the stream is used up, or the slot is gone, within as many updates as pieces.
    for (int updates = 0; updates < 20000 && server.GetSlot(0).mInUse; ++updates) {
        const size_t heardBefore = server.mHeard.size();
        if (offset < size) {
            const size_t take =
                std::min({piece, size - offset, static_cast<size_t>(raw->GetReceiveBuffer().FreeSpace())});
            if (take > 0) {
                raw->ArriveRaw(FzBytes(data + offset, data + offset + take), KvAddress());
                offset += take;
            }
        } else if (raw->GetReceiveBuffer().Count() == 0) {
            break;
        }
        server.Update();
        FzCheck(server.mHeard.size() - heardBefore <= static_cast<size_t>(KvPacketDispatcher::kMaxHandled),
                "one update handles a bounded number of packets");
        FzCheck(server.GetClientCount() == FzSessionInUse(server), "the count is the slots in use");
    }
    for (const TsHeardValue& heard : server.mHeard) {
        FzCheck(heard.mKind == 1, "every packet carries the client's id");
    }
    FzCheck(server.mDisconnected.size() <= 1, "one disconnection at most");
    FzCheck(server.mDisconnected.empty() || (server.mDisconnected[0] == 1 && !server.GetSlot(0).mInUse),
            "only the client that was there, and its slot goes with it");
    server.Close();
    FzCheck(server.GetClientCount() == 0 && FzSessionInUse(server) == 0, "Close empties every slot");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    PlatTimeSource still;
    still.nanoseconds = &FzSessionStill;
    const PlatTimeSource previous = PlatSetTimeSource(still);
    FzSessionRun(data, size);
    PlatSetTimeSource(previous);
    return 0;
}
