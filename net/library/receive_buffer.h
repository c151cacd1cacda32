#pragma once

#include <cstdint>
#include <memory>

#include "net/library/framing.h"

// The bytes a data port has received: complete messages from the read offset to the complete
// end, then the start of one still arriving. The port receives into the free space at the write
// pointer and commits what arrived; the complete messages are then taken one at a time. Once
// its bytes cannot be read as messages the buffer is reset and keeps an error flag, which the
// port's owner takes as the end of the connection.
class KvReceiveBuffer {
public:
    explicit KvReceiveBuffer(uint16_t capacity);
    virtual ~KvReceiveBuffer() = default;
    KvReceiveBuffer(const KvReceiveBuffer&) = delete;
    KvReceiveBuffer& operator=(const KvReceiveBuffer&) = delete;

    // Takes the oldest complete message. The bytes of a message still arriving move to the
    // start once the last complete one is taken.
    void PopMessage();
    uint8_t* WritePointer() { return mBytes.get() + mFill; }
    uint16_t FreeSpace() const { return mValid ? static_cast<uint16_t>(mCapacity - mFill) : 0; }
    // `count` bytes arrived at the write pointer; returns how many messages they completed.
    virtual uint16_t Commit(uint16_t count);
    // Empties the buffer; the error flag stays.
    void Reset();
    // The size of the message at `offset` and whether all of it has arrived; false when no
    // byte of it has. A message whose length has not arrived is 3 bytes and incomplete; one of
    // length 0 is whole with its header.
    bool ParseHeader(uint32_t offset, uint32_t& size, bool& complete) const;
    // Forgets the bytes after the last complete message.
    void DropPartial() { mFill = mCompleteEnd; }

    // kKvMessageData, kKvMessageKeepAlive or kKvMessageNone for the oldest complete message.
    uint8_t MessageKind() const;
    // The oldest complete message: its flags and payload. False when none waits.
    bool PeekMessage(uint8_t& flags, const uint8_t*& payload, uint16_t& length) const;
    // Hands the oldest complete message's flags and payload to `use(flags, payload, length)`,
    // then takes it; false when none waits. The payload is readable only inside `use`: taking
    // the last complete message moves the partial one over it.
    template <class Use> bool TakeMessage(Use&& use);
    // The oldest complete message's bytes, framing included.
    bool PeekFrame(const uint8_t*& bytes, uint32_t& size) const;

    bool IsValid() const { return mValid; }
    bool HasError() const { return mError; }
    void SetError() { mError = true; }
    uint16_t Capacity() const { return mCapacity; }
    uint16_t Count() const { return mCount; }
    uint16_t Fill() const { return mFill; }
    uint16_t CompleteEnd() const { return mCompleteEnd; }
    uint16_t ReadOffset() const { return mReadOffset; }
    const uint8_t* Bytes() const { return mBytes.get(); }

protected:
    // `stream`: the rules of a TCP stream (see KvTcpReceiveBuffer).
    KvReceiveBuffer(uint16_t capacity, bool stream);
    // Counts the messages made whole from the complete end on.
    uint16_t CommitStream(uint16_t count);
    // Takes the last complete message and moves what follows it to the start.
    void PopLast();
    // Takes the oldest of two or more complete messages.
    void StepToNext();
    void FramingError();

    std::unique_ptr<uint8_t[]> mBytes;
    // Where each complete message starts, recorded as Commit counts it, so taking one is a step
    // that waits on no header. The counted ones are from mFirst on. Starts only grow until the
    // last complete message is taken, so the capacity bounds them.
    std::unique_ptr<uint16_t[]> mStarts;
    uint16_t mFirst = 0;
    uint16_t mCapacity = 0;
    uint16_t mReadOffset = 0;
    uint16_t mCompleteEnd = 0;
    uint16_t mFill = 0;
    uint16_t mCount = 0;
    bool mValid = false;
    bool mError = false;
    bool mStream = false;
};

// A TCP stream's receive buffer: a tagged data message is followed by a 4-byte trailer, and a
// message the stream cannot go on from is a framing error that resets the buffer with its error
// flag: a reserved flag bit, a message of no known kind, or a length the buffer could never
// hold, which would otherwise wait at its head for ever.
class KvTcpReceiveBuffer : public KvReceiveBuffer {
public:
    explicit KvTcpReceiveBuffer(uint16_t capacity) : KvReceiveBuffer(capacity, true) {}
};

inline bool KvReceiveBuffer::ParseHeader(uint32_t offset, uint32_t& size, bool& complete) const {
    if (offset >= mFill) {
        return false;
    }
    const uint8_t flags = mBytes[offset];
    complete = true;
    if (flags & kKvFrameReserved) {
        // Nothing says where such a message ends: it is taken to run to the end.
        size = mFill - offset;
        return true;
    }
    const uint32_t trailer =
        mStream && (flags & kKvFrameData) && (flags & kKvFrameTagged) ? kKvFrameTrailerSize : 0u;
    if (!(flags & kKvFrameLength)) {
        size = 1 + trailer;
        return true;
    }
    if (mFill < offset + kKvFrameHeaderSize) {
        size = kKvFrameHeaderSize;
        complete = false;
        return true;
    }
    size =
        kKvFrameHeaderSize + (mBytes[offset + 1] | static_cast<uint32_t>(mBytes[offset + 2]) << 8) + trailer;
    return true;
}

inline void KvReceiveBuffer::PopMessage() {
    if (!mValid || mCount == 0) {
        return;
    }
    if (mCount == 1) {
        PopLast();
        return;
    }
    StepToNext();
}

inline void KvReceiveBuffer::StepToNext() {
    --mCount;
    ++mFirst;
    mReadOffset = mStarts[mFirst];
}

template <class Use> bool KvReceiveBuffer::TakeMessage(Use&& use) {
    // An invalid buffer never counts a message.
    const uint16_t count = mCount;
    if (count == 0) {
        return false;
    }
    const uint8_t* message = mBytes.get() + mReadOffset;
    const uint8_t flags = message[0];
    const uint16_t length =
        (flags & (kKvFrameLength | kKvFrameReserved)) == kKvFrameLength ? KvFrameLength(message) : 0;
    use(flags, message + kKvFrameHeaderSize, length);
    if (count == 1) {
        PopLast();
        return true;
    }
    mCount = static_cast<uint16_t>(count - 1);
    const uint16_t first = static_cast<uint16_t>(mFirst + 1);
    mFirst = first;
    mReadOffset = mStarts[first];
    return true;
}

inline uint8_t KvReceiveBuffer::MessageKind() const {
    if (!mValid || mCount == 0) {
        return kKvMessageNone;
    }
    const uint8_t flags = mBytes[mReadOffset];
    if (flags & kKvFrameData) {
        return kKvMessageData;
    }
    return (flags & kKvFrameKeepAlive) ? kKvMessageKeepAlive : kKvMessageNone;
}

inline bool KvReceiveBuffer::PeekMessage(uint8_t& flags, const uint8_t*& payload, uint16_t& length) const {
    if (!mValid || mCount == 0) {
        return false;
    }
    const uint8_t* message = mBytes.get() + mReadOffset;
    flags = message[0];
    payload = message + kKvFrameHeaderSize;
    length = 0;
    if ((flags & kKvFrameLength) && !(flags & kKvFrameReserved)) {
        length = static_cast<uint16_t>(message[1] | message[2] << 8);
    }
    return true;
}
