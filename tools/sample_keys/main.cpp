// Writes the player's default key file: tess_sample_keys sample/data/player/defPlayr.keys
#include <cstdio>

#include "tools/sample_keys/sample_keys.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tess_sample_keys <key file>\n");
        return 2;
    }
    return WriteDefaultKeyFile(argv[1]) ? 0 : 1;
}
