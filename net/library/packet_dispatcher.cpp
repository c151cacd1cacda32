/*
 * Maps packet types to factories and runs the receive loop of one connection. Each pass takes a
 * message, has it decoded through the registry, gives the message back to the connection and only
 * then lets the packet's handler run. Log lines written meanwhile are charged to the peer that
 * caused them.
 */
#include "net/library/packet_dispatcher.h"

#include <optional>
#include <sstream>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/peer_log.h"
#include "net/library/connection.h"

KvPacketDispatcher::KvPacketDispatcher(uint32_t owner) : mOwner(owner) {}

void KvPacketDispatcher::Register(uint16_t type, KvPacketFactory factory) {
    if (mRegistry.Find(type) == mRegistry.End()) {
        mRegistry.Insert(type, factory);
        return;
    }
    mRegistry.Get(type) = factory;
}

void KvPacketDispatcher::Unregister(uint16_t type) {
    mRegistry.Remove(type);
}

KvPacketFactory KvPacketDispatcher::Find(uint16_t type) const {
    KvPacketFactory factory = nullptr;
    mRegistry.Lookup(type, factory);
    return factory;
}

void KvPacketDispatcher::DispatchIncoming(std::unique_ptr<KvConnection>* connection, bool decode) {
    if (!connection || !*connection || !(*connection)->IsValid() || !(*connection)->HasOpenPort()) {
        return;
    }
    // Whatever a stream's peer makes this write is charged to it; a datagram's sender is known
    // message by message.
    const bool datagrams = (*connection)->GetKind() == kKvPacketDatagram;
    // Declared out here so that the scope lasts through the update and the whole loop, not just
    // the `if` below.
    std::optional<KvPeerLogScope> streamPeer;
    if (!datagrams) {
        streamPeer.emplace((*connection)->GetPeerHost());
    }
    (*connection)->Update();
    // Tested after the update, so a dispatcher that is not open still pumps its connection.
    if (!IsOpen()) {
        return;
    }
    for (int32_t handled = 0; handled < kMaxHandled; ++handled) {
        KvConnection* current = connection->get();
        if (!current || current->GetIncomingCount() == 0 || mStop || !decode) {
            return;
        }
        std::unique_ptr<KvIncomingMessage> message;
        current->Receive(&message);
        std::optional<KvPeerLogScope> sender;
        if (datagrams) {
            sender.emplace(message->GetSource() ? KvPeerHost(*message->GetSource())
                                                : std::string("an unknown peer"));
        }
        KvDecodeOutcome outcome = KvDecodeOutcome::kPacket;
        std::unique_ptr<KvPacket> packet =
            message->DecodePacket(mRegistry, &current->GetPeerLines(), &outcome);
        // Must come before Handle, which may destroy the connection and leave `current` dangling.
        current->Recycle(std::move(message));
        // A datagram connection serves every sender: one sender's junk must not close it for all.
        if ((outcome == KvDecodeOutcome::kNoType || outcome == KvDecodeOutcome::kFieldsUnread) &&
            current->GetKind() != kKvPacketDatagram) {
            // With a limit of 8 the ninth offence closes. Unregistered types and refusals by a
            // factory do not count.
            if (current->CountOffence() > kMaxOffences) {
                // The connection's own text names the client and where it connected from.
                std::ostringstream text;
                text << *current;
                std::string client = text.str();
                // The connection's text can span lines; without its breaks the log entry stays on
                // one.
                std::erase(client, '\n');
                KvLog("KvPacketDispatcher: closing ", client, " after ", current->GetOffences(),
                      " packets that did not read");
                current->Close();
                return;
            }
        }
        if (packet && packet->GetKind() != kKvPacketNoInput) {
            packet->Handle(this);
        }
        packet.reset();
        // A handler may have closed the dispatcher, so this is asked again after each packet.
        if (!IsOpen()) {
            return;
        }
    }
}
