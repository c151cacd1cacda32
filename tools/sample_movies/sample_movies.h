#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a movie the project writes holds: pictures of solid colours or patterns, and a tone.
struct SampleMovieSpec {
    // An MPEG-1 program stream (MPEG-1 video, MPEG audio layer II) instead of a lossless AVI
    // (FFV1 pictures in 8-bit blue, green, red; 16-bit PCM sound).
    bool mpeg = false;
    uint32_t width = 64;
    uint32_t height = 48;
    uint32_t framesPerSecond = 8;
    // Each picture's pixels as 0xRRGGBB, row by row from the top; as many pictures as given.
    std::vector<std::vector<uint32_t>> frames;
    // A sine of this pitch from start to end; 0 for a movie without sound.
    double toneHertz = 0.0;
    uint32_t audioRate = 22050;
};

// A picture of one colour.
std::vector<uint32_t> SampleMovieSolid(uint32_t width, uint32_t height, uint32_t rgb);

// Writes the movie through libavformat; false, with the reason, when it cannot.
bool WriteSampleMovie(const std::string& path, const SampleMovieSpec& spec, std::string* error);

// The movie of sample/data/movies: "test_pattern.avi", colour bars a white bar crosses, with a tone.
SampleMovieSpec SampleTestPattern();
// Writes every sample movie into `folder`; false when one cannot be written.
bool WriteSampleMovies(const std::string& folder, std::string* error);
