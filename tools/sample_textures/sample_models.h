#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The sample models of sample/data/models, by file name, as the QOB writer makes them: a box
// textured with the crate, a box with two mount points, the sky box around the eye, and the crate
// again as a ROB model.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleModelFiles();

class KvGeometryObject;
struct KvQOBParts;
// One material and one texture over a model's first sub-mesh.
KvQOBParts SampleTexturedParts(const char* texture);
// One material, and sub-mesh i textured with textures[i].
KvQOBParts SampleSurfaceParts(const std::vector<const char*>& textures);
// A sky is seen from inside: every triangle turned to face the centre.
void SampleTurnInside(KvGeometryObject& geometry);
