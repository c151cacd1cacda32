/*
 * Writes a packet's fields to the end of a growing byte store and reads them back through a reader
 * that views the same bytes. Each writer first claims its space, so a refused write leaves the
 * content as it was, then marks the reader stale. Readers pass through BeginRead, which refreshes
 * a stale view, checks the tag if there is one, and makes sure the whole field is present before
 * any of it is taken. Capacity is tracked here in 16 bits and never shrinks.
 */
#include "net/library/comm_buffer.h"

#include <algorithm>

KvCommBuffer::KvCommBuffer() {
    mWriter.Reserve(mCapacity);
    Reattach(0, false);
}

KvCommBuffer::KvCommBuffer(const KvCommBuffer& other) {
    *this = other;
}

// A memberwise copy would leave the reader viewing the other buffer's bytes, so the content is
// copied and the reader rebuilt on it. Capacity is not copied; it only grows if the content needs
// it.
KvCommBuffer& KvCommBuffer::operator=(const KvCommBuffer& other) {
    // SetData clears the writer before it copies, which would wipe the source if both were the
    // same buffer.
    if (this == &other) {
        return *this;
    }
    SetData(other.Length(), other.Data(), other.mTagged);
    // SetData has rewound the reader, so the place and the error are restored after it.
    Reattach(other.mReader.Position(), other.mReader.Failed());
    return *this;
}

// Grows to the exact length, without doubling: 100 bytes into a capacity of 64 make it 100. Null
// bytes give `length` zeros. The bytes must not lie in this buffer, as it is cleared before they
// are copied.
void KvCommBuffer::SetData(uint16_t length, const uint8_t* bytes, bool tagged) {
    if (length > mCapacity) {
        mCapacity = std::max<uint16_t>(length, kInitialCapacity);
        mWriter.Reserve(mCapacity);
    }
    mWriter.Clear();
    if (bytes) {
        mWriter.WriteBytes(bytes, length);
    } else {
        mWriter.WriteZeros(length);
    }
    mTagged = tagged;
    Reattach(0, false);
}

// Takes the pointer and size afresh from the writer. The position is held to the content's end,
// and the error is set again last because a new reader starts without one.
void KvCommBuffer::Reattach(size_t position, bool failed) {
    mReaderStale = false;
    mReader = KvBinaryReader(mWriter.Data(), mWriter.Size(), "packet");
    if (position > 0) {
        mReader.Skip(std::min(position, mWriter.Size()));
    }
    if (failed) {
        mReader.SetFailed();
    }
}

bool KvCommBuffer::EnsureSpace(uint32_t n) {
    const uint32_t length = Length();
    // Compared by subtraction so that a huge `n` cannot wrap the sum. Length() is 16 bits, so the
    // difference is never negative. At length 65,533, 2 more bytes pass and 3 fail.
    if (mTagged || n > kMaxLength - length) {
        return false;
    }
    GrowCapacity(length, n);
    return true;
}

// The caller has checked that length + n is within kMaxLength. With capacity 64 full, one more
// byte gives 128, while a request for 102 adds 64 + 102 and gives 230.
void KvCommBuffer::GrowCapacity(uint32_t length, uint32_t n) {
    if (uint32_t{mCapacity} >= length + n) {
        return;
    }
    // At least doubles, and at least 64 bytes, so a packet costs few reallocations.
    const uint32_t growth = std::max<uint32_t>(n >= mCapacity ? mCapacity + n : mCapacity, 64);
    // Doubling 40,000 would give 80,000; the limit of 65,535 keeps the cast from losing bits.
    mCapacity = static_cast<uint16_t>(std::min<uint32_t>(mCapacity + growth, kMaxLength));
    mWriter.Reserve(mCapacity);
}

bool KvCommBuffer::WriteU8(uint8_t value) {
    if (!EnsureSpace(1)) {
        return false;
    }
    mWriter.WriteU8(value);
    // The reader keeps its place and its error; it takes the new end when it next reads.
    mReaderStale = true;
    return true;
}

// Where the inline WriteU16 goes when the buffer is tagged or its capacity is short.
bool KvCommBuffer::WriteU16Checked(uint16_t value) {
    if (!EnsureSpace(2)) {
        return false;
    }
    mWriter.WriteU16(value);
    // The reader keeps its place and its error; it takes the new end when it next reads.
    mReaderStale = true;
    return true;
}

bool KvCommBuffer::WriteU32(uint32_t value) {
    if (!EnsureSpace(4)) {
        return false;
    }
    mWriter.WriteU32(value);
    // The reader keeps its place and its error; it takes the new end when it next reads.
    mReaderStale = true;
    return true;
}

bool KvCommBuffer::WriteString(const char* text) {
    // Length stops at the first zero byte. One too long becomes kMaxLength + 1, which WriteBlob
    // refuses, where a plain cast to 32 bits could wrap to a small count.
    const size_t count = text ? std::char_traits<char>::length(text) : 0;
    return WriteBlob(reinterpret_cast<const uint8_t*>(text),
                     count > kMaxLength ? kMaxLength + 1 : static_cast<uint32_t>(count));
}

bool KvCommBuffer::WriteKvString(const KvString& text) {
    return WriteString(text.Chars());
}

