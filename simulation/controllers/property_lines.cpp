/*
 * Picks one key's line out of a block of text and then cuts the value from it, in two plain scans
 * that keep no state.
 */
#include "simulation/controllers/property_lines.h"

#include <cstring>

bool FindPropertyLine(const KvString& key, const KvString& text, KvString& line, int32_t n) {
    const uint32_t keyLength = key.Length();
    const uint32_t textLength = text.Length();
    if (keyLength == 0 || n < 0) {
        return false;
    }
    int32_t matches = 0;
    uint32_t p = 0;
    for (uint32_t from = 0; text.FindChar(from, key.Chars()[0], &p); from = p + 1) {
        // `p` only grows, so once the key plus one more character no longer fits, no later
        // position can match. This also keeps memcmp inside the text.
        if (p + keyLength >= textLength) {
            return false;
        }
        if (std::memcmp(text.Chars() + p, key.Chars(), keyLength) != 0) {
            continue;
        }
        if (matches == n) {
            uint32_t length = keyLength;
            while (p + length < textLength && text.Chars()[p + length] != '\n') {
                ++length;
            }
            line = text.Mid(p, length);
            return true;
        }
        ++matches;
    }
    return false;
}

KvString GetPropertyValue(uint32_t start, const KvString& line) {
    const uint32_t length = line.Length();
    if (start >= length) {
        return KvString("");
    }
    // With start 12, "collision3d=box\r" leaves "box\r", and the cut at 3 gives "box".
    KvString value = line.Right(length - start);
    uint32_t cut = 0;
    if (value.FindChar(0, '\r', &cut)) {
        return value.Left(cut);
    }
    return value;
}
