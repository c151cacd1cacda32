#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "net/library/framing.h"

// The bytes a data port has yet to send: framed messages one after the other, the unsent ones
// always from the start. Sized once by the port's creator; a failed allocation leaves it invalid.
class KvSendBuffer {
public:
    explicit KvSendBuffer(uint16_t capacity);
    virtual ~KvSendBuffer() = default;
    KvSendBuffer(const KvSendBuffer&) = delete;
    KvSendBuffer& operator=(const KvSendBuffer&) = delete;

    // Frames the message behind the queued ones. A non-zero count with no bytes fails, and so
    // does a message that does not fit; either leaves the buffer as it was.
    virtual bool Queue(uint8_t flags, const uint8_t* bytes, uint16_t count) {
        if (!Fits(KvSendBuffer::MessageSize(flags, count)) || MissesBytes(flags, bytes, count)) {
            return false;
        }
        Frame(flags, bytes, count);
        return true;
    }
    const uint8_t* ReadPointer() const { return mBytes.get() + mSent; }
    uint16_t PendingCount() const { return mValid ? static_cast<uint16_t>(mEnd - mSent) : 0; }
    virtual bool CanQueue(uint8_t flags, uint16_t count) const;
    // Whether the message would fit the empty buffer: one that never can must not wait for room.
    bool CouldHold(uint8_t flags, uint16_t count) const {
        return mValid && MessageSize(flags, count) <= mCapacity;
    }
    bool IsEmpty() const { return mValid && mEnd == 0; }
    // Drops the first `count` unsent bytes, which the socket took.
    void Consume(uint16_t count);
    void Reset();
    // The bytes the framed message takes. Wide enough that no count wraps round to a small size.
    virtual uint32_t MessageSize(uint8_t flags, uint16_t count) const {
        return (flags & kKvFrameLength) ? kKvFrameHeaderSize + count : 1u;
    }

    bool IsValid() const { return mValid; }
    uint16_t Capacity() const { return mCapacity; }

protected:
    // Room for `size` more bytes behind the queued ones. An invalid buffer has no capacity and
    // every message takes a byte or more.
    bool Fits(uint32_t size) const { return mEnd + size <= mCapacity; }
    // The null test first: it is the one that almost never holds.
    static bool MissesBytes(uint8_t flags, const uint8_t* bytes, uint16_t count) {
        return !bytes && count > 0 && (flags & kKvFrameLength);
    }
    // Writes the flag byte, length and payload at the end; the caller checked the room.
    void Frame(uint8_t flags, const uint8_t* bytes, uint16_t count) {
        const uint32_t end = mEnd;
        uint8_t* out = mBytes.get() + end;
        out[0] = flags;
        if (!(flags & kKvFrameLength)) {
            mEnd = static_cast<uint16_t>(end + 1);
            return;
        }
        out[1] = static_cast<uint8_t>(count);
        out[2] = static_cast<uint8_t>(count >> 8);
        // The end moves before the copy, so the next message need not wait on it.
        mEnd = static_cast<uint16_t>(end + kKvFrameHeaderSize + count);
        CopyPayload(out + kKvFrameHeaderSize, bytes, count);
    }
    // Most messages are a few dozen bytes: two overlapping moves of a fixed width copy them
    // without a call.
    static void CopyPayload(uint8_t* out, const uint8_t* in, uint32_t count) {
        if (count >= 16) {
            if (count > 64) {
                std::memcpy(out, in, count);
            } else if (count > 32) {
                std::memcpy(out, in, 32);
                std::memcpy(out + count - 32, in + count - 32, 32);
            } else {
                std::memcpy(out, in, 16);
                std::memcpy(out + count - 16, in + count - 16, 16);
            }
        } else if (count >= 4) {
            if (count >= 8) {
                std::memcpy(out, in, 8);
                std::memcpy(out + count - 8, in + count - 8, 8);
            } else {
                std::memcpy(out, in, 4);
                std::memcpy(out + count - 4, in + count - 4, 4);
            }
        } else if (count > 0) {
            out[0] = in[0];
            out[count / 2] = in[count / 2];
            out[count - 1] = in[count - 1];
        }
    }

    std::unique_ptr<uint8_t[]> mBytes;
    uint16_t mCapacity = 0;
    uint16_t mEnd = 0;
    uint16_t mSent = 0;
    bool mValid = false;
};
