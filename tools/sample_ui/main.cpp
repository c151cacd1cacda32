// Writes the sample interface into a folder: tess_sample_ui sample/data/shell
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/sample_ui/sample_ui.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tess_sample_ui <folder>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : SampleUIFiles()) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}
