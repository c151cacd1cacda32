// Writes the sample motions of sample/data/motion: tess_sample_motions <folder>.
#include <cstdio>

#include "tools/sample_motions/sample_motions.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tess_sample_motions <folder>\n");
        return 2;
    }
    // The folder must already exist, since WriteSampleMotions creates only files; it stops at the
    // first failure, leaving the earlier files in place.
    if (!WriteSampleMotions(argv[1])) {
        std::fprintf(stderr, "tess_sample_motions: could not write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
