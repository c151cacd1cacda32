// Compiles the script listing of each mission file given into the file's compiled script:
// tess_script_compiler sample/data/mission/training_yard.mis ...
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/script_compiler/mission_script.h"

// Returns 2 when no file is given, 1 when at least one file failed and 0 otherwise; a failed file
// does not stop the ones after it.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tess_script_compiler <mission file>...\n");
        return 2;
    }
    int result = 0;
    for (int i = 1; i < argc; ++i) {
        std::string text;
        {
            // The stream lives in a block of its own, so the file is closed again before the same
            // path is opened for writing below.
            std::ifstream in(argv[i], std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            if (!in) {
                std::fprintf(stderr, "%s: could not be read\n", argv[i]);
                result = 1;
                continue;
            }
            text = all.str();
        }
        std::string error;
        if (!CompileMissionScript(text, error)) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
            result = 1;
            continue;
        }
        // Opening with trunc empties the file, so this comes only after the compile has succeeded:
        // a listing with an error leaves its file as it was.
        std::ofstream out(argv[i], std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) {
            std::fprintf(stderr, "%s: could not be written\n", argv[i]);
            result = 1;
        }
    }
    return result;
}
