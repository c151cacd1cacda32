#pragma once

#include <string>
#include <vector>

// The sample soldier's motions for the human skeleton: one binary motion file for every motion
// the soldiers register, shaped from what the motion is (a cycle, a step, a hit, a death).
// Positions are in the source files' centimetres.
struct SampleMotionFile {
    std::string fileName;
    std::string bytes;
};

std::vector<SampleMotionFile> SampleMotionFiles();
// The same motion as a text motion file with a key every `keyEvery` frames, for the readers of
// the text form; empty for a name the soldiers do not register.
std::string SampleMotionText(const std::string& name, int keyEvery = 10);
// The sample walk as an exporter bakes it, with a key on every frame.
std::string BakedWalkText();
// Writes every file into `folder`; false when one cannot be written.
bool WriteSampleMotions(const std::string& folder);
