#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The sample node-tree files of sample/data/objects, by file name, as the POB and ANM writers
// make them: the training mission's crate with its lid, the lid's animation, and the sky of the
// woodland environment (a box with a sun and lightning points, and a turning cloud layer), and
// the particle models "particle_effect01.pob" ... of the effects catalogue's particle classes, and
// two emitters, a fountain of sparks and a trail of tracers.
inline constexpr uint32_t kSampleParticleEffectCount = 59;
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleObjectFiles();
