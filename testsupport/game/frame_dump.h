#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render/device/gl_renderer.h"
#include "testsupport/render/png_file.h"

// Writes the 640 x 480 frame being drawn (or, with `presented`, the one last shown) as a picture
// when TESS_FRAME_DUMP names a path prefix: for looking at a test's frame by eye. Does nothing
// otherwise.
inline void TsDumpFrame(const KvGLRenderer& renderer, const char* tag, bool presented = false) {
    const char* prefix = std::getenv("TESS_FRAME_DUMP");
    if (!prefix) {
        return;
    }
    const std::string path = std::string(prefix) + tag + ".ppm";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return;
    }
    std::fprintf(file, "P6 640 480 255\n");
    // Row 0 of the reads is the top of the picture, as in the file.
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            const uint32_t p = presented ? renderer.ReadPresentedPixel(x, y) : renderer.ReadPixel(x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                          static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, file);
        }
    }
    std::fclose(file);
}

// Copies a file the game wrote (a screenshot, say) to the TESS_FRAME_DUMP prefix under `tag`, for
// opening it by eye after the test's folder is gone. Does nothing otherwise.
inline void TsDumpFile(const std::string& path, const char* tag) {
    const char* prefix = std::getenv("TESS_FRAME_DUMP");
    if (!prefix) {
        return;
    }
    std::error_code error;
    std::filesystem::copy_file(path, std::string(prefix) + tag,
                               std::filesystem::copy_options::overwrite_existing, error);
}

// The 640 x 480 frame last shown, as "<name>.png" in the folder TESS_UI_FRAME_DUMP names, when it
// is set: a picture the image viewer opens.
inline void TsDumpPresentedPng(const KvGLRenderer& renderer, const char* name) {
    const char* folder = std::getenv("TESS_UI_FRAME_DUMP");
    if (!folder) {
        return;
    }
    std::vector<uint32_t> frame;
    frame.reserve(640 * 480);
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            frame.push_back(renderer.ReadPresentedPixel(x, y));
        }
    }
    TsWritePng(std::string(folder) + "/" + name + ".png", 640, 480, frame);
}
