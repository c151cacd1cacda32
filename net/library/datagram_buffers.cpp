/*
 * Puts a signature in front of one framed message when sending, and checks and removes it on
 * arrival. Commit leaves the bare frame in the base buffer and records its start, so it lies there
 * like any other framed message.
 */
#include "net/library/datagram_buffers.h"

#include <algorithm>
#include <cstring>

#include "net/library/framing.h"

uint32_t KvDatagramSendBuffer::MessageSize(uint8_t flags, uint16_t count) const {
    return KvSendBuffer::MessageSize(flags, count) + kKvDatagramSignatureSize;
}

bool KvDatagramSendBuffer::CanQueue(uint8_t flags, uint16_t count) const {
    return IsEmpty() && Fits(MessageSize(flags, count));
}

bool KvDatagramSendBuffer::Queue(uint8_t flags, const uint8_t* bytes, uint16_t count) {
    // Both checks come before the first byte is stored, so a refused message leaves no lone
    // signature behind.
    if (!Fits(MessageSize(flags, count)) || MissesBytes(flags, bytes, count)) {
        return false;
    }
    std::memcpy(mBytes.get() + mEnd, kKvDatagramSignature, kKvDatagramSignatureSize);
    mEnd = static_cast<uint16_t>(mEnd + kKvDatagramSignatureSize);
    Frame(flags, bytes, count);
    return true;
}

uint16_t KvDatagramReceiveBuffer::Commit(uint16_t count) {
    if (!mValid) {
        return 0;
    }
    // A datagram arrives whole or not at all: nothing partial is ever left behind the complete
    // messages, so the datagram starts at the complete end.
    DropPartial();
    const uint32_t size = std::min<uint32_t>(count, FreeSpace());
    uint8_t* datagram = mBytes.get() + mCompleteEnd;
    // At least five bytes are needed: the signature and the flags byte read below.
    if (size < kKvDatagramSignatureSize + 1 ||
        std::memcmp(datagram, kKvDatagramSignature, kKvDatagramSignatureSize) != 0) {
        return 0;
    }
    const uint32_t messageBytes = size - kKvDatagramSignatureSize;
    // The ranges overlap, hence memmove: of 20 bytes, the last 16 move down by 4.
    std::memmove(datagram, datagram + kKvDatagramSignatureSize, messageBytes);
    mFill = static_cast<uint16_t>(mCompleteEnd + messageBytes);
    uint32_t frame = 0;
    bool complete = false;
    const uint8_t flags = datagram[0];
    if (!ParseHeader(mCompleteEnd, frame, complete) || !complete || frame > messageBytes ||
        (flags & kKvFrameReserved) || !(flags & kKvFrameData)) {
        DropPartial();
        return 0;
    }
    mStarts[mFirst + mCount] = mCompleteEnd;
    ++mCount;
    // Only the frame counts as complete; DropPartial then cuts whatever followed it.
    mCompleteEnd = static_cast<uint16_t>(mCompleteEnd + frame);
    DropPartial();
    return 1;
}
