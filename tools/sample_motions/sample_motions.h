#pragma once

#include <string>
#include <vector>

// The sample soldier's motions for the human skeleton: idle, walk, run, stance changes and a
// death as motion text files, and a second walk as a binary motion file. Positions are in the
// source files' centimetres.
struct SampleMotionFile {
    std::string fileName;
    std::string bytes;
};

std::vector<SampleMotionFile> SampleMotionFiles();
// The sample walk as an exporter bakes it, with a key on every frame.
std::string BakedWalkText();
// Writes every file into `folder`; false when one cannot be written.
bool WriteSampleMotions(const std::string& folder);
