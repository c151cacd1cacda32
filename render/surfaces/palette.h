#pragma once

#include <cstdint>

class KvTextureMgr;

// A device palette shared by the palettised surfaces that use the same colours; the texture
// manager keeps the list and gives each one a number of its own.
class KvPalette {
public:
    static constexpr uint32_t kEntryCount = 256;

    virtual ~KvPalette() = default;

    // The entry at index modulo 256.
    void GetEntry(uint32_t index, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const {
        const uint8_t* entry = mEntries[index % kEntryCount];
        red = entry[0];
        green = entry[1];
        blue = entry[2];
        alpha = entry[3];
    }

    // A surface that holds the palette counts one.
    int32_t mReferenceCount = 0;
    // The manager whose list holds it, which takes it back.
    KvTextureMgr* mOwner = nullptr;
    // 0 to 16383; -1 for none.
    int32_t mNumber = -1;
    // Red, green, blue, alpha.
    uint8_t mEntries[kEntryCount][4] = {};
};
