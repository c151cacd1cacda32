/*
 * Reads, writes and prints a protocol version; Read stops at the first byte that fails, so the
 * fields before it have already changed.
 */
#include "net/library/version.h"

#include <cstdio>

#include "net/library/comm_buffer.h"

bool KvVersion::Read(KvCommBuffer& in) {
    return in.ReadU8(&mMajor) && in.ReadU8(&mMinor) && in.ReadS8(&mLetter);
}

bool KvVersion::Write(KvCommBuffer& out) const {
    return out.WriteU8(mMajor) && out.WriteU8(mMinor) && out.WriteU8(static_cast<uint8_t>(mLetter));
}

KvString KvVersion::ToString() const {
    // The longest text, 255.255 and a letter, takes 9 bytes with its end.
    char text[16];
    std::snprintf(text, sizeof text, "%.3u.%.2u%c", static_cast<unsigned>(mMajor),
                  static_cast<unsigned>(mMinor), static_cast<char>(mLetter));
    return KvString(text);
}
