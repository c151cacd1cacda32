/*
 * Turns the engine's narrow and wide strings, and streams, into forms that tests can compare and
 * print, keeping null distinct from empty where asked.
 */
#include "testsupport/foundation/text.h"

#include <cstdio>
#include <istream>
#include <iterator>
#include <ostream>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

std::string TsText(const KvString& s, const char* whenNull) {
    // A standard string must not be built from a null pointer, hence the check.
    return s.Chars() ? std::string(s.Chars()) : std::string(whenNull);
}

std::u16string TsUnits(const KvWString& s, const char16_t* whenNull) {
    return s.Units() ? std::u16string(s.Units()) : std::u16string(whenNull);
}

std::string TsReadAll(std::istream* in) {
    // Reads from the current position and leaves the stream used up.
    return in ? std::string(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>()) : "<null>";
}

void PrintTo(const KvString& s, std::ostream* os) {
    if (!s.Chars()) {
        *os << "<null>";
        return;
    }
    *os << '"' << s.Chars() << '"';
}

void PrintTo(const KvWString& s, std::ostream* os) {
    if (!s.Units()) {
        *os << "<null>";
        return;
    }
    *os << "u\"";
    for (const char16_t* u = s.Units(); *u; ++u) {
        if (*u >= 0x20 && *u < 0x7F) {
            *os << static_cast<char>(*u);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(*u));
            *os << escaped;
        }
    }
    *os << '"';
}
