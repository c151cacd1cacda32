// One datagram's bytes sent through a real loopback socket to one of the datagram end points: the
// first byte chooses, bits 0-1: the server's query responder (0), a client's server query that
// has pinged one address (1), a LAN browser (2) or a LAN announcer (3); bit 2 (query only) from
// the pinged address (set) or from a stranger. The clock stands still at 1000 ms, so a reply can
// echo the ping's time. The responder answers at most once, only a ping; the query takes a reply
// only from the pinged address, once; the browser keeps at most one server, under the sender,
// with a bounded name and dotted addresses; the announcer answers only a query. Nothing a peer
// sends closes an end point.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "net/game/game_info_reply_packet.h"
#include "net/game/server_query.h"
#include "net/library/lan_browser.h"
#include "platform/sockets/host_query.h"
#include "platform/sockets/udp_socket.h"
#include "platform/time/time.h"

namespace {

using FzBytes = std::vector<uint8_t>;

constexpr uint64_t kFzUdpNowNs = 1000ull * 1000000ull;
const KvAddress kFzUdpAnyLoopback(KvAddress::kUdp, "127.0.0.1", 0);
// The largest payload one IPv4 datagram carries.
constexpr size_t kFzUdpMaxDatagram = 65507;
constexpr int kFzUdpUpdates = 3;

uint64_t FzUdpStill(void*) {
    return kFzUdpNowNs;
}

PlatInetAddress FzUdpSocketAddress(const KvAddress& address) {
    PlatInetAddress out;
    FzCheck(address.ToSockAddr(out), "a loopback address");
    return out;
}

KvAddress FzUdpAddress(const PlatUdpSocket& socket) {
    KvAddress address;
    address.SetFromSockAddr(KvAddress::kUdp, socket.GetLocalAddress());
    return address;
}

// Whatever came to `socket`, one datagram at a time.
std::vector<FzBytes> FzUdpDrain(PlatUdpSocket& socket) {
    std::vector<FzBytes> got;
    FzBytes buffer(kFzUdpMaxDatagram);
    PlatInetAddress from;
    for (;;) {
        const PlatUdpReceive r = socket.ReceiveFrom(buffer.data(), buffer.size(), from, 0);
        if (r.mKind != PlatUdpReceive::Kind::Datagram) {
            return got;
        }
        got.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(r.mSize));
    }
}

std::unique_ptr<KvPacket> FzUdpReply(uint32_t time) {
    KvGameInfoPtr info(new OruGameInfo());
    info->mGameName = KvString("fuzz server");
    return std::make_unique<KvGameInfoReplyPacket>(uint8_t{0xFF}, KvVersion{1, 2, 'a'}, KvVersion{1, 0, 'a'},
                                                   time, std::move(info));
}

void FzUdpResponder(PlatUdpSocket& peer, const FzBytes& data) {
    KvServerQueryResponder responder(kFzUdpAnyLoopback, &FzUdpReply);
    FzCheck(responder.IsOpen(), "the responder opens");
    FzCheck(peer.SendTo(FzUdpSocketAddress(responder.GetLocalAddress()), data.data(), data.size()),
            "the datagram leaves");
    for (int i = 0; i < kFzUdpUpdates; ++i) {
        responder.Update();
    }
    FzCheck(FzUdpDrain(peer).size() <= 1, "at most one reply to one datagram");
    FzCheck(responder.IsOpen(), "nothing a peer sends closes the responder");
}

