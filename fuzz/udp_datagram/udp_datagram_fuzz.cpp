// One datagram's bytes as the UDP receive loops take them: the server's query responder, or a
// client's server query that has pinged one address. The first byte chooses: bit 0 the query
// (set) or the responder, bit 1 through the real loopback socket and the loop's update (set) or
// straight to the datagram handler, bit 2 (query only) from the pinged address (set) or from a
// stranger. The clock stands still at 1000 ms, so a reply can echo the ping's time. The responder
// must answer exactly a ping, with the reply its maker wrote; the query must take a reply only
// from the pinged address, once. The loops must take the one datagram and stop.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "net/server_query.h"
#include "platform/sockets/udp_socket.h"
#include "platform/time/time.h"

namespace {

constexpr uint8_t kFzUdpGameId = 7;
constexpr uint64_t kFzUdpNowNs = 1000ull * 1000000ull;
constexpr PlatInetAddress kFzUdpAnyLoopback{kPlatLoopbackHost, 0};
// The largest payload one IPv4 datagram carries.
constexpr size_t kFzUdpMaxDatagram = 65507;

uint64_t FzUdpStill(void*) {
    return kFzUdpNowNs;
}

// Whatever came to `socket` within `waitMs`, one datagram at a time.
std::vector<std::vector<uint8_t>> FzUdpDrain(PlatUdpSocket& socket, int32_t waitMs) {
    std::vector<std::vector<uint8_t>> got;
    std::vector<uint8_t> buffer(kFzUdpMaxDatagram);
    PlatInetAddress from;
    for (;;) {
        const PlatUdpReceive r =
            socket.ReceiveFrom(buffer.data(), buffer.size(), from, got.empty() ? waitMs : 0);
        if (r.mKind != PlatUdpReceive::Kind::Datagram) {
            return got;
        }
        got.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(r.mSize));
    }
}

std::vector<uint8_t> FzUdpReply(uint32_t time) {
    OruGameInfo info;
    info.mGameName = KvString("fuzz server");
    return KvWriteGameInfoReply(kFzUdpGameId, KvVersion{1, 2, 'a'}, KvVersion{1, 0, 'a'}, time, info);
}

void FzUdpResponder(bool throughSocket, const uint8_t* data, size_t size) {
    PlatUdpSocket peer;
    FzCheck(peer.Open(kFzUdpAnyLoopback), "a peer socket");
    KvServerQueryResponder responder(kFzUdpAnyLoopback, &FzUdpReply);
    FzCheck(responder.IsOpen(), "the responder opens");
    uint32_t time = 0;
    const bool ping = KvReadPing(data, size, time);
    if (throughSocket) {
        FzCheck(peer.SendTo(responder.GetLocalAddress(), data, size), "the datagram leaves");
        FzCheck(responder.Update(2000) == 1, "the loop takes the one datagram and stops");
    } else {
        FzCheck(responder.HandleDatagram(peer.GetLocalAddress(), data, size) == ping,
                "only a ping is answered");
    }
    const std::vector<std::vector<uint8_t>> replies = FzUdpDrain(peer, ping ? 2000 : 0);
    FzCheck(replies.size() == (ping ? 1u : 0u), "one reply to a ping, none to anything else");
    FzCheck(!ping || replies[0] == FzUdpReply(time), "the reply is the maker's bytes");
}

void FzUdpQuery(bool throughSocket, bool fromPinged, const uint8_t* data, size_t size) {
    PlatUdpSocket server;
    PlatUdpSocket stranger;
    FzCheck(server.Open(kFzUdpAnyLoopback) && stranger.Open(kFzUdpAnyLoopback), "peer sockets");
    int replies = 0;
    KvServerQuery query(kFzUdpAnyLoopback, kFzUdpGameId, [&](const KvString& host, KvGameInfoPtr) {
        FzCheck(host.EqualsChars("127.0.0.1"), "a reply names the host pinged");
        ++replies;
    });
    FzCheck(query.IsOpen(), "the query opens");
    FzCheck(query.SendPing(KvAddress(KvAddress::kUdp, "127.0.0.1", server.GetLocalAddress().mPort)),
            "the ping leaves");
    PlatUdpSocket& sender = fromPinged ? server : stranger;
    if (throughSocket) {
        FzCheck(sender.SendTo(query.GetLocalAddress(), data, size), "the datagram leaves");
        FzCheck(query.Update(2000) == 1, "the loop takes the one datagram and stops");
    } else {
        query.HandleDatagram(sender.GetLocalAddress(), data, size);
    }
    FzCheck(fromPinged || replies == 0, "a stranger's datagram answers no ping");
    FzCheck(query.GetPendingCount() == (replies == 1 ? 0u : 1u), "an answered ping is answered once");
    // The same bytes again answer nothing more.
    query.HandleDatagram(sender.GetLocalAddress(), data, size);
    FzCheck(replies <= 1, "a ping is answered at most once");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1 || size - 1 > kFzUdpMaxDatagram) {
        return 0;
    }
    PlatTimeSource still;
    still.nanoseconds = &FzUdpStill;
    const PlatTimeSource previous = PlatSetTimeSource(still);
    const uint8_t choice = data[0];
    if (choice & 1) {
        FzUdpQuery((choice & 2) != 0, (choice & 4) != 0, data + 1, size - 1);
    } else {
        FzUdpResponder((choice & 2) != 0, data + 1, size - 1);
    }
    PlatSetTimeSource(previous);
    return 0;
}
