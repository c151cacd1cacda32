// Writes the player's default key file: tess_sample_keys sample/data/player/defPlayr.keys
#include <cstdio>

#include "tools/sample_keys/sample_keys.h"

int main(int argc, char** argv) {
    // An option such as --help is answered with the usage, never written as a file.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: tess_sample_keys <key file>\n");
        return 2;
    }
    return WriteDefaultKeyFile(argv[1]) ? 0 : 1;
}
