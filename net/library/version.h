#pragma once

#include <compare>
#include <cstdint>

#include "foundation/strings/string.h"

class KvCommBuffer;

// The protocol version a peer speaks: major, minor and a letter, compared in that order (the
// letter as a signed byte).
struct KvVersion {
    uint8_t mMajor = 0;
    uint8_t mMinor = 0;
    int8_t mLetter = 0;

    auto operator<=>(const KvVersion&) const = default;

    // Three bytes: major, minor, letter.
    bool Read(KvCommBuffer& in);
    bool Write(KvCommBuffer& out) const;
    // "%.3u.%.2u%c": 1, 2, 'a' give "001.02a"; a zero letter ends the text ("000.00").
    KvString ToString() const;
};
