/*
 * Splits received bytes into messages. Commit scans on from the last complete end, records where
 * each whole message starts and leaves an unfinished one for the next call; taking messages then
 * follows those starts. When the last complete message goes, the unfinished bytes move to the
 * front and the offsets begin again at zero.
 */
#include "net/library/receive_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

KvReceiveBuffer::KvReceiveBuffer(uint16_t capacity) : KvReceiveBuffer(capacity, false) {}

KvReceiveBuffer::KvReceiveBuffer(uint16_t capacity, bool stream) : mStream(stream) {
    // A failed allocation gives null instead of throwing, and the buffer becomes an invalid one
    // with capacity 0.
    mBytes.reset(new (std::nothrow) uint8_t[capacity == 0 ? 1 : capacity]());
    mStarts.reset(new (std::nothrow) uint16_t[capacity == 0 ? 1 : capacity]);
    mValid = mBytes != nullptr && mStarts != nullptr;
    mCapacity = mValid ? capacity : 0;
}

void KvReceiveBuffer::Reset() {
    mReadOffset = 0;
    mCompleteEnd = 0;
    mFill = 0;
    mCount = 0;
    mFirst = 0;
}

void KvReceiveBuffer::FramingError() {
    mError = true;
    Reset();
}

uint16_t KvReceiveBuffer::Commit(uint16_t count) {
    return CommitStream(count);
}

uint16_t KvReceiveBuffer::CommitStream(uint16_t count) {
    if (!mValid) {
        return 0;
    }
    // Locals, so the byte reads need not reload the offsets after every store.
    const uint8_t* bytes = mBytes.get();
    // Clamped to the free space, so the fill never passes the capacity. The sums are 32 bits wide
    // because a start plus a length can exceed 65535.
    const uint32_t fill = mFill + std::min(count, FreeSpace());
    const bool stream = mStream;
    mFill = static_cast<uint16_t>(fill);
    uint32_t scan = mCompleteEnd;
    // New starts go behind those already counted. With 20 42 02 00 0D 00 42 05 in an empty buffer,
    // starts 0 and 1 are recorded, the complete end is 6, and 2 is returned.
    uint16_t* const counted = mStarts.get() + mFirst + mCount;
    uint16_t* start = counted;
    for (;;) {
        // What our peers send: a branch the predictor learns keeps the flag tests off the chain
        // from one header to the next.
        if (scan + kKvFrameHeaderSize <= fill && bytes[scan] == kKvFrameDataFlags) {
            const uint32_t end = scan + kKvFrameHeaderSize + KvFrameLength(bytes + scan);
            if (end > fill) {
                // Compared with the whole capacity, not the free space: a message that merely
                // lacks room now will fit once earlier ones are taken.
                if (stream && end - scan > mCapacity) {
                    FramingError();
                    return 0;
                }
                break;
            }
            *start++ = static_cast<uint16_t>(scan);
            scan = end;
            continue;
        }
        if (scan >= fill) {
            break;
        }
        const uint8_t flags = bytes[scan];
        if (stream && ((flags & kKvFrameReserved) || !(flags & (kKvFrameData | kKvFrameKeepAlive)))) {
            FramingError();
            return 0;
        }
        uint32_t size = 0;
        bool complete = false;
        ParseHeader(scan, size, complete);
        if (!complete || scan + size > fill) {
            // A stream's message longer than the buffer would wait at its head for ever.
            if (stream && complete && size > mCapacity) {
                FramingError();
                return 0;
            }
            break;
        }
        *start++ = static_cast<uint16_t>(scan);
        scan += size;
    }
    const auto added = static_cast<uint16_t>(start - counted);
    mCompleteEnd = static_cast<uint16_t>(scan);
    mCount = static_cast<uint16_t>(mCount + added);
    return added;
}

void KvReceiveBuffer::PopLast() {
    uint32_t size = 0;
    bool complete = false;
    // Requires exactly one counted message, since everything up to the complete end is dropped.
    if (!ParseHeader(mReadOffset, size, complete) || !complete) {
        FramingError();
        return;
    }
    const uint16_t partial = static_cast<uint16_t>(mFill - mCompleteEnd);
    if (partial > 0) {
        // The ranges can overlap: 8 bytes moving from offset 5 to 0 do, so memcpy would not do.
        std::memmove(mBytes.get(), mBytes.get() + mCompleteEnd, partial);
    }
    mCount = 0;
    mFirst = 0;
    mReadOffset = 0;
    mCompleteEnd = 0;
    mFill = partial;
}

bool KvReceiveBuffer::PeekFrame(const uint8_t*& bytes, uint32_t& size) const {
    bool complete = false;
    if (!mValid || mCount == 0 || !ParseHeader(mReadOffset, size, complete) || !complete) {
        return false;
    }
    bytes = mBytes.get() + mReadOffset;
    return true;
}
