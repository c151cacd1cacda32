#pragma once

#include <cstdint>

// A 128-bit identifier in its usual four fields: 32 bits, 16 bits, 16 bits and 8 bytes.
struct KvGUID {
    uint32_t mData1 = 0;
    uint16_t mData2 = 0;
    uint16_t mData3 = 0;
    uint8_t mData4[8] = {};

    bool operator==(const KvGUID& other) const {
        if (mData1 != other.mData1 || mData2 != other.mData2 || mData3 != other.mData3) {
            return false;
        }
        for (int i = 0; i < 8; ++i) {
            if (mData4[i] != other.mData4[i]) {
                return false;
            }
        }
        return true;
    }
    bool operator!=(const KvGUID& other) const { return !(*this == other); }
};
