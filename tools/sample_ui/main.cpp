// Writes the sample interface into a folder: tess_sample_ui sample/data/shell
#include <cstdio>

#include "tools/sample_files.h"
#include "tools/sample_ui/sample_ui.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tess_sample_ui <folder>\n");
        return 2;
    }
    return SampleWriteFiles(argv[1], SampleUIFiles());
}
