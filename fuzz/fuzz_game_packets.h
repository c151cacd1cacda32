#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/library/comm_buffer.h"

// Puts a packet of the given type and body into the content as it arrives: its type, then the body.
inline void FzFillPacketContent(KvCommBuffer& content, uint16_t type, const uint8_t* body, uint8_t length) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(type & 0xFF), static_cast<uint8_t>(type >> 8)};
    bytes.insert(bytes.end(), body, body + length);
    content.SetData(static_cast<uint16_t>(bytes.size()), bytes.data(), false);
}

// The game's handshake packets and the whole-message packet, decoded from the content; any other
// type is read as the version packet.
inline std::unique_ptr<KvPacket> FzDecodeGamePacket(uint16_t type, uint8_t kind, KvCommBuffer* content) {
    switch (type) {
    case kPacketType_ClientInfo:
        return std::make_unique<KvClientInfoPacket>(kind, content);
    case kPacketType_Entry:
        return std::make_unique<KvEntryPacket>(kind, content);
    case kPacketType_Password:
        return std::make_unique<KvPasswordPacket>(kind, content);
    case kPacketType_EntryGranted:
        return std::make_unique<KvEntryGrantedPacket>(kind, content);
    case kPacketType_Disconnect:
        return std::make_unique<KvDisconnectPacket>(kind, content);
    case kPacketType_PasswordRequest:
        return std::make_unique<KvPasswordRequestPacket>(kind, content);
    case kPacketType_GameMessage:
        return std::make_unique<KvGameMessagePacket>(kind, content);
    default:
        return std::make_unique<KvGameVersionPacket>(kind, content);
    }
}

// A packet the fuzz input describes: a type chosen from `types` by one byte, a length byte and that
// many body bytes, decoded as arriving from `kind`. The content stays beside the packet it fed.
struct FzInputPacket {
    uint16_t mType = 0;
    KvCommBuffer mContent;
    std::unique_ptr<KvPacket> mPacket;
};

// False, with no packet, when the input ran out.
template <size_t N>
inline bool FzReadGamePacket(KvBinaryReader& in, const uint16_t (&types)[N], uint8_t kind,
                             FzInputPacket& out) {
    out.mType = types[in.ReadU8() % N];
    const uint8_t length = in.ReadU8();
    const uint8_t* payload = in.ReadView(length);
    if (!in.Ok() || !payload) {
        return false;
    }
    FzFillPacketContent(out.mContent, out.mType, payload, length);
    out.mPacket = FzDecodeGamePacket(out.mType, kind, &out.mContent);
    return true;
}
