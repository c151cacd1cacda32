#pragma once

#include <cstdarg>
#include <cstddef>

// A printf subset that neither allocates nor takes locks, for text written from a fatal-signal
// handler. Conversions: %s %c %d %i %u %x %X %p %%, with the flags '-' and '0', a width, a
// precision, and the length modifiers l, ll and z. Writes at most cap - 1 characters and a NUL;
// returns the number written (longer output is cut).
size_t PlatSafeFormat(char* out, size_t cap, const char* format, ...) __attribute__((format(printf, 3, 4)));
size_t PlatSafeFormatV(char* out, size_t cap, const char* format, va_list args);

// write(2) of the whole text, retrying short writes; false when the descriptor fails.
bool PlatSafeWrite(int fd, const char* text, size_t length);
