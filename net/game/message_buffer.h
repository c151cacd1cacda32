#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The one buffer every blob of the game's packets passes through on its way in. Main thread
// only; what it holds is valid until the next blob.
inline constexpr size_t kKvMessageBufferBytes = 16384;
std::array<uint8_t, kKvMessageBufferBytes>& KvGetMessageBuffer();
