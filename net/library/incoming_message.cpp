/*
 * Holds one received payload until it is decoded into a packet, and limits the log lines spent on
 * a peer. DecodePacket reads the type, looks up its factory and lets that build the packet from
 * the payload. Each way out goes through IncomingGives, which reports the outcome beside the
 * packet. A record can be decoded once; Refill makes it ready for the next payload.
 */
#include "net/library/incoming_message.h"

#include "foundation/diagnostics/log_stream.h"

// With kLines at 3, five calls give true three times and leave mLeftOut at 2.
bool KvPeerLineBudget::Admit() {
    if (mWritten < kLines) {
        ++mWritten;
        return true;
    }
    ++mLeftOut;
    return false;
}

KvIncomingMessage::KvIncomingMessage(uint8_t kind, const KvCommBuffer& content)
    : mKind(kind), mContent(content) {}

KvIncomingMessage::KvIncomingMessage(const KvAddress& source, const KvCommBuffer& content)
    : mKind(kKvPacketDatagram), mSource(std::make_unique<KvAddress>(source)), mContent(content) {}

// The sender decides the kind: with a `source` the `kind` argument is ignored. An existing address
// object is assigned to, which saves an allocation.
KvCommBuffer& KvIncomingMessage::Refill(uint8_t kind, const KvAddress* source) {
    mUndecoded = true;
    if (source) {
        mKind = kKvPacketDatagram;
        if (mSource) {
            *mSource = *source;
        } else {
            mSource = std::make_unique<KvAddress>(*source);
        }
    } else {
        mKind = kind;
        mSource.reset();
    }
    return mContent;
}

namespace {

std::unique_ptr<KvPacket> IncomingGives(KvDecodeOutcome* outcome, KvDecodeOutcome what,
                                        std::unique_ptr<KvPacket> packet = nullptr) {
    if (outcome) {
        *outcome = what;
    }
    return packet;
}

void IncomingLog(KvPeerLineBudget* lines, const char* text) {
    if (!lines || lines->Admit()) {
        KvLog(text);
    }
}

} // namespace

std::unique_ptr<KvPacket> KvIncomingMessage::DecodePacket(const KvPacketRegistry& registry,
                                                          KvPeerLineBudget* lines, KvDecodeOutcome* outcome) {
    if (!mUndecoded) {
        IncomingLog(lines, "Pontil: Attempt to decode a packet twice");
        return IncomingGives(outcome, KvDecodeOutcome::kDecodedTwice);
    }
    // Cleared before anything can fail, so a failed decode uses the record up too.
    mUndecoded = false;
    mContent.Rewind();
    uint16_t type = 0;
    const bool typed = mContent.ReadU16(&type);
    // The factory reads from the start, type included.
    mContent.Rewind();
    if (!typed) {
        IncomingLog(lines, "Pontil: Unable to determine packet type");
        return IncomingGives(outcome, KvDecodeOutcome::kNoType);
    }
    KvPacketFactory factory = nullptr;
    if (!registry.Lookup(type, factory) || !factory) {
        return IncomingGives(outcome, KvDecodeOutcome::kUnregistered);
    }
    // Hands the sender on to the factory, so use GetSource before decoding.
    std::unique_ptr<KvPacket> packet = factory(mKind, std::move(mSource), &mContent);
    if (!packet) {
        return IncomingGives(outcome, KvDecodeOutcome::kRefused);
    }
    if (!packet->IsValid()) {
        return IncomingGives(outcome, KvDecodeOutcome::kFieldsUnread);
    }
    return IncomingGives(outcome, KvDecodeOutcome::kPacket, std::move(packet));
}
