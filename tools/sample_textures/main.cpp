// Writes the sample textures into a folder, the sample models into a second one, the sample
// node-tree files into a third and the sample maps into a fourth:
// tess_sample_textures sample/data/textures [sample/data/models [sample/data/objects [sample/data/maps]]]
#include <cstdio>

#include "tools/sample_files.h"
#include "tools/sample_textures/sample_maps.h"
#include "tools/sample_textures/sample_models.h"
#include "tools/sample_textures/sample_objects.h"
#include "tools/sample_textures/sample_textures.h"
#include "tools/sample_textures/sample_world_effects.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: tess_sample_textures <folder> [<models folder> [<objects folder> [<maps "
                             "folder>]]]\n");
        return 2;
    }
    if (const int failed = SampleWriteFiles(argv[1], SampleTextureFiles())) {
        return failed;
    }
    if (const int failed = SampleWriteFiles(argv[1], SampleWorldEffectTextureFiles())) {
        return failed;
    }
    if (argc >= 3) {
        if (const int failed = SampleWriteFiles(argv[2], SampleModelFiles())) {
            return failed;
        }
        if (const int failed = SampleWriteFiles(argv[2], SampleWorldEffectModelFiles())) {
            return failed;
        }
    }
    if (argc >= 4) {
        if (const int failed = SampleWriteFiles(argv[3], SampleObjectFiles())) {
            return failed;
        }
    }
    if (argc == 5) {
        if (const int failed = SampleWriteFiles(argv[4], SampleMapFiles())) {
            return failed;
        }
        return SampleWriteFiles(argv[4], SampleShellMapFiles());
    }
    return 0;
}
