#pragma once

#include <cstdint>
#include <memory>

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
    virtual bool Queue(uint8_t flags, const uint8_t* bytes, uint16_t count);
    const uint8_t* ReadPointer() const { return mBytes.get() + mSent; }
    uint16_t PendingCount() const { return mValid ? static_cast<uint16_t>(mEnd - mSent) : 0; }
    virtual bool CanQueue(uint8_t flags, uint16_t count) const;
    bool IsEmpty() const { return mValid && mEnd == 0; }
    // Drops the first `count` unsent bytes, which the socket took.
    void Consume(uint16_t count);
    void Reset();
    // The bytes the framed message takes. Wide enough that no count wraps round to a small size.
    virtual uint32_t MessageSize(uint8_t flags, uint16_t count) const;

    bool IsValid() const { return mValid; }
    uint16_t Capacity() const { return mCapacity; }

protected:
    // Room for `size` more bytes behind the queued ones.
    bool Fits(uint32_t size) const;
    static bool MissesBytes(uint8_t flags, const uint8_t* bytes, uint16_t count);
    // Writes the flag byte, length and payload at the end; the caller checked the room.
    void Frame(uint8_t flags, const uint8_t* bytes, uint16_t count);

    std::unique_ptr<uint8_t[]> mBytes;
    uint16_t mCapacity = 0;
    uint16_t mEnd = 0;
    uint16_t mSent = 0;
    bool mValid = false;
};
