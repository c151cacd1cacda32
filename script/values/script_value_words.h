#pragma once

#include <cstdint>
#include <cstring>

// A value function's answer as the word the script's stack holds.
namespace ScrWords {

inline uint32_t Word(bool value) {
    return value ? 1u : 0u;
}

inline uint32_t Word(int32_t value) {
    return static_cast<uint32_t>(value);
}

inline uint32_t Word(float value) {
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

} // namespace ScrWords
