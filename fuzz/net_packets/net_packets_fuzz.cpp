// A packet payload from a peer, decoded the way an end point decodes what a connection received.
// The first byte chooses where it came from: bits 0-1 a client slot (1 to 48, the second byte
// choosing which), the server (255) or a datagram (253, its sender 10.0.0.1:2348); bit 2 marks the
// content tagged. The rest is the payload.
//
// The registry holds every packet type of the library (13, 14, 1001 to 1003, 1008, 1012 with the
// game's record as its blob, 1013) and the game's 3002, 3003 and 3005 to 3010, each wrapped so that its
// handler only notes it; types 0 to 12 and 15 decode as a packet that reads five kinds of field in an order
// its type chooses, standing in for field layouts the library does not have yet. Every payload is decoded
// directly and through a connection and its dispatcher: both must give the same packet. A stand-in decoded
// from untagged content written again must give the bytes it read; a library packet may tidy
// what it read (flags become 0 or 1), but what it writes must decode to a packet that writes the
// same bytes. A clone writes them too. A message decodes once.
//
// The compact packets 3012 to 3022 and the batch 3023 are registered too. What a compact packet
// writes is read back as the same message id with the parameter classes of the first reading,
// but not always as the same bytes: a unit vector that was not one comes back normalised its own
// way, and the writer of 3018 asks the object manager (there is none here) whether the hit's
// place travels. No vector they decode is anything but finite. A batch arrives as its inner
// message alone; its records sent on in an envelope read back as the same message and are sent
// on again as the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/data_sync.h"
#include "data/files/data_record_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "net/game/batch_packet.h"
#include "net/game/compact_packets.h"
#include "net/game/game_info_reply_packet.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/library/comm_buffer.h"
#include "net/library/connection.h"
#include "net/library/control_packets.h"
#include "net/library/incoming_message.h"
#include "net/library/packet.h"
#include "net/library/packet_dispatcher.h"
#include "platform/time/time.h"
#include "state/records/game_records.h"
#include "state/state_class_ids.h"
#include "testsupport/net/fake_data_port.h"

namespace {

using FzBytes = std::vector<uint8_t>;

constexpr uint16_t kFzFieldTypes = 16;

bool FzIsStandIn(uint16_t type) {
    return type < kFzFieldTypes && type != kPacketType_DatagramAnnounce && type != kPacketType_Welcome;
}

// A library packet whose handler only notes it: the real handlers act on the end point that
// registered the type.
class FzLibraryPacket : public KvPacket {
public:
    explicit FzLibraryPacket(std::unique_ptr<KvPacket> inner) : KvPacket(*inner), mInner(std::move(inner)) {}
    bool Write(KvCommBuffer& out) const override { return mInner->Write(out); }
    std::unique_ptr<KvPacket> Clone() const override {
        return std::make_unique<FzLibraryPacket>(mInner->Clone());
    }
    void Handle(KvPacketDispatcher* receiver) override;
    const KvPacket& Inner() const { return *mInner; }

private:
    std::unique_ptr<KvPacket> mInner;
};

template <KvPacketFactory Factory>
std::unique_ptr<KvPacket> FzLibrary(uint8_t kind, std::unique_ptr<KvAddress> source, KvCommBuffer* content) {
    std::unique_ptr<KvPacket> inner = Factory(kind, std::move(source), content);
    if (!inner) {
        return nullptr;
    }
    return std::make_unique<FzLibraryPacket>(std::move(inner));
}

// The game records of replies read the clock; it stands still.
constexpr uint64_t kFzPacketsNowNs = 1000ull * 1000000ull;
uint64_t FzPacketsStill(void*) {
    return kFzPacketsNowNs;
}

class FzFieldsPacket : public KvPacket {
public:
    FzFieldsPacket(uint8_t kind, KvCommBuffer* content) : KvPacket(kind, content) { ReadFields(content); }
    FzFieldsPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content)
        : KvPacket(std::move(source), content) {
        ReadFields(content);
    }

