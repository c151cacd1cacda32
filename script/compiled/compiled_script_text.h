#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A compiled script travels in its mission file as capital letters, two per byte, the low
// nibble first: 'A' is 0 and 'P' is 15.

// The bytes of a text, up to its first NUL; a last odd letter is ignored, and letters outside
// 'A' to 'P' give whatever their nibble arithmetic gives.
std::vector<uint8_t> OruDecodeScriptText(const char* text);
std::string OruEncodeScriptText(const std::vector<uint8_t>& bytes);
