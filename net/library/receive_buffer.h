#pragma once

#include <cstdint>
#include <memory>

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
    // byte of it has. A message whose length has not arrived is 3 bytes and incomplete.
    virtual bool ParseHeader(uint32_t offset, uint32_t& size, bool& complete) const;
    // Forgets the bytes after the last complete message.
    void DropPartial() { mFill = mCompleteEnd; }

    // kKvMessageData, kKvMessageKeepAlive or kKvMessageNone for the oldest complete message.
    uint8_t MessageKind() const;
    // The oldest complete message: its flags and payload. False when none waits.
    bool PeekMessage(uint8_t& flags, const uint8_t*& payload, uint16_t& length) const;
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
    // The base count: scans the bytes from the complete end and counts the messages that are
    // whole. A header that cannot be parsed drops the partial bytes and sets the error flag.
    uint16_t CommitStream(uint16_t count);

    std::unique_ptr<uint8_t[]> mBytes;
    uint16_t mCapacity = 0;
    uint16_t mReadOffset = 0;
    uint16_t mCompleteEnd = 0;
    uint16_t mFill = 0;
    uint16_t mCount = 0;
    bool mValid = false;
    bool mError = false;
};

// A TCP stream's receive buffer: a tagged data message is followed by a 4-byte trailer, and a
// message the stream cannot go on from is a framing error that resets the buffer with its error
// flag: a reserved flag bit, a message of no known kind, or a length the buffer could never
// hold, which would otherwise wait at its head for ever.
class KvTcpReceiveBuffer : public KvReceiveBuffer {
public:
    using KvReceiveBuffer::KvReceiveBuffer;

    uint16_t Commit(uint16_t count) override;
    bool ParseHeader(uint32_t offset, uint32_t& size, bool& complete) const override;

private:
    void FramingError();
};
