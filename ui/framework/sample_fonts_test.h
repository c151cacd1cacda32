#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/display/ui_frame.h"
#include "tools/sample_ui/sample_ui.h"

// The sample's glyph texture, glyph file and font resource in the frame's game folder, where the
// font manager finds them once the sources are scanned; the glyph texture's bytes are returned.
inline std::vector<uint8_t> TsWriteSampleFonts(const TsUIFrame& frame) {
    std::vector<uint8_t> texture;
    for (const auto& [name, bytes] : SampleFontFiles()) {
        std::ofstream out(frame.GetFolder().File("data/textures/" + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (name.size() > 4 && name.substr(name.size() - 4) == ".kvb") {
            texture = bytes;
        }
    }
    return texture;
}
