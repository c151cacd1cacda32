/*
 * Turns palette entries of two source layouts into red, green, blue, alpha bytes and keeps one
 * process-wide list of the palettes that exist. The constructor puts a palette in the list and the
 * destructor takes it out, so ReapplyAll can walk plain pointers.
 */
#include "render/device/gl_palette.h"

#include <algorithm>
#include <cstring>

namespace {

// The list is built on first use, so a palette constructed during static initialisation finds it
// ready.
std::vector<KvGLPalette*>& LivePalettes() {
    static std::vector<KvGLPalette*> palettes;
    return palettes;
}

} // namespace

KvGLPalette::KvGLPalette() {
    Register(this);
}

KvGLPalette::~KvGLPalette() {
    Unregister(this);
}

void KvGLPalette::SetEntries(const uint8_t* source, uint32_t count, uint32_t kind) {
    if ((kind != kKindBytes && kind != kKindWords) || (!source && count > 0)) {
        return;
    }
    const uint32_t entries = std::min(count, kEntryCount);
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t* entry = mEntries[i];
        if (kind == kKindWords) {
            const uint32_t word = uint32_t{source[i * 2]} | (uint32_t{source[i * 2 + 1]} << 8);
            // Each five-bit channel lands in the top five bits of its byte: 0xFC00 >> 7 is 0x1F8,
            // masked to 0xF8, so full red is 248, not 255.
            entry[0] = static_cast<uint8_t>((word >> 7) & 0xF8);
            entry[1] = static_cast<uint8_t>((word >> 2) & 0xF8);
            entry[2] = static_cast<uint8_t>((word << 3) & 0xFF);
            entry[3] = (word & 0x8000) ? 255 : 0;
        } else {
            const uint8_t* bytes = source + size_t{i} * 4;
            entry[0] = bytes[1];
            entry[1] = bytes[2];
            entry[2] = bytes[3];
            entry[3] = bytes[0];
        }
    }
    // Entries nobody set would otherwise draw whatever a palette held before.
    std::memset(mEntries[entries], 0, size_t{kEntryCount - entries} * 4);
}

void KvGLPalette::Apply() {
    if (mNumber != -1) {
        ++mApplyCount;
    }
}

void KvGLPalette::ReapplyAll() {
    for (KvGLPalette* palette : LivePalettes()) {
        palette->Apply();
    }
}

void KvGLPalette::Register(KvGLPalette* palette) {
    auto& palettes = LivePalettes();
    // The constructor has listed the palette already; a second entry would make ReapplyAll send it
    // twice.
    if (std::find(palettes.begin(), palettes.end(), palette) == palettes.end()) {
        palettes.push_back(palette);
    }
}

void KvGLPalette::Unregister(KvGLPalette* palette) {
    std::erase(LivePalettes(), palette);
}

const std::vector<KvGLPalette*>& KvGLPalette::GetLivePalettes() {
    return LivePalettes();
}
