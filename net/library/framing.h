#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The framing of one message on a TCP stream or in a datagram: a flag byte, then with
// kKvFrameLength a u16 little-endian payload length and the payload.
inline constexpr uint8_t kKvFrameTagged = 0x01;
inline constexpr uint8_t kKvFrameLength = 0x02;
// No peer of ours sets these; a message carrying one cannot be trusted to say its own size.
inline constexpr uint8_t kKvFrameReserved = 0x1C;
inline constexpr uint8_t kKvFrameKeepAlive = 0x20;
inline constexpr uint8_t kKvFrameData = 0x40;
// What the library sends as a data message.
inline constexpr uint8_t kKvFrameDataFlags = kKvFrameData | kKvFrameLength;
// Flag byte and length.
inline constexpr uint32_t kKvFrameHeaderSize = 3;
// Follows a tagged data message on TCP; nothing reads it.
inline constexpr uint32_t kKvFrameTrailerSize = 4;

// The kind of the oldest message a receive buffer holds.
inline constexpr uint8_t kKvMessageKeepAlive = 5;
inline constexpr uint8_t kKvMessageData = 6;
inline constexpr uint8_t kKvMessageNone = 8;

// The payload length of the message whose flag byte is at `message`, read as one load.
inline uint16_t KvFrameLength(const uint8_t* message) {
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t length = 0;
        std::memcpy(&length, message + 1, sizeof length);
        return length;
    }
    return static_cast<uint16_t>(message[1] | message[2] << 8);
}
