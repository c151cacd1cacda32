#pragma once

#include <cstdint>
#include <string>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/strings/string.h"

// The bytes of one packet: written field by field before it is framed and sent, or filled from
// what arrived and read back. Integers are little-endian; strings and blobs carry a u16 count.
// A peer may mark a payload as tagged: then one type byte stands before every field and fixes
// its size. Tagged content is read, never written.
//
// Reads fail once the content is short and keep failing (the error is sticky) until Rewind, so
// a decoder checks the result it cares about and the later reads fail with it.
class KvCommBuffer {
public:
    // The most a buffer holds: lengths and counts on the wire are 16 bits.
    static constexpr uint32_t kMaxLength = 0xFFFF;
    static constexpr uint16_t kInitialCapacity = 64;

    KvCommBuffer();
    KvCommBuffer(const KvCommBuffer& other);
    KvCommBuffer& operator=(const KvCommBuffer& other);
    ~KvCommBuffer() = default;

    // Replaces the content with a copy of the bytes; rewinds.
    void SetData(uint16_t length, const uint8_t* bytes, bool tagged);
    // Empties the buffer for a new packet: no content, untagged, rewound.
    void Reset() {
        mWriter.Clear();
        mTagged = false;
        Restart();
    }
    // Back to the first byte, error cleared.
    void Rewind() { Restart(); }

    const uint8_t* Data() const { return mWriter.Data(); }
    uint16_t Length() const { return static_cast<uint16_t>(mWriter.Size()); }
    uint16_t Capacity() const { return mCapacity; }
    uint16_t Cursor() const { return static_cast<uint16_t>(mReader.Position()); }
    bool HasError() const { return mReader.Failed(); }
    bool IsTagged() const { return mTagged; }

    // Each fails, writing nothing, on tagged content or when the content would pass kMaxLength.
    bool EnsureSpace(uint32_t n);
    bool WriteU8(uint8_t value);
    bool WriteU16(uint16_t value) {
        // A packet's type, the first field of every packet written.
        if (!mTagged && uint32_t{mCapacity} >= mWriter.Size() + 2) {
            mWriter.WriteU16(value);
            mReaderStale = true;
            return true;
        }
        return WriteU16Checked(value);
    }
    bool WriteU32(uint32_t value);
    // A null text is written as an empty one.
    bool WriteString(const char* text);
    bool WriteKvString(const KvString& text);
    // A non-zero count with no bytes fails.
    bool WriteBlob(const uint8_t* bytes, uint32_t count);
    // A blob whose bytes are written in place, where a copy from a buffer of its own cost a
    // second pass over every body: OpenBlob puts down its count and hands out the writer the
    // bytes go to (null, writing nothing, where WriteBlob would fail for any count), CloseBlob
    // fills in the count, or with `keep` false takes the blob out again. The content is the
    // same as WriteBlob's, and CloseBlob fails where WriteBlob would. One blob open at a time;
    // nothing else writes while it is open.
    KvBinaryWriter* OpenBlob() {
        if (mTagged || mWriter.Size() > kMaxLength - 2) {
            return nullptr;
        }
        mBlobStart = mWriter.Size();
        mWriter.WriteU16(0);
        mReaderStale = true;
        return &mWriter;
    }
    uint32_t OpenBlobSize() const { return static_cast<uint32_t>(mWriter.Size() - mBlobStart - 2); }
    bool CloseBlob(bool keep) {
        // A blob within what the buffer has room for: WriteBlob's checks all pass.
        if (keep && mWriter.Size() <= mCapacity) {
            mWriter.PatchU16(mBlobStart, static_cast<uint16_t>(OpenBlobSize()));
            return true;
        }
        return CloseBlobChecked(keep);
    }

    // Each fails without a destination, at the end of the content, or once a read failed.
    bool ReadBool(uint8_t* out);
    bool ReadS8(int8_t* out);
    bool ReadU8(uint8_t* out);
    bool ReadU16(uint16_t* out) {
        // Untagged content read in order, as every packet's type is: no tag and no reattach.
        if (!mTagged && !mReaderStale && out && mReader.Ok() && mReader.Remaining() >= 2) {
            *out = mReader.ReadU16();
            return true;
        }
        return ReadU16Checked(out);
    }
    bool ReadU32(uint32_t* out);
    bool ReadString(std::string* out);
    bool ReadKvString(KvString* out);
    // Fails when the stored count passes `capacity`; the cursor then stands after the count.
    bool ReadBlob(uint8_t* destination, uint16_t capacity, uint16_t* count);
    // The same, leaving the bytes where they are: `bytes` points into the content, valid until
    // the buffer changes.
    bool ReadBlobView(const uint8_t** bytes, uint16_t capacity, uint16_t* count) {
        // A packet's body, read right after its type.
        if (!mTagged && !mReaderStale && bytes && count && mReader.Ok() && mReader.Remaining() >= 2) {
            const uint16_t stored = KvLoadLE<uint16_t>(Data() + mReader.Position());
            if (stored <= capacity && mReader.Remaining() - 2 >= stored) {
                mReader.Skip(2);
                *bytes = mReader.ReadView(stored);
                *count = stored;
                return true;
            }
        }
        return ReadBlobViewChecked(bytes, capacity, count);
    }

private:
    // The tag bytes a peer puts before each field.
    enum Tag : uint8_t {
        kTagBool = 0,
        kTagS8 = 1,
        kTagU8 = 2,
        kTagU16 = 4,
        kTagU32 = 6,
        kTagString = 8,
        kTagBlob = 9,
    };

    // Checks that a field of this tag can be read whole; `size` is its size after the tag.
    bool BeginRead(Tag tag, size_t& size);
    // The reader over the current content, at `position`, failed or not.
    void Reattach(size_t position, bool failed);
    // The same at the first byte: every packet written and every packet decoded starts here.
    void Restart() {
        mReaderStale = false;
        mReader = KvBinaryReader(mWriter.Data(), mWriter.Size(), "packet");
    }
    // Takes mCapacity to hold `n` more bytes after `length`, as the content grows.
    void GrowCapacity(uint32_t length, uint32_t n);
    bool ReadU16Checked(uint16_t* out);
    bool WriteU16Checked(uint16_t value);
    bool CloseBlobChecked(bool keep);
    bool ReadBlobViewChecked(const uint8_t** bytes, uint16_t capacity, uint16_t* count);

    KvBinaryWriter mWriter;
    // Its place and error flag always hold; its view of the content is brought up to date by the
    // first read after a write, since a packet is written whole before anything reads it.
    KvBinaryReader mReader{nullptr, 0, "packet"};
    bool mReaderStale = false;
    uint16_t mCapacity = kInitialCapacity;
    bool mTagged = false;
    // Where the open blob's count stands.
    size_t mBlobStart = 0;
};