    static std::unique_ptr<KvPacket> Create(uint8_t kind, std::unique_ptr<KvAddress> source,
                                            KvCommBuffer* content) {
        if (source) {
            return std::make_unique<FzFieldsPacket>(std::move(source), content);
        }
        return std::make_unique<FzFieldsPacket>(kind, content);
    }
    bool Write(KvCommBuffer& out) const override {
        if (!mValid || !KvPacket::Write(out)) {
            return false;
        }
        bool ok = true;
        size_t u8 = 0, u16 = 0, u32 = 0, text = 0, blob = 0;
        for (int field = 0; field < 5 && ok; ++field) {
            switch ((mType + field) % 5) {
            case 0:
                ok = out.WriteU8(mU8[u8++]);
                break;
            case 1:
                ok = out.WriteU16(mU16[u16++]);
                break;
            case 2:
                ok = out.WriteU32(mU32[u32++]);
                break;
            case 3:
                // A text's wire form is a blob's; written as one, a zero byte inside it stays.
                ok = out.WriteBlob(reinterpret_cast<const uint8_t*>(mTexts[text].data()),
                                   static_cast<uint32_t>(mTexts[text].size()));
                ++text;
                break;
            default:
                ok = out.WriteBlob(mBlobs[blob].data(), static_cast<uint32_t>(mBlobs[blob].size()));
                ++blob;
                break;
            }
        }
        return ok;
    }
    std::unique_ptr<KvPacket> Clone() const override { return std::make_unique<FzFieldsPacket>(*this); }
    void Handle(KvPacketDispatcher* receiver) override;

    uint16_t mRead = 0;

private:
    void ReadFields(KvCommBuffer* content) {
        if (!mValid) {
            return;
        }
        for (int field = 0; field < 5 && mValid; ++field) {
            mValid = ReadField(*content, (mType + field) % 5);
        }
        mRead = content->Cursor();
    }

    bool ReadField(KvCommBuffer& content, int which) {
        switch (which) {
        case 0:
            return content.ReadU8(&mU8.emplace_back());
        case 1:
            return content.ReadU16(&mU16.emplace_back());
        case 2:
            return content.ReadU32(&mU32.emplace_back());
        case 3:
            return content.ReadString(&mTexts.emplace_back());
        default: {
            FzBytes& blob = mBlobs.emplace_back(KvCommBuffer::kMaxLength);
            uint16_t count = 0;
            const bool ok = content.ReadBlob(blob.data(), static_cast<uint16_t>(blob.size()), &count);
            blob.resize(count);
            return ok;
        }
        }
    }

    std::vector<uint8_t> mU8;
    std::vector<uint16_t> mU16;
    std::vector<uint32_t> mU32;
    std::vector<std::string> mTexts;
    std::vector<FzBytes> mBlobs;
};

bool FzIsCompactOrBatch(uint16_t type) {
    return type >= kPacketType_Message327 && type <= kPacketType_Batch;
}

// The message a compact packet or a batch carries, under the wrapper.
const KvGameMessage* FzCarried(const KvPacket& packet) {
    return static_cast<const KvGamePacket&>(static_cast<const FzLibraryPacket&>(packet).Inner()).GetMessage();
}

void FzCheckFinite(const KvGameMessage& message) {
    for (int32_t i = 0; i < message.GetParamCount(); ++i) {
        const KvObject* param = message.GetParam(i);
        if (param->GetClassId() == kClassId_KvFloat3) {
            const float* v = param->GetFloat3();
            FzCheck(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]),
                    "no vector but finite");
        }
    }
}

// The reading again of what a compact packet or a batch wrote: the same id and the classes of
// the parameters both readings have (only 3018 may differ in their number, by two).
void FzCheckSameMessage(uint16_t type, const KvGameMessage& first, const KvGameMessage& again) {
    FzCheck(again.GetId() == first.GetId(), "the same message id reads back");
    const int32_t count = std::min(first.GetParamCount(), again.GetParamCount());
    const int32_t apart = std::abs(first.GetParamCount() - again.GetParamCount());
    FzCheck(apart == 0 || (type == kPacketType_Message408 && apart == 2), "the same parameters read back");
    for (int32_t i = 0; i < count; ++i) {
        FzCheck(first.GetParam(i)->GetClassId() == again.GetParam(i)->GetClassId(),
                "each parameter reads back as its class");
    }
}

FzBytes FzWritten(const KvPacket& packet) {
    KvCommBuffer out;
    FzCheck(packet.Write(out), "a packet that decoded writes");
    return FzBytes(out.Data(), out.Data() + out.Length());
}

// A batch arrives as its inner message alone: sent on, its records go in an envelope again.
FzBytes FzEnvelopeBytes(const KvGameMessage& inner) {
    KvGameMessage* envelope = KvGameMessage::Create(kMsgID_SynchEnvelope);
    envelope->SetTime(inner.GetTime());
    envelope->AddUShort(inner.GetId());
    envelope->AddUShort(OruSynchRecordClass(inner.GetId()));
    for (int32_t i = 0; i < inner.GetParamCount(); ++i) {
        envelope->AddParamOf(inner, i);
    }
    OruBatchPacket packet;
    packet.SetMessage(envelope);
    envelope->RemoveRef();
    return FzWritten(packet);
}

