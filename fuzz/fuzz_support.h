#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Shared by every fuzz target: a quiet game log, a scratch folder, the numbers an input carries,
// and the check that turns a broken round trip into a crash libFuzzer keeps.

// Creates the game log once with its output discarded, so the log lines are built (and their
// code is fuzzed) without flooding the terminal. TESS_FUZZ_LOG=1 keeps them on standard error.
void FzQuietLog();
// Log writes discarded so far; 0 while the log is kept.
size_t FzLogLineCount();

// A folder of this process under the temporary folder, removed at exit. The targets whose
// readers open files by name write the input there.
const std::string& FzScratchFolder();
// Writes `bytes` to `name` inside the scratch folder; returns the host path.
std::string FzWriteScratch(const std::string& name, const uint8_t* data, size_t size);
std::string FzReadScratch(const std::string& name);

// Aborts with the message when a property the target checks does not hold.
void FzCheck(bool holds, const char* what);

inline std::string_view FzText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The little-endian 32-bit number at `p`, whose four bytes the caller has.
inline uint32_t FzReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
