// Writes the sample sounds of sample/data/sound: tess_sample_sounds <folder>.
#include <cstdio>

#include "tools/sample_sounds/sample_sounds.h"

// Writes the whole set of sample sounds into the given folder, exiting with 2 for wrong arguments
// and 1 when writing fails.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tess_sample_sounds <folder>\n");
        return 2;
    }
    if (!WriteSampleSounds(argv[1])) {
        std::fprintf(stderr, "tess_sample_sounds: could not write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