class FzEndPoint : public KvPacketDispatcher {
public:
    FzEndPoint() : KvPacketDispatcher(0) {
        for (uint16_t type = 0; type < kFzFieldTypes; ++type) {
            if (FzIsStandIn(type)) {
                Register(type, &FzFieldsPacket::Create);
            }
        }
        Register(kPacketType_DatagramAnnounce,
                 &FzLibrary<&KvDatagramPacketFactory<KvDatagramAnnouncePacket>>);
        Register(kPacketType_Welcome, &FzLibrary<&KvStreamPacketFactory<KvWelcomePacket>>);
        Register(kPacketType_LanQuery, &FzLibrary<&KvDatagramPacketFactory<KvLanQueryPacket>>);
        Register(kPacketType_LanAnnounce, &FzLibrary<&KvDatagramPacketFactory<KvLanAnnouncePacket>>);
        Register(kPacketType_LanWithdraw, &FzLibrary<&KvDatagramPacketFactory<KvLanWithdrawPacket>>);
        Register(kPacketType_Version, &FzLibrary<&KvStreamPacketFactory<KvVersionPacket>>);
        Register(kPacketType_ServerInfo, &FzLibrary<&KvGameInfoReplyPacket::Create>);
        Register(kPacketType_Ping, &FzLibrary<&KvDatagramPacketFactory<KvPingPacket>>);
        Register(kPacketType_GameMessage, &FzLibrary<&KvStreamPacketFactory<KvGameMessagePacket>>);
        Register(kPacketType_ClientInfo, &FzLibrary<&KvStreamPacketFactory<KvClientInfoPacket>>);
        Register(kPacketType_Entry, &FzLibrary<&KvStreamPacketFactory<KvEntryPacket>>);
        Register(kPacketType_EntryGranted, &FzLibrary<&KvStreamPacketFactory<KvEntryGrantedPacket>>);
        Register(kPacketType_Disconnect, &FzLibrary<&KvStreamPacketFactory<KvDisconnectPacket>>);
        Register(kPacketType_Password, &FzLibrary<&KvStreamPacketFactory<KvPasswordPacket>>);
        Register(kPacketType_PasswordRequest, &FzLibrary<&KvStreamPacketFactory<KvPasswordRequestPacket>>);
        Register(kPacketType_RoutedMessage, &FzLibrary<&KvStreamPacketFactory<KvRoutedMessagePacket>>);
        Register(kPacketType_Message327, &FzLibrary<&KvStreamPacketFactory<OruMessage327Packet>>);
        Register(kPacketType_Message332, &FzLibrary<&KvStreamPacketFactory<OruMessage332Packet>>);
        Register(kPacketType_Message386, &FzLibrary<&KvStreamPacketFactory<OruMessage386Packet>>);
        Register(kPacketType_Message414, &FzLibrary<&KvStreamPacketFactory<OruMessage414Packet>>);
        Register(kPacketType_Message415, &FzLibrary<&KvStreamPacketFactory<OruMessage415Packet>>);
        Register(kPacketType_Message416, &FzLibrary<&KvStreamPacketFactory<OruMessage416Packet>>);
        Register(kPacketType_Message408, &FzLibrary<&KvStreamPacketFactory<OruMessage408Packet>>);
        Register(kPacketType_Message407, &FzLibrary<&KvStreamPacketFactory<OruMessage407Packet>>);
        Register(kPacketType_Message409, &FzLibrary<&KvStreamPacketFactory<OruMessage409Packet>>);
        Register(kPacketType_Message411, &FzLibrary<&KvStreamPacketFactory<OruMessage411Packet>>);
        Register(kPacketType_Message410, &FzLibrary<&KvStreamPacketFactory<OruMessage410Packet>>);
        Register(kPacketType_Batch, &FzLibrary<&KvStreamPacketFactory<OruBatchPacket>>);
    }
    void Close() override {}
    void Update() override {}
    bool IsOpen() override { return true; }

    std::vector<FzBytes> mHandled;
    std::vector<uint8_t> mKinds;
};

void FzLibraryPacket::Handle(KvPacketDispatcher* receiver) {
    auto* endPoint = static_cast<FzEndPoint*>(receiver);
    endPoint->mHandled.push_back(FzWritten(*this));
    endPoint->mKinds.push_back(mKind);
}

void FzFieldsPacket::Handle(KvPacketDispatcher* receiver) {
    auto* endPoint = static_cast<FzEndPoint*>(receiver);
    endPoint->mHandled.push_back(FzWritten(*this));
    endPoint->mKinds.push_back(mKind);
}

} // namespace

