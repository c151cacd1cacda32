#pragma once

#include <cstdint>
#include <vector>

#include "render/surfaces/palette.h"

// A palette of the GL device. GL has no palette slots: a palettised surface goes up expanded
// through its palette, so sending the entries to the device is what the next upload does. The live
// palettes are listed so that a device reset can send them all again in one call.
class KvGLPalette : public KvPalette {
public:
    // Entry kinds: 4 bytes alpha, red, green, blue; or one 16-bit word in 1-5-5-5 layout.
    static constexpr uint32_t kKindBytes = 1;
    static constexpr uint32_t kKindWords = 3;

    KvGLPalette();
    ~KvGLPalette() override;
    KvGLPalette(const KvGLPalette&) = delete;
    KvGLPalette& operator=(const KvGLPalette&) = delete;

    // Entries 0 to count - 1 from the source, at most 256; the rest are cleared. Another kind
    // changes nothing.
    void SetEntries(const uint8_t* source, uint32_t count, uint32_t kind);
    // Sends the entries to the device; nothing for a palette without a number.
    void Apply();
    // Every listed palette with a number, in list order, after a device reset.
    static void ReapplyAll();
    static void Register(KvGLPalette* palette);
    static void Unregister(KvGLPalette* palette);
    static const std::vector<KvGLPalette*>& GetLivePalettes();

    // How often the entries went to the device.
    uint32_t mApplyCount = 0;
};
