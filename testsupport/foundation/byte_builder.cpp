/*
 * Converts bytes to spaced upper-case hex text and back again.
 */
#include "testsupport/foundation/byte_builder.h"

#include <cstdio>

std::string TsHex(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Room for a space, two digits and the terminator.
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

std::vector<uint8_t> TsFromHex(std::string_view text) {
    std::vector<uint8_t> out;
    int high = -1;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        }
        if (digit < 0) {
            // Other characters are skipped without resetting a pending digit, so "4 2" still gives
            // 0x42. A last digit without a partner adds no byte.
            continue;
        }
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    return out;
}