namespace {

int FzPacketsRun(const uint8_t* data, size_t size) {
    const uint8_t from = data[0] & 3;
    const bool tagged = (data[0] & 4) != 0;
    const uint8_t kind = from == 0 ? static_cast<uint8_t>(1 + data[1] % 48)
                                   : (from == 1 ? kKvPacketServer : kKvPacketDatagram);
    const FzBytes payload(data + 2, data + std::min<size_t>(size, 2 + 4093));
    KvCommBuffer content;
    content.SetData(static_cast<uint16_t>(payload.size()), payload.data(), tagged);
    const KvAddress sender(KvAddress::kUdp, "10.0.0.1", 2348);

    FzEndPoint endPoint;
    KvIncomingMessage message =
        kind == kKvPacketDatagram ? KvIncomingMessage(sender, content) : KvIncomingMessage(kind, content);
    const std::unique_ptr<KvPacket> packet = message.DecodePacket(endPoint.GetRegistry());
    FzCheck(message.DecodePacket(endPoint.GetRegistry()) == nullptr, "a message decodes once");
    FzBytes written;
    if (packet) {
        FzCheck(packet->IsValid(), "only valid packets come out");
        FzCheck(packet->GetKind() == kind, "the packet keeps the kind it came with");
        FzCheck((packet->GetSource() != nullptr) == (kind == kKvPacketDatagram) &&
                    (!packet->GetSource() || *packet->GetSource() == sender),
                "a datagram packet carries its sender, no other does");
        written = FzWritten(*packet);
        FzCheck(FzWritten(*packet->Clone()) == written, "a clone writes the same bytes");
        if (FzIsStandIn(packet->GetType())) {
            if (!tagged) {
                const auto& fields = static_cast<const FzFieldsPacket&>(*packet);
                FzCheck(written == FzBytes(payload.begin(), payload.begin() + fields.mRead),
                        "an untagged packet writes the bytes it read");
            }
        } else {
            KvCommBuffer again;
            again.SetData(static_cast<uint16_t>(written.size()), written.data(), false);
            KvIncomingMessage rewritten =
                kind == kKvPacketDatagram ? KvIncomingMessage(sender, again) : KvIncomingMessage(kind, again);
            const std::unique_ptr<KvPacket> reread = rewritten.DecodePacket(endPoint.GetRegistry());
            if (packet->GetType() == kPacketType_Batch) {
                const FzBytes envelope = FzEnvelopeBytes(*FzCarried(*packet));
                KvCommBuffer sent;
                sent.SetData(static_cast<uint16_t>(envelope.size()), envelope.data(), false);
                KvIncomingMessage resent = kind == kKvPacketDatagram ? KvIncomingMessage(sender, sent)
                                                                     : KvIncomingMessage(kind, sent);
                const std::unique_ptr<KvPacket> resentPacket = resent.DecodePacket(endPoint.GetRegistry());
                FzCheck(resentPacket != nullptr, "a batch's records sent on in an envelope read back");
                FzCheckSameMessage(kPacketType_Batch, *FzCarried(*packet), *FzCarried(*resentPacket));
                FzCheck(FzEnvelopeBytes(*FzCarried(*resentPacket)) == envelope,
                        "and are sent on as the same bytes");
            } else if (FzIsCompactOrBatch(packet->GetType())) {
                FzCheck(reread != nullptr, "what a compact packet writes reads back");
                FzCheckFinite(*FzCarried(*packet));
                FzCheckSameMessage(packet->GetType(), *FzCarried(*packet), *FzCarried(*reread));
            } else {
                FzCheck(reread != nullptr && FzWritten(*reread) == written,
                        "what a library packet writes reads back to the same bytes");
            }
        }
    }

    // The same payload through a connection, as an end point receives it.
    auto port = std::make_unique<TsFakeDataPort>(kind == kKvPacketDatagram,
                                                 KvAddress(KvAddress::kTcpIp, "10.0.0.1", 2349));
    TsFakeDataPort* raw = port.get();
    auto connection = std::make_unique<KvConnection>(std::move(port), kind);
    if (tagged || !raw->Arrive(payload, sender)) {
        return 0;
    }
    endPoint.DispatchIncoming(&connection, true);
    FzCheck(endPoint.mHandled.size() == (packet ? 1u : 0u),
            "the connection gives the packet the message gave");
    if (packet) {
        FzCheck(endPoint.mHandled[0] == written && endPoint.mKinds[0] == kind, "and the same packet");
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 2) {
        return 0;
    }
    // Message parameters and the player record of 3005 are made through the class factory.
    static KvObjectFactory factory;
    if (!gKvObjectFactory) {
        factory.Initialize();
        factory.Register(kClassId_OruPlayerInfo, &OruPlayerInfo::CreateObject);
        // The records a batch carries.
        RegisterDataFileCreators(factory);
        gKvObjectFactory = &factory;
    }
    PlatTimeSource still;
    still.nanoseconds = &FzPacketsStill;
    const PlatTimeSource previous = PlatSetTimeSource(still);
    const int result = FzPacketsRun(data, size);
    PlatSetTimeSource(previous);
    return result;
}
