/*
 * Formats printf-style text into a caller's buffer and writes finished text to a descriptor,
 * working from stack storage only. The format loop parses the flags, width, precision and length
 * of a conversion, fetches the matching argument, turns integers into digits and hands the pieces
 * to one padding routine. Characters reach the buffer through a sink that drops what does not fit,
 * so a full buffer does not stop the parsing, and the NUL goes in last.
 */
#include "platform/crash/safe_format.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

struct SafeFormatSink {
    char* out;
    size_t cap;
    size_t len;
    void Put(char c) {
        // One byte stays reserved for the NUL: with cap 4, three characters are stored. Adding to
        // len instead of subtracting from cap keeps a cap of 0 from wrapping round to a huge
        // limit.
        if (len + 1 < cap) {
            out[len++] = c;
        }
    }
    void Repeat(char c, int count) {
        for (int i = 0; i < count; ++i) {
            Put(c);
        }
    }
};

// Digits of `value` in `base`, most significant first; returns the count.
int SafeFormatDigits(uint64_t value, unsigned base, bool upper, char* digits) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first, so they are gathered here and then turned round. The longest
    // result is the 20 decimal digits of the largest 64-bit value; `digits` needs the same room
    // and gets no NUL.
    char reversed[24];
    int n = 0;
    // The body runs once even for 0, which gives the single digit 0.
    do {
        reversed[n++] = set[value % base];
        value /= base;
    } while (value != 0);
    for (int i = 0; i < n; ++i) {
        digits[i] = reversed[n - 1 - i];
    }
    return n;
}

void SafeFormatPadded(SafeFormatSink& sink, const char* body, int bodyLen, const char* prefix, int prefixLen,
                      int width, int precisionZeros, bool leftAlign, bool zeroPad) {
    int total = prefixLen + precisionZeros + bodyLen;
    int pad = width > total ? width - total : 0;
    // Spaces go before the sign or 0x, padding zeros after it: -42 in width 6 has three spaces in
    // front, or becomes -00042 with zero padding. Left alignment overrides the zero flag.
    if (!leftAlign && !zeroPad) {
        sink.Repeat(' ', pad);
    }
    for (int i = 0; i < prefixLen; ++i) {
        sink.Put(prefix[i]);
    }
    if (!leftAlign && zeroPad) {
        sink.Repeat('0', pad);
    }
    sink.Repeat('0', precisionZeros);
    for (int i = 0; i < bodyLen; ++i) {
        sink.Put(body[i]);
    }
    if (leftAlign) {
        sink.Repeat(' ', pad);
    }
}

} // namespace

size_t PlatSafeFormatV(char* out, size_t cap, const char* format, va_list args) {
    SafeFormatSink sink{out, cap, 0};
    for (const char* p = format; p && *p; ++p) {
        if (*p != '%') {
            sink.Put(*p);
            continue;
        }
        ++p;
        bool leftAlign = false;
        bool zeroPad = false;
        for (;; ++p) {
            if (*p == '-') {
                leftAlign = true;
            } else if (*p == '0') {
                zeroPad = true;
            } else {
                break;
            }
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + (*p++ - '0');
        }
        // -1 means that no precision was written; a '.' without digits means 0.
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            while (*p >= '0' && *p <= '9') {
                precision = precision * 10 + (*p++ - '0');
            }
        }
        int longs = 0;
        bool sizeT = false;
        while (*p == 'l' || *p == 'z') {
            if (*p == 'z') {
                sizeT = true;
            } else {
                ++longs;
            }
            ++p;
        }
        char conversion = *p;
        if (conversion == '\0') {
            // A format that ends inside a conversion stops here, before the loop's ++p could step
            // past the terminator.
            break;
        }
        char digits[24];
        switch (conversion) {
        case '%':
            sink.Put('%');
            break;
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            SafeFormatPadded(sink, &c, 1, nullptr, 0, width, 0, leftAlign, false);
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s) {
                s = "(null)";
            }
            int len = 0;
            while (s[len] && (precision < 0 || len < precision)) {
                ++len;
            }
            SafeFormatPadded(sink, s, len, nullptr, 0, width, 0, leftAlign, false);
            break;
        }
        case 'd':
        case 'i': {
            // The type fetched must match what the caller passed, or the arguments after it would
            // be misread. A z takes precedence over any l.
            int64_t v = sizeT        ? static_cast<int64_t>(va_arg(args, ptrdiff_t))
                        : longs >= 2 ? static_cast<int64_t>(va_arg(args, long long))
                        : longs == 1 ? static_cast<int64_t>(va_arg(args, long))
                                     : static_cast<int64_t>(va_arg(args, int));
            // Negating after the cast to unsigned also works for the smallest int64_t, whose
            // magnitude of 2^63 does not fit the signed type.
            uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            int n = SafeFormatDigits(magnitude, 10, false, digits);
            int zeros = precision > n ? precision - n : 0;
            // A given precision turns zero padding off: -42 under %08.5d gets three precision
            // zeros, then two spaces in front to reach width 8.
            SafeFormatPadded(sink, digits, n, v < 0 ? "-" : nullptr, v < 0 ? 1 : 0, width, zeros, leftAlign,
                             zeroPad && precision < 0);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'p': {
            uint64_t v = conversion == 'p' ? reinterpret_cast<uintptr_t>(va_arg(args, void*))
                         : sizeT           ? static_cast<uint64_t>(va_arg(args, size_t))
                         : longs >= 2      ? static_cast<uint64_t>(va_arg(args, unsigned long long))
                         : longs == 1      ? static_cast<uint64_t>(va_arg(args, unsigned long))
                                           : static_cast<uint64_t>(va_arg(args, unsigned int));
            unsigned base = conversion == 'u' ? 10 : 16;
            int n = SafeFormatDigits(v, base, conversion == 'X', digits);
            int zeros = precision > n ? precision - n : 0;
            bool pointer = conversion == 'p';
            SafeFormatPadded(sink, digits, n, pointer ? "0x" : nullptr, pointer ? 2 : 0, width, zeros,
                             leftAlign, zeroPad && precision < 0);
            break;
        }
        default:
            // An unknown conversion is copied as written, so the fault is visible in the text.
            sink.Put('%');
            sink.Put(conversion);
            break;
        }
    }
    if (cap > 0) {
        // In bounds, because Put never lets len pass cap - 1.
        out[sink.len] = '\0';
    }
    return sink.len;
}

size_t PlatSafeFormat(char* out, size_t cap, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t n = PlatSafeFormatV(out, cap, format, args);
    va_end(args);
    return n;
}

bool PlatSafeWrite(int fd, const char* text, size_t length) {
    if (fd < 0) {
        return false;
    }
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 counts as failure too, since repeating it might never make progress.
        if (n <= 0) {
            return false;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}
