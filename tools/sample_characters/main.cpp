// Writes the sample characters into a folder: tess_sample_characters sample/data/models
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/sample_characters/sample_characters.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tess_sample_characters <folder>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    // Missing parent folders are created too, and an existing folder is accepted; files of the
    // same names in it are replaced.
    std::filesystem::create_directories(folder);
    for (const SampleCharacterFile& file : SampleCharacterFiles()) {
        std::ofstream out(folder / file.fileName, std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        // This also catches a file that could not be opened, since writing to it fails as well.
        // Files written earlier stay in place.
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", (folder / file.fileName).c_str());
            return 1;
        }
    }
    return 0;
}
