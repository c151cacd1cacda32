#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "framework/objects/clock.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/platform/fake_time_source.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/root_container.h"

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

// The program's font manager and palette made afresh, the fonts read from the sample files the
// frame's game folder holds (its sources scanned); the number of fonts made.
inline int32_t TsLoadSampleFontsIntoProgram() {
    FontMgr::Destroy();
    UIColorPalette::Destroy();
    FontMgr::Instance().Initialize(1024);
    FontMgr::Instance().LoadGlyphSet("font.res");
    return FontMgr::Instance().GetFontCount();
}

// One frame of the screens after `ms` of the fake clock: drawn, the text flushed over them, and
// written as "<tag>.png" when frames are dumped.
inline void TsDrawUIFrame(TsFakeTimeSource& time, KvClock& clock, TsUIFrame& frame, KvRootContainer& root,
                          uint32_t ms, const std::string& tag) {
    time.AdvanceMs(ms);
    clock.Update();
    frame.BeginFrame();
    root.UpdateFrame();
    FontMgr::Instance().FlushText(nullptr);
    frame.Dump(tag);
}