bool KvCommBuffer::WriteBlob(const uint8_t* bytes, uint32_t count) {
    // The limit is tested before count + 2, which could wrap for a count near the top of 32 bits.
    // EnsureSpace comes last because it may raise the capacity, which a refused blob must not do.
    if ((count > 0 && !bytes) || count > kMaxLength || !EnsureSpace(count + 2)) {
        return false;
    }
    mWriter.WriteU16(static_cast<uint16_t>(count));
    mWriter.WriteBytes(bytes, count);
    // The reader keeps its place and its error; it takes the new end when it next reads.
    mReaderStale = true;
    return true;
}

// Reached when the blob is dropped or the content has outgrown mCapacity. With the blob's start at
// 65,525 and 9 bytes in it, 11 is more than the 10 left, so the count and the bytes are both cut
// off.
bool KvCommBuffer::CloseBlobChecked(bool keep) {
    const uint32_t count = OpenBlobSize();
    const auto start = static_cast<uint32_t>(mBlobStart);
    // WriteBlob's checks, made on the content as it stood before the blob.
    if (!keep || count > kMaxLength || count + 2 > kMaxLength - start) {
        mWriter.Truncate(mBlobStart);
        return false;
    }
    // The bytes are already in place; growing from `start` brings the capacity to what WriteBlob
    // would have reached.
    GrowCapacity(start, count + 2);
    mWriter.PatchU16(mBlobStart, static_cast<uint16_t>(count));
    return true;
}

bool KvCommBuffer::BeginRead(Tag tag, size_t& size) {
    if (mReaderStale) {
        Reattach(mReader.Position(), mReader.Failed());
    }
    // Being exactly at the end fails without setting the error, unlike a field that is cut short.
    if (mReader.Failed() || mReader.AtEnd()) {
        return false;
    }
    if (mTagged && mReader.ReadU8() != tag) {
        mReader.SetFailed();
        return false;
    }
    switch (tag) {
    case kTagBool:
    case kTagS8:
    case kTagU8:
        size = 1;
        break;
    case kTagU16:
        size = 2;
        break;
    case kTagU32:
        size = 4;
        break;
    case kTagString:
    case kTagBlob:
        if (mReader.Remaining() < 2) {
            mReader.SetFailed();
            return false;
        }
        // The count is only peeked at, so the caller still reads it. With a count of 5 the size is
        // 7, and 6 remaining bytes fail before any are taken.
        size = 2 + size_t{KvLoadLE<uint16_t>(Data() + mReader.Position())};
        break;
    }
    if (mReader.Remaining() < size) {
        mReader.SetFailed();
        return false;
    }
    return true;
}

bool KvCommBuffer::ReadBool(uint8_t* out) {
    size_t size = 0;
    if (!BeginRead(kTagBool, size) || !out) {
        return false;
    }
    *out = mReader.ReadU8() != 0 ? 1 : 0;
    return true;
}

bool KvCommBuffer::ReadS8(int8_t* out) {
    size_t size = 0;
    if (!BeginRead(kTagS8, size) || !out) {
        return false;
    }
    *out = mReader.ReadI8();
    return true;
}

bool KvCommBuffer::ReadU8(uint8_t* out) {
    size_t size = 0;
    if (!BeginRead(kTagU8, size) || !out) {
        return false;
    }
    *out = mReader.ReadU8();
    return true;
}

bool KvCommBuffer::ReadU16Checked(uint16_t* out) {
    size_t size = 0;
    if (!BeginRead(kTagU16, size) || !out) {
        return false;
    }
    *out = mReader.ReadU16();
    return true;
}

bool KvCommBuffer::ReadU32(uint32_t* out) {
    size_t size = 0;
    if (!BeginRead(kTagU32, size) || !out) {
        return false;
    }
    *out = mReader.ReadU32();
    return true;
}

bool KvCommBuffer::ReadString(std::string* out) {
    size_t size = 0;
    if (!BeginRead(kTagString, size) || !out) {
        return false;
    }
    // BeginRead has seen the count and all its bytes, so neither read can run short.
    const uint16_t count = mReader.ReadU16();
    const uint8_t* chars = mReader.ReadView(count);
    out->assign(reinterpret_cast<const char*>(chars), count);
    return true;
}

bool KvCommBuffer::ReadKvString(KvString* out) {
    std::string text;
    if (!out || !ReadString(&text)) {
        return false;
    }
    // Passing c_str() ends the text at its first zero byte, though ReadString keeps the bytes
    // after it.
    out->AssignChars(text.c_str());
    return true;
}

bool KvCommBuffer::ReadBlob(uint8_t* destination, uint16_t capacity, uint16_t* count) {
    size_t size = 0;
    if (!BeginRead(kTagBlob, size) || !destination || !count) {
        return false;
    }
    const uint16_t stored = mReader.ReadU16();
    // The count is already consumed here, so the cursor stays just after it and the destination is
    // untouched.
    if (stored > capacity) {
        mReader.SetFailed();
        return false;
    }
    mReader.ReadBytes(destination, stored);
    *count = stored;
    return true;
}

bool KvCommBuffer::ReadBlobViewChecked(const uint8_t** bytes, uint16_t capacity, uint16_t* count) {
    size_t size = 0;
    if (!BeginRead(kTagBlob, size) || !bytes || !count) {
        return false;
    }
    const uint16_t stored = mReader.ReadU16();
    if (stored > capacity) {
        mReader.SetFailed();
        return false;
    }
    *bytes = mReader.ReadView(stored);
    *count = stored;
    return true;
}
