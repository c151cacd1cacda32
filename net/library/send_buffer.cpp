#include "net/library/send_buffer.h"

#include <cstring>
#include <new>

#include "net/library/framing.h"

KvSendBuffer::KvSendBuffer(uint16_t capacity) {
    mBytes.reset(new (std::nothrow) uint8_t[capacity == 0 ? 1 : capacity]());
    mValid = mBytes != nullptr;
    mCapacity = mValid ? capacity : 0;
}

uint32_t KvSendBuffer::MessageSize(uint8_t flags, uint16_t count) const {
    return (flags & kKvFrameLength) ? kKvFrameHeaderSize + count : 1u;
}

bool KvSendBuffer::CanQueue(uint8_t flags, uint16_t count) const {
    return Fits(MessageSize(flags, count));
}

bool KvSendBuffer::Queue(uint8_t flags, const uint8_t* bytes, uint16_t count) {
    if (!Fits(KvSendBuffer::MessageSize(flags, count)) || MissesBytes(flags, bytes, count)) {
        return false;
    }
    Frame(flags, bytes, count);
    return true;
}

bool KvSendBuffer::Fits(uint32_t size) const {
    return mValid && mEnd + size <= mCapacity;
}

bool KvSendBuffer::MissesBytes(uint8_t flags, const uint8_t* bytes, uint16_t count) {
    return (flags & kKvFrameLength) && count > 0 && !bytes;
}

void KvSendBuffer::Frame(uint8_t flags, const uint8_t* bytes, uint16_t count) {
    uint8_t* out = mBytes.get() + mEnd;
    out[0] = flags;
    uint32_t size = 1;
    if (flags & kKvFrameLength) {
        out[1] = static_cast<uint8_t>(count);
        out[2] = static_cast<uint8_t>(count >> 8);
        if (count > 0) {
            std::memcpy(out + kKvFrameHeaderSize, bytes, count);
        }
        size = kKvFrameHeaderSize + count;
    }
    mSent = 0;
    mEnd = static_cast<uint16_t>(mEnd + size);
}

void KvSendBuffer::Consume(uint16_t count) {
    if (!mValid) {
        return;
    }
    const uint16_t pending = PendingCount();
    if (count >= pending) {
        Reset();
        return;
    }
    const uint16_t left = static_cast<uint16_t>(pending - count);
    std::memmove(mBytes.get(), mBytes.get() + mSent + count, left);
    mSent = 0;
    mEnd = left;
}

void KvSendBuffer::Reset() {
    mEnd = 0;
    mSent = 0;
}
