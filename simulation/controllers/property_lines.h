#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

// A model node's user properties are lines of a key that ends in "=" and its value. Callers
// find the line with occurrence 0 and take the value from the key's length onward.

// The line of the n-th occurrence (from 0) of the key, from the key up to the line feed or the
// end of the text; false, leaving `line` alone, when there is none. The key is found anywhere,
// inside a longer word too, but only where at least one character follows it.
bool FindPropertyLine(const KvString& key, const KvString& text, KvString& line, int32_t n);

// The line from `start` on, cut at its first carriage return; empty when `start` is beyond it.
KvString GetPropertyValue(uint32_t start, const KvString& line);
