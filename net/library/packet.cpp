/*
 * Builds the part every packet shares, for sending, decoding and copying, and writes its type. A
 * decoding constructor leaves the content just past the type, where a derived constructor goes on
 * reading its fields.
 */
#include "net/library/packet.h"

#include "net/library/comm_buffer.h"

KvPacket::KvPacket(uint16_t type, uint8_t kind) : mValid(true), mType(type), mKind(kind) {}

KvPacket::KvPacket(uint8_t kind, KvCommBuffer* content) {
    if (kind == kKvPacketDatagram || !content) {
        Refuse();
        return;
    }
    mKind = kind;
    ReadType(*content);
}

KvPacket::KvPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content) {
    if (!source || !content) {
        Refuse();
        return;
    }
    mKind = kKvPacketDatagram;
    mSource = std::move(source);
    ReadType(*content);
}

KvPacket::KvPacket(const KvPacket& other) {
    if (!other.mValid) {
        Refuse();
        return;
    }
    mValid = true;
    mType = other.mType;
    mKind = other.mKind;
    // Each packet owns its source, so the copy needs an address of its own.
    if (other.mSource) {
        mSource = std::make_unique<KvAddress>(*other.mSource);
    }
}

void KvPacket::Refuse() {
    mValid = false;
    mType = 0;
    mKind = kKvPacketInvalid;
}

void KvPacket::ReadType(KvCommBuffer& content) {
    content.Rewind();
    // A failed read clears the valid flag but keeps the kind.
    mValid = content.ReadU16(&mType);
}

bool KvPacket::Write(KvCommBuffer& out) const {
    out.Reset();
    return out.WriteU16(mType);
}
