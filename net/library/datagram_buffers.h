#pragma once

#include <cstdint>

#include "net/library/receive_buffer.h"
#include "net/library/send_buffer.h"

// Every datagram starts with this signature; anything else arriving on the port is not ours.
inline constexpr uint8_t kKvDatagramSignature[] = {0xC0, 0xDE, 0xF1, 0x11};
inline constexpr uint32_t kKvDatagramSignatureSize = sizeof kKvDatagramSignature;

// Holds one datagram at a time: the signature and one framed message.
class KvDatagramSendBuffer : public KvSendBuffer {
public:
    using KvSendBuffer::KvSendBuffer;

    bool Queue(uint8_t flags, const uint8_t* bytes, uint16_t count) override;
    // Only into an empty buffer, so each datagram carries exactly one message.
    bool CanQueue(uint8_t flags, uint16_t count) const override;
    uint32_t MessageSize(uint8_t flags, uint16_t count) const override;
};

// Takes each received datagram as one data message without its signature. A datagram that is
// short, unsigned, cut, or not one data message of known flags is dropped whole and leaves the
// messages before it alone; bytes behind its one message are dropped, so every message taken
// has exactly one datagram, and so one sender, behind it.
class KvDatagramReceiveBuffer : public KvReceiveBuffer {
public:
    using KvReceiveBuffer::KvReceiveBuffer;

    // After one datagram of `count` bytes arrived at the write pointer: 1 when it gave a
    // message, else 0.
    uint16_t Commit(uint16_t count) override;
};
