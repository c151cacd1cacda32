/*
 * Carries game messages between machines and decides on arrival whether to deliver, relay or drop
 * them. Going out, SetMessage stores the message and Write frames the subclass's body as a blob.
 * Coming in, the subclass's constructor reads that blob back through ReadBody, and Handle asks
 * MayDeliver before DeliverLocally passes the message to the message manager. A packet owns one
 * reference to its message, whether it was set, decoded or copied. The routed form also carries
 * the recipient mask, from which the server works out its own part and the part to send on.
 */
#include "net/game/game_packet.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/network_hand_off.h"
#include "framework/messages/recipient_groups.h"
#include "net/game/message_buffer.h"
#include "net/game/message_senders.h"
#include "net/game/network_mgr.h"
#include "net/library/comm_buffer.h"
#include "net/library/control_packets.h"
#include "net/library/packet_dispatcher.h"
#include "state/rules/game_rules_mgr.h"

namespace {

bool GamePacketOnServer() {
    // Without a rules manager the machine does not count as a server, so SetMessage fills no
    // recipients and nothing is relayed.
    return gKvGameRulesMgr && gKvGameRulesMgr->IsServer();
}

} // namespace

bool KvCloseBodyBlob(KvCommBuffer& out) {
    const uint32_t size = out.OpenBlobSize();
    // Checked while the blob is still open, so a body past the cap can be taken out again. Exactly
    // 16384 bytes pass.
    if (size > kKvGamePacketMaxBody) {
        KvLog("KvGamePacket: a body of ", size, " bytes passes ", kKvGamePacketMaxBody, ", not sent");
        out.CloseBlob(false);
        return false;
    }
    return out.CloseBlob(true);
}

// Read where it arrived: the content outlives every body read from it, so a copy per packet
// into a shared buffer bought nothing.
std::optional<KvBinaryReader> KvReadBlob(KvCommBuffer& content, const char* name) {
    const uint8_t* bytes = nullptr;
    uint16_t size = 0;
    if (!content.ReadBlobView(&bytes, static_cast<uint16_t>(kKvMessageBufferBytes), &size)) {
        return std::nullopt;
    }
    return KvBinaryReader(bytes, size, name);
}

KvGamePacket::KvGamePacket(uint16_t type) : KvPacket(type, kKvPacketLocal) {}

KvGamePacket::KvGamePacket(uint8_t kind, KvCommBuffer* content)
    : KvPacket(kind, content), mSourceSlot(kind == kKvPacketServer ? uint8_t{0} : kind) {}

// Both packets share one message, so a change to it shows in both, and each drops its own
// reference when destroyed. The journal flag is not copied and starts at 0.
KvGamePacket::KvGamePacket(const KvGamePacket& other)
    : KvPacket(other), mMessage(other.mMessage), mSourceSlot(other.mSourceSlot) {
    if (mMessage) {
        mMessage->AddRef();
    }
    if (other.mRecipients) {
        mRecipients.emplace();
        for (int8_t slot : *other.mRecipients) {
            mRecipients->Insert(slot);
        }
    }
}

KvGamePacket::~KvGamePacket() {
    if (mMessage) {
        mMessage->RemoveRef();
    }
}

void KvGamePacket::SetMessage(KvGameMessage* message) {
    // The new reference is taken before the old one is dropped: setting the message the packet
    // already holds could otherwise destroy it in between.
    if (message) {
        message->AddRef();
    }
    if (mMessage) {
        mMessage->RemoveRef();
    }
    mMessage = message;
    if (!mMessage || !GamePacketOnServer()) {
        return;
    }
    // A packet used again must not keep the slots of the message before.
    if (mRecipients) {
        mRecipients->Clear();
    } else {
        mRecipients.emplace();
    }
    // The mask has 64 bits but slots end at 35: bits 0, 3 and 40 give slots 0 and 3. The shifted
    // one must be 64 bits wide, as the slots go past 31.
    const uint64_t mask = mMessage->GetRecipients();
    for (int8_t slot = 0; slot < kMaxSlots; ++slot) {
        if (mask & (uint64_t{1} << slot)) {
            mRecipients->Insert(slot);
        }
    }
}

const KvSet<int8_t>& KvGamePacket::NoRecipients() {
    // One shared empty set lets GetRecipients return a reference even for packets that never made
    // a set.
    static const KvSet<int8_t> none;
    return none;
}

float KvGamePacket::GetMessageTime() const {
    return mMessage ? mMessage->GetTime() : 0.0f;
}

bool KvGamePacket::Write(KvCommBuffer& out) const {
    const bool typed = KvPacket::Write(out);
    KvBinaryWriter* body = out.OpenBlob();
    if (!body) {
        return false;
    }
    WriteBody(*body);
    // The blob is closed first, whatever became of the type, so a failed type write does not leave
    // it open.
    return KvCloseBodyBlob(out) && typed;
}

