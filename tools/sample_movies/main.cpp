// Writes the sample movies of sample/data/movies: tess_sample_movies <folder>.
#include <cstdio>
#include <string>

#include "tools/sample_movies/sample_movies.h"

int main(int argc, char** argv) {
    // An option such as --help is answered with the usage, never taken for a folder.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: tess_sample_movies <folder>\n");
        return 2;
    }
    std::string error;
    if (!WriteSampleMovies(argv[1], &error)) {
        std::fprintf(stderr, "tess_sample_movies: could not write into %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
