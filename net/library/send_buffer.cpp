/*
 * Sizes, drains and empties the queue of framed bytes; Consume moves what is left to the front, so
 * queuing needs room only behind mEnd.
 */
#include "net/library/send_buffer.h"

#include <cstring>
#include <new>

#include "net/library/framing.h"

KvSendBuffer::KvSendBuffer(uint16_t capacity) {
    mBytes.reset(new (std::nothrow) uint8_t[capacity == 0 ? 1 : capacity]());
    mValid = mBytes != nullptr;
    mCapacity = mValid ? capacity : 0;
}

bool KvSendBuffer::CanQueue(uint8_t flags, uint16_t count) const {
    return Fits(MessageSize(flags, count));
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
    // Source and target may overlap, hence memmove: with 10 pending and 4 taken, 6 bytes move to
    // offset 0.
    std::memmove(mBytes.get(), mBytes.get() + mSent + count, left);
    mSent = 0;
    mEnd = left;
}

void KvSendBuffer::Reset() {
    mEnd = 0;
    mSent = 0;
}