void KvGamePacket::ReadFramedBody(KvCommBuffer* content) {
    if (!mValid) {
        return;
    }
    std::optional<KvBinaryReader> in = KvReadBlob(*content, "game packet");
    // ReadBody makes its message before reading into it, so a damaged body leaves one behind. It
    // is released and cleared here, and a refused packet then has no message.
    if (!in || !ReadBody(*in) || in->Failed()) {
        if (mMessage) {
            mMessage->RemoveRef();
            mMessage = nullptr;
        }
        Refuse();
    }
}

int8_t KvGamePacket::PeerId() const {
    // Not the same as the source slot: the server is -1 as a peer but 0 as a slot. A client's id
    // is the same in both.
    return mKind == kKvPacketServer ? int8_t{-1} : static_cast<int8_t>(mKind);
}

bool KvGamePacket::MayDeliver(const char* name) const {
    return MayDeliver(name, static_cast<int8_t>(mSourceSlot));
}

// The peer is the machine the packet came from, while from is the slot the message speaks for. On
// a client, a message relayed for slot 5 has peer -1 and from 5: the server's connection is
// tested, but client 5's right to send the id. The offence goes to the peer. A packet without a
// message is refused with no line and no offence.
bool KvGamePacket::MayDeliver(const char* name, int8_t from) const {
    if (!mMessage) {
        return false;
    }
    const int8_t peer = PeerId();
    // Without a network manager the peer counts as unconnected, so the message is dropped.
    const uint16_t state = gKvNetworkMgr ? gKvNetworkMgr->GetState(peer) : kUserConnectState_Unconnected;
    if (state != kUserConnectState_Connected) {
        KvLog(name, ": message ", mMessage->GetId(), " from peer ", static_cast<int32_t>(peer),
              " in connect state ", static_cast<uint32_t>(state), ", dropped");
    } else if (from != 0 && KvWhoMaySend(mMessage->GetId()) == KvMessageSenders::kServerOnly) {
        KvLog(name, ": client ", static_cast<int32_t>(from), " sent message ", mMessage->GetId(),
              ", which only the server sends, dropped");
    } else {
        return true;
    }
    if (gKvNetworkMgr) {
        gKvNetworkMgr->CountOffence(peer);
    }
    return false;
}

void KvGamePacket::DeliverLocally() {
    // The caller must have made sure there is a message. Sender and flag are set before Send,
    // because the flag is what keeps the message manager from handing the message on to the
    // network.
    mMessage->SetSender(static_cast<int8_t>(mSourceSlot));
    mMessage->SetFromNetwork(true);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Send(mMessage, 0);
    }
}

bool KvGamePacket::ReadJournalBody(KvBinaryReader& in) {
    // Raised just for this one call, so that BodyFillsReader answers false while a journal body is
    // read: the bytes behind it belong to the next record.
    mReadingJournal = 1;
    const bool read = ReadBody(in);
    mReadingJournal = 0;
    return read;
}

void KvGamePacket::DeliverFromJournal() {
    if (!mMessage) {
        return;
    }
    // Slot 0 makes the message the server's, and the local bit replaces any mask recorded with it.
    // MayDeliver is not asked, as no connected peer stands behind a journal.
    mSourceSlot = 0;
    mMessage->SetRecipients(KvSlotBit(KvLocalPlayerSlot()));
    DeliverLocally();
}

void KvGamePacket::Handle(KvPacketDispatcher*) {
    if (MayDeliver("KvGamePacket")) {
        DeliverLocally();
    }
}

KvGameMessagePacket::KvGameMessagePacket() : KvGamePacket(kPacketType_GameMessage) {}

KvGameMessagePacket::KvGameMessagePacket(uint8_t kind, KvCommBuffer* content) : KvGamePacket(kind, content) {
    // Called here and not in the base constructor, where the virtual ReadBody would not yet reach
    // this class.
    ReadFramedBody(content);
}

std::unique_ptr<KvPacket> KvGameMessagePacket::Clone() const {
    return std::make_unique<KvGameMessagePacket>(*this);
}

void KvGameMessagePacket::Handle(KvPacketDispatcher*) {
    if (MayDeliver("KvGameMessagePacket")) {
        DeliverLocally();
    }
}

void KvGameMessagePacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_GameMessage, &KvStreamPacketFactory<KvGameMessagePacket>);
}

void KvGameMessagePacket::WriteBody(KvBinaryWriter& out) const {
    if (mMessage) {
        mMessage->Write(out);
    }
}

