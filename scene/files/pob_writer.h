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
    static void Write(KvBinaryWriter& out, const KvPOBParts& parts, const KvNode& root);
    static void WriteNodeTree(KvBinaryWriter& out, const KvNode& node, uint32_t listVersion);
};
