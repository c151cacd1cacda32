#pragma once

#include "scene/files/pob_loader.h"

class KvBinaryWriter;
class KvNode;

// Writes POB files in the form the POB reader reads: the parts' header values, shader list and
// geometries, then the node list with the tree below `root`. Nodes are written as the record of
// their class; a drawable child as a reference to its model by name (shared as it is shared),
// lights in their model form and particle systems in their own; anything else is left out.
class KvPOBWriter {
public:
    // The particle system is made by a library above this one: the game installs what writes
    // its chunk (false: not a particle system). Without one particle systems are left out.
    using ObjectWriter = bool (*)(KvBinaryWriter& out, const KvTransformObject& object,
                                  uint32_t recordVersion);
    static void SetParticleSystemWriter(ObjectWriter writer);
    static ObjectWriter GetParticleSystemWriter();

    static void Write(KvBinaryWriter& out, const KvPOBParts& parts, const KvNode& root);
    static void WriteNodeTree(KvBinaryWriter& out, const KvNode& node, uint32_t listVersion);
};