bool KvGameMessagePacket::ReadBody(KvBinaryReader& in) {
    // The reference that comes with the new message becomes the packet's own, so there is no
    // AddRef; the destructor or ReadFramedBody drops it.
    mMessage = KvGameMessage::Alloc();
    mMessage->Read(in);
    return !in.Failed();
}

KvRoutedMessagePacket::KvRoutedMessagePacket() : KvGamePacket(kPacketType_RoutedMessage) {}

KvRoutedMessagePacket::KvRoutedMessagePacket(uint8_t kind, KvCommBuffer* content)
    : KvGamePacket(kind, content) {
    ReadFramedBody(content);
}

std::unique_ptr<KvPacket> KvRoutedMessagePacket::Clone() const {
    return std::make_unique<KvRoutedMessagePacket>(*this);
}

void KvRoutedMessagePacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_RoutedMessage, &KvStreamPacketFactory<KvRoutedMessagePacket>);
}

void KvRoutedMessagePacket::WriteBody(KvBinaryWriter& out) const {
    if (mMessage) {
        mMessage->WriteRecipients(out);
        mMessage->Write(out);
    }
}

bool KvRoutedMessagePacket::ReadBody(KvBinaryReader& in) {
    mMessage = KvGameMessage::Alloc();
    // The mask comes before the message, in the order WriteBody puts them out; both must change
    // together.
    mMessage->ReadRecipients(in);
    mMessage->Read(in);
    return !in.Failed();
}

namespace {

constexpr int8_t kRelayLastSlot = KvGamePacket::kMaxSlots - 1;

// The server relays a client's message to each player with that player's bit and the sender's:
// the one other bit of a mask from the server names whom it relays for.
int8_t RelayedSender(uint64_t others) {
    // Starts at 1 because slot 0 is the server. Bit 5 alone gives 5; bits 5 and 6 together, bit 40
    // or no bit give 0, and the message then counts as the server's own.
    for (int8_t slot = 1; slot <= kRelayLastSlot; ++slot) {
        if (others == KvSlotBit(slot)) {
            return slot;
        }
    }
    return 0;
}

// The mask of every client slot.
constexpr uint64_t kRelayClientSlots = ((uint64_t{1} << (kRelayLastSlot + 1)) - 1) & ~uint64_t{1};

} // namespace

void KvRoutedMessagePacket::Handle(KvPacketDispatcher*) {
    if (!mMessage) {
        return;
    }
    const int8_t local = gKvGameRulesMgr ? gKvGameRulesMgr->GetLocalPlayer() : int8_t{0};
    const uint64_t localBit = KvSlotBit(local);
    const uint64_t mask = mMessage->GetRecipients();
    const bool fromServer = mKind == kKvPacketServer;
    // The mask is read before anything below rewrites it. With local slot 0, a mask of bits 0, 3
    // and 5 from client 3 gives from 3 and rest bit 5: the server delivers to itself and sends on
    // to slot 5.
    const int8_t from = fromServer ? RelayedSender(mask & ~localBit) : static_cast<int8_t>(mSourceSlot);
    if (!MayDeliver("KvRoutedMessagePacket", from)) {
        return;
    }
    // Only the server relays, and never back to the sender: a client would hand the server's
    // message back to it.
    uint64_t rest = fromServer ? 0 : mask & ~localBit & ~KvSlotBit(from) & kRelayClientSlots;
    // A request goes to the server alone, which answers it itself: relayed, it would reach the
    // others as if they had been asked.
    if (rest != 0 && KvWhoMaySend(mMessage->GetId()) == KvMessageSenders::kToServer) {
        KvLog("KvRoutedMessagePacket: client ", static_cast<int32_t>(from), " addressed message ",
              mMessage->GetId(), " to other players, not sent on");
        rest = 0;
        // A request that also names the server is still delivered and costs nothing. One addressed
        // to others alone has no effect at all and counts as an offence.
        if ((mask & localBit) == 0 && gKvNetworkMgr) {
            gKvNetworkMgr->CountOffence(PeerId());
        }
    }
    // Local delivery and relay use the same message object one after the other. Delivery leaves
    // its own mask, sender and network flag on it, so the relay below has to set all three again.
    if (mask & localBit) {
        mMessage->SetRecipients(localBit);
        mSourceSlot = static_cast<uint8_t>(from);
        DeliverLocally();
    }
    if (rest != 0 && GamePacketOnServer()) {
        // Sent on under its sender's slot, which the network manager carries to each player; the
        // flag would keep the message manager from handing it on.
        mMessage->SetRecipients(rest);
        mMessage->SetSender(from);
        mMessage->SetFromNetwork(false);
        if (gKvNetworkHandOff) {
            gKvNetworkHandOff->SendGameMessage(mMessage, 0);
        }
    }
}
