// Writes the sample textures into a folder, the sample models into a second one, the sample
// node-tree files into a third and the sample map into a fourth:
// tess_sample_textures sample/data/textures [sample/data/models [sample/data/objects [sample/data/maps]]]
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/sample_textures/sample_maps.h"
#include "tools/sample_textures/sample_models.h"
#include "tools/sample_textures/sample_objects.h"
#include "tools/sample_textures/sample_textures.h"

namespace {

int WriteAll(const std::filesystem::path& folder,
             const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: tess_sample_textures <folder> [<models folder> [<objects folder> [<maps "
                             "folder>]]]\n");
        return 2;
    }
    if (const int failed = WriteAll(argv[1], SampleTextureFiles())) {
        return failed;
    }
    if (argc >= 3) {
        if (const int failed = WriteAll(argv[2], SampleModelFiles())) {
            return failed;
        }
    }
    if (argc >= 4) {
        if (const int failed = WriteAll(argv[3], SampleObjectFiles())) {
            return failed;
        }
    }
    return argc == 5 ? WriteAll(argv[4], SampleMapFiles()) : 0;
}
