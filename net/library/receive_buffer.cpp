#include "net/library/receive_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "net/library/framing.h"

KvReceiveBuffer::KvReceiveBuffer(uint16_t capacity) {
    mBytes.reset(new (std::nothrow) uint8_t[capacity == 0 ? 1 : capacity]());
    mValid = mBytes != nullptr;
    mCapacity = mValid ? capacity : 0;
}

void KvReceiveBuffer::Reset() {
    mReadOffset = 0;
    mCompleteEnd = 0;
    mFill = 0;
    mCount = 0;
}

bool KvReceiveBuffer::ParseHeader(uint32_t offset, uint32_t& size, bool& complete) const {
    if (offset >= mFill) {
        return false;
    }
    const uint8_t flags = mBytes[offset];
    if (flags & kKvFrameReserved) {
        // Nothing says where such a message ends: it is taken to run to the end.
        size = mFill - offset;
        complete = true;
        return true;
    }
    if (!(flags & kKvFrameLength)) {
        size = 1;
        complete = true;
        return true;
    }
    if (mFill <= offset + kKvFrameHeaderSize) {
        size = kKvFrameHeaderSize;
        complete = false;
        return true;
    }
    const uint32_t length =
        static_cast<uint32_t>(mBytes[offset + 1]) | static_cast<uint32_t>(mBytes[offset + 2]) << 8;
    size = kKvFrameHeaderSize + length;
    complete = true;
    return true;
}

uint16_t KvReceiveBuffer::Commit(uint16_t count) {
    return CommitStream(count);
}

uint16_t KvReceiveBuffer::CommitStream(uint16_t count) {
    if (!mValid) {
        return 0;
    }
    mFill = static_cast<uint16_t>(mFill + std::min(count, FreeSpace()));
    uint16_t counted = 0;
    uint32_t scan = mCompleteEnd;
    while (scan < mFill) {
        uint32_t size = 0;
        bool complete = false;
        if (!ParseHeader(scan, size, complete)) {
            DropPartial();
            mError = true;
            return 0;
        }
        if (!complete || scan + size > mFill) {
            break;
        }
        ++counted;
        ++mCount;
        mCompleteEnd = static_cast<uint16_t>(mCompleteEnd + size);
        scan += size;
    }
    return counted;
}

void KvReceiveBuffer::PopMessage() {
    if (!mValid || mCount == 0) {
        return;
    }
    uint32_t size = 0;
    bool complete = false;
    if (!ParseHeader(mReadOffset, size, complete) || !complete) {
        Reset();
        mError = true;
        return;
    }
    --mCount;
    if (mCount > 0) {
        mReadOffset = static_cast<uint16_t>(mReadOffset + size);
        return;
    }
    const uint16_t partial = static_cast<uint16_t>(mFill - mCompleteEnd);
    std::memmove(mBytes.get(), mBytes.get() + mCompleteEnd, partial);
    mReadOffset = 0;
    mCompleteEnd = 0;
    mFill = partial;
}

uint8_t KvReceiveBuffer::MessageKind() const {
    if (!mValid || mCount == 0) {
        return kKvMessageNone;
    }
    const uint8_t flags = mBytes[mReadOffset];
    if (flags & kKvFrameData) {
        return kKvMessageData;
    }
    return (flags & kKvFrameKeepAlive) ? kKvMessageKeepAlive : kKvMessageNone;
}

bool KvReceiveBuffer::PeekFrame(const uint8_t*& bytes, uint32_t& size) const {
    bool complete = false;
    if (!mValid || mCount == 0 || !ParseHeader(mReadOffset, size, complete) || !complete) {
        return false;
    }
    bytes = mBytes.get() + mReadOffset;
    return true;
}

bool KvReceiveBuffer::PeekMessage(uint8_t& flags, const uint8_t*& payload, uint16_t& length) const {
    if (!mValid || mCount == 0) {
        return false;
    }
    flags = mBytes[mReadOffset];
    payload = mBytes.get() + mReadOffset + kKvFrameHeaderSize;
    length = 0;
    if ((flags & kKvFrameLength) && mFill > mReadOffset + kKvFrameHeaderSize) {
        length = static_cast<uint16_t>(mBytes[mReadOffset + 1] | mBytes[mReadOffset + 2] << 8);
    }
    return true;
}

bool KvTcpReceiveBuffer::ParseHeader(uint32_t offset, uint32_t& size, bool& complete) const {
    if (!KvReceiveBuffer::ParseHeader(offset, size, complete)) {
        return false;
    }
    const uint8_t flags = mBytes[offset];
    if (complete && (flags & kKvFrameData) && (flags & kKvFrameTagged) && !(flags & kKvFrameReserved)) {
        size += kKvFrameTrailerSize;
    }
    return true;
}

void KvTcpReceiveBuffer::FramingError() {
    mError = true;
    Reset();
}

uint16_t KvTcpReceiveBuffer::Commit(uint16_t count) {
    if (!mValid) {
        return 0;
    }
    const uint32_t oldEnd = mCompleteEnd;
    const uint16_t counted = CommitStream(count);
    // The messages just completed, then the head of the one still arriving.
    for (uint32_t offset = oldEnd; offset < mFill;) {
        const uint8_t flags = mBytes[offset];
        uint32_t size = 0;
        bool complete = false;
        if ((flags & kKvFrameReserved) || !(flags & (kKvFrameData | kKvFrameKeepAlive)) ||
            !ParseHeader(offset, size, complete)) {
            FramingError();
            return 0;
        }
        if (offset >= mCompleteEnd) {
            // The head of the message still arriving: its length is known once its three
            // header bytes are here.
            if ((flags & kKvFrameLength) && offset + kKvFrameHeaderSize <= mFill) {
                size = kKvFrameHeaderSize + (mBytes[offset + 1] | mBytes[offset + 2] << 8u);
                if ((flags & kKvFrameData) && (flags & kKvFrameTagged)) {
                    size += kKvFrameTrailerSize;
                }
                if (size > mCapacity) {
                    FramingError();
                    return 0;
                }
            }
            break;
        }
        offset += size;
    }
    return counted;
}
