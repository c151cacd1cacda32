// The bytes of a packet from a peer, as a communication buffer holds them: the first input byte
// chooses tagged (low bit set) or untagged content, the rest is the content. Every reader walks
// the content alone and in a mix chosen by the input; an address is read from it. What the
// untagged readers took is written back with the writers and must be the same bytes, except for
// a bool, which reads any non-zero byte as 1. An address that reads is written, read and written
// again, and the two writings must match; against the input it is not symmetric (booleans become
// 0 or 1, a display text without the resolved flag is dropped, a host stops at a zero byte).
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "net/library/address.h"
#include "net/library/comm_buffer.h"

namespace {

enum FzCommReader : uint8_t {
    kFzBool,
    kFzS8,
    kFzU8,
    kFzU16,
    kFzU32,
    kFzString,
    kFzKvString,
    kFzBlob,
    kFzReaders
};

// One read by `reader`; what it took is written to `rewrite` when given.
bool FzCommRead(KvCommBuffer& in, uint8_t reader, uint16_t blobCapacity, KvCommBuffer* rewrite) {
    bool ok = false;
    switch (reader % kFzReaders) {
    case kFzBool: {
        uint8_t v = 0;
        ok = in.ReadBool(&v);
        FzCheck(!ok || v <= 1, "a bool reads as 0 or 1");
        break;
    }
    case kFzS8: {
        int8_t v = 0;
        ok = in.ReadS8(&v);
        if (ok && rewrite) {
            rewrite->WriteU8(static_cast<uint8_t>(v));
        }
        break;
    }
    case kFzU8: {
        uint8_t v = 0;
        ok = in.ReadU8(&v);
        if (ok && rewrite) {
            rewrite->WriteU8(v);
        }
        break;
    }
    case kFzU16: {
        uint16_t v = 0;
        ok = in.ReadU16(&v);
        if (ok && rewrite) {
            rewrite->WriteU16(v);
        }
        break;
    }
    case kFzU32: {
        uint32_t v = 0;
        ok = in.ReadU32(&v);
        if (ok && rewrite) {
            rewrite->WriteU32(v);
        }
        break;
    }
    case kFzString: {
        std::string v;
        ok = in.ReadString(&v);
        if (ok && rewrite) {
            rewrite->WriteBlob(reinterpret_cast<const uint8_t*>(v.data()), static_cast<uint32_t>(v.size()));
        }
        break;
    }
    case kFzKvString: {
        KvString v;
        ok = in.ReadKvString(&v);
        break;
    }
    case kFzBlob: {
        std::vector<uint8_t> v(blobCapacity);
        uint16_t count = 0;
        ok = in.ReadBlob(v.data(), blobCapacity, &count);
        FzCheck(!ok || count <= blobCapacity, "a blob fits its destination");
        if (ok && rewrite) {
            rewrite->WriteBlob(v.data(), count);
        }
        break;
    }
    }
    FzCheck(in.Cursor() <= in.Length(), "the cursor stays inside the content");
    return ok;
}

// Reads until a read fails; the error, once set, must stay.
void FzCommWalk(const KvCommBuffer& content, const uint8_t* schedule, size_t scheduleSize, uint8_t single) {
    KvCommBuffer in(content);
    KvCommBuffer rewrite;
    const bool symmetric = !in.IsTagged() && scheduleSize == 0 && single != kFzBool && single != kFzKvString;
    size_t step = 0;
    for (;;) {
        const uint8_t reader = scheduleSize ? schedule[step % scheduleSize] : single;
        const uint16_t capacity =
            scheduleSize ? static_cast<uint16_t>(schedule[(step + 1) % scheduleSize]) * 4u : 0xFFFF;
        const uint16_t before = in.Cursor();
        if (!FzCommRead(in, reader, capacity, symmetric ? &rewrite : nullptr)) {
            if (in.HasError()) {
                FzCheck(!FzCommRead(in, kFzU8, 0, nullptr), "the error sticks");
            }
            break;
        }
        FzCheck(in.Cursor() > before, "a read that succeeds takes bytes");
        ++step;
    }
    if (symmetric) {
        FzCheck(rewrite.Length() == in.Cursor() &&
                    std::equal(rewrite.Data(), rewrite.Data() + rewrite.Length(), in.Data()),
                "what was read writes back the same");
    }
}

std::vector<uint8_t> FzAddressBytes(const KvAddress& address) {
    KvCommBuffer out;
    FzCheck(address.Write(out), "an address that read writes");
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
}

void FzCommAddress(const KvCommBuffer& content) {
    KvCommBuffer in(content);
    KvAddress address(KvAddress::kUdp, "stale", 1);
    if (!address.Read(in)) {
        FzCheck(address.GetKind() == KvAddress::kUninitialised, "a failed read clears the address");
        return;
    }
    KvString text;
    address.ToString(text);
    PlatInetAddress socket;
    address.ToSockAddr(socket);
    const std::vector<uint8_t> first = FzAddressBytes(address);
    KvCommBuffer again;
    again.SetData(static_cast<uint16_t>(first.size()), first.data(), false);
    KvAddress back;
    FzCheck(back.Read(again), "a written address reads back");
    FzCheck(FzAddressBytes(back) == first, "an address writes back the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size == 0 || size - 1 > KvCommBuffer::kMaxLength) {
        return 0;
    }
    const bool tagged = (data[0] & 1) != 0;
    const uint8_t* body = data + 1;
    const uint16_t length = static_cast<uint16_t>(size - 1);
    for (bool asTagged : {tagged, !tagged}) {
        KvCommBuffer content;
        content.SetData(length, body, asTagged);
        for (uint8_t reader = 0; reader < kFzReaders; ++reader) {
            FzCommWalk(content, nullptr, 0, reader);
        }
        FzCommWalk(content, body, length < 16 ? length : 16, 0);
        FzCommAddress(content);
    }
    return 0;
}
