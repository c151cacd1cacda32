// Bytes from a peer as the data ports' receive buffers take them. The first byte chooses: bit 0
// a datagram buffer (set) or a TCP stream buffer, bit 1 a small buffer of 64 bytes (set) or the
// connections' 4096, bit 2 whether messages are taken after every piece (clear) or only when the
// buffer is full. The rest is pieces, each a length byte and that many bytes: cuts of one TCP
// stream, or one datagram each. A stream piece goes in as far as the free space lets it and the
// rest waits, as TCP's flow control would hold it.
//
// Every message taken must lie inside the received bytes: on TCP exactly the next bytes of the
// stream, on UDP the datagram without its signature; its payload lies inside its message. A
// framing error empties the buffer; on TCP the stream starts again from the bytes after it.
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "net/library/datagram_buffers.h"
#include "net/library/framing.h"
#include "net/library/receive_buffer.h"

namespace {

using FzBytes = std::vector<uint8_t>;

// Checks the oldest complete message and takes it; returns its bytes.
FzBytes FzTakeOne(KvReceiveBuffer& buffer) {
    const uint8_t* frame = nullptr;
    uint32_t size = 0;
    FzCheck(buffer.PeekFrame(frame, size), "a counted message can be seen");
    FzCheck(size > 0, "a message has its flag byte");
    FzCheck(frame >= buffer.Bytes() && frame + size <= buffer.Bytes() + buffer.CompleteEnd(),
            "the message lies inside the complete bytes");
    FzCheck(buffer.CompleteEnd() <= buffer.Fill() && buffer.Fill() <= buffer.Capacity(), "offsets in order");
    uint8_t flags = 0;
    const uint8_t* payload = nullptr;
    uint16_t length = 0;
    FzCheck(buffer.PeekMessage(flags, payload, length), "a counted message can be read");
    FzCheck(length == 0 || (payload >= frame && payload + length <= frame + size),
            "the payload lies inside its message");
    const uint8_t kind = buffer.MessageKind();
    FzCheck(kind == kKvMessageData || kind == kKvMessageKeepAlive || kind == kKvMessageNone, "a known kind");
    FzCheck(!(flags & kKvFrameReserved), "no message with a reserved bit is taken");
    FzBytes bytes(frame, frame + size);
    const uint16_t before = buffer.Count();
    // Taking in one step must hand over what peeking showed.
    if (before % 2 == 0) {
        bool used = false;
        FzCheck(buffer.TakeMessage([&](uint8_t takenFlags, const uint8_t* takenPayload,
                                       uint16_t takenLength) {
            used = true;
            FzCheck(takenFlags == flags && takenLength == length && (length == 0 || takenPayload == payload),
                    "a taken message is the one peeked");
        }),
                "a counted message can be taken");
        FzCheck(used, "taking hands the message over");
    } else {
        buffer.PopMessage();
    }
    FzCheck(buffer.Count() == before - 1 || buffer.HasError(), "taking a message takes one");
    return bytes;
}

void FzStream(KvTcpReceiveBuffer& buffer, const std::vector<FzBytes>& pieces, bool takeEveryPiece) {
    FzBytes stream;   // every byte that went in, in order
    size_t taken = 0; // where the next message must start in it
    std::deque<uint8_t> waiting;
    auto takeAll = [&] {
        while (buffer.Count() > 0 && !buffer.HasError()) {
            const FzBytes message = FzTakeOne(buffer);
            FzCheck(taken + message.size() <= stream.size() &&
                        std::equal(message.begin(), message.end(),
                                   stream.begin() + static_cast<std::ptrdiff_t>(taken)),
                    "a stream message is the next bytes of the stream");
            taken += message.size();
        }
    };
    auto feed = [&] {
        const size_t n = std::min<size_t>(waiting.size(), buffer.FreeSpace());
        for (size_t i = 0; i < n; ++i) {
            buffer.WritePointer()[i] = waiting[i];
        }
        stream.insert(stream.end(), waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
        waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
        const bool hadError = buffer.HasError();
        buffer.Commit(static_cast<uint16_t>(n));
        if (buffer.HasError() && !hadError) {
            FzCheck(buffer.Fill() == 0 && buffer.Count() == 0, "a framing error empties the buffer");
        }
        if (buffer.HasError()) {
            // The connection ends here; the model starts again after the bytes that went in.
            taken = stream.size();
        }
    };
    for (const FzBytes& piece : pieces) {
        waiting.insert(waiting.end(), piece.begin(), piece.end());
        feed();
        if (takeEveryPiece || buffer.FreeSpace() == 0) {
            takeAll();
            feed();
        }
    }
    takeAll();
}

void FzDatagrams(KvDatagramReceiveBuffer& buffer, const std::vector<FzBytes>& pieces, bool takeEveryPiece) {
    std::deque<FzBytes> expected;
    auto takeAll = [&] {
        while (buffer.Count() > 0) {
            FzCheck(!expected.empty(), "every message came from one datagram");
            const FzBytes message = FzTakeOne(buffer);
            const FzBytes& datagram = expected.front();
            FzCheck(
                message.size() <= datagram.size() - kKvDatagramSignatureSize &&
                    std::equal(message.begin(), message.end(), datagram.begin() + kKvDatagramSignatureSize),
                "a datagram message is its datagram after the signature");
            FzCheck(message[0] & kKvFrameData, "only data messages come from datagrams");
            expected.pop_front();
        }
        FzCheck(expected.empty(), "no datagram is counted without its message");
    };
    for (const FzBytes& piece : pieces) {
        if (piece.size() > buffer.FreeSpace()) {
            continue; // the socket drops a datagram that does not fit
        }
        if (!piece.empty()) {
            std::memcpy(buffer.WritePointer(), piece.data(), piece.size());
        }
        const uint16_t before = buffer.Count();
        const uint16_t got = buffer.Commit(static_cast<uint16_t>(piece.size()));
        FzCheck(got <= 1 && buffer.Count() == before + got, "one datagram gives at most one message");
        FzCheck(buffer.Fill() == buffer.CompleteEnd(), "nothing partial stays behind a datagram");
        if (got == 1) {
            FzCheck(piece.size() > kKvDatagramSignatureSize &&
                        std::memcmp(piece.data(), kKvDatagramSignature, kKvDatagramSignatureSize) == 0,
                    "only signed datagrams give messages");
            expected.push_back(piece);
        }
        if (takeEveryPiece || buffer.FreeSpace() == 0) {
            takeAll();
        }
    }
    takeAll();
    FzCheck(!buffer.HasError(), "datagrams never set the error flag");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    std::vector<FzBytes> pieces;
    for (size_t at = 1; at < size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        pieces.emplace_back(data + at + 1, data + at + 1 + length);
        at += 1 + length;
    }
    const uint16_t capacity = (mode & 2) ? 64 : 4096;
    const bool takeEveryPiece = !(mode & 4);
    if (mode & 1) {
        KvDatagramReceiveBuffer buffer(capacity);
        FzDatagrams(buffer, pieces, takeEveryPiece);
    } else {
        KvTcpReceiveBuffer buffer(capacity);
        FzStream(buffer, pieces, takeEveryPiece);
    }
    return 0;
}
