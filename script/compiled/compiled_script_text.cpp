/*
 * Turns script bytes into pairs of capital letters and back, each function undoing the other for
 * letters 'A' to 'P'; a null text decodes to no bytes.
 */
#include "script/compiled/compiled_script_text.h"

#include <cstring>

std::vector<uint8_t> OruDecodeScriptText(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    std::vector<uint8_t> bytes(length / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto low = static_cast<uint8_t>(text[2 * i]);
        const auto high = static_cast<uint8_t>(text[2 * i + 1]);
        // 'A' in both nibbles is 0x451; the sum wraps to one byte.
        bytes[i] = static_cast<uint8_t>(16u * high + low - 0x51u);
    }
    return bytes;
}

std::string OruEncodeScriptText(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        // The low nibble goes first to match the decoder: 0x1F becomes "PB", which decodes as
        // 0x420 + 0x50 - 0x51 = 0x41F, cut to 0x1F.
        text.push_back(static_cast<char>('A' + (byte & 0x0F)));
        text.push_back(static_cast<char>('A' + (byte >> 4)));
    }
    return text;
}