void FzUdpQuery(PlatUdpSocket& server, PlatUdpSocket& stranger, bool fromPinged, const FzBytes& data) {
    int replies = 0;
    KvServerQuery query(kFzUdpAnyLoopback, &KvGameInfoReplyPacket::Create, 0,
                        [&](const KvString& host, KvGameInfoPtr) {
                            FzCheck(host.EqualsChars("127.0.0.1"), "a reply names the host pinged");
                            ++replies;
                        });
    FzCheck(query.IsOpen(), "the query opens");
    FzCheck(query.SendPing(FzUdpAddress(server)), "the ping leaves");
    query.Update();
    PlatUdpSocket& sender = fromPinged ? server : stranger;
    for (int round = 0; round < 2; ++round) {
        FzCheck(sender.SendTo(FzUdpSocketAddress(query.GetLocalAddress()), data.data(), data.size()),
                "the datagram leaves");
        for (int i = 0; i < kFzUdpUpdates; ++i) {
            query.Update();
        }
        FzCheck(fromPinged || replies == 0, "a stranger's datagram answers no ping");
        FzCheck(replies <= 1, "a ping is answered at most once");
        FzCheck(query.GetPendingCount() == (replies == 1 ? 0u : 1u), "an answered ping is answered once");
    }
    FzCheck(query.IsOpen(), "nothing a peer sends closes the query");
}

void FzUdpBrowser(PlatUdpSocket& peer, const FzBytes& data) {
    KvLanBrowser browser(0, KvAddress(), kFzUdpAnyLoopback, false);
    FzCheck(browser.IsOpen(), "the browser opens");
    FzCheck(peer.SendTo(FzUdpSocketAddress(browser.GetLocalAddress()), data.data(), data.size()),
            "the datagram leaves");
    for (int i = 0; i < kFzUdpUpdates; ++i) {
        browser.Update();
    }
    const KvMap<KvAddress, KvLanHost>& hosts = browser.GetHosts();
    FzCheck(hosts.GetCount() <= 1, "one sender, one server at most");
    for (auto it = hosts.Begin(); it != KvMap<KvAddress, KvLanHost>::Iterator(); ++it) {
        FzCheck(it->mKey == FzUdpAddress(peer), "kept under its sender");
        FzCheck(it->mValue.mName.Length() <= KvLanBrowser::kMaxNameLength, "a bounded name");
        for (const KvAddress& address : it->mValue.mAddresses) {
            uint32_t ip = 0;
            FzCheck(address.IsValid() && PlatParseDottedIPv4(address.GetHostText(), ip),
                    "addresses kept as dotted numbers");
        }
    }
    FzCheck(browser.IsOpen(), "nothing a peer sends closes the browser");
}

void FzUdpAnnouncer(PlatUdpSocket& peer, const FzBytes& data) {
    // Its description goes nowhere: the target has no port.
    KvLanAnnouncer announcer(9, KvString("fuzz server"), KvAddress(KvAddress::kUdp, "127.0.0.1", 2348),
                             KvAddress(KvAddress::kTcpIp, "127.0.0.1", 2346),
                             KvAddress(KvAddress::kTcpIp, "127.0.0.1", 2349),
                             KvAddress(KvAddress::kUdp, "127.0.0.1", 0), kFzUdpAnyLoopback);
    FzCheck(announcer.IsOpen(), "the announcer opens");
    FzCheck(peer.SendTo(FzUdpSocketAddress(announcer.GetLocalAddress()), data.data(), data.size()),
            "the datagram leaves");
    for (int i = 0; i < kFzUdpUpdates; ++i) {
        announcer.Update();
    }
    FzCheck(FzUdpDrain(peer).size() <= 1, "at most one description to one datagram");
    FzCheck(announcer.IsOpen(), "nothing a peer sends closes the announcer");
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
    PlatUdpSocket peer;
    PlatUdpSocket stranger;
    FzCheck(peer.Open(PlatInetAddress{kPlatLoopbackHost, 0}) &&
                stranger.Open(PlatInetAddress{kPlatLoopbackHost, 0}),
            "peer sockets");
    const uint8_t choice = data[0];
    const FzBytes datagram(data + 1, data + size);
    switch (choice & 3) {
    case 0:
        FzUdpResponder(peer, datagram);
        break;
    case 1:
        FzUdpQuery(peer, stranger, (choice & 4) != 0, datagram);
        break;
    case 2:
        FzUdpBrowser(peer, datagram);
        break;
    default:
        FzUdpAnnouncer(peer, datagram);
        break;
    }
    PlatSetTimeSource(previous);
    return 0;
}
