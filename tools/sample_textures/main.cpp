// Writes the sample textures into a folder: tess_sample_textures sample/data/textures
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/sample_textures/sample_textures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tess_sample_textures <folder>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : SampleTextureFiles()) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}
