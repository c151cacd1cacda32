// One datagram as it comes off the wire, signature and all, to a server query that has pinged
// one address or to a server's query responder, each over a datagram port without a socket. The
// first byte chooses: bit 0 the query (set) or the responder, bit 1 (query only) from the pinged
// address (set) or from a stranger. The clock stands still at 1000 ms, so a reply can echo the
// ping's time.
//
// The query takes a reply only from the pinged address, once; the responder answers exactly a
// ping, with the bytes its maker wrote. A reply that reads with a record is written again, read
// and written once more, and the two writings must match. Against the input it is not symmetric:
// the flag is kept as 0 or 1, and a record of another version stops reading after its base and
// is written in this version's layout.
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "net/game/game_info_reply_packet.h"
#include "net/game/server_query.h"
#include "net/library/comm_buffer.h"
#include "net/library/connection.h"
#include "net/library/datagram_buffers.h"
#include "net/library/framing.h"
#include "net/library/incoming_message.h"
#include "platform/time/time.h"
#include "testsupport/net/fake_data_port.h"

namespace {

using FzBytes = std::vector<uint8_t>;

constexpr uint64_t kFzPingNowNs = 1000ull * 1000000ull;
const KvAddress kFzPingServer(KvAddress::kUdp, "10.0.0.1", 2348);
const KvAddress kFzPingStranger(KvAddress::kUdp, "10.0.0.2", 2348);

uint64_t FzPingStill(void*) {
    return kFzPingNowNs;
}

FzBytes FzPingWritten(const KvPacket& packet) {
    KvCommBuffer out;
    FzCheck(packet.Write(out), "a packet that read writes");
    return FzBytes(out.Data(), out.Data() + out.Length());
}

// The one message the datagram gives, as a connection collects it; null when it gives none.
std::unique_ptr<KvIncomingMessage> FzPingMessage(const FzBytes& datagram) {
    auto port = std::make_unique<TsFakeDataPort>(true, KvAddress(), kKvQueryBufferBytes, kKvQueryBufferBytes);
    TsFakeDataPort* raw = port.get();
    KvConnection connection(std::move(port), kKvPacketDatagram);
    if (!raw->ArriveRaw(datagram, kFzPingServer)) {
        return nullptr;
    }
    connection.Update();
    std::unique_ptr<KvIncomingMessage> message;
    connection.Receive(&message);
    return message;
}

std::unique_ptr<KvPacket> FzPingDecode(const FzBytes& payload, KvPacketFactory factory, uint16_t type) {
    KvPacketRegistry registry;
    registry.Insert(type, factory);
    KvCommBuffer content;
    content.SetData(static_cast<uint16_t>(payload.size()), payload.data(), false);
    KvIncomingMessage message(kFzPingServer, content);
    return message.DecodePacket(registry);
}

// A reply that read with its record must write bytes that read back and write the same.
void FzPingRoundTrip(const std::unique_ptr<KvIncomingMessage>& message) {
    if (!message) {
        return;
    }
    KvPacketRegistry registry;
    registry.Insert(kPacketType_ServerInfo, &KvGameInfoReplyPacket::Create);
    const std::unique_ptr<KvPacket> packet = message->DecodePacket(registry);
    if (!packet || !static_cast<const KvGameInfoReplyPacket&>(*packet).GetInfo()) {
        return;
    }
    const FzBytes first = FzPingWritten(*packet);
    const std::unique_ptr<KvPacket> again =
        FzPingDecode(first, &KvGameInfoReplyPacket::Create, kPacketType_ServerInfo);
    FzCheck(again && static_cast<const KvGameInfoReplyPacket&>(*again).GetInfo(),
            "a written reply reads back");
    FzCheck(FzPingWritten(*again) == first, "a reply writes back the same");
}

void FzPingQuery(bool fromPinged, const FzBytes& datagram) {
    auto port = std::make_unique<TsFakeDataPort>(true, KvAddress(), kKvQueryBufferBytes, kKvQueryBufferBytes);
    TsFakeDataPort* raw = port.get();
    int replies = 0;
    KvServerQuery query(std::make_unique<KvConnection>(std::move(port), kKvPacketDatagram),
                        &KvGameInfoReplyPacket::Create, 0, [&](const KvString& host, KvGameInfoPtr) {
                            FzCheck(host.EqualsChars("10.0.0.1"), "a reply names the host pinged");
                            ++replies;
                        });
    FzCheck(query.IsOpen() && query.SendPing(kFzPingServer), "the ping leaves");
    query.Update();
    raw->TakeSent();
    for (int round = 0; round < 2; ++round) {
        if (!raw->ArriveRaw(datagram, fromPinged ? kFzPingServer : kFzPingStranger)) {
            return;
        }
        query.Update();
        FzCheck(fromPinged || replies == 0, "a stranger's datagram answers no ping");
        FzCheck(replies <= 1, "a ping is answered at most once");
        FzCheck(query.GetPendingCount() == (replies == 1 ? 0u : 1u), "an answered ping is answered once");
    }
    FzCheck(query.IsOpen(), "nothing a peer sends closes the query");
    FzCheck(raw->TakeSent().empty(), "the query answers nothing");
}

std::unique_ptr<KvPacket> FzPingReply(uint32_t time) {
    KvGameInfoPtr info(new OruGameInfo());
    info->mGameName = KvString("fuzz server");
    return std::make_unique<KvGameInfoReplyPacket>(uint8_t{0xFF}, KvVersion{1, 2, 'a'}, KvVersion{1, 0, 'a'},
                                                   time, std::move(info));
}

void FzPingResponder(const FzBytes& datagram, const std::unique_ptr<KvIncomingMessage>& message) {
    auto port = std::make_unique<TsFakeDataPort>(true, KvAddress(), kKvQueryBufferBytes, kKvQueryBufferBytes);
    TsFakeDataPort* raw = port.get();
    KvServerQueryResponder responder(std::make_unique<KvConnection>(std::move(port), kKvPacketDatagram),
                                     &FzPingReply);
    FzCheck(responder.IsOpen(), "the responder opens");
    if (!raw->ArriveRaw(datagram, kFzPingServer)) {
        return;
    }
    responder.Update();
    responder.Update();
    const FzBytes sent = raw->TakeSent();
    std::unique_ptr<KvPacket> ping;
    if (message) {
        KvPacketRegistry registry;
        registry.Insert(kPacketType_Ping, &KvDatagramPacketFactory<KvPingPacket>);
        ping = message->DecodePacket(registry);
    }
    if (!ping) {
        FzCheck(sent.empty(), "only a ping is answered");
        return;
    }
    KvDatagramSendBuffer expected(kKvQueryBufferBytes);
    const FzBytes reply = FzPingWritten(*FzPingReply(static_cast<const KvPingPacket&>(*ping).mTime));
    expected.Queue(kKvFrameDataFlags, reply.data(), static_cast<uint16_t>(reply.size()));
    FzCheck(sent == FzBytes(expected.ReadPointer(), expected.ReadPointer() + expected.PendingCount()),
            "one reply to a ping, the maker's bytes");
    FzCheck(raw->GetDestinations().size() == 1 && raw->GetDestinations()[0] == kFzPingServer,
            "the reply goes back to the ping's sender");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1 || size - 1 > kKvQueryBufferBytes) {
        return 0;
    }
    PlatTimeSource still;
    still.nanoseconds = &FzPingStill;
    const PlatTimeSource previous = PlatSetTimeSource(still);
    const uint8_t choice = data[0];
    const FzBytes datagram(data + 1, data + size);
    const std::unique_ptr<KvIncomingMessage> message = FzPingMessage(datagram);
    if (choice & 1) {
        FzPingQuery((choice & 2) != 0, datagram);
        FzPingRoundTrip(message);
    } else {
        FzPingResponder(datagram, message);
    }
    PlatSetTimeSource(previous);
    return 0;
}
