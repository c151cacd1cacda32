#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PNG picture of ARGB pixels (alpha dropped), top row first, stored without compression: for
// looking at a test's frame by eye.
std::vector<uint8_t> TsPngFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);
// False when the file cannot be written whole.
bool TsWritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);
