#include "foundation/maths/maths.h"

KvFastRootTables gFastRootTables = {};

void InitFastSqrtTables() {
    if (gFastRootTables.mBuilt) {
        return;
    }
    for (uint32_t i = 0; i < kFastRootTableSize; ++i) {
        // Bit 9 of i is the exponent's parity: f covers [0.5, 1) then [1, 2).
        const float f = std::bit_cast<float>(((i & 0x3FFu) << 14) | 0x3F000000u);
        const float r = static_cast<float>(1.0 / std::sqrt(static_cast<double>(f)));
        // 1.0 has no mantissa bits; the largest masked mantissa keeps the estimate just below it.
        gFastRootTables.mInvSqrt[i] =
            r == 1.0f ? kFastRootMantissaMask : std::bit_cast<uint32_t>(r) & kFastRootMantissaMask;
        const float s = static_cast<float>(std::sqrt(static_cast<double>(f)));
        gFastRootTables.mSqrt[i] = s == 1.0f ? 0u : std::bit_cast<uint32_t>(s) & kFastRootMantissaMask;
    }
    gFastRootTables.mBuilt = true;
}

namespace {
struct KvFastRootTablesAtLoad {
    KvFastRootTablesAtLoad() { InitFastSqrtTables(); }
} gFastRootTablesAtLoad;
} // namespace
